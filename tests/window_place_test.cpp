// SPDX-License-Identifier: GPL-2.0-or-later
// The window's size and place kept from one run to the next, on a real X server the size of a
// laptop's screen (1366 x 768) with no window manager: restored where it still fits, the
// first window larger than 640 x 480, a state that fits no more or is not a state ignored.
#include <gtest/gtest.h>

#include "tests/run_program.h"
#include "tests/x_server.h"

#ifdef WARPFIELD_TEST_X11

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/sdl/window_state.h"

namespace {

using scenario::ProgramResult;
using scenario::ReadTextFile;
using scenario::ScratchDir;
using scenario::Watchdog;
using scenario::WriteTextFile;
using scenario::XServer;
using Geometry = XServer::Geometry;

// A first window on 1366 x 768: 4:3 in 80% of it, centred.
constexpr Geometry kFirst = {275, 78, 816, 612};

class WindowPlaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x_.Up()) GTEST_SKIP() << "no Xvfb to open a window on";
        ASSERT_EQ(mkdir(state_.Path("warpfield").c_str(), 0755), 0);
    }
    std::string StateFile() const { return state_.Path("warpfield/window"); }

    // A flight in a window on the test's server, its state in the test's folder: where the
    // window settled, and what the run left when the window was closed as a user would.
    struct Run {
        Geometry opened;
        ProgramResult result;
    };
    // act, when given, is done to the window once it has opened.
    template <typename Act>
    Run Fly(std::vector<std::string> args, Act act) {
        args.insert(args.end(), {"--frames", "4000000000", "--mute"});
        scenario::Process run({.args = args,
                               .env = {{"DISPLAY", x_.Name()},
                                       {"XDG_STATE_HOME", state_.Path()},
                                       {"XDG_CONFIG_HOME", state_.Path("no-settings")},
                                       {"SDL_VIDEODRIVER", "x11"},
                                       {"SDL_AUDIODRIVER", "dummy"},
                                       {"ASAN_OPTIONS", "detect_leaks=0"},
                                       {"SDL_RENDER_DRIVER", "software"},
                                       {"SDL_FRAMEBUFFER_ACCELERATION", "0"}},
                               .unsetEnv = {"WARPFIELD_WINDOW_STATE"}});
        Watchdog watchdog(run, std::chrono::seconds(30));
        Run r;
        const Window window = x_.FindWindow();
        if (window == 0) return r;
        r.opened = x_.SettledPlace(window);
        act(window);
        x_.Close(window);
        r.result = run.Wait();
        return r;
    }
    Run Fly(std::vector<std::string> args) {
        return Fly(std::move(args), [](Window) {});
    }
    WindowPlace Kept() {
        WindowPlace place;
        std::string why;
        EXPECT_TRUE(ParseWindowState(ReadTextFile(StateFile()), place, &why)) << why;
        return place;
    }

    XServer x_{"1366x768x24"};
    ScratchDir state_;
};

}  // namespace

// Resized and moved, the window opens there again; in full screen, it opens in full screen
// and goes back to the place it had. A size asked for wins over the kept one.
TEST_F(WindowPlaceTest, AResizedAndMovedWindowComesBackWhereItWas) {
    const Geometry moved = {40, 30, 720, 540};
    const Run first = Fly({}, [&](Window window) {
        x_.Resize(window, moved.w, moved.h);
        x_.Move(window, moved.x, moved.y);
        EXPECT_EQ(x_.SettledPlace(window, moved), moved);
    });
    EXPECT_EQ(first.opened, kFirst);  // larger than 640 x 480 on the laptop's screen
    ASSERT_EQ(first.result.exitCode, 0) << first.result.err;
    EXPECT_EQ(first.result.err, "");
    EXPECT_EQ(Kept(), (WindowPlace{0, {40, 30, 720, 540}, false}));

    const Run again = Fly({});
    EXPECT_EQ(again.opened, moved);
    EXPECT_EQ(again.result.exitCode, 0) << again.result.err;

    WriteTextFile(StateFile(), WindowStateText({0, {40, 30, 720, 540}, true}));
    const Run whole = Fly({});
    EXPECT_EQ(whole.opened, (Geometry{0, 0, 1366, 768}));
    EXPECT_EQ(whole.result.exitCode, 0) << whole.result.err;
    EXPECT_EQ(Kept(), (WindowPlace{0, {40, 30, 720, 540}, true}));

    const Run asked = Fly({"--scale", "1"});
    EXPECT_EQ(asked.opened, (Geometry{363, 144, 640, 480}));
}

// A kept place that no longer fits the screen, or a file that is not a state file, gives the
// first window's place; the file that is not one is said in one line, and the run goes on.
TEST_F(WindowPlaceTest, AStateThatFitsNoMoreOrIsNoStateIsIgnored) {
    const std::string file = StateFile();
    struct Case {
        std::string text, err;
    };
    const Case cases[] = {
        {WindowStateText({0, {0, 0, 2000, 1000}, false}), ""},     // larger than the screen
        {WindowStateText({0, {1000, 300, 720, 540}, false}), ""},  // off its right edge
        {WindowStateText({1, {0, 0, 640, 480}, false}), ""},       // on a display that is gone
        {"width = 640\nheight = \x01\n",
         "warpfield: ignoring the window state file " + file + ": line 2: a bad height\n"},
        {std::string("\0\xff\n", 3), "warpfield: ignoring the window state file " + file +
                                         ": line 1: not a \"key = value\" line\n"},
    };
    for (const Case& c : cases) {
        WriteTextFile(file, c.text);
        const Run r = Fly({});
        EXPECT_EQ(r.opened, kFirst) << c.text;
        EXPECT_EQ(r.result.exitCode, 0) << r.result.err;
        EXPECT_EQ(r.result.err, c.err) << c.text;
        // And the place it closed at is kept in its stead.
        EXPECT_EQ(Kept(), (WindowPlace{0, {275, 78, 816, 612}, false})) << c.text;
    }
}

// Under a window manager, which puts a frame around the window, the kept place is the
// window's own: started again and again it opens where it was, not a title bar lower each time.
TEST_F(WindowPlaceTest, UnderAWindowManagerTheWindowStaysPut) {
    if (!x_.StartWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    WriteTextFile(StateFile(), WindowStateText({0, {100, 120, 720, 540}, false}));
    for (int run = 0; run < 3; ++run) {
        const Run r = Fly({});
        EXPECT_EQ(r.opened, (Geometry{100, 120, 720, 540})) << run;
        EXPECT_EQ(r.result.exitCode, 0) << r.result.err;
    }
}

#endif  // WARPFIELD_TEST_X11
