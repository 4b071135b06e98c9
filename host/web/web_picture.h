// SPDX-License-Identifier: GPL-2.0-or-later
// The page's sharp picture: the screen at the canvas's size in device pixels, redrawn where it changed.
#pragma once

#include <cstdint>
#include <vector>

#include "picture/screen_changes.h"

// A rectangle of the picture, [x0, x1) x [y0, y1); empty when x1 <= x0 or y1 <= y0.
struct PictureBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    bool operator==(const PictureBox&) const = default;
};

// The screen enlarged by whole numbers into blocks and then reduced by a straight (bilinear)
// filter to width x height, as RGBA words (R in the low byte), so that the browser shows it
// unscaled. Each device pixel takes one screen pixel, or where two blocks meet mixes two by the
// exact fraction (to 1/65536) and rounds to the nearest level: as a graphics card's filter
// draws it, without the steps of a software rasterizer's sixteenths.
class WebPicture {
public:
    // A new size: every pixel black until drawn.
    void Resize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }
    const uint32_t* Pixels() const { return pixels_.data(); }

    void DrawAll(const uint8_t* screen);
    // Redraws the device pixels that take any of the runs' screen pixels, and finds boxes
    // around them: those of the screen's tiles of kTileWidth x kTileHeight pixels that changed,
    // side by side ones taken together, or one box around all where that is about as small.
    void DrawChanges(const uint8_t* screen, const std::vector<ChangedRun>& runs);
    // The boxes the last DrawChanges found, top to bottom; none when nothing changed.
    const std::vector<PictureBox>& Changed() const { return changed_; }
    static constexpr int kTileWidth = 32, kTileHeight = 8;

    // Device pixel i along an axis takes screen pixel a, mixed with b by weight / 65536.
    struct Tap {
        int16_t a = 0, b = 0;
        uint32_t weight = 0;
        bool operator==(const Tap&) const = default;
    };
    static void TapsFor(int screenSize, int outputSize, std::vector<Tap>& taps);

private:
    void Draw(const uint8_t* screen, const PictureBox& box);

    int width_ = 0, height_ = 0;
    std::vector<Tap> columns_, rows_;
    // For each screen pixel the device pixels [begin, end) that take it.
    std::vector<int> columnBegin_, columnEnd_, rowBegin_, rowEnd_;
    std::vector<uint32_t> pixels_;
    std::vector<PictureBox> changed_;
    std::vector<uint8_t> tiles_;  // the screen's tiles that changed, row by row
};
