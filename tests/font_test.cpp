// SPDX-License-Identifier: GPL-2.0-or-later
// Tests of the stroke font: every glyph's pixels, cell positions, case, empty cells and sizes.
#include "font/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "panel/panel.h"
#include "dos/graphics.h"

namespace {

using Point = std::pair<int, int>;  // (x, y)
using PointSet = std::set<Point>;

// The glyph tables written out again here, so the font's own tables are checked against an
// independent copy rather than against themselves.
constexpr int kGrid[7][9][2] = {
    {},
    {{0, 4}, {0, 0}, {5, 0}, {5, 4}, {0, 2}, {5, 2}, {3, 0}, {3, 2}, {3, 4}},
    {{0, 5}, {0, 0}, {5, 0}, {5, 5}, {0, 2}, {5, 2}, {3, 0}, {3, 2}, {3, 5}},
    {{0, 8}, {0, 0}, {7, 0}, {7, 8}, {0, 4}, {7, 4}, {4, 0}, {4, 4}, {4, 8}},
    {{0, 4}, {0, 0}, {4, 0}, {4, 4}, {0, 2}, {4, 2}, {2, 0}, {2, 2}, {2, 4}},
    {{0, 3}, {0, 0}, {3, 0}, {3, 3}, {0, 2}, {3, 2}, {2, 0}, {2, 2}, {2, 3}},
    {{0, 20}, {0, 0}, {20, 0}, {20, 20}, {0, 10}, {20, 10}, {10, 0}, {10, 10}, {10, 20}},
};
// Pixels from one cell's left edge to the next, indexed by size; entry 0 is a filler so that sizes
// 1 to 6 index directly. Each advance exceeds the grid's width by two or three blank columns, so
// neighbouring glyphs never touch: size 4 spans x 0 to 4 and advances 7.
constexpr int kAdvance[7] = {0, 8, 9, 10, 7, 6, 24};

struct GlyphCase {
    char c;
    const char* vertices;  // in drawing order
};
// Each character of a vertex string indexes kGrid[size], and each neighbouring pair is one stroke.
// The pen never lifts, so some strokes retrace others: H, "014523", goes back down its left side
// from 1 to 4 to reach the bar. '1', "623", at size 4 runs (2,0) to (4,0) to (4,4).
constexpr GlyphCase kGlyphs[36] = {
    {'A', "012354"}, {'B', "01273047"}, {'C', "3012"},   {'D', "01630"},  {'E', "2145403"},
    {'F', "214740"}, {'G', "210357"},   {'H', "014523"}, {'I', "126803"}, {'J', "62304"},
    {'K', "243410"}, {'L', "103"},      {'M', "01723"},  {'N', "0132"},   {'O', "01230"},
    {'P', "01254"},  {'Q', "301237"},   {'R', "345210"}, {'S', "214530"}, {'T', "8612"},
    {'U', "1032"},   {'V', "182"},      {'W', "10732"},  {'X', "13720"},  {'Y', "15238"},
    {'Z', "1203"},   {'0', "230462"},   {'1', "623"},    {'2', "12503"},  {'3', "0354521"},
    {'4', "14523"},  {'5', "214580"},   {'6', "10354"},  {'7', "123"},    {'8', "4530125"},
    {'9', "541230"},
};

// Reference line: n = max(|dx|, |dy|) + 1 points, the minor axis rounded half away from zero.
void ReferenceLine(int x1, int y1, int x2, int y2, PointSet& out) {
    const int dx = x2 - x1, dy = y2 - y1;
    const int n = std::max(std::abs(dx), std::abs(dy));
    // A line of no length would divide by zero below, so it becomes its single point here.
    if (n == 0) {
        out.insert({x1, y1});
        return;
    }
    // Both ends are included, and each point is computed from the start, so no rounding error
    // builds up along the line. The offset is rounded with its sign, which makes the drawing
    // direction matter: D's stroke from (2,0) to (4,4) passes (3,1) and (4,3), while the same
    // stroke drawn backwards would pass (3,3) and (2,1).
    for (int k = 0; k <= n; ++k) {
        const int x = x1 + static_cast<int>(std::round(static_cast<double>(k) * dx / n));
        const int y = y1 + static_cast<int>(std::round(static_cast<double>(k) * dy / n));
        out.insert({x, y});
    }
}

PointSet ReferenceGlyph(const char* vertices, int size, int px, int py) {
    PointSet out;
    const size_t n = std::strlen(vertices);
    // Begins at 1 because each stroke needs the vertex before it. The set absorbs shared end
    // points and retraced strokes; a string of fewer than two vertices gives no pixels.
    for (size_t k = 1; k < n; ++k) {
        const int a = vertices[k - 1] - '0', b = vertices[k] - '0';
        ReferenceLine(px + kGrid[size][a][0], py + kGrid[size][a][1], px + kGrid[size][b][0],
                      py + kGrid[size][b][1], out);
    }
    return out;
}

// A literal bitmap, rows top to bottom, '#' a pixel; placed at (px, py).
PointSet Bitmap(const std::vector<std::string>& rows, int px, int py) {
    PointSet out;
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#') out.insert({px + static_cast<int>(x), py + static_cast<int>(y)});
    return out;
}

// Pixels of the screen that are not black.
PointSet LitPixels() {
    PointSet out;
    const uint8_t* s = ScreenPixels();
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            if (s[y * kScreenWidth + x] != 0) out.insert({x, y});
    return out;
}

// A copy, so that one picture can be kept while the screen is cleared and drawn again.
std::vector<uint8_t> Screen() {
    const uint8_t* s = ScreenPixels();
    return std::vector<uint8_t>(s, s + kScreenPixels);
}

std::string Describe(const PointSet& points) {
    if (points.empty()) return "(none)";
    // Start values beyond any screen coordinate, so the first point sets all four bounds. The
    // empty set has returned already, since it would leave them as they are.
    int x1 = 1 << 30, y1 = 1 << 30, x2 = -1, y2 = -1;
    for (auto [x, y] : points) {
        x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
    }
    std::ostringstream os;
    os << "box (" << x1 << "," << y1 << ")-(" << x2 << "," << y2 << ")\n";
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) os << (points.count({x, y}) ? '#' : '.');
        os << '\n';
    }
    return os.str();
}

// Font, panel and graphics state are global, so each test starts by resetting all of them;
// otherwise a size, colour or viewport set by one test would reach the next.
class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetGraphics();
        ResetFont();
        ResetPanel();
        int16_t driver = kAdapterVGA, mode = 3;
        InitGraph(driver, mode, "");
        SetGraphMode(0);
    }
};

// One glyph alone at size 4 in a small viewport, against its vertex list.
TEST_F(FontTest, EveryGlyphAtEverySizeStrokesItsVertexList) {
    for (int size = 1; size <= 6; ++size) {
        for (const GlyphCase& g : kGlyphs) {
            SCOPED_TRACE(std::string("size ") + std::to_string(size) + " glyph " + g.c);
            // LitPixels reads the whole screen, so pixels left by the previous glyph would count
            // as this one's.
            ClearDevice();
            // The small fixture: a viewport at (100, 50) wide enough for any size.
            SetViewPort(100, 50, 130, 80, true);
            SetFontSize(static_cast<uint8_t>(size));
            textColour = 14;
            DrawText(3, 2, std::string(1, g.c));
            // DrawText takes viewport coordinates and LitPixels gives screen ones: (3, 2) in a
            // viewport at (100, 50) is (103, 52). The largest glyph then ends at (123, 72), inside
            // the viewport, so nothing is clipped.
            const PointSet expected = ReferenceGlyph(g.vertices, size, 103, 52);
            const PointSet actual = LitPixels();
            EXPECT_EQ(actual, expected) << "drawn:\n"
                                        << Describe(actual) << "expected:\n"
                                        << Describe(expected);
            for (auto [x, y] : actual) EXPECT_EQ(ScreenPixels()[y * kScreenWidth + x], 14);
            EXPECT_EQ(GetColor(), 14);
        }
    }
}

// The covers the panel stores digits from hold each digit's pixels at each size, against the
// independent vertex lists, with the extent they reach.
TEST_F(FontTest, DigitCoversHoldTheDigitsPixels) {
    for (int size = 1; size <= 6; ++size) {
        for (const GlyphCase& g : kGlyphs) {
            if (g.c < '0' || g.c > '9') continue;
            SCOPED_TRACE(std::string("size ") + std::to_string(size) + " digit " + g.c);
            const GlyphCover& cover = DigitCover(static_cast<uint8_t>(size), g.c);
            PointSet covered;
            // 21 rows hold the tallest digit, size 6. Bit x of a row is column x, counted from the
            // lowest bit, so the leftmost pixel is bit 0.
            for (int y = 0; y < 21; ++y)
                for (int x = 0; x < 32; ++x)
                    if (cover.rows[y] >> x & 1) covered.insert({x, y});
            const PointSet expected = ReferenceGlyph(g.vertices, size, 0, 0);
            EXPECT_EQ(covered, expected) << "covered:\n"
                                         << Describe(covered) << "expected:\n"
                                         << Describe(expected);
            // The extent is measured from the cell's corner, not from the first lit pixel: '1' at
            // size 4 lights columns 2 to 4 and has width 5.
            int width = 0, height = 0;
            for (auto [x, y] : expected) {
                width = std::max(width, x + 1);
                height = std::max(height, y + 1);
            }
            EXPECT_EQ(cover.width, width);
            EXPECT_EQ(cover.height, height);
        }
    }
}

// Hand-checked pictures of some glyphs at size 4, where the rounding of halves shows (R, D).
TEST_F(FontTest, SomeGlyphsAtSize4AsBitmaps) {
    struct Case {
        char c;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {'0', {"..###", ".#..#", "#...#", "#...#", "#####"}},
        {'1', {"..###", "....#", "....#", "....#", "....#"}},
        {'B', {"#####", "#..#.", "###..", "#..#.", "#####"}},
        {'X', {"#...#", ".#.#.", "..#..", ".#.#.", "#...#"}},
        {'R', {"#####", "#...#", "#####", "#.##.", "#...#"}},
        {'D', {"###..", "#..#.", "#..#.", "#...#", "#####"}},
        {'C', {"#####", "#....", "#....", "#....", "#####"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("glyph ") + c.c);
        ClearDevice();
        SetFontSize(4);
        DrawText(10, 20, std::string(1, c.c));
        const PointSet actual = LitPixels();
        EXPECT_EQ(actual, Bitmap(c.rows, 10, 20)) << Describe(actual);
    }
}

TEST_F(FontTest, SizesAreSixDistinctGridsAndAdvances) {
    // The font's tables equal the independent copy.
    for (int size = 1; size <= 6; ++size) {
        EXPECT_EQ(advanceWidth[size], kAdvance[size]) << "size " << size;
        for (int v = 0; v < 9; ++v) {
            EXPECT_EQ(VertexGrid[size][v].x, kGrid[size][v][0]) << "size " << size << " v " << v;
            EXPECT_EQ(VertexGrid[size][v].y, kGrid[size][v][1]) << "size " << size << " v " << v;
        }
    }
    for (const GlyphCase& g : kGlyphs) {
        const size_t n = std::strlen(g.vertices);
        // The two tables are indexed differently: letters start at 1 for A, digits at 0 for '0'.
        const bool letter = g.c >= 'A' && g.c <= 'Z';
        const uint8_t count =
            letter ? letterGlyphs[g.c - 'A' + 1].count : digitGlyphs[g.c - '0'].count;
        const uint8_t* v =
            letter ? letterGlyphs[g.c - 'A' + 1].vertices : digitGlyphs[g.c - '0'].vertices;
        // An assertion that stops the test, because the loop below reads n entries of the font's
        // array.
        ASSERT_EQ(count, n) << g.c;
        for (size_t k = 0; k < n; ++k) EXPECT_EQ(v[k], g.vertices[k] - '0') << g.c << " at " << k;
    }
    // B has the full eight vertices, 3 and 8 the full seven.
    EXPECT_EQ(letterGlyphs['B' - 'A' + 1].count, 8);
    EXPECT_EQ(digitGlyphs[3].count, 7);
    EXPECT_EQ(digitGlyphs[8].count, 7);
}

TEST_F(FontTest, CellsOfXCrdAtSize4) {
    SetFontSize(4);
    DrawText(1, 1, "x crd ");
    PointSet expected;
    // Six characters at an advance of 7 from x = 1 give cells at 1, 8, 15, 22, 29 and 36. The
    // blanks at 8 and 36 draw nothing, which leaves these four letters.
    for (auto [c, x] : {std::pair{'X', 1}, {'C', 15}, {'R', 22}, {'D', 29}}) {
        for (const GlyphCase& g : kGlyphs)
            if (g.c == c) expected.merge(ReferenceGlyph(g.vertices, 4, x, 1));
    }
    const PointSet actual = LitPixels();
    EXPECT_EQ(actual, expected) << Describe(actual);
    // penX ends after the trailing space's cell at 36.
    EXPECT_EQ(penX, 43);
}

TEST_F(FontTest, CharacterIOccupiesCellXPlusIAdvance) {
    for (int size = 1; size <= 6; ++size) {
        SCOPED_TRACE("size " + std::to_string(size));
        ClearDevice();
        SetFontSize(static_cast<uint8_t>(size));
        // Only characters 0, 4 and 6 have glyphs. The four between them must still take a full
        // cell each, or '1' and 'z' would land too far left.
        DrawText(5, 3, "A-.#1 z");
        PointSet expected = ReferenceGlyph("012354", size, 5, 3);
        expected.merge(ReferenceGlyph("623", size, 5 + 4 * kAdvance[size], 3));
        expected.merge(ReferenceGlyph("1203", size, 5 + 6 * kAdvance[size], 3));
        EXPECT_EQ(LitPixels(), expected);
    }
}

TEST_F(FontTest, LowerCaseDrawsTheUpperCaseStrokes) {
    SetFontSize(4);
    DrawText(0, 10, "abcdefghijklmnopqrstuvwxyz");
    const std::vector<uint8_t> lower = Screen();
    ClearDevice();
    DrawText(0, 10, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(Screen(), lower);
    // Two blank screens would also compare equal, so this makes sure that something was drawn.
    EXPECT_FALSE(LitPixels().empty());
}

TEST_F(FontTest, CharactersWithoutAGlyphDrawNothingAndLeaveTheColour) {
    // The strings with control and high bytes are given their lengths, and the zero byte is built
    // by count, because a plain literal would end at a zero.
    const std::string texts[] = {
        "",
        " ",
        "   ",
        "-+.,;:!?()[]{}<>/\\|'\"`~@#$%^&*_=",
        std::string("\x01\x07\x09\x0a\x1f\x7f", 6),
        std::string("\x80\xc1\xe1\xff", 4),  // 128..255: no letters, whatever the code page
        std::string(1, '\0'),
    };
    for (const std::string& text : texts) {
        ClearDevice();
        // The current colour differs from textColour, so a text that selected its colour without
        // drawing a glyph would be noticed.
        SetColor(7);
        textColour = 12;
        SetFontSize(4);
        DrawText(3, 3, text);
        EXPECT_TRUE(LitPixels().empty()) << "text of " << text.size() << " characters";
        EXPECT_EQ(GetColor(), 7);
        EXPECT_EQ(textColour, 12);
        EXPECT_EQ(fontSize, 4);
        // Every character moves the pen one cell, glyph or not; the empty text leaves it at 3.
        EXPECT_EQ(penX, 3 + 7 * static_cast<int>(text.size()));
    }
}

TEST_F(FontTest, DrawingLeavesTheColourAtTextColourAndTheStateAlone) {
    SetColor(7);
    textColour = 3;
    SetFontSize(5);
    // One glyph among blanks is enough to select textColour: the current colour goes from 7 to 3
    // and the trailing blanks do not put it back.
    DrawText(0, 0, "  a  ");
    EXPECT_EQ(GetColor(), 3);
    EXPECT_EQ(textColour, 3);
    EXPECT_EQ(fontSize, 5);
}

TEST_F(FontTest, MinusSignDrawsNothingAndTakesItsCell) {
    SetFontSize(4);
    DrawText(20, 30, "-15");
    PointSet expected = ReferenceGlyph("623", 4, 27, 30);
    expected.merge(ReferenceGlyph("214580", 4, 34, 30));
    EXPECT_EQ(LitPixels(), expected);
}

TEST_F(FontTest, SetFontSizeIgnoresValuesOutside1To6) {
    EXPECT_EQ(fontSize, 2);
    // The values just outside the range on both sides, and the largest a byte holds.
    for (uint8_t bad : {0, 7, 8, 255}) {
        SetFontSize(bad);
        EXPECT_EQ(fontSize, 2) << int{bad};
    }
    for (uint8_t good = 1; good <= 6; ++good) {
        SetFontSize(good);
        EXPECT_EQ(fontSize, good);
        // Repeated after each valid size, to show that a refused value keeps the current size
        // rather than falling back to the start value 2.
        SetFontSize(0);
        SetFontSize(7);
        EXPECT_EQ(fontSize, good);
    }
}

TEST_F(FontTest, Size6GlyphsAre21By21And24Apart) {
    SetFontSize(6);
    DrawText(10, 10, "OO");
    PointSet expected;  // O is the cell's outline: two 21 x 21 squares, 24 apart
    for (int cell : {10, 34})
        for (int i = 0; i <= 20; ++i)
            expected.insert({{cell + i, 10}, {cell + i, 30}, {cell, 10 + i}, {cell + 20, 10 + i}});
    EXPECT_EQ(LitPixels(), expected);
    // The pen stops one advance past the last cell's left edge, at 58, not at the last pixel,
    // which is at 54.
    EXPECT_EQ(penX, 10 + 2 * 24);
}

TEST_F(FontTest, TextIsClippedByTheCurrentViewport) {
    SetFontSize(4);
    SetViewPort(10, 10, 12, 12, true);  // a 3 x 3 window onto the top-left of the glyph
    DrawText(0, 0, "8");                // 8 draws a full box with a middle bar
    // Viewport corners are inclusive, so 10 to 12 is three pixels. The box's top and left sides
    // show, and the middle bar falls on the third row.
    EXPECT_EQ(LitPixels(), Bitmap({"###", "#..", "###"}, 10, 10));
    ClearDevice();
    // Turning clipping off leaves the origin in force: (0, 0) is still screen (10, 10).
    SetViewPort(10, 10, 12, 12, false);  // without clipping the whole glyph shows
    DrawText(0, 0, "8");
    EXPECT_EQ(LitPixels(), ReferenceGlyph("4530125", 4, 10, 10));
}

TEST_F(FontTest, ResetFontRestoresTheStartValues) {
    // Size and colour are moved off their start values and used for drawing first, so the checks
    // below can pass only if the reset restores both. The size test above relies on the same start
    // size of 2.
    SetFontSize(6);
    textColour = 2;
    DrawText(0, 0, "ab");
    ResetFont();
    EXPECT_EQ(fontSize, 2);
    EXPECT_EQ(textColour, 15);
}

}  // namespace
