// SPDX-License-Identifier: GPL-2.0-or-later
// The graphics services: start-up rules, viewports and clipping, lines, rectangles, clears.
#include "dos/graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>

#include "tests/flight_fixture.h"

namespace {
using Points = std::set<std::pair<int, int>>;

// Collects the coordinates of all pixels whose colour is not 0, over the whole screen. Comparing
// the set with an exact list therefore catches stray pixels as well as missing ones, but a pixel
// drawn in colour 0 does not show up.
Points LitPixels() {
    Points lit;
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            if (ScreenAt(x, y)) lit.insert({x, y});
    return lit;
}

class GraphicsTest : public ::testing::Test {
protected:
    void SetUp() override { OpenTestScreen(); }
};
}  // namespace

TEST(GraphicsStart, DetectionAndModes) {
    struct Case {
        int16_t installed, expectDriver, expectMode;
    };
    // Each row gives the adapter, the driver number it must report and the mode that goes with it.
    // With no adapter the driver number itself carries the error, -2, and the mode is 0.
    for (Case c : {Case{kAdapterVGA, 9, 2}, Case{kAdapterEGA, 3, 1}, Case{kAdapterCGA, 1, 4},
                   Case{grNotDetected, -2, 0}}) {
        ResetGraphics();
        SetInstalledAdapter(c.installed);
        int16_t driver = 0, mode = 0;
        DetectGraph(driver, mode);
        EXPECT_EQ(driver, c.expectDriver);
        EXPECT_EQ(mode, c.expectMode);
        EXPECT_EQ(GraphResult(), c.installed < 0 ? grNotDetected : grOk);
        // GraphResult is called twice on purpose: the first read hands over the result and clears
        // it, so a caller that needs the value more than once must keep a copy.
        EXPECT_EQ(GraphResult(), grOk) << "reading resets the result";
    }
    // A mode above the adapter's highest is refused and changes nothing.
    OpenTestScreen(kAdapterEGA);
    // Detection gave mode 1 for the EGA, so 2 is the first number past its range.
    SetGraphMode(2);
    EXPECT_EQ(GraphResult(), grInvalidMode);
    SetGraphMode(0);
    EXPECT_EQ(GraphResult(), grOk);
}

TEST(GraphicsStart, ErrorTexts) {
    EXPECT_EQ(GraphErrorMsg(-2), "Graphics hardware not detected");
    EXPECT_EQ(GraphErrorMsg(-3), "Device driver file not found (EGAVGA.BGI)");
    EXPECT_EQ(GraphErrorMsg(-4), "Invalid device driver file (EGAVGA.BGI)");
    EXPECT_EQ(GraphErrorMsg(-5), "Not enough memory to load driver");
    EXPECT_EQ(GraphErrorMsg(-10), "Invalid graphics mode for selected driver");
    // Codes without a text of their own fall back to a general message holding the number. -7 lies
    // between known codes and -11 just past the last one tested, so both a gap and the end are
    // covered.
    EXPECT_EQ(GraphErrorMsg(-7), "Graphics error (-7)");
    EXPECT_EQ(GraphErrorMsg(-11), "Graphics error (-11)");
}

TEST(GraphicsStartDeathTest, CallsAfterAFailedOpenEndTheProcess) {
    // Runs inside the child process that EXPECT_EXIT starts, so the failed open leaves the
    // graphics state of the test process as it was. DetectGraph stores the error in driver, and
    // InitGraph is then given that value.
    auto failedOpen = [] {
        ResetGraphics();
        SetInstalledAdapter(grNotDetected);
        int16_t driver = 0, mode = 0;
        DetectGraph(driver, mode);
        InitGraph(driver, mode, "egavga.bgi");
    };
    // This is a regular expression matched against the child's standard error, so the literal
    // parentheses need escaping.
    const char* line = "BGI Error: Graphics not initialized \\(use InitGraph\\)";
    // The comma operator makes the failed open and the call under test one statement, and the
    // outer parentheses keep the macro from splitting it into two arguments.
    EXPECT_EXIT((failedOpen(), SetGraphMode(0)), ::testing::ExitedWithCode(1), line);
    EXPECT_EXIT((failedOpen(), PutPixel(1, 1, 15)), ::testing::ExitedWithCode(1), line);
    EXPECT_EXIT((failedOpen(), LineTo(1, 1)), ::testing::ExitedWithCode(1), line);
    EXPECT_EXIT((failedOpen(), ClearViewPort()), ::testing::ExitedWithCode(1), line);
}

TEST(GraphicsStart, InitGraphDetectsForDriverZeroAndRefusesDriversItHasNot) {
    struct Case {
        int16_t installed, driver, expectDriver, expectResult;
    };
    // Driver 0 asks for detection, and the number found comes back through the reference. A driver
    // that cannot be used, or no adapter at all, turns the same variable into grNotDetected.
    for (Case c : {Case{kAdapterVGA, 0, 9, grOk}, Case{kAdapterEGA, 0, 3, grOk},
                   Case{kAdapterVGA, 5, grNotDetected, grNotDetected},
                   Case{grNotDetected, 0, grNotDetected, grNotDetected}}) {
        ResetGraphics();
        SetInstalledAdapter(c.installed);
        // Mode 3 is above the EGA's detected mode 1, so the grOk expected for the EGA row shows
        // that detection does not hold the caller's mode against it.
        int16_t driver = c.driver, mode = 3;
        InitGraph(driver, mode, "egavga.bgi");
        EXPECT_EQ(driver, c.expectDriver) << c.installed << " " << c.driver;
        EXPECT_EQ(GraphResult(), c.expectResult) << c.installed << " " << c.driver;
    }
}

TEST(GraphicsStart, ModeSetGivesTheWholeScreenClippedWithThePenHome) {
    OpenTestScreen();
    // Viewport, clipping, position and colour are all moved off their starting values first, so
    // that the checks below can only pass if SetGraphMode puts each of them back.
    SetViewPort(10, 10, 20, 20, false);
    MoveTo(5, 5);
    SetColor(3);
    SetGraphMode(0);
    ViewPortType v;
    GetViewSettings(v);
    EXPECT_EQ(v.x1, 0);
    EXPECT_EQ(v.y1, 0);
    EXPECT_EQ(v.x2, 639);
    EXPECT_EQ(v.y2, 199);
    EXPECT_TRUE(v.clip);
    LineTo(1, 0);  // from (0, 0), in white
    EXPECT_EQ(LitPixels(), (Points{{0, 0}, {1, 0}}));
    EXPECT_EQ(ScreenAt(0, 0), 15);
}

TEST_F(GraphicsTest, ViewportRejectsBadRectangles) {
    struct Case {
        int16_t x1, y1, x2, y2;
        bool ok;
    };
    // The accepted rows include the full screen and a viewport of a single pixel. Each refused row
    // breaks one rule by the smallest step: one past an edge (-1, 640, 200) or a right or bottom
    // corner one less than the left or top.
    const Case cases[] = {{0, 0, 639, 199, true},  {0, 20, 600, 180, true}, {5, 5, 5, 5, true},
                          {-1, 0, 10, 10, false},  {0, -1, 10, 10, false},  {0, 0, 640, 10, false},
                          {0, 0, 10, 200, false},  {10, 0, 9, 10, false},   {0, 10, 10, 9, false}};
    for (const Case& c : cases) {
        // A known unclipped viewport comes first. It differs from the rows in both x1 and the clip
        // flag, so a refused call that changed either would be noticed.
        SetViewPort(100, 50, 200, 60, false);
        SetViewPort(c.x1, c.y1, c.x2, c.y2, true);
        ViewPortType v;
        GetViewSettings(v);
        // Read once into a variable, because reading clears the result.
        const int16_t result = GraphResult();
        if (c.ok) {
            EXPECT_EQ(result, grOk);
            EXPECT_EQ(v.x1, c.x1);
            EXPECT_EQ(v.y2, c.y2);
            EXPECT_TRUE(v.clip);
        } else {
            EXPECT_EQ(result, grError) << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
            EXPECT_EQ(v.x1, 100) << "a refused viewport changes nothing";
            EXPECT_FALSE(v.clip);
        }
    }
}

TEST_F(GraphicsTest, PixelsAreRelativeAndClippedToTheViewportOnlyWhileClipping) {
    SetViewPort(10, 20, 19, 29, true);
    PutPixel(0, 0, 4);      // (10, 20)
    PutPixel(9, 9, 5);      // (19, 29)
    PutPixel(10, 0, 6);     // outside: clipped
    PutPixel(-1, 0, 6);     // outside: clipped
    // The same rectangle with only the clip flag changed: coordinates still count from (10, 20),
    // but its far edges no longer limit drawing.
    SetViewPort(10, 20, 19, 29, false);
    PutPixel(20, 0, 7);     // (30, 20): drawn, no clipping
    PutPixel(-11, 0, 7);    // off the screen: always clipped
    PutPixel(700, 0, 7);
    EXPECT_EQ(LitPixels(), (Points{{10, 20}, {19, 29}, {30, 20}}));
    EXPECT_EQ(ScreenAt(10, 20), 4);
    EXPECT_EQ(ScreenAt(19, 29), 5);
}

TEST_F(GraphicsTest, WithoutClippingPixelsReachEveryScreenEdgeAndNoFurther) {
    SetViewPort(10, 20, 19, 29, false);
    // With the origin at (10, 20), x lands on -1, 0, 639 and 640, and y on -1, 0 and 199. Of the
    // twelve points only the four screen corners are on the screen.
    for (int16_t x : {-11, -10, 629, 630})
        for (int16_t y : {-21, -20, 179}) PutPixel(x, y, 6);
    EXPECT_EQ(LitPixels(), (Points{{0, 0}, {639, 0}, {0, 199}, {639, 199}}));
}

TEST_F(GraphicsTest, ClearDeviceAndViewportsHomeThePosition) {
    // The unary plus turns each lambda into a plain function pointer, which gives both entries of
    // the list the same type.
    for (void (*home)() : {+[] { ClearDevice(); }, +[] { SetViewPort(0, 0, 639, 199, true); }}) {
        OpenTestScreen();
        MoveTo(5, 5);
        home();
        // From a homed position this is three pixels along the top row. Had the position stayed at
        // (5, 5), the line would slope up from there.
        LineTo(2, 0);
        EXPECT_EQ(LitPixels(), (Points{{0, 0}, {1, 0}, {2, 0}}));
    }
}

TEST_F(GraphicsTest, LinesSetTheRoundedPointsOfTheMajorAxis) {
    struct Case {
        int x1, y1, x2, y2;
        Points expected;
    };
    // In the reverse line from (2, 1), dy is -1 over 2 steps, so k = 1 gives -0.5, rounded to -1,
    // and y = 0. In the steep line dx is 1 over 4 steps, so k = 2 gives 0.5, rounded to 1, and x
    // changes at y = 2.
    const Case cases[] = {
        {5, 5, 5, 5, {{5, 5}}},
        {0, 0, 4, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        // dy/dx = 1/2: k = 1 gives 0.5, rounded away from zero to 1.
        {0, 0, 2, 1, {{0, 0}, {1, 1}, {2, 1}}},
        // Halves go away from zero along the delta, so the reverse line differs.
        {2, 1, 0, 0, {{2, 1}, {1, 0}, {0, 0}}},
        {0, 2, 2, 1, {{0, 2}, {1, 1}, {2, 1}}},
        // Steep: y is the major axis.
        {0, 0, 1, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}}},
        {4, 4, 0, 0, {{4, 4}, {3, 3}, {2, 2}, {1, 1}, {0, 0}}},
    };
    for (const Case& c : cases) {
        // A fresh screen for each row, as LitPixels would otherwise also return the earlier lines.
        OpenTestScreen();
        MoveTo(static_cast<int16_t>(c.x1), static_cast<int16_t>(c.y1));
        LineTo(static_cast<int16_t>(c.x2), static_cast<int16_t>(c.y2));
        EXPECT_EQ(LitPixels(), c.expected) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
    }
}

// Every line of up to 40 pixels either way, and lines across the whole 16-bit range, set the
// points of the rule: n = max(|dx|, |dy|) steps, the minor axis at k * delta / n rounded
// with halves away from zero (llround of the quotient, exact for these small numbers).
TEST_F(GraphicsTest, EveryLineFollowsTheRoundingRule) {
    SetViewPort(0, 0, 639, 199, false);
    // A second, plain statement of the rule to compare the drawing with. The rounding is passed
    // in, because the short and the long lines need different arithmetic. Points off the screen
    // are left out, as PutPixel leaves them out.
    auto expected = [](int x1, int y1, int x2, int y2, auto rounded) {
        Points points;
        const int dx = x2 - x1, dy = y2 - y1;
        const int n = std::max(std::abs(dx), std::abs(dy));
        for (int k = 0; k <= n; ++k) {
            // On an exact diagonal either axis could lead: the minor offset is then k * (±n) / n,
            // which is ±k, so both choices give the same points.
            const bool alongX = std::abs(dx) >= std::abs(dy);
            const int x = alongX ? x1 + k * (dx < 0 ? -1 : 1) : x1 + rounded(k, dx, n);
            const int y = alongX ? y1 + rounded(k, dy, n) : y1 + k * (dy < 0 ? -1 : 1);
            if (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight) points.insert({x, y});
        }
        return points;
    };
    // The sweep below includes dx = dy = 0, where n is 0 and the division has to be avoided. That
    // line is the single point k = 0.
    auto byDouble = [](int k, int delta, int n) {
        return n == 0 ? 0 : static_cast<int>(std::llround(static_cast<double>(k) * delta / n));
    };
    for (int dx = -40; dx <= 40; ++dx) {
        for (int dy = -40; dy <= 40; ++dy) {
            MoveTo(300, 100);
            LineTo(static_cast<int16_t>(300 + dx), static_cast<int16_t>(100 + dy));
            Points lit;  // the lines stay within 40 of (300, 100)
            for (int y = 60; y <= 140; ++y)
                for (int x = 260; x <= 340; ++x)
                    if (ScreenAt(x, y)) lit.insert({x, y});
            // ASSERT stops at the first wrong line, since one fault in the rule could otherwise
            // fail thousands of the 6561 lines.
            ASSERT_EQ(lit, expected(300, 100, 300 + dx, 100 + dy, byDouble)) << dx << "," << dy;
            // Clearing also homes the position, so each turn of the loop begins with its own
            // MoveTo.
            ClearDevice();
        }
    }
    // Quotients of up to 65535 steps, whose products pass 2^31, by the integer rule itself.
    auto byIntegers = [](int k, int delta, int n) {
        // k and delta can both reach 65535, and their product is then about 4.29e9, too large for
        // a 32-bit int.
        const long long num = static_cast<long long>(k) * delta;
        // Adding n before dividing by 2n rounds the magnitude to nearest with halves up, and the
        // sign is put back afterwards. For k = 1, delta = -1, n = 2 this is (2 + 2) / 4 = 1,
        // returned as -1.
        const long long q = (2 * (num < 0 ? -num : num) + n) / (2LL * n);
        return static_cast<int>(num < 0 ? -q : q);
    };
    // The first line has 65535 steps and rises by 1. It reaches x = 0 at k = 32768, just past the
    // half, so its visible part lies wholly on row 1. The last line does the same in the other
    // direction and shows only at x = 101.
    const int longLines[][4] = {{-32768, 0, 32767, 1},
                                {-32768, -32768, 32767, 32767},
                                {32767, -32000, -32768, 32000},
                                {100, -32768, 101, 32767}};
    for (const auto& l : longLines) {
        ClearDevice();
        MoveTo(static_cast<int16_t>(l[0]), static_cast<int16_t>(l[1]));
        LineTo(static_cast<int16_t>(l[2]), static_cast<int16_t>(l[3]));
        const Points want = expected(l[0], l[1], l[2], l[3], byIntegers);
        // Guards the comparison below: if no point of the line were on the screen, two empty sets
        // would match and prove nothing.
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(LitPixels(), want) << l[0] << "," << l[1] << " -> " << l[2] << "," << l[3];
    }
}

TEST_F(GraphicsTest, LinePointsAreClippedOneByOne) {
    SetViewPort(10, 10, 12, 12, true);
    // Both ends are outside the viewport. The line covers screen x 5 to 20 on row 11, and only 10
    // to 12 are inside.
    MoveTo(-5, 1);
    LineTo(10, 1);  // only viewport x 0..2 survive
    EXPECT_EQ(LitPixels(), (Points{{10, 11}, {11, 11}, {12, 11}}));
}

// Lines that end on an edge of the clip rectangle and one pixel past it, on each side: all of
// the line's points inside are set and none outside, by the rule above.
TEST_F(GraphicsTest, LinesAtTheClipEdgesKeepTheirPointsInside) {
    struct Case {
        int x1, y1, x2, y2;
        Points lit;  // screen points, viewport (10, 10) to (14, 13)
    };
    const Case cases[] = {
        {0, 0, 4, 0, {{10, 10}, {11, 10}, {12, 10}, {13, 10}, {14, 10}}},  // the top edge
        {0, 0, 5, 0, {{10, 10}, {11, 10}, {12, 10}, {13, 10}, {14, 10}}},  // one past the right
        {-1, 3, 1, 3, {{10, 13}, {11, 13}}},                               // one past the left
        {4, 0, 4, 3, {{14, 10}, {14, 11}, {14, 12}, {14, 13}}},            // the right edge
        {4, 1, 4, 4, {{14, 11}, {14, 12}, {14, 13}}},                      // one past the bottom
        {2, -1, 2, 1, {{12, 10}, {12, 11}}},                               // one past the top
        {0, 0, 3, 3, {{10, 10}, {11, 11}, {12, 12}, {13, 13}}},            // corner to corner
        {1, 0, 5, 4, {{11, 10}, {12, 11}, {13, 12}, {14, 13}}},            // past the corner
        {4, 3, 0, 1, {{14, 13}, {13, 12}, {12, 12}, {11, 11}, {10, 11}}},  // backwards, shallow
        {0, 3, 1, -1, {{10, 13}, {10, 12}, {11, 11}, {11, 10}}},           // upwards, steep
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1) + " -> " +
                     std::to_string(c.x2) + "," + std::to_string(c.y2));
        ClearDevice();
        SetViewPort(10, 10, 14, 13, true);
        MoveTo(static_cast<int16_t>(c.x1), static_cast<int16_t>(c.y1));
        LineTo(static_cast<int16_t>(c.x2), static_cast<int16_t>(c.y2));
        EXPECT_EQ(LitPixels(), c.lit);
    }
}

TEST_F(GraphicsTest, RectangleOutlinesAndKeepsThePosition) {
    SetColor(3);
    MoveTo(50, 50);
    // Three wide and two high leaves no interior, so the outline is all six points.
    Rectangle(1, 1, 3, 2);
    LineTo(50, 51);  // from (50, 50): the rectangle did not move the position
    Points outline{{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}, {50, 50}, {50, 51}};
    EXPECT_EQ(LitPixels(), outline);
    EXPECT_EQ(ScreenAt(2, 1), 3);
}

// Outlines in a clipped viewport, (20, 30) to (29, 37) on the screen: inside it, touching
// its edges, with the corners given either way round, of one row, one column or one point,
// and reaching past an edge, where only the outline's points inside are set.
TEST_F(GraphicsTest, RectanglesSetTheirOutlineInsideTheClipRectangle) {
    struct Case {
        int x1, y1, x2, y2;
        Points lit;  // screen points
    };
    const Points square{{21, 31}, {22, 31}, {23, 31}, {21, 32},
                        {23, 32}, {21, 33}, {22, 33}, {23, 33}};
    Points edge;  // the viewport's own outline
    for (int x = 20; x <= 29; ++x) edge.insert({{x, 30}, {x, 37}});
    for (int y = 30; y <= 37; ++y) edge.insert({{20, y}, {29, y}});
    const Case cases[] = {
        {1, 1, 3, 3, square},
        {3, 3, 1, 1, square},
        {0, 0, 9, 7, edge},
        {2, 4, 5, 4, {{22, 34}, {23, 34}, {24, 34}, {25, 34}}},
        {6, 1, 6, 3, {{26, 31}, {26, 32}, {26, 33}}},
        {4, 4, 4, 4, {{24, 34}}},
        {7, 5, 11, 9, {{27, 35}, {28, 35}, {29, 35}, {27, 36}, {27, 37}}},
        {-2, -1, 1, 2, {{21, 30}, {21, 31}, {20, 32}, {21, 32}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1) + " to " +
                     std::to_string(c.x2) + "," + std::to_string(c.y2));
        ClearDevice();
        SetViewPort(20, 30, 29, 37, true);
        SetColor(5);
        Rectangle(static_cast<int16_t>(c.x1), static_cast<int16_t>(c.y1),
                  static_cast<int16_t>(c.x2), static_cast<int16_t>(c.y2));
        EXPECT_EQ(LitPixels(), c.lit);
        for (auto [x, y] : c.lit) EXPECT_EQ(ScreenAt(x, y), 5);
    }
}

TEST_F(GraphicsTest, ClearViewPortFillsOnlyTheViewportAndHomesThePosition) {
    SetViewPort(0, 0, 639, 199, true);
    SetBkColor(0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) PutPixel(static_cast<int16_t>(x), static_cast<int16_t>(y), 9);
    SetViewPort(1, 1, 3, 3, true);
    // Away from home on purpose: if ClearViewPort left the position here, the next line would be a
    // diagonal that also lights (2, 2) and (3, 3).
    MoveTo(2, 2);
    ClearViewPort();
    LineTo(0, 0);  // from the viewport's (0, 0)
    SetViewPort(0, 0, 639, 199, true);
    EXPECT_EQ(ScreenAt(0, 0), 9);
    EXPECT_EQ(ScreenAt(1, 1), 15);  // the line's one point, in the drawing colour
    EXPECT_EQ(ScreenAt(2, 2), 0);
    EXPECT_EQ(ScreenAt(3, 3), 0);
    EXPECT_EQ(ScreenAt(4, 4), 9);
}

TEST(GraphicsCga, EveryColourButBlackIsWhite) {
    OpenTestScreen(kAdapterCGA);
    // Colour c goes to column c, so each column below checks one colour.
    for (int c = 0; c < 16; ++c) PutPixel(static_cast<int16_t>(c), 0, static_cast<uint16_t>(c));
    EXPECT_EQ(ScreenAt(0, 0), 0);
    for (int c = 1; c < 16; ++c) EXPECT_EQ(ScreenAt(c, 0), 15) << c;
}
