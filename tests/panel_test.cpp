// SPDX-License-Identifier: GPL-2.0-or-later
// Tests of the instrument panel: the fixed text, the five fields, FormatField, the viewport.
#include "panel/panel.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "font/font.h"
#include "dos/graphics.h"
#include "output/png.h"

namespace {

constexpr char kGlyphChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// The 5 x 5 picture of a size-4 glyph as a 25-bit mask (bit 5 * y + x); font_test checks the
// pictures themselves, so here they are taken from the font.
uint32_t CellMask(int x, int y) {
    const uint8_t* s = ScreenPixels();
    uint32_t mask = 0;
    for (int dy = 0; dy < 5; ++dy)
        for (int dx = 0; dx < 5; ++dx)
            if (s[(y + dy) * kScreenWidth + x + dx] != 0) mask |= 1u << (5 * dy + dx);
    return mask;
}

std::array<uint32_t, 36> glyphMasks;

void OpenGraphics() {
    ResetGraphics();
    int16_t driver = kAdapterVGA, mode = 3;
    InitGraph(driver, mode, "");
    SetGraphMode(0);
}

void LearnGlyphMasks() {
    OpenGraphics();
    ResetFont();
    SetFontSize(4);
    for (int i = 0; i < 36; ++i) {
        DrawText(static_cast<int16_t>(7 * i), 0, std::string(1, kGlyphChars[i]));
        glyphMasks[i] = CellMask(7 * i, 0);
    }
}

int PopCount(uint32_t m) {
    return __builtin_popcount(m);
}

// The text drawn at size 4 in the n cells from (x, y): a space for an empty cell, '?' for a
// picture that is no glyph.
std::string ReadText(int x, int y, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        const uint32_t m = CellMask(x + 7 * i, y);
        char c = m == 0 ? ' ' : '?';
        for (int g = 0; g < 36 && c == '?'; ++g)
            if (glyphMasks[g] == m) c = kGlyphChars[g];
        out += c;
    }
    return out;
}

// Lit pixels in the given glyph text's cells, i.e. what ReadText accounted for.
int GlyphPixels(const std::string& text) {
    int n = 0;
    for (char c : text)
        for (int g = 0; g < 36; ++g)
            if (kGlyphChars[g] == c) n += PopCount(glyphMasks[g]);
    return n;
}

// Pixels of colour other than `except` in a screen rectangle, and whether all of them are `c`.
int CountNot(uint8_t except, int x1, int y1, int x2, int y2, int onlyColour = -1,
             bool* allOnly = nullptr) {
    const uint8_t* s = ScreenPixels();
    int n = 0;
    if (allOnly) *allOnly = true;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            const uint8_t p = s[y * kScreenWidth + x];
            if (p == except) continue;
            ++n;
            if (allOnly && p != onlyColour) *allOnly = false;
        }
    return n;
}

std::vector<uint8_t> Screen() {
    const uint8_t* s = ScreenPixels();
    return std::vector<uint8_t>(s, s + kScreenPixels);
}

ViewPortType View() {
    ViewPortType v;
    GetViewSettings(v);
    return v;
}

void ExpectView(const ViewPortType& v, int x1, int y1, int x2, int y2, bool clip) {
    EXPECT_EQ(v.x1, x1);
    EXPECT_EQ(v.y1, y1);
    EXPECT_EQ(v.x2, x2);
    EXPECT_EQ(v.y2, y2);
    EXPECT_EQ(v.clip, clip);
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// What the field's box reads, fieldWidth characters from its left edge.
std::string Field(int field) {
    return ReadText(100 * field + 40, 1, fieldWidth);
}

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        LearnGlyphMasks();
        ResetGraphics();
        ResetFont();
        ResetPanel();
        OpenGraphics();
    }
    static void StarField() { SetViewPort(0, 20, 600, 180, true); }
};

TEST_F(PanelTest, GlyphPicturesAreDistinct) {
    for (int a = 0; a < 36; ++a) {
        EXPECT_NE(glyphMasks[a], 0u) << kGlyphChars[a];
        for (int b = a + 1; b < 36; ++b)
            EXPECT_NE(glyphMasks[a], glyphMasks[b]) << kGlyphChars[a] << " " << kGlyphChars[b];
    }
}

TEST_F(PanelTest, StartValues) {
    EXPECT_FALSE(panelHidden);
    EXPECT_EQ(fieldWidth, 4);
    panelHidden = true;
    fieldWidth = 5;
    ResetPanel();
    EXPECT_FALSE(panelHidden);
    EXPECT_EQ(fieldWidth, 4);
}

TEST_F(PanelTest, FixedTexts) {
    const char* labels[5] = {"x crd ", "y crd", "stars", "speed ", "enlarge "};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(fieldLabels[i], labels[i]);
    EXPECT_EQ(keyHelpLines[0].size(), 75u);
    EXPECT_EQ(keyHelpLines[1].size(), 65u);
    EXPECT_EQ(keyHelpLines[2].size(), 77u);
}

TEST_F(PanelTest, FormatFieldTable) {
    struct Case {
        int32_t value;
        uint8_t width;
        const char* text;
    };
    const Case cases[] = {
        {123456, 5, "12345"},
        {-7, 4, "0007"},
        {0, 5, "00000"},
        {-1500, 5, "01500"},
        {1500, 5, "01500"},
        {100, 5, "00100"},
        {185, 4, "0185"},
        {32767, 5, "32767"},
        {-32768, 5, "32768"},
        {99999, 5, "99999"},
        {100000, 5, "10000"},
        {5, 1, "5"},
        {42, 1, "4"},
        {0, 0, ""},
        {-9, 0, ""},
        {7, 8, "00000007"},
        {INT32_MIN, 10, "2147483648"},
        {INT32_MAX, 12, "002147483647"},
        {-123, 2, "12"},
    };
    for (const Case& c : cases) {
        const std::string s = FormatField(c.value, c.width);
        EXPECT_EQ(s, c.text) << c.value << " width " << int{c.width};
        EXPECT_EQ(s.size(), c.width);
    }
    EXPECT_EQ(FormatField(1, 255), std::string(254, '0') + "1");
}

TEST_F(PanelTest, FormatFieldOfPanelWidthsStaysInTheStringsOwnBuffer) {
    for (uint8_t width = 0; width <= 15; ++width) {
        const std::string s = FormatField(-12345, width);
        const char* object = reinterpret_cast<const char*>(&s);
        EXPECT_TRUE(s.data() >= object && s.data() < object + sizeof s) << int{width};
    }
}

TEST_F(PanelTest, DrawPanelDrawsTheLabelsAndKeyHelpInWhite) {
    DrawPanel();
    EXPECT_EQ(ReadText(1, 1, 6), "X CRD ");
    EXPECT_EQ(ReadText(96, 1, 5), "Y CRD");
    EXPECT_EQ(ReadText(191, 1, 5), "STARS");
    EXPECT_EQ(ReadText(286, 1, 6), "SPEED ");
    EXPECT_EQ(ReadText(381, 1, 8), "ENLARGE ");
    const std::string help[3] = {
        "F1 home  F2 sound  F3 trackoff  F4 select star  F7 track star  F5 full stop",
        "F6 warp mode    F8 add stars    F9 reduce stars   F10 disp nodisp",
        "Space clearscr    CTRL left right  enlarge   leftshift en rightshift is speed",
    };
    const int helpY[3] = {182, 188, 194};
    int glyphPixels = GlyphPixels("XCRDYCRDSTARSSPEEDENLARGE");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ReadText(1, helpY[i], static_cast<int>(help[i].size()) + 1),
                  Upper(help[i]) + " ");
        glyphPixels += GlyphPixels(Upper(help[i]));
    }
    // Nothing else on the screen, and all of it white.
    bool allWhite = false;
    EXPECT_EQ(CountNot(0, 0, 0, 639, 199, 15, &allWhite), glyphPixels);
    EXPECT_TRUE(allWhite);
    EXPECT_EQ(fontSize, 4);
    EXPECT_EQ(textColour, 15);
    EXPECT_EQ(GetColor(), 15);
}

TEST_F(PanelTest, DrawPanelDrawsInWhateverTextColourHolds) {
    textColour = 9;
    DrawPanel();
    bool allColour = false;
    EXPECT_GT(CountNot(0, 0, 0, 639, 199, 9, &allColour), 0);
    EXPECT_TRUE(allColour);
    EXPECT_EQ(textColour, 9);
    EXPECT_EQ(GetColor(), 9);
}

TEST_F(PanelTest, DrawPanelDrawsOnTheWholeScreenFromTheStarFieldViewport) {
    StarField();
    DrawPanel();
    EXPECT_EQ(ReadText(1, 1, 6), "X CRD ");
    EXPECT_EQ(ReadText(1, 194, 5), "SPACE");
    ExpectView(View(), 0, 20, 600, 180, true);
}

TEST_F(PanelTest, ShowFieldDrawsGreenNumbersInItsBox) {
    ShowField(kFieldSpeed, 100);
    EXPECT_EQ(fieldWidth, 5);
    EXPECT_EQ(Field(3), "00100");
    bool allGreen = false;
    EXPECT_EQ(CountNot(0, 0, 0, 639, 199, 2, &allGreen), GlyphPixels("00100"));
    EXPECT_TRUE(allGreen);
    EXPECT_EQ(fontSize, 4);
    EXPECT_EQ(textColour, 2);
    EXPECT_EQ(GetColor(), 2);
    for (uint8_t field = 0; field < 5; ++field) {
        ShowField(field, 50 * field + 1000);
        EXPECT_EQ(Field(field), FormatField(50 * field + 1000, 5)) << int{field};
    }
}

TEST_F(PanelTest, ShowFieldUsesFieldWidth4UntilTheSpeedIsShown) {
    ShowField(kFieldViewX, 12345);
    EXPECT_EQ(fieldWidth, 4);
    EXPECT_EQ(ReadText(40, 1, 5), "1234 ");
    ShowField(kFieldSpeed, 50);
    EXPECT_EQ(fieldWidth, 5);
    ShowField(kFieldViewX, 12345);
    EXPECT_EQ(ReadText(40, 1, 5), "12345");
}

TEST_F(PanelTest, SpeedFieldShowsUpTo80AndAboveOnlyMultiplesOf50) {
    struct Step {
        int32_t speed;
        const char* shown;  // what the field reads afterwards
    };
    const Step steps[] = {{100, "00100"}, {120, "00100"}, {81, "00100"}, {150, "00150"},
                          {80, "00080"},  {0, "00000"},   {-5, "00005"}, {200, "00200"},
                          {199, "00200"}, {79, "00079"}};
    for (const Step& s : steps) {
        const std::vector<uint8_t> before = Screen();
        ShowField(kFieldSpeed, s.speed);
        EXPECT_EQ(Field(3), s.shown) << "speed " << s.speed;
        if (s.speed > 80 && s.speed % 50 != 0) {
            EXPECT_TRUE(Screen() == before) << s.speed;
        }
    }
}

TEST_F(PanelTest, NegativeValuesShowTheirMagnitude) {
    ShowField(kFieldSpeed, 100);
    ShowField(kFieldViewX, -1500);
    EXPECT_EQ(Field(0), "01500");
    const std::vector<uint8_t> negative = Screen();
    ShowField(kFieldViewX, 1500);
    EXPECT_TRUE(Screen() == negative);
}

// A call that returns early changes nothing at all.
void ExpectNothingChanges(uint8_t field, int32_t value) {
    const std::vector<uint8_t> screen = Screen();
    const ViewPortType view = View();
    const uint8_t width = fieldWidth, size = fontSize;
    const int16_t colour = textColour;
    const uint16_t drawColour = GetColor();
    ShowField(field, value);
    EXPECT_TRUE(Screen() == screen);
    ExpectView(View(), view.x1, view.y1, view.x2, view.y2, view.clip);
    EXPECT_EQ(fieldWidth, width);
    EXPECT_EQ(fontSize, size);
    EXPECT_EQ(textColour, colour);
    EXPECT_EQ(GetColor(), drawColour);
}

TEST_F(PanelTest, SkippedSpeedDoesNotSetFieldWidth) {
    SetViewPort(10, 10, 50, 50, false);  // even clipping stays off: nothing is touched
    SetColor(6);
    ExpectNothingChanges(kFieldSpeed, 120);
    EXPECT_EQ(fieldWidth, 4);
    ExpectNothingChanges(kFieldSpeed, 81);
    ShowField(kFieldSpeed, 80);
    EXPECT_EQ(fieldWidth, 5);
}

TEST_F(PanelTest, HiddenPanelChangesNothing) {
    ShowField(kFieldEnlarge, 8);
    StarField();
    SetColor(11);
    panelHidden = true;
    ResetPanel();
    panelHidden = true;  // fieldWidth back to 4, so the speed field would set it
    for (uint8_t field = 0; field < 5; ++field) {
        SCOPED_TRACE(int{field});
        ExpectNothingChanges(field, 100);
        ExpectNothingChanges(field, -3);
    }
    EXPECT_EQ(ReadText(440, 1, 5), "0008 ");  // the number shown before stays
    panelHidden = false;
    ShowField(kFieldEnlarge, 16);
    EXPECT_EQ(ReadText(440, 1, 5), "0016 ");
}

TEST_F(PanelTest, ShowFieldClearsOnlyItsBox) {
    SetBkColor(4);
    ClearDevice();
    SetBkColor(0);
    ShowField(kFieldStarCount, 185);
    EXPECT_EQ(ReadText(240, 1, 5), "0185 ");
    // The box (240..275, 1..6) holds black and the green digits; all else keeps colour 4.
    bool allGreen = false;
    EXPECT_EQ(CountNot(0, 240, 1, 275, 6, 2, &allGreen), GlyphPixels("0185"));
    EXPECT_TRUE(allGreen);
    EXPECT_EQ(CountNot(4, 0, 0, 639, 199), 36 * 6);
    // A second number replaces the first rather than drawing over it.
    ShowField(kFieldStarCount, 1);
    EXPECT_EQ(ReadText(240, 1, 5), "0001 ");
    EXPECT_EQ(CountNot(0, 240, 1, 275, 6), GlyphPixels("0001"));
}

// Showing the number a box already holds leaves everything as drawing it does: the same
// pixels, the viewport found put back with clipping on, green as the drawing and text colour,
// size 4, the text pen after the last cell, the graphics pen at the viewport's origin.
TEST_F(PanelTest, ShowingTheNumberShownLeavesWhatDrawingItLeaves) {
    StarField();
    ShowField(kFieldViewX, 123);
    const std::vector<uint8_t> shown = Screen();
    SetViewPort(5, 25, 100, 120, false);
    SetColor(7);
    textColour = 9;
    SetFontSize(2);
    penX = 0;
    MoveTo(3, 3);
    ShowField(kFieldViewX, 123);
    EXPECT_TRUE(Screen() == shown);
    ExpectView(View(), 5, 25, 100, 120, true);
    ExpectView(savedWindow, 5, 25, 100, 120, false);
    EXPECT_EQ(GetColor(), 2);
    EXPECT_EQ(textColour, 2);
    EXPECT_EQ(fontSize, 4);
    EXPECT_EQ(penX, 40 + 4 * 7);
    LineTo(1, 0);  // from the pen: viewport (0, 0), screen (5, 25)
    EXPECT_EQ(ScreenPixels()[25 * kScreenWidth + 5], 2);
    EXPECT_EQ(ScreenPixels()[25 * kScreenWidth + 6], 2);
}

// The box is drawn again when it no longer holds what the number left there, or when the
// background colour has changed since. The box is x 140 to 175, rows 1 to 6: a pixel changed
// on any of its edges, or on a digit, is put right.
TEST_F(PanelTest, ShowingTheNumberShownRedrawsAChangedBox) {
    ShowField(kFieldViewY, 77);
    const std::vector<uint8_t> shown = Screen();
    struct Point {
        int16_t x, y;
        uint16_t colour;
    };
    const Point changes[] = {
        {141, 6, 5},  // below the digits: the box's last row
        {170, 2, 0},  // possibly on a digit
        {150, 1, 5},  // the box's first row
        {140, 3, 5},  // its first column
        {175, 4, 5},  // its last column
    };
    for (const Point& p : changes) {
        SelectFullScreen();
        PutPixel(p.x, p.y, p.colour);
        ShowField(kFieldViewY, 77);
        EXPECT_TRUE(Screen() == shown) << p.x << "," << p.y;
    }

    for (const uint16_t back : {4, 9}) {
        SetBkColor(back);
        ShowField(kFieldViewY, 77);  // the digits again, over a box cleared in that colour
        bool allGreen = false;
        EXPECT_EQ(CountNot(back, 140, 1, 175, 6, 2, &allGreen), GlyphPixels("0077")) << back;
        EXPECT_TRUE(allGreen) << back;
    }
}

// However the box was changed since it was drawn, showing the number again draws it again:
// by a clear of the whole screen, by a pixel put through a viewport that reaches the panel,
// or through the viewport ShowField put back when that one reaches the panel itself.
TEST_F(PanelTest, ShowingTheNumberShownRedrawsABoxChangedAnyWay) {
    struct Case {
        const char* what;
        bool fromWholeScreen;  // the viewport current when the field is shown
        void (*change)();
    };
    const Case cases[] = {
        {"whole-screen clear", false, [] { ClearDevice(); }},
        {"clear of a viewport reaching the panel", false,
         [] {
             SetViewPort(150, 0, 160, 30, true);
             ClearViewPort();
             StarField();
         }},
        {"pixel through a viewport reaching the panel", false,
         [] {
             SetViewPort(100, 0, 300, 50, true);
             PutPixel(41, 6, 5);
             StarField();
         }},
        {"pixel through the viewport put back", true, [] { PutPixel(141, 6, 5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenGraphics();
        ResetPanel();
        if (c.fromWholeScreen)
            SetViewPort(0, 0, 639, 199, true);
        else
            StarField();
        ShowField(kFieldViewY, 77);
        ShowField(kFieldViewY, 77);  // and once more shown, unchanged
        c.change();
        ShowField(kFieldViewY, 77);
        EXPECT_EQ(ReadText(140, 1, 5), "0077 ");
        EXPECT_EQ(CountNot(0, 140, 1, 175, 6), GlyphPixels("0077"));
    }
}

TEST_F(PanelTest, PanelCallsRestoreTheViewportWithClippingOn) {
    struct View4 {
        int16_t x1, y1, x2, y2;
        bool clip;
    };
    const View4 views[] = {{0, 20, 600, 180, true},
                           {0, 20, 600, 180, false},
                           {0, 0, 639, 199, false},
                           {0, 0, 639, 199, true},
                           {300, 100, 301, 101, true}};
    for (const View4& v : views) {
        SCOPED_TRACE(std::to_string(v.x1) + "," + std::to_string(v.y1) + " clip " +
                     std::to_string(v.clip));
        SetViewPort(v.x1, v.y1, v.x2, v.y2, v.clip);
        DrawPanel();
        ExpectView(View(), v.x1, v.y1, v.x2, v.y2, true);
        for (uint8_t field = 0; field < 5; ++field) {
            SetViewPort(v.x1, v.y1, v.x2, v.y2, v.clip);
            ShowField(field, 50);
            ExpectView(View(), v.x1, v.y1, v.x2, v.y2, true);
            ExpectView(savedWindow, v.x1, v.y1, v.x2, v.y2, v.clip);
        }
    }
}

TEST_F(PanelTest, SelectFullScreenTurnsClippingOff) {
    StarField();
    SelectFullScreen();
    ExpectView(View(), 0, 0, 639, 199, false);
}

// What set-up shows: DrawPanel, then the five fields with the star-field viewport current.
// With WARPFIELD_PANEL_PNG set, the screen is also saved there as a PNG to look at.
TEST_F(PanelTest, SetUpPanel) {
    DrawPanel();
    StarField();
    ShowField(kFieldSpeed, 100);
    ShowField(kFieldViewX, 0);
    ShowField(kFieldViewY, 0);
    ShowField(kFieldEnlarge, 8);
    ShowField(kFieldStarCount, 185);
    EXPECT_EQ(ReadText(1, 1, 5) + " " + Field(0), "X CRD 00000");  // cell 5 reaches x 40
    EXPECT_EQ(ReadText(96, 1, 5) + Field(1), "Y CRD00000");
    EXPECT_EQ(ReadText(191, 1, 7) + Field(2), "STARS  00185");
    EXPECT_EQ(ReadText(286, 1, 6) + Field(3), "SPEED 00100");
    EXPECT_EQ(ReadText(381, 1, 8) + Field(4), "ENLARGE 00008");
    ExpectView(View(), 0, 20, 600, 180, true);
    EXPECT_EQ(CountNot(0, 0, 7, 639, 181), 0);  // the star field is untouched
    const char* path = std::getenv("WARPFIELD_PANEL_PNG");
    if (path == nullptr || *path == '\0') return;
    std::string error;
    EXPECT_TRUE(WritePalettePng(path, kScreenWidth, kScreenHeight, ScreenPixels(), &error))
        << error;
}

}  // namespace
