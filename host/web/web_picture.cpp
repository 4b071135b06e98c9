// SPDX-License-Identifier: GPL-2.0-or-later
// Drawing the page's sharp picture, whole or where the screen changed.
#include "host/web/web_picture.h"

#include <algorithm>

#include "host/host.h"
#include "picture/sharp_scale.h"

namespace {

// The palette as RGBA words, R in the low byte.
struct RgbaPalette {
    uint32_t word[16];
    RgbaPalette() {
        for (int i = 0; i < 16; ++i)
            word[i] = 0xFF000000u | static_cast<uint32_t>(kPalette[i][2]) << 16 |
                      static_cast<uint32_t>(kPalette[i][1]) << 8 | kPalette[i][0];
    }
};
const RgbaPalette palette;

// For each screen pixel s, the device pixels [begin[s], end[s]) whose taps take s or a later
// one and no earlier one: a change of [a, b) reaches exactly [begin[a], end[b - 1]).
void ReachOf(const std::vector<WebPicture::Tap>& taps, int screenSize, std::vector<int>& begin,
             std::vector<int>& end) {
    const int n = static_cast<int>(taps.size());
    begin.assign(static_cast<size_t>(screenSize), n);
    end.assign(static_cast<size_t>(screenSize), 0);
    int s = 0;
    for (int i = 0; i < n && s < screenSize; ++i)
        for (; s <= taps[i].b && s < screenSize; ++s) begin[s] = i;
    int i = 0;
    for (s = 0; s < screenSize; ++s) {
        while (i < n && taps[i].a <= s) ++i;
        end[s] = i;
    }
}

// Channel by channel, p mixed with q by w / 65536 (q's part).
inline uint64_t Row(uint32_t p, uint32_t q, uint32_t w, int shift) {
    return uint64_t{(p >> shift) & 255} * (65536 - w) + uint64_t{(q >> shift) & 255} * w;
}

}  // namespace

// Along each axis device pixel i samples the blocks (`blocks` texels a screen pixel) at
// (2i + 1) * texels / (2 * out) - 1/2 texels from the first texel's centre.
void WebPicture::TapsFor(int screenSize, int outputSize, std::vector<Tap>& taps) {
    const int blocks = SharpBlocks(screenSize, outputSize);
    const int64_t texels = int64_t{screenSize} * blocks, den = 2 * int64_t{outputSize};
    taps.assign(static_cast<size_t>(outputSize), Tap{});
    for (int i = 0; i < outputSize; ++i) {
        const int64_t num = (2 * int64_t{i} + 1) * texels - outputSize;
        if (num <= 0) continue;  // before the first texel's centre: the first pixel alone
        const int64_t t = num / den, rest = num % den;
        Tap& tap = taps[static_cast<size_t>(i)];
        if (t >= texels - 1) {
            tap.a = tap.b = static_cast<int16_t>(screenSize - 1);
            continue;
        }
        tap.a = static_cast<int16_t>(t / blocks);
        tap.b = static_cast<int16_t>((t + 1) / blocks);
        if (tap.a == tap.b || rest == 0) {
            tap.b = tap.a;
            continue;
        }
        tap.weight = static_cast<uint32_t>((rest * 65536 + den / 2) / den);
        if (tap.weight == 0) tap.b = tap.a;
    }
}

void WebPicture::Resize(int width, int height) {
    width_ = width;
    height_ = height;
    TapsFor(kScreenWidth, width, columns_);
    TapsFor(kScreenHeight, height, rows_);
    ReachOf(columns_, kScreenWidth, columnBegin_, columnEnd_);
    ReachOf(rows_, kScreenHeight, rowBegin_, rowEnd_);
    pixels_.assign(static_cast<size_t>(width) * height, 0xFF000000u);
}

void WebPicture::DrawAll(const uint8_t* screen) {
    Draw(screen, {0, 0, width_, height_});
}

void WebPicture::DrawChanges(const uint8_t* screen, const std::vector<ChangedRun>& runs) {
    changed_.clear();
    if (width_ == 0 || height_ == 0 || runs.empty()) return;
    constexpr int kColumns = kScreenWidth / kTileWidth, kRows = kScreenHeight / kTileHeight;
    static_assert(kColumns * kTileWidth == kScreenWidth && kRows * kTileHeight == kScreenHeight);
    tiles_.assign(size_t{kColumns} * kRows, 0);
    for (const ChangedRun& run : runs) {
        const PictureBox box{columnBegin_[run.begin], rowBegin_[run.y], columnEnd_[run.end - 1],
                             rowEnd_[run.y]};
        if (box.Empty()) continue;  // no device pixel takes these
        Draw(screen, box);
        uint8_t* row = tiles_.data() + size_t{kColumns} * (run.y / kTileHeight);
        for (int t = run.begin / kTileWidth; t <= (run.end - 1) / kTileWidth; ++t) row[t] = 1;
    }
    PictureBox all{width_, height_, 0, 0};
    int64_t area = 0;
    for (int r = 0; r < kRows; ++r) {
        const uint8_t* row = tiles_.data() + size_t{kColumns} * r;
        for (int t = 0; t < kColumns; ++t) {
            if (!row[t]) continue;
            const int first = t;
            while (t + 1 < kColumns && row[t + 1]) ++t;
            const PictureBox box{columnBegin_[first * kTileWidth], rowBegin_[r * kTileHeight],
                                 columnEnd_[(t + 1) * kTileWidth - 1],
                                 rowEnd_[(r + 1) * kTileHeight - 1]};
            if (box.Empty()) continue;
            changed_.push_back(box);
            area += int64_t{box.x1 - box.x0} * (box.y1 - box.y0);
            all = {std::min(all.x0, box.x0), std::min(all.y0, box.y0), std::max(all.x1, box.x1),
                   std::max(all.y1, box.y1)};
        }
    }
    // Boxes by the hundred that cover most of the box around them are one box.
    if (changed_.size() > 1 &&
        (area * 3 > int64_t{all.x1 - all.x0} * (all.y1 - all.y0) * 2 || changed_.size() > 400))
        changed_.assign(1, all);
}

void WebPicture::Draw(const uint8_t* screen, const PictureBox& box) {
    for (int y = box.y0; y < box.y1; ++y) {
        const Tap r = rows_[static_cast<size_t>(y)];
        const uint8_t* top = screen + r.a * kScreenWidth;
        const uint8_t* bottom = screen + r.b * kScreenWidth;
        uint32_t* out = pixels_.data() + static_cast<size_t>(y) * width_;
        for (int x = box.x0; x < box.x1; ++x) {
            const Tap c = columns_[static_cast<size_t>(x)];
            const uint32_t p = palette.word[top[c.a] & 15];
            if (c.weight == 0 && r.weight == 0) {
                out[x] = p;
                continue;
            }
            const uint32_t q = palette.word[top[c.b] & 15];
            const uint32_t s = palette.word[bottom[c.a] & 15], t = palette.word[bottom[c.b] & 15];
            uint32_t word = 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                const uint64_t v = Row(p, q, c.weight, shift) * (65536 - r.weight) +
                                   Row(s, t, c.weight, shift) * r.weight;
                word |= static_cast<uint32_t>((v + (uint64_t{1} << 31)) >> 32) << shift;
            }
            out[x] = word;
        }
    }
}
