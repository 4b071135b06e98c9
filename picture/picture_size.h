// SPDX-License-Identifier: GPL-2.0-or-later
// The picture's shape and size: the 640 x 200 screen shown at 4:3, or with square pixels.
#pragma once

#include <numeric>

#include "host/host.h"

// The shape the screen is shown at: 4 : 3, as on the monitor, or with square pixels the
// screen's own 640 : 200 (16 : 5), in lowest terms.
struct PictureAspect {
    int width, height;
};
constexpr PictureAspect kMonitorAspect = {4, 3};
constexpr PictureAspect PictureAspectOf(bool squarePixels) {
    if (!squarePixels) return kMonitorAspect;
    const int common = std::gcd(kScreenWidth, kScreenHeight);
    return {kScreenWidth / common, kScreenHeight / common};
}

// The picture at a whole scale: scale x (640 x 480) at 4:3, scale x (640 x 200) with square
// pixels. The width is always the screen's columns times the scale.
struct PictureSize {
    int width, height;
};
constexpr PictureSize PictureSizeAt(int scale, bool squarePixels = false) {
    const PictureAspect aspect = PictureAspectOf(squarePixels);
    return {kScreenWidth * scale, kScreenWidth * aspect.height / aspect.width * scale};
}

// A screen pixel's height in pixel widths when the screen is shown at 4:3 (2.4).
constexpr double kPixelAspect =
    static_cast<double>(PictureSizeAt(1).height) / static_cast<double>(kScreenHeight);

static_assert(PictureSizeAt(1, true).height == kScreenHeight);
