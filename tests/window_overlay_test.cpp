// SPDX-License-Identifier: GPL-2.0-or-later
// The window's overlays against pictures drawn by hand: letters, message box, REC mark, key list.
#ifdef WARPFIELD_HAVE_SDL

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/sdl/window_layout.h"
#include "host/sdl/window_messages.h"
#include "host/sdl/window_text.h"

namespace {

// The font as it should look, twelve characters a band: the band's characters over their letters,
// '#' a dot, each letter five columns and a blank.
constexpr const char* kFontSheet = R"(
      !     "     #     $     %     &     '     (     )     *     +
..... ..#.. .#.#. .#.#. ..#.. ##... .##.. .##.. ...#. .#... ..... .....
..... ..#.. .#.#. .#.#. .#### ##..# #..#. ..#.. ..#.. ..#.. ..#.. ..#..
..... ..#.. .#.#. ##### #.#.. ...#. #.#.. .#... .#... ...#. #.#.# ..#..
..... ..#.. ..... .#.#. .###. ..#.. .#... ..... .#... ...#. .###. #####
..... ..#.. ..... ##### ..#.# .#... #.#.# ..... .#... ...#. #.#.# ..#..
..... ..... ..... .#.#. ####. #..## #..#. ..... ..#.. ..#.. ..#.. ..#..
..... ..#.. ..... .#.#. ..#.. ...## .##.# ..... ...#. .#... ..... .....
,     -     .     /     0     1     2     3     4     5     6     7
..... ..... ..... ..... .###. ..#.. .###. ##### ...#. ##### ..##. #####
..... ..... ..... ....# #...# .##.. #...# ...#. ..##. #.... .#... ....#
..... ..... ..... ...#. #..## ..#.. ....# ..#.. .#.#. ####. #.... ...#.
..... ##### ..... ..#.. #.#.# ..#.. ...#. ...#. #..#. ....# ####. ..#..
.##.. ..... ..... .#... ##..# ..#.. ..#.. ....# ##### ....# #...# .#...
..#.. ..... .##.. #.... #...# ..#.. .#... #...# ...#. #...# #...# .#...
.#... ..... .##.. ..... .###. .###. ##### .###. ...#. .###. .###. .#...
8     9     :     ;     <     =     >     ?     @     A     B     C
.###. .###. ..... ..... ...#. ..... .#... .###. .###. .###. ####. .###.
#...# #...# .##.. .##.. ..#.. ..... ..#.. #...# #...# #...# #...# #...#
#...# #...# .##.. .##.. .#... ##### ...#. ....# ....# #...# #...# #....
.###. .#### ..... ..... #.... ..... ....# ...#. .##.# #...# ####. #....
#...# ....# .##.. .##.. .#... ##### ...#. ..#.. #.#.# ##### #...# #....
#...# ...#. .##.. ..#.. ..#.. ..... ..#.. ..... #.#.# #...# #...# #...#
.###. .##.. ..... .#... ...#. ..... .#... ..#.. .###. #...# ####. .###.
D     E     F     G     H     I     J     K     L     M     N     O
###.. ##### ##### .###. #...# .###. ..### #...# #.... #...# #...# .###.
#..#. #.... #.... #...# #...# ..#.. ...#. #..#. #.... ##.## #...# #...#
#...# #.... #.... #.... #...# ..#.. ...#. #.#.. #.... #.#.# ##..# #...#
#...# ####. ####. #.### ##### ..#.. ...#. ##... #.... #.#.# #.#.# #...#
#...# #.... #.... #...# #...# ..#.. ...#. #.#.. #.... #...# #..## #...#
#..#. #.... #.... #...# #...# ..#.. #..#. #..#. #.... #...# #...# #...#
###.. ##### #.... .#### #...# .###. .##.. #...# ##### #...# #...# .###.
P     Q     R     S     T     U     V     W     X     Y     Z     [
####. .###. ####. .#### ##### #...# #...# #...# #...# #...# ##### .###.
#...# #...# #...# #.... ..#.. #...# #...# #...# #...# #...# ....# .#...
#...# #...# #...# #.... ..#.. #...# #...# #...# .#.#. #...# ...#. .#...
####. #...# ####. .###. ..#.. #...# #...# #.#.# ..#.. .#.#. ..#.. .#...
#.... #.#.# #.#.. ....# ..#.. #...# #...# #.#.# .#.#. ..#.. .#... .#...
#.... #..#. #..#. ....# ..#.. #...# .#.#. #.#.# #...# ..#.. #.... .#...
#.... .##.# #...# ####. ..#.. .###. ..#.. .#.#. #...# ..#.. ##### .###.
\     ]     ^     _     `     a     b     c     d     e     f     g
..... .###. ..#.. ..... .#... ..... #.... ..... ....# ..... ..##. .....
#.... ...#. .#.#. ..... ..#.. ..... #.... ..... ....# ..... .#..# .....
.#... ...#. #...# ..... ...#. .###. #.##. .###. .##.# .###. .#... .####
..#.. ...#. ..... ..... ..... ....# ##..# #.... #..## #...# ###.. #...#
...#. ...#. ..... ..... ..... .#### #...# #.... #...# ##### .#... .####
....# ...#. ..... ..... ..... #...# #...# #...# #...# #.... .#... ....#
..... .###. ..... ##### ..... .#### ####. .###. .#### .###. .#... .###.
h     i     j     k     l     m     n     o     p     q     r     s
#.... ..#.. ...#. #.... .##.. ..... ..... ..... ..... ..... ..... .....
#.... ..... ..... #.... ..#.. ..... ..... ..... ..... ..... ..... .....
#.##. .##.. ..##. #..#. ..#.. ##.#. #.##. .###. ####. .##.# #.##. .###.
##..# ..#.. ...#. #.#.. ..#.. #.#.# ##..# #...# #...# #..## ##..# #....
#...# ..#.. ...#. ##... ..#.. #.#.# #...# #...# ####. .#### #.... .###.
#...# ..#.. #..#. #.#.. ..#.. #...# #...# #...# #.... ....# #.... ....#
#...# .###. .##.. #..#. .###. #...# #...# .###. #.... ....# #.... ####.
t     u     v     w     x     y     z     {     |     }     ~
.#... ..... ..... ..... ..... ..... ..... ...#. ..#.. .#... .....
.#... ..... ..... ..... ..... ..... ..... ..#.. ..#.. ..#.. .....
###.. #...# #...# #...# #...# #...# ##### ..#.. ..#.. ..#.. .#...
.#... #...# #...# #...# .#.#. #...# ...#. .#... ..#.. ...#. #.#.#
.#... #...# #...# #.#.# ..#.. .#### ..#.. ..#.. ..#.. ..#.. ...#.
.#..# #..## .#.#. #.#.# .#.#. ....# .#... ..#.. ..#.. ..#.. .....
..##. .##.# ..#.. .#.#. #...# .###. ##### ...#. ..#.. .#... .....
)";

using Letter = std::array<std::string, 7>;  // the seven rows of '#' and '.'

std::map<char, Letter> DrawnFont() {
    std::map<char, Letter> font;
    std::istringstream in(kFontSheet);
    std::string label;
    std::getline(in, label);  // the blank line after R"(
    while (std::getline(in, label)) {
        Letter rows[12];
        std::string row;
        for (int r = 0; r < 7; ++r) {
            std::getline(in, row);
            for (size_t k = 0; k * 6 < row.size(); ++k) rows[k][r] = row.substr(k * 6, 5);
        }
        for (size_t k = 0; k * 6 < row.size(); ++k)
            font[k * 6 < label.size() ? label[k * 6] : ' '] = rows[k];
    }
    return font;
}

const std::map<char, Letter>& Font() {
    static const std::map<char, Letter> font = DrawnFont();
    return font;
}

// A canvas of 0xRRGGBB pixels, 0 where nothing is drawn.
struct Canvas {
    int w, h;
    std::vector<uint32_t> px;
    Canvas(int width, int height) : w(width), h(height), px(static_cast<size_t>(w) * h, 0) {}
    uint32_t& At(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
    bool operator==(const Canvas&) const = default;
};

// The rectangles painted in order, as the window draws them; one off the canvas fails.
Canvas Paint(const std::vector<OverlayRect>& rects, int w, int h) {
    Canvas canvas(w, h);
    for (const OverlayRect& o : rects) {
        EXPECT_TRUE(o.rect.w > 0 && o.rect.h > 0 && o.rect.x >= 0 && o.rect.y >= 0 &&
                    o.rect.x + o.rect.w <= w && o.rect.y + o.rect.h <= h)
            << o.rect.x << "," << o.rect.y << " " << o.rect.w << "x" << o.rect.h;
        for (int y = std::max(o.rect.y, 0); y < std::min(o.rect.y + o.rect.h, h); ++y)
            for (int x = std::max(o.rect.x, 0); x < std::min(o.rect.x + o.rect.w, w); ++x)
                canvas.At(x, y) = o.rgb;
    }
    return canvas;
}

// A picture in characters ('.' the box, '#' a letter's dot, 'o' the red dot) at x, y with each
// character a block of d x d pixels.
void Draw(Canvas& canvas, const std::vector<std::string>& art, int x, int y, int d) {
    for (size_t r = 0; r < art.size(); ++r)
        for (size_t c = 0; c < art[r].size(); ++c) {
            const char ch = art[r][c];
            const uint32_t rgb = ch == '#' ? kMessageText : ch == 'o' ? kRecordingDot : kMessageBox;
            for (int j = 0; j < d; ++j)
                for (int i = 0; i < d; ++i)
                    canvas.At(x + static_cast<int>(c) * d + i, y + static_cast<int>(r) * d + j) =
                        rgb;
        }
}

// The message box as it should look: two dots of box around the lines, a dot between letters,
// two rows between lines, letters from the drawn font.
std::vector<std::string> MessageArt(const std::vector<std::string>& lines) {
    size_t longest = 0;
    for (const std::string& l : lines) longest = std::max(longest, l.size());
    std::vector<std::string> art(lines.size() * 9 + 2, std::string(longest * 6 + 3, '.'));
    for (size_t i = 0; i < lines.size(); ++i)
        for (size_t k = 0; k < lines[i].size(); ++k)
            for (size_t r = 0; r < 7; ++r)
                art[2 + 9 * i + r].replace(2 + 6 * k, 5, Font().at(lines[i][k])[r]);
    return art;
}

std::vector<std::string> Rows(const char* picture) {
    std::vector<std::string> rows;
    std::istringstream in(picture);
    for (std::string row; std::getline(in, row);)
        if (!row.empty()) rows.push_back(row);
    return rows;
}

}  // namespace

// Each printable character's letter is the one drawn above, and every other byte is drawn as '?'.
TEST(DotFontTest, EveryLetterIsTheOneDrawn) {
    ASSERT_EQ(Font().size(), 95u);
    for (int code = 0; code < 256; ++code) {
        const char c = static_cast<char>(code);
        const Letter& drawn = Font().at(code >= 0x20 && code <= 0x7E ? c : '?');
        const uint8_t* columns = GlyphColumns(c);
        for (int r = 0; r < 7; ++r) {
            std::string row;
            for (int k = 0; k < 5; ++k) row += (columns[k] >> r & 1) ? '#' : '.';
            EXPECT_EQ(row, drawn[r]) << "character " << code << ", row " << r;
        }
    }
}

// The REC mark at the top right and a message at the top left of a small picture (a dot a
// pixel), and of a 640 x 480 one (two pixels a dot), each pixel where it is drawn here.
TEST(WindowMessagesTest, TheMarkAndTheMessageAreDrawnWhereAndAsPictured) {
    const std::vector<std::string> mark = Rows(R"(
..............................
..............................
....ooo....####..#####..###...
...ooooo...#...#.#.....#...#..
..ooooooo..#...#.#.....#......
..ooooooo..####..####..#......
..ooooooo..#.#...#.....#......
...ooooo...#..#..#.....#...#..
....ooo....#...#.#####..###...
..............................
..............................
)");
    const std::vector<std::string> message = Rows(R"(
...............
...............
..#...#...#....
..#...#........
..#...#..##....
..#####...#....
..#...#...#....
..#...#...#....
..#...#..###...
...............
...............
...............
...............
...####........
..#...#........
...####........
......#..##....
...###...##....
...............
...............
)");
    // Two letters a line in a picture 52 wide (its width less the mark's place and the margins).
    const PictureRect small{3, 4, 52, 40};
    std::vector<OverlayRect> rects;
    LayOutRecordingMark(small, rects);
    LayOutMessage("Hi g.", small, rects);
    Canvas want(60, 50);
    Draw(want, mark, 23, 6, 1);
    Draw(want, message, 5, 6, 1);
    EXPECT_TRUE(Paint(rects, 60, 50) == want);

    const PictureRect large{0, 0, 640, 480};
    rects.clear();
    LayOutRecordingMark(large, rects);
    LayOutMessage("Hi", large, rects);
    Canvas big(640, 480);
    Draw(big, mark, 640 - 32 * 2, 4, 2);
    Draw(big, std::vector<std::string>(message.begin(), message.begin() + 11), 4, 4, 2);
    EXPECT_TRUE(Paint(rects, 640, 480) == big);
}

// The dots grow a pixel for every 300 of the picture's height, from one, rounded to the nearest.
TEST(WindowMessagesTest, TheDotsGrowWithThePicturesHeight) {
    const int cases[][2] = {{0, 1},   {100, 1}, {449, 1}, {450, 2},
                            {749, 2}, {750, 3}, {1080, 4}, {2160, 7}};
    for (const auto& c : cases) EXPECT_EQ(MessageDotSize({0, 0, 640, c[0]}), c[1]) << c[0];
}

// The words wrapped to the letters a line holds: at a blank, after the last '/' that fits in a
// word too long for a line, else where the line ends; blanks between words count once. The
// picture's width less the REC mark's place and the margins gives the letters (ten in a
// picture 99 to 104 pixels wide).
TEST(WindowMessagesTest, TheWordsWrapAtBlanksAndAfterSlashes) {
    struct Case {
        const char* text;
        int pictureWidth;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"aaa bbb ccc", 99, {"aaa bbb", "ccc"}},
        {"aaaa bbbbb", 104, {"aaaa bbbbb"}},
        {"abcdefghijklmnop", 99, {"abcdefghij", "klmnop"}},
        {"abcdefghijk", 98, {"abcdefghi", "jk"}},      // nine letters
        {"abcdefghijk", 105, {"abcdefghijk"}},         // eleven
        {"ab cdefghijklmno", 99, {"ab cdefghi", "jklmno"}},
        {"ab cdefghijkl", 99, {"ab", "cdefghijkl"}},
        {"ab/cd/efgh/ijkl", 99, {"ab/cd/", "efgh/ijkl"}},
        {"ab cd/efghijkl", 99, {"ab cd/", "efghijkl"}},
        {"abcdefghi/jk", 99, {"abcdefghi/", "jk"}},
        {"abcdefghij/k", 99, {"abcdefghij", "/k"}},
        {"/abcdefghijkl", 99, {"/abcdefghi", "jkl"}},
        {"abc defghij/k", 99, {"abc", "defghij/k"}},
        {"abcdefghi xy", 99, {"abcdefghi", "xy"}},
        {"abcdefgh x", 99, {"abcdefgh x"}},
        {"abcdefgh xyzuvwabcdefg", 99, {"abcdefgh x", "yzuvwabcde", "fg"}},
        {"abcdefghi klmnopqrstuv", 99, {"abcdefghi", "klmnopqrst", "uv"}},
        {"abcdefghij k", 99, {"abcdefghij", "k"}},
        {" a  b ", 99, {"a b"}},
        {"ab c", 40, {"a", "b", "c"}},  // no room at all: a letter a line
    };
    for (const Case& c : cases) {
        const PictureRect pic{0, 0, c.pictureWidth, 200};
        std::vector<OverlayRect> rects;
        LayOutMessage(c.text, pic, rects);
        Canvas want(c.pictureWidth, 200);
        Draw(want, MessageArt(c.lines), 2, 2, 1);
        EXPECT_TRUE(Paint(rects, c.pictureWidth, 200) == want) << c.text;
    }
    // Two pixels a dot: the letters a line from half the width.
    std::vector<OverlayRect> rects;
    LayOutMessage("abcdefghijk", {0, 0, 218, 480}, rects);
    Canvas want(218, 480);
    Draw(want, MessageArt({"abcdefghijk"}), 4, 4, 2);
    EXPECT_TRUE(Paint(rects, 218, 480) == want);
}

// Lines that would fall off the picture's bottom (with its margin) are left out; a picture too
// low for one line, or with no width or height, shows nothing, nor the mark.
TEST(WindowMessagesTest, OnlyTheLinesThatFitAreShown) {
    struct Case {
        int height;
        size_t lines;  // of the four the text makes
    };
    for (const Case c : {Case{42, 4}, Case{41, 3}, Case{24, 2}, Case{23, 1}, Case{15, 1},
                         Case{14, 0}}) {
        std::vector<OverlayRect> rects;
        LayOutMessage("aaa bbb ccc ddd", {0, 0, 60, c.height}, rects);  // three letters a line
        const std::vector<std::string> all = {"aaa", "bbb", "ccc", "ddd"};
        Canvas want(60, c.height);
        if (c.lines > 0) Draw(want, MessageArt({all.begin(), all.begin() + c.lines}), 2, 2, 1);
        EXPECT_TRUE(Paint(rects, 60, c.height) == want) << c.height;
    }
    for (const PictureRect pic : {PictureRect{0, 0, 0, 480}, PictureRect{0, 0, 640, 0}}) {
        std::vector<OverlayRect> rects;
        LayOutMessage("Saved", pic, rects);
        LayOutRecordingMark(pic, rects);
        EXPECT_TRUE(rects.empty()) << pic.w << "x" << pic.h;
    }
    std::vector<OverlayRect> rects;
    LayOutMessage("", {0, 0, 640, 480}, rects);
    EXPECT_TRUE(rects.empty());
}

// The window's overlays follow the picture when the window changes size, and a message ends
// exactly two seconds after it came.
TEST(WindowMessagesTest, TheOverlaysFollowThePictureAndTheClock) {
    WindowMessages m;
    m.SetRecording(true);
    m.ShowMessage("Saved", 1000);
    EXPECT_TRUE(m.Changed(1000));
    const PictureRect small{0, 0, 640, 200}, large{240, 0, 1440, 1080};
    for (const PictureRect& pic : {small, large, small}) {
        std::vector<OverlayRect> want;
        LayOutRecordingMark(pic, want);
        LayOutMessage("Saved", pic, want);
        const std::vector<OverlayRect>& got = m.Over(pic);
        EXPECT_TRUE(Paint(got, 1920, 1080) == Paint(want, 1920, 1080)) << pic.w;
    }
    EXPECT_FALSE(m.Changed(1000 + kMessageShownNs - 1));
    EXPECT_TRUE(m.Changed(1000 + kMessageShownNs));
    std::vector<OverlayRect> markOnly;
    LayOutRecordingMark(small, markOnly);
    EXPECT_TRUE(Paint(m.Over(small), 640, 200) == Paint(markOnly, 640, 200));
    // A message shown again later stays its own two seconds.
    m.ShowMessage("Saved", 9'000'000'000);
    EXPECT_TRUE(m.Changed(9'000'000'000));
    EXPECT_FALSE(m.Changed(9'000'000'000 + kMessageShownNs - 1));
    EXPECT_GT(m.Over(small).size(), markOnly.size());
}

// --- the text panel (the key hint and the H key list) ----------------------------------------

// The panel: a cell of paper around the lines, each letter of the drawn font in a 6 x 9 cell,
// each dot scale x scale pixels of ink; a character the font has not is a '?'.
TEST(TextPanelTest, TheLinesAreTheDrawnLettersOnPaper) {
    const std::vector<std::string> lines = {"Ab", "\x01", "", "~"};
    for (const int scale : {1, 3}) {
        const TextPanel panel = DrawTextPanel(lines, scale);
        ASSERT_EQ(panel.width, 24 * scale);
        ASSERT_EQ(panel.height, 54 * scale);
        std::vector<uint32_t> want(static_cast<size_t>(panel.width) * panel.height, kTextPaper);
        for (size_t row = 0; row < lines.size(); ++row)
            for (size_t col = 0; col < lines[row].size(); ++col) {
                const char c = lines[row][col] == '\x01' ? '?' : lines[row][col];
                const Letter& letter = Font().at(c);
                for (int gy = 0; gy < 7; ++gy)
                    for (int gx = 0; gx < 5; ++gx)
                        if (letter[gy][gx] == '#')
                            for (int j = 0; j < scale; ++j)
                                for (int i = 0; i < scale; ++i) {
                                    const int x = static_cast<int>(col + 1) * 6 * scale +
                                                  gx * scale + i;
                                    const int y = static_cast<int>(row + 1) * 9 * scale +
                                                  gy * scale + j;
                                    want[static_cast<size_t>(y) * panel.width + x] = kTextInk;
                                }
            }
        EXPECT_TRUE(panel.pixels == want) << "scale " << scale;
    }
    const TextPanel none = DrawTextPanel(lines, 0);
    EXPECT_EQ(none.width, 0);
    EXPECT_TRUE(none.pixels.empty());
    // No lines: the margins' paper alone.
    const TextPanel blank = DrawTextPanel({}, 2);
    EXPECT_EQ(blank.width, 24);
    EXPECT_EQ(blank.height, 36);
    EXPECT_TRUE(blank.pixels == std::vector<uint32_t>(24 * 36, kTextPaper));
}

// The largest scale whose panel (here 30 x 27 pixels a scale) fits both ways, to the pixel.
TEST(TextPanelTest, TheScaleIsTheLargestThatFits) {
    struct Case {
        int width, height, most, scale;
    };
    const Case cases[] = {
        {90, 81, 5, 3},  {89, 81, 5, 2},    {90, 80, 5, 2},     {90, 26, 5, 0},
        {29, 1000, 5, 0}, {1000, 1000, 4, 4}, {1000, 1000, 0, 0}, {30, 27, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextScaleToFit({"abc"}, c.width, c.height, c.most), c.scale)
            << c.width << "x" << c.height << " up to " << c.most;
}

// --- the pause mark ---------------------------------------------------------------------------

// The square a quarter of the picture's smaller side (at least 24 pixels, at most the side),
// centred; the bars a fifth of it wide and three fifths high, a fifth in from its top and
// apart by a fifth, what the fifths leave over shared either side.
TEST(PauseMarkTest, TheSquareAndBarsStandWhereWorkedOut) {
    struct Case {
        PictureRect picture, square, left, right;
    };
    const Case cases[] = {
        {{0, 0, 1280, 960}, {520, 360, 240, 240}, {568, 408, 48, 144}, {664, 408, 48, 144}},
        {{240, 0, 1440, 1080}, {825, 405, 270, 270}, {879, 459, 54, 162}, {987, 459, 54, 162}},
        {{0, 280, 1280, 400}, {590, 430, 100, 100}, {610, 450, 20, 60}, {650, 450, 20, 60}},
        {{0, 0, 160, 50}, {68, 13, 24, 24}, {74, 17, 4, 16}, {82, 17, 4, 16}},
        {{0, 0, 640, 109}, {306, 41, 27, 27}, {312, 46, 5, 17}, {322, 46, 5, 17}},
        {{3, 5, 20, 10}, {8, 5, 10, 10}, {10, 7, 2, 6}, {14, 7, 2, 6}},
    };
    for (const Case& c : cases) {
        const PauseMark m = PauseMarkFor(c.picture);
        EXPECT_EQ(m.square, c.square) << c.picture.w << "x" << c.picture.h;
        EXPECT_EQ(m.bars[0], c.left) << c.picture.w << "x" << c.picture.h;
        EXPECT_EQ(m.bars[1], c.right) << c.picture.w << "x" << c.picture.h;
    }
}

// --- the picture's place and the pace ---------------------------------------------------------

// Within 1% of 70 Hz (0.7 Hz) the display's blank paces the flight, to the thousandth.
TEST(WindowPaceTest, TheDisplayPacesWithinOnePercentOfSeventyHertz) {
    for (const double hz : {70.695, 69.305}) EXPECT_TRUE(PacedByDisplay(hz)) << hz;
    for (const double hz : {70.705, 69.295}) EXPECT_FALSE(PacedByDisplay(hz)) << hz;
}

// Where the picture's side is not a whole number of pixels it is rounded to the nearest, both
// ways round and in both shapes; an output with no width or no height has no picture.
TEST(WindowPaceTest, ThePicturesSideIsRoundedToTheNearestPixel) {
    struct Case {
        int w, h;
        bool square;
        PictureRect pic;
    };
    const Case cases[] = {
        {1300, 403, true, {5, 0, 1290, 403}},      // 1289.6 wide
        {1000, 1000, true, {0, 343, 1000, 313}},   // 312.5 high
        {1000, 1000, false, {0, 125, 1000, 750}},  // 750 high exactly
        {1002, 1000, false, {0, 124, 1002, 752}},  // 751.5 high
        {1, 1, false, {0, 0, 1, 1}},
        {0, 480, false, {0, 0, 0, 0}},
        {640, 0, true, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitPicture(c.w, c.h, c.square), c.pic) << c.w << "x" << c.h << " " << c.square;
}

// The timer's deadlines are the exact ticks rounded down, also when each frame ends on its
// deadline, and also past a thousand seconds of a slow rate.
TEST(WindowPaceTest, TheDeadlinesAreTheTicksRoundedDown) {
    FramePacer pacer(70);
    pacer.Start(0);
    int64_t deadline = 0;
    for (int k = 1; k <= 7; ++k) deadline = pacer.Deadline(deadline);
    EXPECT_EQ(deadline, 100'000'000);  // not 7 x 14285714
    FramePacer slow(1);
    slow.Start(5);
    for (int k = 1; k <= 1001; ++k) deadline = slow.Deadline(5);
    EXPECT_EQ(deadline, 5 + 1001 * int64_t{1'000'000'000});
}

// A shot of a screen all of one colour is that colour in every pixel, the first to the last
// (light red, 0xFF5555, at the screen's size and at 4:3).
TEST(WindowPaceTest, AShotOfOneColourIsThatColourEverywhere) {
    const std::vector<uint8_t> screen(640 * 200, 12);
    for (const PictureRect size : {PictureRect{0, 0, 640, 200}, PictureRect{0, 0, 640, 480}}) {
        std::vector<uint8_t> rgb;
        DrawShot(screen.data(), size.w, size.h, rgb);
        std::vector<uint8_t> want;
        for (int i = 0; i < size.w * size.h; ++i) want.insert(want.end(), {0xFF, 0x55, 0x55});
        EXPECT_TRUE(rgb == want) << size.w << "x" << size.h;
    }
}

#endif  // WARPFIELD_HAVE_SDL
