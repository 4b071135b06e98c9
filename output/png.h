// SPDX-License-Identifier: GPL-2.0-or-later
// Writing PNG files (libpng): the screen as a palette image in the 16 colours, or RGB pixels.
#pragma once

#include <cstdint>
#include <string>

// Writes an 8-bit palette PNG of the 16 colours, one byte (0..15) a pixel, row by row.
// On failure returns false and puts one line saying why into *error.
bool WritePalettePng(const std::string& path, int width, int height, const uint8_t* indices,
                     std::string* error);
// Writes an 8-bit RGB PNG, three bytes a pixel, row by row; false with one line in *error.
bool WriteRgbPng(const std::string& path, int width, int height, const uint8_t* rgb,
                 std::string* error);
