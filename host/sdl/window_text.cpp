// SPDX-License-Identifier: GPL-2.0-or-later
// The text panel, drawn with the letters of the window's messages.
#include "host/sdl/window_text.h"

#include <algorithm>
#include <cstddef>

#include "host/sdl/window_messages.h"

namespace {

constexpr int kMargin = 1;  // cells around the text

// Lengths are in bytes, as in DrawTextPanel's loop, so a character of several UTF-8 bytes takes
// several cells in both.
size_t Columns(const std::vector<std::string>& lines) {
    size_t most = 0;
    for (const std::string& line : lines) most = std::max(most, line.size());
    return most;
}

}  // namespace

void TextPanelSize(const std::vector<std::string>& lines, int scale, int& width, int& height) {
    // Two lines, the longer of 10 characters, at scale 2 take (10 + 2) * 6 * 2 = 144 by (2 + 2) *
    // 9 * 2 = 72 pixels.
    width = (static_cast<int>(Columns(lines)) + 2 * kMargin) * kTextCellWidth * scale;
    height = (static_cast<int>(lines.size()) + 2 * kMargin) * kTextCellHeight * scale;
}

TextPanel DrawTextPanel(const std::vector<std::string>& lines, int scale) {
    TextPanel panel;
    // The 0 from TextScaleToFit may be passed on here: it gives a panel of 0 x 0 without pixels.
    if (scale < 1) return panel;
    TextPanelSize(lines, scale, panel.width, panel.height);
    // The paper goes down first, so the loops below write ink alone, and the ends of shorter lines
    // stay paper.
    panel.pixels.assign(static_cast<size_t>(panel.width) * panel.height, kTextPaper);
    for (size_t row = 0; row < lines.size(); ++row) {
        const int top = (static_cast<int>(row) + kMargin) * kTextCellHeight * scale;
        for (size_t column = 0; column < lines[row].size(); ++column) {
            const uint8_t* glyph = GlyphColumns(lines[row][column]);
            const int left = (static_cast<int>(column) + kMargin) * kTextCellWidth * scale;
            for (int gy = 0; gy < 7; ++gy)
                for (int gx = 0; gx < 5; ++gx) {
                    // A glyph is five bytes, one for each column from the left, with bit 0 as the
                    // top row.
                    if (!(glyph[gx] >> gy & 1)) continue;
                    for (int y = 0; y < scale; ++y) {
                        uint32_t* out = &panel.pixels[static_cast<size_t>(top + gy * scale + y) *
                                                          panel.width +
                                                      left + gx * scale];
                        std::fill(out, out + scale, kTextInk);
                    }
                }
        }
    }
    return panel;
}

int TextScaleToFit(const std::vector<std::string>& lines, int width, int height, int most) {
    // The panel grows with the scale, so the first fit on the way down is the largest.
    for (int scale = most; scale >= 1; --scale) {
        int w = 0, h = 0;
        TextPanelSize(lines, scale, w, h);
        if (w <= width && h <= height) return scale;
    }
    return 0;
}
