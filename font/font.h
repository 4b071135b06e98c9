// SPDX-License-Identifier: GPL-2.0-or-later
// The stroke font: vector glyph tables and text drawing through the graphics services.
#pragma once

#include <cstdint>
#include <string_view>

// The text state, with its start values.
struct TextState {
    uint8_t size = 2;     // 1..6
    int16_t colour = 15;  // callers assign it before DrawText
    int16_t penX = 0;     // x of the cell being drawn, while DrawText runs
};
extern TextState font;
// The state's parts by the names the font's callers use.
inline constexpr uint8_t& fontSize = font.size;
inline constexpr int16_t& textColour = font.colour;
inline constexpr int16_t& penX = font.penX;

inline void ResetFont() { font = {}; }
void SetFontSize(uint8_t size);  // values outside 1..6 are ignored
// Draws text with the top-left corner of its first cell at (x, y) of the current viewport.
void DrawText(int16_t x, int16_t y, std::string_view text);

// The pixels a digit's strokes store at a size (1..6), as one row of bits a pixel row from the
// top of its cell, bit x for column x: what DrawText stores for the digit where nothing clips.
struct GlyphCover {
    uint8_t width, height;  // the columns and rows the strokes reach, plus one
    uint32_t rows[21];
};
const GlyphCover& DigitCover(uint8_t size, char digit);

// Font tables (constants). Rows of VertexGrid and advanceWidth are indexed by the size 1..6
// (row 0 is unused); letterGlyphs by the letter 1..26 (A..Z, entry 0 unused); digitGlyphs 0..9.
struct GridVertex {
    uint8_t x, y;  // offset from the top-left corner of the cell
};
struct LetterGlyph {
    uint8_t count;        // 3..8
    uint8_t vertices[8];  // the first count are used: a move, then count - 1 lines
};
struct DigitGlyph {
    uint8_t count;  // 3..7
    uint8_t vertices[7];
};
extern const GridVertex VertexGrid[7][9];
extern const uint8_t advanceWidth[7];
extern const LetterGlyph letterGlyphs[27];
extern const DigitGlyph digitGlyphs[10];
