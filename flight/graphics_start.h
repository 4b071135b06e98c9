// SPDX-License-Identifier: GPL-2.0-or-later
// Opening the graphics screen at start-up: detection, the open, the 640 x 200 mode.
#pragma once

#include <cstdint>

// What the start hands the graphics services, 0 and 0 before it runs.
struct GraphicsStart {
    int16_t driver = 0;  // the adapter detection reports and the open receives
    int16_t mode = 0;    // the mode handed to the open, 3 by then
};
extern GraphicsStart graphicsStart;
inline constexpr int16_t& graphDriver = graphicsStart.driver;
inline constexpr int16_t& graphMode = graphicsStart.mode;

// Returns with the 640 x 200 screen black and ready; on failure writes the graphics error
// line on the console and exits with code 1.
void StartGraphics();
