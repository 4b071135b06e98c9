// SPDX-License-Identifier: GPL-2.0-or-later
// The reset to power-on, as the page makes it between two flights: nothing of the frame end's
// settings or Shift state before it is left.
#include <gtest/gtest.h>

#include "dos/keyboard.h"
#include "host/host.h"
#include "program/frame_end.h"
#include "program/reset.h"

TEST(ResetToPowerOn, LeavesNoFrameLimitOrShiftStateOfTheFlightBefore) {
    ResetToPowerOn();
    SetHost(nullptr);
    SetShiftFlags(kLeftShift | kRightShift);  // both held when the flight before began
    InstallFrameEnd({.frames = 3});
    EXPECT_TRUE(ProgramFrameEnd(3));  // that flight ends after frame 3
    ResetToPowerOn();
    EXPECT_FALSE(ProgramFrameEnd(3)) << "a frame limit of the flight before";
    EXPECT_EQ(ShiftFlags(), 0) << "the Shift state of the flight before";
    ResetToPowerOn();
}
