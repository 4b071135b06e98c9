// Opening the graphics screen at start-up: detection, the open, the 640 x 200 mode.
#pragma once

#include <cstdint>

extern int16_t graphDriver;  // the adapter detection reports and the open receives
extern int16_t graphMode;    // the mode handed to the open, 3 by then

// Returns with the 640 x 200 screen black and ready; on failure writes the graphics error
// line on the console and exits with code 1.
void StartGraphics();
