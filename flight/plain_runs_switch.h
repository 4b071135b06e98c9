// SPDX-License-Identifier: GPL-2.0-or-later
// For tests only: the frame loop flown with every star's full step and no plain runs.
#pragma once

#include <cstdint>

// Off: every frame takes FullStarStep for each star in order. On again (the start value) when
// the test is done; the program itself never turns it off.
void SetPlainRuns(bool on);
// The star steps taken in plain runs since the program started, to see that a flight took any.
uint64_t PlainStepCount();
