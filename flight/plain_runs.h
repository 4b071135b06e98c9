// SPDX-License-Identifier: GPL-2.0-or-later
// The plain runs: a frame's star steps taken in runs wherever nothing but the draw and the erase
// can happen, with the full step between them.
#pragma once

#include "flight/state.h"

// The star steps of a frame, catalogue indices first..last in order, as FullStarStep of each
// would take them: the same pixels, trail, slot, speaker changes and star-step count. Steps in
// which none of the work between stars but the steering can happen (no tone sounding or to
// sound, no selection, no Shift key held, no key waiting, not the tracked star) go in runs that
// leave that work out and project a batch of stars at a time.
void StarStepsInPlainRuns(FlightState& f, int first, int last);

// Whether the frame loop takes its steps in plain runs: always, but in tests that fly the full
// steps alone to compare (flight/plain_runs_switch.h).
bool PlainRunsOn();

// One star's full step (in frame_loop.cpp), which the runs take wherever more may happen.
void FullStarStep(FlightState& f, int i);
