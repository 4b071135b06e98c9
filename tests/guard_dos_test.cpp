// SPDX-License-Identifier: GPL-2.0-or-later
// Ctrl-Break where the flight looks for it: key reads, waits for a key, and a frame's star steps.
#include <gtest/gtest.h>

#include <cstdio>

#include "dos/keyboard.h"
#include "dos/process.h"
#include "tests/flight_fixture.h"

namespace {

uint32_t stepsBefore = 0;

// At exit, how many star steps the frame had taken: where the break was seen.
void ShowSteps(int&) {
    std::fprintf(stderr, "steps %u\n", static_cast<unsigned>(StarSteps() - stepsBefore));
}

bool BreakWhileWaiting() {
    RequestBreak();
    PushKey('k');  // the key comes too, but the break is seen first
    return true;
}

// The frame end of a host that goes on flying; at frame breakAt the user presses Ctrl-Break.
uint32_t breakAt = 0;
bool FrameEnd(uint32_t frame) {
    if (frame == breakAt) RequestBreak();
    return true;
}

// A break ends the run with "^C" and exit code 255 wherever a key is looked for: at a read
// with a key waiting (the key is not taken), and while a read waits for a key that comes
// with the break.
TEST(CtrlBreakGuardDeathTest, KeyReadsTakeItBeforeAnyKey) {
    auto readWithKey = [] {
        ResetKeyboard();
        PushKey('a');
        RequestBreak();
        std::fprintf(stderr, "read %d\n", ReadKey());
    };
    auto readWhileWaiting = [] {
        ResetKeyboard();
        SetKeyWaitHook(BreakWhileWaiting);
        std::fprintf(stderr, "read %d\n", ReadKey());
    };
    auto testWithoutKey = [] {
        ResetKeyboard();
        RequestBreak();
        std::fprintf(stderr, "pressed %d\n", KeyPressed());
    };
    EXPECT_EXIT(readWithKey(), ::testing::ExitedWithCode(255), "^\\^C\n$");
    EXPECT_EXIT(readWhileWaiting(), ::testing::ExitedWithCode(255), "^\\^C\n$");
    EXPECT_EXIT(testWithoutKey(), ::testing::ExitedWithCode(255), "^\\^C\n$");
}

// Once the graphics are closed, drawing or setting a mode is an error again, as before they
// were opened: only InitGraph opens them.
TEST(ClosedGraphicsDeathTest, DrawingOrAModeAfterCloseGraphEndsTheProcess) {
    auto drawAfterClose = [] {
        OpenTestScreen();
        PutPixel(1, 1, 15);
        CloseGraph();
        PutPixel(1, 1, 15);
        std::exit(0);
    };
    auto modeAfterClose = [] {
        OpenTestScreen();
        CloseGraph();
        SetGraphMode(0);
        std::exit(0);
    };
    const char* line = "^BGI Error: Graphics not initialized \\(use InitGraph\\)\n$";
    EXPECT_EXIT(drawAfterClose(), ::testing::ExitedWithCode(1), line);
    EXPECT_EXIT(modeAfterClose(), ::testing::ExitedWithCode(1), line);
}

class CtrlBreakFlightDeathTest : public FlightFixture {};

// In a flight every star step tests the keyboard, so a break that is waiting when a frame
// begins, whether it came between frames (raised at the last frame's end) or before the
// flight's first frame, is taken at the frame's first star step; the batches of plain steps
// must not carry it further.
TEST_F(CtrlBreakFlightDeathTest, ABreakWaitingIsTakenAtTheFramesFirstStarStep) {
    auto atFrameEnd = [] {
        breakAt = 3;
        SetFrameEndHandler(FrameEnd);
        SetUpFlight();
        EndFrame();  // frame 0
        for (int f = 1; f <= 3; ++f) FlyFrame();  // the break comes at frame 3's end
        AddExitHook(ShowSteps);
        stepsBefore = StarSteps();
        FlyFrame();
        std::fprintf(stderr, "the frame ended\n");
        std::exit(0);
    };
    auto beforeTheFirstFrame = [] {
        breakAt = 0;
        SetFrameEndHandler(FrameEnd);
        SetUpFlight();
        AddExitHook(ShowSteps);
        RequestBreak();
        stepsBefore = StarSteps();
        FlyFrame();
        std::fprintf(stderr, "the frame ended\n");
        std::exit(0);
    };
    EXPECT_EXIT(atFrameEnd(), ::testing::ExitedWithCode(255), "^\\^C\nsteps [01]\n$");
    EXPECT_EXIT(beforeTheFirstFrame(), ::testing::ExitedWithCode(255), "^\\^C\nsteps [01]\n$");
}

}  // namespace
