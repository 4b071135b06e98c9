// SPDX-License-Identifier: GPL-2.0-or-later
// Drawing the screen into a video's planes: the sharp scaling in Y, Cb and Cr, whole or only
// where the screen changed, or the indices.
#include "output/video/video_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/host.h"
#include "picture/sharp_picture.h"

YuvColour YuvOf(uint8_t red, uint8_t green, uint8_t blue) {
    const double r = red / 255.0, g = green / 255.0, b = blue / 255.0;
    const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const auto level = [](double v) { return static_cast<uint8_t>(std::lround(v)); };
    return {level(16 + 219 * luma), level(128 + 224 * (b - luma) / 1.8556),
            level(128 + 224 * (r - luma) / 1.5748)};
}

VideoPainter::VideoPainter(int width, int height) : width_(width), height_(height) {
    SharpTaps(kScreenWidth, width, SharpBlocks(kScreenWidth, width), columns_);
    SharpTaps(kScreenHeight, height, SharpBlocks(kScreenHeight, height), rows_);
    SharpReachOf(columns_, kScreenWidth, columnReach_);
    SharpReachOf(rows_, kScreenHeight, rowReach_);
    nearestRow_.resize(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) nearestRow_[y] = ((2 * y + 1) * kScreenHeight) / (2 * height);
    nearestColumn_.resize(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) nearestColumn_[x] = ((2 * x + 1) * kScreenWidth) / (2 * width);
    for (int i = 0; i < 16; ++i)
        palette_[i] = YuvOf(kPalette[i][0], kPalette[i][1], kPalette[i][2]);
    lumaLines_.resize(static_cast<size_t>(kScreenHeight) * width);
    cbLines_.resize(static_cast<size_t>(kScreenHeight) * width / 2);
    crLines_.resize(cbLines_.size());
}

namespace {

// weight / 256 of b into a, as the window's drawing mixes its channels.
inline unsigned Mix(unsigned a, unsigned b, unsigned weight) {
    return (a * (256 - weight) + b * weight) >> 8;
}

}  // namespace

// Output columns [x0, x1) (both even) of one screen row into its lines.
void VideoPainter::ScaleRow(const uint8_t* screen, int row, int x0, int x1) {
    const uint8_t* src = screen + row * kScreenWidth;
    uint8_t* y = lumaLines_.data() + static_cast<size_t>(row) * width_;
    const size_t half = static_cast<size_t>(width_) / 2;
    uint16_t* u = cbLines_.data() + static_cast<size_t>(row) * half;
    uint16_t* v = crLines_.data() + static_cast<size_t>(row) * half;
    for (int x = x0; x < x1; x += 2) {
        unsigned cb = 0, cr = 0;
        for (int k = 0; k < 2; ++k) {
            const ScaleTap c = columns_[x + k];
            const YuvColour p = palette_[src[c.first] & 15];
            if (c.weight == 0) {
                y[x + k] = p.y;
                cb += p.cb, cr += p.cr;
                continue;
            }
            const YuvColour q = palette_[src[c.first + 1] & 15];
            y[x + k] = static_cast<uint8_t>(Mix(p.y, q.y, c.weight));
            cb += Mix(p.cb, q.cb, c.weight), cr += Mix(p.cr, q.cr, c.weight);
        }
        u[x / 2] = static_cast<uint16_t>(cb);
        v[x / 2] = static_cast<uint16_t>(cr);
    }
}

// The samples of `part` (even corners, inside the picture): the screen rows it takes scaled
// across its columns, then mixed down its rows. The loops over a row's samples are plain
// arithmetic on arrays, for the compiler to vectorise.
void VideoPainter::DrawPart(const uint8_t* screen, const OutputRect& part,
                            const YuvPlanes& planes) {
    const int x0 = part.x, x1 = part.x + part.w, y0 = part.y, y1 = part.y + part.h;
    const ScaleTap last = rows_[y1 - 1];
    for (int row = rows_[y0].first; row <= last.first + (last.weight ? 1 : 0); ++row)
        ScaleRow(screen, row, x0, x1);
    const auto width = static_cast<size_t>(part.w);
    for (int out = y0; out < y1; ++out) {
        const ScaleTap r = rows_[out];
        const uint8_t* a = lumaLines_.data() + static_cast<size_t>(r.first) * width_ + x0;
        uint8_t* dst = planes.plane[0] + static_cast<ptrdiff_t>(out) * planes.pitch[0] + x0;
        if (r.weight == 0) {
            std::memcpy(dst, a, width);
            continue;
        }
        const uint8_t* b = a + width_;
        const unsigned w = r.weight;
        for (size_t x = 0; x < width; ++x) dst[x] = static_cast<uint8_t>(Mix(a[x], b[x], w));
    }
    // Each chroma row covers two output rows, each a screen row or a mix of two: the mean of
    // the four samples, in sums of two columns a row.
    const size_t half = static_cast<size_t>(width_) / 2, c0 = static_cast<size_t>(x0) / 2;
    for (int out = y0; out < y1; out += 2) {
        const ScaleTap r0 = rows_[out], r1 = rows_[out + 1];
        const unsigned w0 = r0.weight, w1 = r1.weight;
        const size_t a0 = static_cast<size_t>(r0.first) * half + c0,
                     a1 = static_cast<size_t>(r1.first) * half + c0;
        const size_t b0 = w0 ? a0 + half : a0, b1 = w1 ? a1 + half : a1;
        for (int plane = 1; plane < 3; ++plane) {
            const uint16_t* lines = plane == 1 ? cbLines_.data() : crLines_.data();
            uint8_t* dst =
                planes.plane[plane] + static_cast<ptrdiff_t>(out / 2) * planes.pitch[plane] + c0;
            const size_t n = width / 2;
            if (w0 == 0 && w1 == 0 && a0 == a1) {  // both rows the same screen row
                const uint16_t* a = lines + a0;
                for (size_t x = 0; x < n; ++x) dst[x] = static_cast<uint8_t>((a[x] + 1) >> 1);
                continue;
            }
            const uint16_t *pa0 = lines + a0, *pb0 = lines + b0, *pa1 = lines + a1,
                           *pb1 = lines + b1;
            for (size_t x = 0; x < n; ++x) {
                const unsigned sum =
                    pa0[x] * (256 - w0) + pb0[x] * w0 + pa1[x] * (256 - w1) + pb1[x] * w1;
                dst[x] = static_cast<uint8_t>((sum + 512) >> 10);
            }
        }
    }
}

void VideoPainter::DrawYuv(const uint8_t* screen, const YuvPlanes& planes) {
    DrawPart(screen, {0, 0, width_, height_}, planes);
}

// One rectangle for each run of changed screen pixels: the output samples that take it, out to
// even corners (a chroma sample covers 2 x 2). A rectangle joins one of the screen row above
// that it touches when the box around both is hardly larger than the two, so that a band of
// changes (a line of text, a star that moved a row, the whole screen) is one rectangle.
void VideoPainter::FindRects(const std::vector<ChangedRun>& runs) {
    int lastY = -2;
    for (const ChangedRun& run : runs) {
        if (run.y != lastY) {
            if (run.y == lastY + 1)
                above_.swap(row_);
            else
                above_.clear();
            row_.clear();
            lastY = run.y;
        }
        const int x0 = columnReach_.begin[run.begin] & ~1,
                  x1 = (columnReach_.end[run.end - 1] + 1) & ~1;
        const int y0 = rowReach_.begin[run.y] & ~1, y1 = (rowReach_.end[run.y] + 1) & ~1;
        if (x1 <= x0 || y1 <= y0) continue;  // screen pixels no output sample takes
        AddChangedRect(rects_, above_, row_, {x0, y0, x1 - x0, y1 - y0});
    }
}

void VideoPainter::DrawYuvChanges(const uint8_t* screen, ScreenChanges& shown,
                                  const YuvPlanes& planes) {
    rects_.clear();
    if (!shown.Take(screen)) return;
    FindRects(shown.Runs());
    // Changes everywhere (noise, say) are drawn once, whole, not rectangle over rectangle.
    int64_t area = 0;
    for (const OutputRect& r : rects_) area += int64_t{r.w} * r.h;
    if (area >= int64_t{width_} * height_) rects_.assign(1, {0, 0, width_, height_});
    for (const OutputRect& r : rects_) DrawPart(screen, r, planes);
}

void VideoPainter::DrawIndices(const uint8_t* screen, uint8_t* out, int pitch) const {
    for (int y = 0; y < height_; ++y) {
        const uint8_t* src = screen + nearestRow_[y] * kScreenWidth;
        uint8_t* dst = out + static_cast<ptrdiff_t>(y) * pitch;
        for (int x = 0; x < width_; ++x) dst[x] = src[nearestColumn_[x]] & 15;
    }
}
