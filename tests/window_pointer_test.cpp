// SPDX-License-Identifier: GPL-2.0-or-later
// The screen saver's pointer slack on a real X server: 4 pixels either way go on, 5 end the run.
#include <gtest/gtest.h>

#include "tests/run_program.h"
#include "tests/x_server.h"

#ifdef WARPFIELD_TEST_X11

#include <chrono>
#include <thread>

#include "host/sdl/sdl_host.h"

namespace {

using scenario::XServer;

// The pointer moved by the slack right and down at once keeps the screen saver flying; a pixel
// more, down or right, from where it was when the saver began, ends it with exit code 0.
TEST(WindowPointerTest, TheScreenSaverEndsOnlyPastThePointersSlack) {
    static_assert(kSaverPointerSlack == 4);
    XServer x;
    if (!x.Up()) GTEST_SKIP() << "no Xvfb to draw on";
    if (!x.CanPressKeys()) GTEST_SKIP() << "no XTest to move the pointer with";
    for (const auto& [dx, dy] : {std::pair{5, 4}, std::pair{4, 5}}) {
        x.MovePointer(640, 512);
        scenario::ScratchDir dir;
        scenario::Process run({.args = {"--screensaver", "--trace", dir.Path("t")},
                               .env = {{"DISPLAY", x.Name()},
                                       {"SDL_VIDEODRIVER", "x11"},
                                       {"SDL_AUDIODRIVER", "dummy"},
                                       {"ASAN_OPTIONS", "detect_leaks=0"},
                                       {"SDL_RENDER_DRIVER", "software"},
                                       {"SDL_FRAMEBUFFER_ACCELERATION", "0"}},
                               .unsetEnv = {"XSCREENSAVER_WINDOW"},
                               .directory = dir.Path()});
        scenario::Watchdog watchdog(run, std::chrono::seconds(30));
        ASSERT_TRUE(scenario::WaitForLines(dir.Path("t"), 5, std::chrono::seconds(20)));
        x.MovePointer(644, 516);
        const size_t before = scenario::ReadTrace(dir.Path("t")).size();
        EXPECT_TRUE(scenario::WaitForLines(dir.Path("t"), before + 10, std::chrono::seconds(5)))
            << "ended within the slack";
        x.MovePointer(640 + dx, 512 + dy);
        const scenario::ProgramResult r = run.Wait();
        EXPECT_EQ(r.exitCode, 0) << dx << "," << dy << ": " << r.err;
    }
}

}  // namespace

#endif  // WARPFIELD_TEST_X11
