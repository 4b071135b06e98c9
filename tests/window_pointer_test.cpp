// SPDX-License-Identifier: GPL-2.0-or-later
// The window's ends on a real X server: the screen saver's pointer slack (4 pixels either way go
// on, 5 end the run), and a paused flight closed or signalled.
#include <gtest/gtest.h>

#include "tests/run_program.h"
#include "tests/x_server.h"

#ifdef WARPFIELD_TEST_X11

#include <chrono>
#include <csignal>
#include <thread>
#include <utility>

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
                               .env = scenario::WindowOn(x.Name()),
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

// A paused flight still ends as an unpaused one does: the window closed or destroyed, SIGTERM
// (exit code 0), or SIGINT, which breaks the flight as Ctrl-Break does (exit code 255).
TEST(WindowPointerTest, APausedFlightEndsOnCloseAndSignals) {
    XServer x;
    if (!x.Up()) GTEST_SKIP() << "no Xvfb to draw on";
    if (!x.CanPressKeys()) GTEST_SKIP() << "no XTest to press keys with";
    enum How { kClose, kDestroy, kTerm, kInt };
    for (const auto& [how, code] : {std::pair{kClose, 0}, std::pair{kDestroy, 0},
                                    std::pair{kTerm, 0}, std::pair{kInt, 255}}) {
        scenario::ScratchDir dir;
        scenario::Process run({.args = {"--scale", "1"},
                               .env = scenario::WindowOn(x.Name(), {{"XDG_CONFIG_HOME", dir.Path()},
                                                                    {"HOME", dir.Path()}}),
                               .directory = dir.Path()});
        scenario::Watchdog watchdog(run, std::chrono::seconds(30));
        const Window window = x.FindWindow();
        ASSERT_NE(window, 0u) << how;
        x.Press(window, {XK_Pause});
        ASSERT_EQ(x.WaitForTitle(window, "warpfield (paused)"), "warpfield (paused)") << how;
        switch (how) {
            case kClose:
                x.Close(window);
                break;
            case kDestroy:
                x.Destroy(window);
                break;
            case kTerm:
                run.Signal(SIGTERM);
                break;
            case kInt:
                run.Signal(SIGINT);
                break;
        }
        const scenario::ProgramResult r = run.Wait();
        EXPECT_EQ(r.exitCode, code) << how << ": " << r.err;
    }
}

}  // namespace

#endif  // WARPFIELD_TEST_X11
