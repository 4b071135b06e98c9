// Window size, picture rectangle, sharp-scale factors, frame deadlines and the picture for a shot.
#include "host/sdl/window_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "host/host.h"

int DefaultWindowScale(int desktopWidth, int desktopHeight, bool squarePixels) {
    int width, height;
    WindowSize(1, squarePixels, width, height);
    return std::max(1, std::min(desktopWidth / width, desktopHeight / height));
}

void WindowSize(int scale, bool squarePixels, int& width, int& height) {
    width = kScreenWidth * scale;
    height = (squarePixels ? kScreenHeight : 480) * scale;
}

bool PacedByDisplay(double refreshHz) {
    constexpr double kFlightRate = 70;
    return refreshHz > 0 && std::abs(refreshHz - kFlightRate) <= kFlightRate / 100;
}

PauseMark PauseMarkFor(const PictureRect& pic) {
    PauseMark mark;
    const int side = std::min(std::max(24, std::min(pic.w, pic.h) / 4), std::min(pic.w, pic.h));
    const int unit = side / 5;  // bars a fifth of the square wide, three fifths high
    mark.square = {pic.x + (pic.w - side) / 2, pic.y + (pic.h - side) / 2, side, side};
    for (int i = 0; i < 2; ++i)
        mark.bars[i] = {mark.square.x + unit * (1 + 2 * i) + (side - 5 * unit) / 2,
                        mark.square.y + unit, unit, side - 2 * unit};
    return mark;
}

PictureRect FitPicture(int outputWidth, int outputHeight, bool squarePixels) {
    // The picture's aspect: 4 : 3, or the screen's own 640 : 200 = 16 : 5.
    const int64_t aw = squarePixels ? 16 : 4, ah = squarePixels ? 5 : 3;
    PictureRect r;
    if (outputWidth <= 0 || outputHeight <= 0) return r;
    if (outputWidth * ah >= outputHeight * aw) {  // wider than the picture: bars left and right
        r.h = outputHeight;
        r.w = static_cast<int>((outputHeight * aw + ah / 2) / ah);
    } else {
        r.w = outputWidth;
        r.h = static_cast<int>((outputWidth * ah + aw / 2) / aw);
    }
    r.w = std::min(r.w, outputWidth);
    r.h = std::min(r.h, outputHeight);
    r.x = (outputWidth - r.w) / 2;
    r.y = (outputHeight - r.h) / 2;
    return r;
}

void SharpScale(const PictureRect& picture, int& scaleX, int& scaleY) {
    scaleX = std::max(1, (picture.w + kScreenWidth - 1) / kScreenWidth);
    scaleY = std::max(1, (picture.h + kScreenHeight - 1) / kScreenHeight);
}

void SharpTaps(int screenSize, int outputSize, int blocks, std::vector<ScaleTap>& taps) {
    taps.assign(static_cast<size_t>(std::max(outputSize, 0)), ScaleTap{});
    const int64_t texels = int64_t{screenSize} * blocks, den = 2 * int64_t{outputSize};
    for (int i = 0; i < outputSize; ++i) {
        // Where the filter samples, in texels from the first texel's centre: num / den.
        const int64_t num = (2 * int64_t{i} + 1) * texels - outputSize;
        if (num <= 0) continue;  // before the first centre: the first pixel alone
        const int64_t t = num / den, rest = num % den;
        if (t >= texels - 1) {
            taps[i].first = static_cast<int16_t>(screenSize - 1);
            continue;
        }
        const auto a = static_cast<int16_t>(t / blocks), b = static_cast<int16_t>((t + 1) / blocks);
        const auto weight = static_cast<int>((rest * 256 + den / 2) / den);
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
    const size_t width = columns.size();
    lines.resize(2 * width);
    int held[2] = {-1, -1};  // the screen row each line holds: an even row in 0, odd in 1
    auto line = [&](int row) {
        uint32_t* dst = lines.data() + (row & 1) * width;
        if (held[row & 1] == row) return dst;
        held[row & 1] = row;
        const uint8_t* src = screen + row * kScreenWidth;
        for (size_t x = 0; x < width; ++x) {
            const ScaleTap c = columns[x];
            const uint32_t p = palette[src[c.first] & 15];
            dst[x] = c.weight ? Mix(p, palette[src[c.first + 1] & 15], c.weight) : p;
        }
        return dst;
    };
    for (size_t y = 0; y < rows.size(); ++y) {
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

bool IsSoftwareGlRenderer(const char* name) {
    if (!name) return false;
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software rasterizer",
                             "software renderer", "gdi generic"})
        if (lower.find(soft) != std::string::npos) return true;
    return false;
}

int64_t FramePacer::Deadline(int64_t nowNs) {
    if (fps_ <= 0) return nowNs;
    ++ticks_;
    // From the base, not from the last deadline, so the rounding never adds up.
    const int64_t deadline = base_ + ticks_ * 1'000'000'000 / fps_;
    if (nowNs > deadline) {
        Start(nowNs);
        return nowNs;
    }
    return deadline;
}

void DrawShot(const uint8_t* screen, int width, int height, std::vector<uint8_t>& rgb) {
    const PictureRect pic{0, 0, width, height};
    int sx, sy;
    SharpScale(pic, sx, sy);
    std::vector<ScaleTap> columns, rows;
    SharpTaps(kScreenWidth, width, sx, columns);
    SharpTaps(kScreenHeight, height, sy, rows);
    uint32_t palette[16];
    for (int i = 0; i < 16; ++i)
        palette[i] =
            uint32_t{kPalette[i][0]} << 16 | uint32_t{kPalette[i][1]} << 8 | kPalette[i][2];
    std::vector<uint32_t> argb(static_cast<size_t>(width) * height), lines;
    DrawSharp(screen, palette, columns, rows, reinterpret_cast<uint8_t*>(argb.data()), width * 4,
              lines);
    rgb.resize(argb.size() * 3);
    for (size_t i = 0; i < argb.size(); ++i) {
        rgb[3 * i] = static_cast<uint8_t>(argb[i] >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(argb[i] >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(argb[i]);
    }
}
