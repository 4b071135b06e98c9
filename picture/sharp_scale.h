// SPDX-License-Identifier: GPL-2.0-or-later
// The sharp-bilinear picture: the screen enlarged by whole numbers, then reduced smoothly.
#pragma once

#include <cstdint>
#include <vector>

// The whole-number enlargement of screenSize pixels that is at least outputSize, at least 1:
// each screen pixel becomes an exact block of that many, which one smooth reduction then
// brings to the output, so that no row or column comes out wider than its neighbours.
int SharpBlocks(int screenSize, int outputSize);

// The sharp-bilinear picture drawn on the CPU: for the window's renderers that rasterise in
// software, where sampling a large render target costs more than the whole flight, and for the
// video. Along each axis an output pixel takes screen pixel `first`, mixed with the next one
// by weight / 256 (0: none).
struct ScaleTap {
    int16_t first = 0;
    uint16_t weight = 0;
    bool operator==(const ScaleTap&) const = default;
};

// The taps for screenSize pixels shown as outputSize, as the renderer's linear filter samples
// the blocks of `blocks` pixels each: every output pixel one screen pixel, except at most one
// mixed pixel where two blocks meet.
void SharpTaps(int screenSize, int outputSize, int blocks, std::vector<ScaleTap>& taps);

// Draws the screen through the palette (32-bit pixels of 8-bit channels in any order) into
// out, rows.size() rows of columns.size() pixels, `pitch` bytes apart. line holds two rows.
void DrawSharp(const uint8_t* screen, const uint32_t palette[16],
               const std::vector<ScaleTap>& columns, const std::vector<ScaleTap>& rows,
               uint8_t* out, int pitch, std::vector<uint32_t>& lines);

// A rectangle of output pixels.
struct OutputRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const OutputRect&) const = default;
};

// Only the part of the picture DrawSharp draws that lies in `part` (inside the picture): out is
// still the picture's top left, and every pixel drawn is the one DrawSharp would draw there.
void DrawSharpPart(const uint8_t* screen, const uint32_t palette[16],
                   const std::vector<ScaleTap>& columns, const std::vector<ScaleTap>& rows,
                   const OutputRect& part, uint8_t* out, int pitch, std::vector<uint32_t>& lines);

// Along one axis, the output pixels [begin[s], end[s]) are all those whose taps take screen
// pixel s or a later one, and no earlier one than s: so a change of the screen pixels [a, b)
// reaches exactly the output pixels [begin[a], end[b - 1]) (none when that is empty).
struct SharpReach {
    std::vector<int> begin, end;
};
void SharpReachOf(const std::vector<ScaleTap>& taps, int screenSize, SharpReach& reach);
