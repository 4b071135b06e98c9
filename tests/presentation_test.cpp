// SPDX-License-Identifier: GPL-2.0-or-later
// The window's presentation chosen from the display's refresh rate, the pace it keeps, and the
// window state file's text and fit on the displays.
#include <gtest/gtest.h>

#ifdef WARPFIELD_HAVE_SDL

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/sdl/presentation.h"
#include "host/sdl/window_layout.h"
#include "host/sdl/window_state.h"

namespace {

constexpr PresentationPlan kTimer{false, 0, 70};
constexpr PresentationPlan OnBlank(int refreshes, double fps) {
    return {true, refreshes, fps};
}

}  // namespace

// A multiple of 70 Hz shows each frame for the same number of refreshes whatever is asked;
// elsewhere exact (and auto) keep 70 by the timer, smooth flies at the whole fraction of the
// refresh nearest 70 (the faster on a tie). A rate not known is paced by the timer.
TEST(PresentationTest, TheRefreshRateDecidesThePace) {
    struct Case {
        double hz;
        PresentationPlan exact, smooth;
    };
    const Case cases[] = {
        {59.94, kTimer, OnBlank(1, 59.94)},
        {60, kTimer, OnBlank(1, 60)},
        {70, OnBlank(1, 70), OnBlank(1, 70)},
        {70.5, OnBlank(1, 70.5), OnBlank(1, 70.5)},
        {72, kTimer, OnBlank(1, 72)},
        {75, kTimer, OnBlank(1, 75)},
        {120, kTimer, OnBlank(2, 60)},
        {140, OnBlank(2, 70), OnBlank(2, 70)},
        {141, OnBlank(2, 70.5), OnBlank(2, 70.5)},
        {144, kTimer, OnBlank(2, 72)},
        {165, kTimer, OnBlank(2, 82.5)},
        {210, OnBlank(3, 70), OnBlank(3, 70)},
        {240, kTimer, OnBlank(3, 80)},
        {280, kTimer, OnBlank(4, 70)},
        {168, kTimer, OnBlank(2, 84)},  // 84 and 56 as far from 70: the faster
        {350, kTimer, OnBlank(5, 70)},  // a multiple above 210 Hz is not shown on the blank
        {1000, kTimer, OnBlank(14, 1000.0 / 14)},
        {1000.5, kTimer, kTimer},
        {0, kTimer, kTimer},
        {-60, kTimer, kTimer},
        {2000, kTimer, kTimer},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlanPresentation(Presentation::kExact, c.hz), c.exact) << c.hz;
        EXPECT_EQ(PlanPresentation(Presentation::kAuto, c.hz), c.exact) << c.hz;
        EXPECT_EQ(PlanPresentation(Presentation::kSmooth, c.hz), c.smooth) << c.hz;
    }
}

// The timer's pace at a rate in thousandths (59.94): no drift over 100 s, and exact at the
// whole rates as before.
TEST(PresentationTest, TheTimerKeepsAFractionalRate) {
    FramePacer pacer(59.94);
    pacer.Start(1000);
    int64_t deadline = 0;
    for (int k = 1; k <= 5994; ++k) deadline = pacer.Deadline(1000);
    EXPECT_EQ(deadline, 1000 + 100'000'000'000);
    FramePacer tick(70);
    tick.Start(0);
    EXPECT_EQ(tick.Deadline(0), 1'000'000'000 / 70);
}

// The pacing report's figures, against a textbook case (mean 5, deviation 2).
TEST(PresentationTest, TheSpreadOfIntervals) {
    RunningSpread spread;
    EXPECT_EQ(spread.Deviation(), 0);
    for (double x : {2, 4, 4, 4, 5, 5, 7, 9}) spread.Add(x);
    EXPECT_EQ(spread.Count(), 8u);
    EXPECT_DOUBLE_EQ(spread.Mean(), 5);
    EXPECT_DOUBLE_EQ(spread.Deviation(), 2);
    EXPECT_EQ(spread.Max(), 9);
    // Figures below zero, the largest not the last.
    RunningSpread below;
    for (double x : {-1, -3, -2}) below.Add(x);
    EXPECT_DOUBLE_EQ(below.Mean(), -2);
    EXPECT_DOUBLE_EQ(below.Deviation(), std::sqrt(2.0 / 3));
    EXPECT_EQ(below.Max(), -1);
}

// --- the window state file -------------------------------------------------------------------

TEST(WindowStateTest, TheTextGivesBackThePlace) {
    const WindowPlace places[] = {
        {0, {100, 80, 816, 612}, false},
        {1, {-1280, -20, 1024, 768}, true},
    };
    for (const WindowPlace& place : places) {
        WindowPlace read;
        std::string why;
        EXPECT_TRUE(ParseWindowState(WindowStateText(place), read, &why)) << why;
        EXPECT_EQ(read, place);
    }
    // As a user may have edited it: blanks, comments, another order, CR LF line ends.
    WindowPlace read;
    EXPECT_TRUE(
        ParseWindowState("# mine\r\n  height=300 \r\nwidth = 400\nx = 5\ny = -7\n\n"
                         "fullscreen = false\ndisplay = 0",
                         read, nullptr));
    EXPECT_EQ(read, (WindowPlace{0, {5, -7, 400, 300}, false}));
}

TEST(WindowStateTest, ATextThatIsNotAStateFilesIsRefusedWithItsLine) {
    const std::string whole = WindowStateText({0, {10, 20, 640, 480}, false});
    struct Case {
        std::string text, why;
    };
    const Case cases[] = {
        {"", "line 1: no display"},
        {"\x89PNG\r\n\x1a\n", "line 1: not a \"key = value\" line"},
        {"size = 3\n" + whole, "line 1: an unknown key"},
        {whole + "width = 0\n", "line 8: a bad width"},
        {whole + "x = 12px\n", "line 8: a bad x"},
        {whole + "y = 99999999999\n", "line 8: a bad y"},
        {whole + "display = -1\n", "line 8: a bad display"},
        {whole + "fullscreen = maybe\n", "line 8: fullscreen is true or false"},
        {whole.substr(0, whole.find("fullscreen")), "line 7: no fullscreen"},
    };
    for (const Case& c : cases) {
        WindowPlace place{3, {1, 2, 3, 4}, true};
        const WindowPlace before = place;
        std::string why;
        EXPECT_FALSE(ParseWindowState(c.text, place, &why)) << c.text;
        EXPECT_EQ(why, c.why) << c.text;
        EXPECT_EQ(place, before) << c.text;
    }
}

// A kept place is taken only where the whole window is on the display it was on.
TEST(WindowStateTest, AKeptPlaceFitsOnlyWhollyOnItsDisplay) {
    const std::vector<PictureRect> displays = {{0, 0, 1366, 768}, {1366, -200, 1920, 1080}};
    struct Case {
        WindowPlace place;
        bool fits;
    };
    const Case cases[] = {
        {{0, {0, 0, 1366, 768}, false}, true},       {{0, {100, 50, 816, 612}, true}, true},
        {{0, {600, 200, 816, 612}, false}, false},  // past the right and bottom edges
        {{0, {-10, 0, 640, 480}, false}, false},     {{0, {0, 0, 1400, 700}, false}, false},
        {{1, {1400, -100, 1024, 768}, false}, true}, {{1, {100, 50, 640, 480}, false}, false},
        {{2, {0, 0, 640, 480}, false}, false},  // that display is gone
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceFits(c.place, displays), c.fits)
            << c.place.display << ": " << c.place.rect.x << "," << c.place.rect.y << " "
            << c.place.rect.w << "x" << c.place.rect.h;
}

#endif  // WARPFIELD_HAVE_SDL
