// SPDX-License-Identifier: GPL-2.0-or-later
// The stroke font: the glyph tables and DrawText, which strokes them.
#include "font/font.h"

#include "dos/graphics.h"
#include "dos/line_points.h"

TextState font;

// Vertices: 0 bottom left, 1 top left, 2 top right, 3 bottom right, 4 middle left,
// 5 middle right, 6 top centre, 7 centre, 8 bottom centre. The sizes are not scaled copies:
// the middle row sits at y 2 in sizes 1, 2, 4 and 5, the centre column off centre in most.
const GridVertex VertexGrid[7][9] = {
    {},  // no size 0
    {{0, 4}, {0, 0}, {5, 0}, {5, 4}, {0, 2}, {5, 2}, {3, 0}, {3, 2}, {3, 4}},
    {{0, 5}, {0, 0}, {5, 0}, {5, 5}, {0, 2}, {5, 2}, {3, 0}, {3, 2}, {3, 5}},
    {{0, 8}, {0, 0}, {7, 0}, {7, 8}, {0, 4}, {7, 4}, {4, 0}, {4, 4}, {4, 8}},
    {{0, 4}, {0, 0}, {4, 0}, {4, 4}, {0, 2}, {4, 2}, {2, 0}, {2, 2}, {2, 4}},
    {{0, 3}, {0, 0}, {3, 0}, {3, 3}, {0, 2}, {3, 2}, {2, 0}, {2, 2}, {2, 3}},
    {{0, 20}, {0, 0}, {20, 0}, {20, 20}, {0, 10}, {20, 10}, {10, 0}, {10, 10}, {10, 20}},
};

const uint8_t advanceWidth[7] = {0, 8, 9, 10, 7, 6, 24};

const LetterGlyph letterGlyphs[27] = {
    {},                             // no letter 0
    {6, {0, 1, 2, 3, 5, 4}},        // A
    {8, {0, 1, 2, 7, 3, 0, 4, 7}},  // B
    {4, {3, 0, 1, 2}},              // C
    {5, {0, 1, 6, 3, 0}},           // D
    {7, {2, 1, 4, 5, 4, 0, 3}},     // E
    {6, {2, 1, 4, 7, 4, 0}},        // F
    {6, {2, 1, 0, 3, 5, 7}},        // G
    {6, {0, 1, 4, 5, 2, 3}},        // H
    {6, {1, 2, 6, 8, 0, 3}},        // I
    {5, {6, 2, 3, 0, 4}},           // J
    {6, {2, 4, 3, 4, 1, 0}},        // K
    {3, {1, 0, 3}},                 // L
    {5, {0, 1, 7, 2, 3}},           // M
    {4, {0, 1, 3, 2}},              // N
    {5, {0, 1, 2, 3, 0}},           // O
    {5, {0, 1, 2, 5, 4}},           // P
    {6, {3, 0, 1, 2, 3, 7}},        // Q
    {6, {3, 4, 5, 2, 1, 0}},        // R
    {6, {2, 1, 4, 5, 3, 0}},        // S
    {4, {8, 6, 1, 2}},              // T
    {4, {1, 0, 3, 2}},              // U
    {3, {1, 8, 2}},                 // V
    {5, {1, 0, 7, 3, 2}},           // W
    {5, {1, 3, 7, 2, 0}},           // X
    {5, {1, 5, 2, 3, 8}},           // Y
    {4, {1, 2, 0, 3}},              // Z
};

const DigitGlyph digitGlyphs[10] = {
    {6, {2, 3, 0, 4, 6, 2}},     // 0: the top-left corner is cut
    {3, {6, 2, 3}},              // 1
    {5, {1, 2, 5, 0, 3}},        // 2
    {7, {0, 3, 5, 4, 5, 2, 1}},  // 3
    {5, {1, 4, 5, 2, 3}},        // 4
    {6, {2, 1, 4, 5, 8, 0}},     // 5
    {5, {1, 0, 3, 5, 4}},        // 6
    {3, {1, 2, 3}},              // 7
    {7, {4, 5, 3, 0, 1, 2, 5}},  // 8
    {6, {5, 4, 1, 2, 3, 0}},     // 9
};

namespace {

// One polyline through the grid of the current size; coordinates wrap to 16 bits.
void DrawGlyph(int16_t px, int16_t y, uint8_t count, const uint8_t* vertices) {
    SetColor(static_cast<uint16_t>(textColour));
    const GridVertex* grid = VertexGrid[fontSize];
    const GridVertex& first = grid[vertices[0]];
    MoveTo(static_cast<int16_t>(px + first.x), static_cast<int16_t>(y + first.y));
    for (uint8_t k = 1; k < count; ++k) {
        const GridVertex& v = grid[vertices[k]];
        LineTo(static_cast<int16_t>(px + v.x), static_cast<int16_t>(y + v.y));
    }
}

void DrawLetter(int16_t px, int16_t y, char letter) {
    const LetterGlyph& glyph = letterGlyphs[letter - 'A' + 1];
    DrawGlyph(px, y, glyph.count, glyph.vertices);
}

void DrawDigit(int16_t px, int16_t y, char digit) {
    const DigitGlyph& glyph = digitGlyphs[digit - '0'];
    DrawGlyph(px, y, glyph.count, glyph.vertices);
}

}  // namespace

void SetFontSize(uint8_t size) {
    if (size >= 1 && size <= 6) fontSize = size;
}

const GlyphCover& DigitCover(uint8_t size, char digit) {
    // Taken once from the tables: the polyline's lines, each through the graphics services'
    // own points.
    static const auto covers = [] {
        struct Covers {
            GlyphCover cover[7][10] = {};
        } all;
        for (int s = 1; s <= 6; ++s) {
            const GridVertex* grid = VertexGrid[s];
            for (int d = 0; d < 10; ++d) {
                GlyphCover& c = all.cover[s][d];
                const DigitGlyph& glyph = digitGlyphs[d];
                auto plot = [&c](int x, int y) {
                    c.rows[y] |= 1u << x;
                    if (x + 1 > c.width) c.width = static_cast<uint8_t>(x + 1);
                    if (y + 1 > c.height) c.height = static_cast<uint8_t>(y + 1);
                };
                for (uint8_t k = 1; k < glyph.count; ++k) {
                    const GridVertex& a = grid[glyph.vertices[k - 1]];
                    const GridVertex& b = grid[glyph.vertices[k]];
                    line_points::ForEachPoint(a.x, a.y, b.x, b.y, plot);
                }
            }
        }
        return all;
    }();
    return covers.cover[size][digit - '0'];
}

void DrawText(int16_t x, int16_t y, std::string_view text) {
    penX = x;
    for (const char c : text) {
        // Only ASCII letters and digits have glyphs; 128..255 are never letters.
        if (c >= 'A' && c <= 'Z')
            DrawLetter(penX, y, c);
        else if (c >= 'a' && c <= 'z')
            DrawLetter(penX, y, static_cast<char>(c - 'a' + 'A'));
        else if (c >= '0' && c <= '9')
            DrawDigit(penX, y, c);
        // Every character, drawn or not, takes its cell.
        penX = static_cast<int16_t>(penX + advanceWidth[fontSize]);
    }
}
