// The star catalogue, generated from the program's one random source.
#pragma once

#include <cstdint>

extern uint32_t randomSeed;  // 0 at start; only NextRandom moves it

// A value in 0..n-1 (0 when n is 0); every call advances the seed.
uint16_t NextRandom(uint16_t n);
// Draws the panel's fixed text, fills stars[1..7000] and sounds the bell.
void BuildCatalogue();
void ResetRandom();
