// SPDX-License-Identifier: GPL-2.0-or-later
// Driving the flight in-process for the benchmarks: a fresh start, set-up, frames ahead.
#pragma once

#include <cstdint>
#include <string>

#include "flight/flight.h"
#include "flight/state.h"
#include "dos/console.h"
#include "dos/graphics.h"
#include "host/host.h"
#include "dos/keyboard.h"
#include "dos/speaker.h"
#include "flight/graphics_start.h"
#include "program/reset.h"

namespace bench {

// The frame end of a benchmark: nothing to show, the speaker's events dropped.
inline bool QuietFrameEnd(uint32_t) {
    ClearSpeakerEvents();
    return false;
}

// A VGA screen, every module at its start values, the flight set up with the count and flown
// framesAhead frames (230 is the end of the opening credits).
inline void StartFlight(int count, int framesAhead) {
    ResetToPowerOn();
    SetHost(nullptr);
    StartGraphics();
    SetFrameEndHandler(QuietFrameEnd);
    SetCommandLine({std::to_string(count)});
    SetUpFlight();
    for (int i = 0; i < framesAhead; ++i) FlyFrame();
}

}  // namespace bench
