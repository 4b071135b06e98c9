// SPDX-License-Identifier: GPL-2.0-or-later
// The sharp-bilinear scaler's taps and its CPU drawing, shared by the window and the video.
#include "picture/sharp_scale.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "host/host.h"

// Divides rounding up: 200 pixels shown as 480 give (480 + 199) / 200 = 3. The max turns an output
// of zero into 1; screenSize is the divisor and must be above zero.
int SharpBlocks(int screenSize, int outputSize) {
    return std::max(1, (outputSize + screenSize - 1) / screenSize);
}

void SharpTaps(int screenSize, int outputSize, int blocks, std::vector<ScaleTap>& taps) {
    taps.assign(static_cast<size_t>(std::max(outputSize, 0)), ScaleTap{});
    // An output pixel's centre lies at (i + 1/2) * texels / outputSize - 1/2; scaling by 2 *
    // outputSize keeps it in whole numbers. With 2 pixels shown as 3 in blocks of 2, texels is 4
    // and den 6: i = 1 gives num 9, so t 1, rest 3 and the tap {0, 128}, an even mix.
    const int64_t texels = int64_t{screenSize} * blocks, den = 2 * int64_t{outputSize};
    for (int i = 0; i < outputSize; ++i) {
        // Where the filter samples, in texels from the first texel's centre: num / den.
        const int64_t num = (2 * int64_t{i} + 1) * texels - outputSize;
        if (num <= 0) continue;  // before the first centre: the first pixel alone
        const int64_t t = num / den, rest = num % den;
        // From the last texel's centre on there is no texel t + 1 to mix with; the weight stays 0,
        // so the drawing does not read past the last pixel.
        if (t >= texels - 1) {
            taps[i].first = static_cast<int16_t>(screenSize - 1);
            continue;
        }
        const auto a = static_cast<int16_t>(t / blocks), b = static_cast<int16_t>((t + 1) / blocks);
        const auto weight = static_cast<int>((rest * 256 + den / 2) / den);
        // Rounding can give a weight of 0 or 256; both become plain pixels, so a stored mix has a
        // weight of 1 to 255.
        if (a == b || weight == 0) {
            taps[i].first = a;
        } else if (weight == 256) {
            taps[i].first = b;
        } else {
            taps[i] = {a, static_cast<uint16_t>(weight)};
        }
    }
}

namespace {

// weight / 256 of b into a, each 8-bit channel on its own.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t weight) {
    // Two channels share each multiplication: as the weights add up to 256, a channel reaches at
    // most 255 * 256 = 0xFF00 and nothing carries into its neighbour.
    const uint32_t keep = 256 - weight;
    const uint32_t rb = (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight) >> 8) & 0xFF00FFu;
    const uint32_t ag =
        (((a >> 8) & 0xFF00FFu) * keep + ((b >> 8) & 0xFF00FFu) * weight) & 0xFF00FF00u;
    return rb | ag;
}

}  // namespace

void DrawSharp(const uint8_t* screen, const uint32_t palette[16],
               const std::vector<ScaleTap>& columns, const std::vector<ScaleTap>& rows,
               uint8_t* out, int pitch, std::vector<uint32_t>& lines) {
    const OutputRect whole{0, 0, static_cast<int>(columns.size()), static_cast<int>(rows.size())};
    DrawSharpPart(screen, palette, columns, rows, whole, out, pitch, lines);
}

void DrawSharpPart(const uint8_t* screen, const uint32_t palette[16],
                   const std::vector<ScaleTap>& columns, const std::vector<ScaleTap>& rows,
                   const OutputRect& part, uint8_t* out, int pitch, std::vector<uint32_t>& lines) {
    if (part.w <= 0 || part.h <= 0) return;
    const auto width = static_cast<size_t>(part.w);
    const ScaleTap* taps = columns.data() + part.x;
    lines.resize(2 * width);
    int held[2] = {-1, -1};  // the screen row each line holds: an even row in 0, odd in 1
    auto line = [&](int row) {
        // Neighbouring rows differ in parity, so the two rows of a mix never overwrite each other,
        // and the lower one can be reused when it becomes the upper one.
        uint32_t* dst = lines.data() + (row & 1) * width;
        if (held[row & 1] == row) return dst;
        held[row & 1] = row;
        const uint8_t* src = screen + row * kScreenWidth;
        for (size_t x = 0; x < width; ++x) {
            const ScaleTap c = taps[x];
            const uint32_t p = palette[src[c.first] & 15];
            dst[x] = c.weight ? Mix(p, palette[src[c.first + 1] & 15], c.weight) : p;
        }
        return dst;
    };
    out += static_cast<ptrdiff_t>(part.x) * 4;
    for (int y = part.y; y < part.y + part.h; ++y) {
        auto* dst = reinterpret_cast<uint32_t*>(out + static_cast<ptrdiff_t>(y) * pitch);
        const ScaleTap r = rows[y];
        const uint32_t* a = line(r.first);
        if (r.weight == 0) {
            std::memcpy(dst, a, width * sizeof(uint32_t));
            continue;
        }
        const uint32_t* b = line(r.first + 1);
        for (size_t x = 0; x < width; ++x) dst[x] = Mix(a[x], b[x], r.weight);
    }
}

void SharpReachOf(const std::vector<ScaleTap>& taps, int screenSize, SharpReach& reach) {
    const int n = static_cast<int>(taps.size());
    reach.begin.assign(static_cast<size_t>(screenSize), n);
    reach.end.assign(static_cast<size_t>(screenSize), 0);
    // The taps go along the screen in order, so both ends only ever move forwards.
    int s = 0;
    for (int i = 0; i < n && s < screenSize; ++i) {
        // The last screen pixel this tap takes; s catches up to it, so begin[s] is the first
        // output pixel reaching s or beyond. The taps {0, 0}, {0, 128}, {1, 0} give begin 0, 1 and
        // end 2, 3.
        const int last = taps[i].first + (taps[i].weight ? 1 : 0);
        for (; s <= last && s < screenSize; ++s) reach.begin[s] = i;
    }
    int i = 0;
    for (s = 0; s < screenSize; ++s) {
        while (i < n && taps[i].first <= s) ++i;
        reach.end[s] = i;
    }
}
