// SPDX-License-Identifier: GPL-2.0-or-later
// The flight state: tuning constants, camera, view offset, mode flags, catalogue and trail.
#pragma once

#include <cstdint>

#include "flight/star_count.h"

constexpr int kCatalogueSize = 7000;
constexpr int kTrailSize = 3001;

struct Star {
    int16_t z, x, y;
};

struct TrailEntry {
    int16_t x, y;
};

struct FlightState {
    // Constants.
    uint8_t steerStepX = 3;
    uint8_t steerStepY = 1;
    int16_t soundBase = 200;
    int16_t steerDivisor = 64;
    int16_t viewLimitX = 1500;
    int16_t viewLimitY = 1500;
    uint8_t boxHalfWidth = 10;
    uint8_t boxHalfHeight = 5;
    uint8_t depthColours[6] = {15, 11, 3, 9, 1, 0};

    // Variables.
    int16_t speed = 100;
    int16_t enlarge = 8;
    int16_t prevEnlarge = 8;
    bool quitRequested = false;
    bool soundOn = false;
    bool starMarked = false;
    bool following = false;
    bool autoSteer = false;
    bool warp = false;
    bool selecting = false;
    int16_t starCount = kDefaultStarCount;
    int16_t bandSize = kDefaultStarCount / 5;
    int16_t viewX = 0, viewY = 0;
    int16_t targetX = 0, targetY = 0;
    int16_t markX = 0, markY = 0;
    int16_t trackedStar = 1000;
    int16_t creditsY = 220;
    double position = 1.0;
    int16_t firstStar = 1;
    int16_t prevFirstStar = 1;
    // The window slot of the star in hand; carries over between star steps and frames.
    int16_t slot = 0;
    uint32_t randomSeed = 0;  // only NextRandom moves it

    // Tables: stars[1..7000] (entry 0 unused), trail[0..3000].
    Star stars[kCatalogueSize + 1] = {};
    TrailEntry trail[kTrailSize] = {};
};

extern FlightState flight;

// Back to the start values (the catalogue cleared; BuildCatalogue fills it).
void ResetFlightState();
