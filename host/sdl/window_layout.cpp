// SPDX-License-Identifier: GPL-2.0-or-later
// Window size, picture rectangle, sharp-scale factors, frame deadlines and the picture for a shot.
#include "host/sdl/window_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "host/clock.h"
#include "host/host.h"
#include "picture/picture_size.h"

void WindowSize(int scale, bool squarePixels, int& width, int& height) {
    const PictureSize size = PictureSizeAt(scale, squarePixels);
    width = size.width;
    height = size.height;
}

bool PacedByDisplay(double refreshHz) {
    // Held as a double, so the hundredth below keeps its fraction.
    constexpr double kRate = kTickRate;
    return refreshHz > 0 && std::abs(refreshHz - kRate) <= kRate / 100;
}

PauseMark PauseMarkFor(const PictureRect& pic) {
    PauseMark mark;
    // A quarter of the picture's shorter side, at least 24 pixels but never more than that side. A
    // 640 x 480 picture gives 120; a 60 x 40 one gives 24 instead of 10.
    const int side = std::min(std::max(24, std::min(pic.w, pic.h) / 4), std::min(pic.w, pic.h));
    const int unit = side / 5;  // bars a fifth of the square wide, three fifths high
    mark.square = {pic.x + (pic.w - side) / 2, pic.y + (pic.h - side) / 2, side, side};
    // With side 120 the unit is 24, and the bars start 24 and 72 pixels in, 72 high. With side 24
    // the unit is 4, and half of the 4 pixels left over moves both bars right by 2 to keep them
    // centred.
    for (int i = 0; i < 2; ++i)
        mark.bars[i] = {mark.square.x + unit * (1 + 2 * i) + (side - 5 * unit) / 2,
                        mark.square.y + unit, unit, side - 2 * unit};
    return mark;
}

PictureRect FitPicture(int outputWidth, int outputHeight, bool squarePixels) {
    const PictureAspect aspect = PictureAspectOf(squarePixels);
    const int64_t aw = aspect.width, ah = aspect.height;
    PictureRect r;
    // An output without area gives the empty rectangle.
    if (outputWidth <= 0 || outputHeight <= 0) return r;
    // Compares the two shapes by cross-multiplying in 64 bits, without fractions. At 4:3 an output
    // of 1920 x 1080 gives 5760 against 4320: full height, width 1440, and x 240.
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
    // Each direction is worked out by itself, so the two factors may differ.
    scaleX = SharpBlocks(kScreenWidth, picture.w);
    scaleY = SharpBlocks(kScreenHeight, picture.h);
}

bool IsSoftwareGlRenderer(const char* name) {
    if (!name) return false;
    std::string lower(name);
    // The cast matters: tolower is undefined for a negative char other than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software rasterizer",
                             "software renderer", "gdi generic"})
        if (lower.find(soft) != std::string::npos) return true;
    return false;
}

int64_t FramePacer::Deadline(int64_t nowNs) {
    // Without pacing each frame is due at once, and no tick is counted.
    if (milliFps_ <= 0) return nowNs;
    ++ticks_;
    // From the base, not from the last deadline, so the rounding never adds up; whole
    // thousands of seconds taken apart, so that the product stays in range.
    constexpr int64_t kMilliNs = 1'000'000'000'000;
    // At 59.94 frames a second milliFps_ is 59940: tick 1 falls 16,683,350 ns after the base, and
    // tick 59940 exactly 1000 seconds after it.
    const int64_t deadline = base_ + ticks_ / milliFps_ * kMilliNs +
                             ticks_ % milliFps_ * kMilliNs / milliFps_;
    // A frame that ends right on its deadline is still in time. A later one becomes the new base
    // with the count at 0, so the next deadline is a full tick after now.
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
    // Each colour is packed as 0xRRGGBB, the layout the shifts at the end take apart again.
    uint32_t palette[16];
    for (int i = 0; i < 16; ++i)
        palette[i] =
            uint32_t{kPalette[i][0]} << 16 | uint32_t{kPalette[i][1]} << 8 | kPalette[i][2];
    std::vector<uint32_t> argb(static_cast<size_t>(width) * height), lines;
    // The row length is given in bytes, four to a pixel.
    DrawSharp(screen, palette, columns, rows, reinterpret_cast<uint8_t*>(argb.data()), width * 4,
              lines);
    rgb.resize(argb.size() * 3);
    for (size_t i = 0; i < argb.size(); ++i) {
        // Read back as whole 32-bit words, so the order of bytes in memory does not matter:
        // 0xAA5500 gives AA, 55, 00.
        rgb[3 * i] = static_cast<uint8_t>(argb[i] >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(argb[i] >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(argb[i]);
    }
}
