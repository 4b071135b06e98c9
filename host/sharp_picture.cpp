// Redrawing only the rectangles of the sharp picture that the screen's changes reach.
#include "host/sharp_picture.h"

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

// One rectangle for each changed screen row: the output rows that take it, the output columns
// that take its changed span. A row's rectangle joins the one above when they touch and the
// box around both is hardly larger than the two, so that a band of changes is one rectangle.
void SharpPicture::FindRects() {
    for (int y = changes_.FirstRow(); y < changes_.EndRow(); ++y) {
        const RowSpan span = changes_.Row(y);
        if (span.Empty()) continue;
        OutputRect r;
        r.y = rowReach_.begin[y];
        r.h = rowReach_.end[y] - r.y;
        r.x = columnReach_.begin[span.begin];
        r.w = columnReach_.end[span.end - 1] - r.x;
        if (r.w <= 0 || r.h <= 0) continue;  // a screen pixel no output pixel takes
        if (!rects_.empty()) {
            OutputRect& last = rects_.back();
            if (last.y + last.h >= r.y) {
                const int x0 = std::min(last.x, r.x), x1 = std::max(last.x + last.w, r.x + r.w);
                const int y0 = std::min(last.y, r.y), y1 = std::max(last.y + last.h, r.y + r.h);
                const int64_t box = int64_t{x1 - x0} * (y1 - y0);
                const int64_t apart = int64_t{last.w} * last.h + int64_t{r.w} * r.h;
                if (box * 4 <= apart * 5) {
                    last = {x0, y0, x1 - x0, y1 - y0};
                    continue;
                }
            }
        }
        rects_.push_back(r);
    }
}
