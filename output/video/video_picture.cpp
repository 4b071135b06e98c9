// Drawing the screen into a video's planes: the sharp scaling in Y, Cb and Cr, or the indices.
#include "output/video/video_picture.h"

#include <cmath>
#include <cstring>

#include "host/host.h"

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
    nearestRow_.resize(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) nearestRow_[y] = ((2 * y + 1) * kScreenHeight) / (2 * height);
    nearestColumn_.resize(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) nearestColumn_[x] = ((2 * x + 1) * kScreenWidth) / (2 * width);
    evenBlocks_ =
        width % kScreenWidth == 0 && (width / kScreenWidth) % 2 == 0 ? width / kScreenWidth : 0;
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

void VideoPainter::DrawYuv(const uint8_t* screen, uint8_t* luma, int lumaPitch, uint8_t* cb,
                           int cbPitch, uint8_t* cr, int crPitch) {
    const size_t half = static_cast<size_t>(width_) / 2;
    for (int row = 0; row < kScreenHeight; ++row) {
        const uint8_t* src = screen + row * kScreenWidth;
        uint8_t* y = lumaLines_.data() + static_cast<size_t>(row) * width_;
        uint16_t* u = cbLines_.data() + static_cast<size_t>(row) * half;
        uint16_t* v = crLines_.data() + static_cast<size_t>(row) * half;
        if (evenBlocks_ != 0) {  // each screen pixel whole pairs of columns: no mixing
            const size_t pairs = static_cast<size_t>(evenBlocks_) / 2;
            for (int x = 0; x < kScreenWidth; ++x) {
                const YuvColour p = palette_[src[x] & 15];
                std::memset(y + x * 2 * pairs, p.y, 2 * pairs);
                for (size_t k = 0; k < pairs; ++k) {
                    u[x * pairs + k] = static_cast<uint16_t>(2 * p.cb);
                    v[x * pairs + k] = static_cast<uint16_t>(2 * p.cr);
                }
            }
            continue;
        }
        for (size_t x = 0; x < half; ++x) {
            unsigned sum[3] = {0, 0, 0};
            for (size_t k = 0; k < 2; ++k) {
                const ScaleTap c = columns_[2 * x + k];
                const YuvColour p = palette_[src[c.first] & 15];
                if (c.weight == 0) {
                    y[2 * x + k] = p.y;
                    sum[1] += p.cb, sum[2] += p.cr;
                    continue;
                }
                const YuvColour q = palette_[src[c.first + 1] & 15];
                y[2 * x + k] = static_cast<uint8_t>(Mix(p.y, q.y, c.weight));
                sum[1] += Mix(p.cb, q.cb, c.weight), sum[2] += Mix(p.cr, q.cr, c.weight);
            }
            u[x] = static_cast<uint16_t>(sum[1]);
            v[x] = static_cast<uint16_t>(sum[2]);
        }
    }
    for (int out = 0; out < height_; ++out) {
        const ScaleTap r = rows_[out];
        const uint8_t* a = lumaLines_.data() + static_cast<size_t>(r.first) * width_;
        uint8_t* dst = luma + static_cast<ptrdiff_t>(out) * lumaPitch;
        if (r.weight == 0) {
            std::memcpy(dst, a, static_cast<size_t>(width_));
            continue;
        }
        const uint8_t* b = a + width_;
        for (int x = 0; x < width_; ++x) dst[x] = static_cast<uint8_t>(Mix(a[x], b[x], r.weight));
    }
    // Each chroma row covers two output rows, each a screen row or a mix of two: the mean of
    // the four samples, in sums of two columns a row.
    for (int out = 0; out < height_; out += 2) {
        const ScaleTap r0 = rows_[out], r1 = rows_[out + 1];
        const unsigned w0 = r0.weight, w1 = r1.weight;
        const size_t a0 = static_cast<size_t>(r0.first) * half,
                     a1 = static_cast<size_t>(r1.first) * half;
        const size_t b0 = w0 ? a0 + half : a0, b1 = w1 ? a1 + half : a1;
        for (int plane = 0; plane < 2; ++plane) {
            const uint16_t* lines = plane == 0 ? cbLines_.data() : crLines_.data();
            uint8_t* dst = (plane == 0 ? cb : cr) +
                           static_cast<ptrdiff_t>(out / 2) * (plane == 0 ? cbPitch : crPitch);
            if (w0 == 0 && w1 == 0 && a0 == a1) {  // both rows the same screen row
                for (size_t x = 0; x < half; ++x)
                    dst[x] = static_cast<uint8_t>((lines[a0 + x] + 1) >> 1);
                continue;
            }
            for (size_t x = 0; x < half; ++x) {
                const unsigned sum = lines[a0 + x] * (256 - w0) + lines[b0 + x] * w0 +
                                     lines[a1 + x] * (256 - w1) + lines[b1 + x] * w1;
                dst[x] = static_cast<uint8_t>((sum + 512) >> 10);
            }
        }
    }
}

void VideoPainter::DrawIndices(const uint8_t* screen, uint8_t* out, int pitch) const {
    for (int y = 0; y < height_; ++y) {
        const uint8_t* src = screen + nearestRow_[y] * kScreenWidth;
        uint8_t* dst = out + static_cast<ptrdiff_t>(y) * pitch;
        for (int x = 0; x < width_; ++x) dst[x] = src[nearestColumn_[x]] & 15;
    }
}
