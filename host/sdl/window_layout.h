// SPDX-License-Identifier: GPL-2.0-or-later
// The window host's arithmetic: window size, picture placement, the sharp picture, frame deadlines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture/sharp_scale.h"

struct PictureRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PictureRect&) const = default;
};

// The window at a scale: N x 640 x 480, or with square pixels N x 640 x 200, the picture's own
// shape, so that the window opens without black bars.
void WindowSize(int scale, bool squarePixels, int& width, int& height);

// Whether a display refreshing at this rate (Hz; 0 when unknown) can pace the flight by its
// vertical blank: within 1% of the tick rate the flight was made for.
bool PacedByDisplay(double refreshHz);

// The mark shown over the picture while the flight is paused: a dark square in the middle of
// the picture and the two bars of the pause sign on it.
struct PauseMark {
    PictureRect square, bars[2];
};
PauseMark PauseMarkFor(const PictureRect& picture);

// Where the picture goes in an output of the given size: as large as fits, centred, black bars
// around it. 4:3 (each screen pixel 1 : 2.4), or 640 : 200 with square pixels.
PictureRect FitPicture(int outputWidth, int outputHeight, bool squarePixels);

// The whole-number enlargement of the 640 x 200 screen that is at least as large as the
// picture in both directions, for the sharp-bilinear path (blocks, then a smooth reduction).
void SharpScale(const PictureRect& picture, int& scaleX, int& scaleY);

// Whether an OpenGL renderer's name (GL_RENDERER) is one that draws on the CPU.
bool IsSoftwareGlRenderer(const char* name);

// Frame deadlines in steady-clock nanoseconds at a fixed rate (0: no pacing), to a thousandth
// of a frame a second (a smooth presentation's 59.94).
class FramePacer {
public:
    explicit FramePacer(double fps)
        : milliFps_(fps > 0 ? static_cast<int64_t>(fps * 1000 + 0.5) : 0) {}
    void Start(int64_t nowNs) {
        base_ = nowNs;
        ticks_ = 0;
    }
    // A frame ended at now: when to show it and start the next. A frame that ends after its
    // tick is shown at once and the pace restarts from there, so the next ones do not rush.
    int64_t Deadline(int64_t nowNs);

private:
    int64_t milliFps_;
    int64_t base_ = 0;
    int64_t ticks_ = 0;
};

// The picture as the window draws it at width x height (the sharp-bilinear scaling above), as
// 8-bit RGB, row by row: what F12 hands the shell to save.
void DrawShot(const uint8_t* screen, int width, int height, std::vector<uint8_t>& rgb);
