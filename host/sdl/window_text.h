// SPDX-License-Identifier: GPL-2.0-or-later
// Text over the window's picture: lines in the messages' 5 x 7 letters on a panel, drawn on
// the CPU.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A letter's cell, in font pixels: 5 x 7 with a column and two rows between.
constexpr int kTextCellWidth = 6;
constexpr int kTextCellHeight = 9;

// The panel's colours, as 0xAARRGGBB: a paper no colour of the flight's palette (nor a mix of
// one with black) can be, and white ink.
constexpr uint32_t kTextPaper = 0xFF181028u;
constexpr uint32_t kTextInk = 0xFFFFFFFFu;

// A panel of text: width x height opaque 0xAARRGGBB pixels, row by row.
struct TextPanel {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// The lines on a panel with a margin of one cell, each font pixel scale x scale (scale >= 1).
// Characters outside the printable ASCII are drawn as '?'.
TextPanel DrawTextPanel(const std::vector<std::string>& lines, int scale);

// The panel's size for the lines at scale.
void TextPanelSize(const std::vector<std::string>& lines, int scale, int& width, int& height);

// The largest scale, up to most, at which the lines' panel fits width x height; 0 when even the
// smallest does not.
int TextScaleToFit(const std::vector<std::string>& lines, int width, int height, int most);
