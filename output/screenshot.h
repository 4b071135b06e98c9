// Screenshots, the window's F12: the picture as the window drew it, saved under the next free name.
#pragma once

#include <cstdint>
#include <string>

// Writes the picture (8-bit RGB, width x height, row by row) into dir under the next free
// name (warpfield-NNNN.png, output/free_name.h), whole (a temporary file renamed). On failure
// returns false with one line in *error; else *name is the file written.
bool SaveScreenshot(const std::string& dir, const uint8_t* rgb, int width, int height,
                    std::string* name, std::string* error);
