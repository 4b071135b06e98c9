// SPDX-License-Identifier: GPL-2.0-or-later
// The star catalogue, generated from the program's one random source.
#pragma once

#include <cstdint>

#include "flight/state.h"

// The random generator's seed, a part of the flight's state.
inline constexpr uint32_t& randomSeed = flight.randomSeed;

// A value in 0..n-1 (0 when n is 0); every call advances the seed.
uint16_t NextRandom(uint16_t n);
// Draws the panel's fixed text, fills stars[1..7000] and sounds the bell.
void BuildCatalogue();
inline void ResetRandom() { randomSeed = 0; }
// The depth (z) BuildCatalogue gives star index (1..7000), worked out without building it: the
// same draws from the seed's start value, the flight's state untouched.
int16_t CatalogueDepth(int index);
