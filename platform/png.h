// The 16-colour palette, CRC-32 and a writer of palette PNG files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The standard 16 colours, as RGB.
extern const uint8_t kPalette[16][3];

// CRC-32 of PNG and zlib. Pass the previous result to continue a running CRC.
uint32_t Crc32(const uint8_t* data, size_t length, uint32_t crc = 0);

// Writes an 8-bit palette PNG of the 16 colours, one byte (0..15) a pixel, row by row.
// On failure returns false and puts one line saying why into *error.
bool WritePalettePng(const std::string& path, int width, int height, const uint8_t* indices,
                     std::string* error);
