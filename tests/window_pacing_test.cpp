// SPDX-License-Identifier: GPL-2.0-or-later
// The window run's pacing report (WARPFIELD_PACING): how its frames were shown, and how far apart.
#ifdef WARPFIELD_HAVE_SDL

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "tests/run_program.h"

namespace {

// One line at the end of the run: the presentation asked for, the pace kept and by what, and
// the intervals between the frames shown. A frame is shown when the window opens and after
// each frame flown, so --frames N has N intervals. The timer never shows a frame early: the
// intervals are a frame's time on average at the least (a busy machine makes them longer only),
// and none is longer than the run.
TEST(WindowPacingTest, ReportsThePaceKeptAndTheIntervalsBetweenFrames) {
    struct Case {
        const char* options;
        const char* refreshHz;  // WARPFIELD_REFRESH_HZ, standing for the display's, or none
        const char* said;       // the line up to the average
        double leastMs;         // the least average interval
    };
    const Case cases[] = {
        {"--fps 0 --frames 10", nullptr,
         "warpfield: presentation auto, 0.000 frames a second by the timer; 10 intervals", 0},
        {"--fps 35 --frames 5", nullptr,
         "warpfield: presentation auto, 35.000 frames a second by the timer; 5 intervals",
         1000.0 / 35 * 0.95},
        {"--presentation smooth --frames 8", "60",
         "warpfield: presentation smooth, 60.000 frames a second by the timer; 8 intervals",
         1000.0 / 60 * 0.95},
        {"--fps display --frames 6", "70",
         "warpfield: presentation auto, 70.000 frames a second by the timer; 6 intervals",
         1000.0 / 70 * 0.95},
    };
    for (const Case& c : cases) {
        scenario::ScratchDir dir;
        scenario::Launch launch{.env = scenario::OffscreenWindow(), .directory = dir.Path()};
        launch.env["WARPFIELD_PACING"] = "1";
        launch.env["XDG_CONFIG_HOME"] = dir.Path();
        if (c.refreshHz) launch.env["WARPFIELD_REFRESH_HZ"] = c.refreshHz;
        launch.args = {"--mute"};
        std::string word;
        for (const char* p = c.options;; ++p) {
            if (*p == ' ' || *p == '\0') {
                if (!word.empty()) launch.args.push_back(word);
                word.clear();
                if (*p == '\0') break;
            } else {
                word += *p;
            }
        }
        const auto start = std::chrono::steady_clock::now();
        const scenario::ProgramResult r = scenario::RunProcess(launch);
        const double runMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        ASSERT_EQ(r.exitCode, 0) << c.options << ": " << r.err;
        const std::string said = std::string(c.said) + " between frames of ";
        ASSERT_EQ(r.err.substr(0, said.size()), said) << c.options << ": " << r.err;
        double mean = -1, spread = -1, most = -1;
        ASSERT_EQ(std::sscanf(r.err.c_str() + said.size(),
                              "%lf ms on average, spread (standard deviation) %lf ms, at most "
                              "%lf ms\n",
                              &mean, &spread, &most),
                  3)
            << r.err;
        EXPECT_EQ(r.err.back(), '\n');
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_GE(mean, c.leastMs) << c.options;
        // As a spread and a longest interval must be, all within the run.
        EXPECT_GE(spread, 0) << c.options;
        EXPECT_LE(spread, most) << c.options;
        EXPECT_LE(mean, most) << c.options;
        EXPECT_LT(most, runMs) << c.options;
    }
}

}  // namespace

#endif  // WARPFIELD_HAVE_SDL
