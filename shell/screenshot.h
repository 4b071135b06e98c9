// Screenshots, the window's F12: the screen as shown, saved under the next free name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The screen as shown, for a screenshot: each pixel 2 wide; on the 4:3 picture 4.8 high
// (1280 x 960, rows picked by nearest neighbour), with square pixels 2 high (1280 x 400).
void ShotSize(bool squarePixels, int& width, int& height);
void ScaleForShot(const uint8_t* screen, bool squarePixels, std::vector<uint8_t>& out);

// The first free name warpfield-NNNN.png in dir (from 0001), or "" when all are taken.
std::string NextShotName(const std::string& dir);

// Writes the shot into dir under the next free name. On failure returns false with one line
// in *error; else *name is the file written.
bool SaveScreenshot(const std::string& dir, const uint8_t* screen, bool squarePixels,
                    std::string* name, std::string* error);

// The window host's F12: the shot of the current screen into the current directory; a
// failure writes its line on stderr and the flight flies on.
void TakeScreenshot(bool squarePixels);
