// Opening the graphics screen at start-up, and the reset of every module to its start values.
#pragma once

#include <cstdint>

extern int16_t graphDriver;  // the adapter detection reports and the open receives
extern int16_t graphMode;    // the mode handed to the open, 3 by then

// Returns with the 640 x 200 screen black and ready; on failure writes the graphics error
// line on the console and exits with code 1.
void StartGraphics();

// Every module back to its start values, as at power-on: nothing opened, VGA installed, the
// flight, font, panel, keyboard, speaker, frame count and frame end as new.
void ResetMachine();
