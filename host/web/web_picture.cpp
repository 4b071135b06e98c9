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

PictureBox WebPicture::DrawChange(const uint8_t* screen, const ChangedRun& run) {
    if (width_ == 0 || height_ == 0) return {};
    const PictureBox box{columnBegin_[run.begin], rowBegin_[run.y], columnEnd_[run.end - 1],
                         rowEnd_[run.y]};
    if (box.Empty()) return {};
    Draw(screen, box);
    return box;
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
