// SPDX-License-Identifier: GPL-2.0-or-later
// Redrawing only the rectangles of the sharp picture that the screen's changes reach.
#include "picture/sharp_picture.h"

#include <algorithm>

void SharpPicture::SetSize(int width, int height, int blocksX, int blocksY) {
    SharpTaps(kScreenWidth, width, blocksX, columns_);
    SharpTaps(kScreenHeight, height, blocksY, rows_);
    SharpReachOf(columns_, kScreenWidth, columnReach_);
    SharpReachOf(rows_, kScreenHeight, rowReach_);
    whole_ = true;
}

const std::vector<OutputRect>& SharpPicture::Draw(const uint8_t* screen,
                                                  const uint32_t palette[16], uint8_t* out,
                                                  int pitch) {
    rects_.clear();
    drewWhole_ = false;
    if (whole_) changes_.Forget();
    const bool changed = changes_.Take(screen);
    if (columns_.empty() || rows_.empty() || !changed) return rects_;
    if (whole_) {
        rects_.push_back({0, 0, Width(), Height()});
        whole_ = false;
        drewWhole_ = true;
    } else {
        FindRects();
    }
    for (const OutputRect& r : rects_)
        DrawSharpPart(screen, palette, columns_, rows_, r, out, pitch, lines_);
    return rects_;
}

// One rectangle for each run of changed screen pixels: the output rows that take its row, the
// output columns that take its pixels. A rectangle joins one of the row above that it touches
// when the box around both is hardly larger than the two, so that a band of changes (a line of
// text, a star that moved a row) is one rectangle.
void SharpPicture::FindRects() {
    const std::vector<ChangedRun>* runs = &changes_.Runs();
    if (runs->size() > kManyRuns) {
        // Changes everywhere (noise, say): a row's runs as one, so that the display is handed
        // at most a rectangle a row.
        rowRuns_.clear();
        for (const ChangedRun& run : *runs) {
            if (!rowRuns_.empty() && rowRuns_.back().y == run.y)
                rowRuns_.back().end = run.end;
            else
                rowRuns_.push_back(run);
        }
        runs = &rowRuns_;
    }
    int lastY = -2;
    for (const ChangedRun& run : *runs) {
        if (run.y != lastY) {
            if (run.y == lastY + 1)
                above_.swap(row_);
            else
                above_.clear();
            row_.clear();
            lastY = run.y;
        }
        OutputRect r;
        r.y = rowReach_.begin[run.y];
        r.h = rowReach_.end[run.y] - r.y;
        r.x = columnReach_.begin[run.begin];
        r.w = columnReach_.end[run.end - 1] - r.x;
        if (r.w <= 0 || r.h <= 0) continue;  // screen pixels no output pixel takes
        AddChangedRect(rects_, above_, row_, r);
    }
}

void AddChangedRect(std::vector<OutputRect>& rects, const std::vector<size_t>& above,
                    std::vector<size_t>& row, const OutputRect& r) {
    size_t into = rects.size();
    for (const size_t a : above) {
        OutputRect& last = rects[a];
        if (last.y + last.h < r.y || last.x > r.x + r.w || r.x > last.x + last.w) continue;
        const int x0 = std::min(last.x, r.x), x1 = std::max(last.x + last.w, r.x + r.w);
        const int y0 = std::min(last.y, r.y), y1 = std::max(last.y + last.h, r.y + r.h);
        const int64_t box = int64_t{x1 - x0} * (y1 - y0);
        const int64_t apart = int64_t{last.w} * last.h + int64_t{r.w} * r.h;
        if (box * 4 > apart * 5) continue;
        last = {x0, y0, x1 - x0, y1 - y0};
        into = a;
        break;
    }
    if (into == rects.size()) rects.push_back(r);
    if (std::find(row.begin(), row.end(), into) == row.end()) row.push_back(into);
}
