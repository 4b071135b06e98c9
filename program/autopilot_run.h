// SPDX-License-Identifier: GPL-2.0-or-later
// The autopilot in the program: its seed, and its plan written out as a script.
#pragma once

#include <cstdint>
#include <string>

#include "autopilot/autopilot.h"

// The autopilot for a flight of count stars from its start: the entry point of every host.
Autopilot StartAutopilot(uint64_t seed, int count);
// The autopilot taking the flight up where it stands now, after frame `after`.
Autopilot StartAutopilotNow(uint64_t seed, uint32_t after);

// A seed for a run that was given none: a new one each run, short enough to type again.
uint64_t NewAutopilotSeed();

// The autopilot's plan for a flight of count stars, frames 1 to frames, as script lines
// (program/script.h) that end the run after the last frame: flown with --script, they give
// the flight the autopilot gives.
std::string AutopilotScript(uint64_t seed, int count, uint32_t frames);
