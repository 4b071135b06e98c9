// Writing the screen as a palette PNG file (libpng), in the 16 colours.
#pragma once

#include <cstdint>
#include <string>

// Writes an 8-bit palette PNG of the 16 colours, one byte (0..15) a pixel, row by row.
// On failure returns false and puts one line saying why into *error.
bool WritePalettePng(const std::string& path, int width, int height, const uint8_t* indices,
                     std::string* error);
