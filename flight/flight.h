// SPDX-License-Identifier: GPL-2.0-or-later
// The frame loop: set-up, then frames until Esc (or the host) ends the flight.
#pragma once

void RunFlight();
// The pieces of RunFlight, for benchmarks: the set-up, and one frame with its EndFrame
// (false once Esc or the host has ended the flight).
void SetUpFlight();
bool FlyFrame();
// Every module of the flight, font and panel back to its start values (for tests).
void ResetFlight();
