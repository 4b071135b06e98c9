// The 16-colour palette, CRC-32 and a writer of palette PNG files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// CRC-32 of PNG and zlib. Pass the previous result to continue a running CRC.
// Folds 128 or 256 bytes a step with carry-less multiplies where the CPU has them (x86 with
// PCLMULQDQ, or VPCLMULQDQ and AVX2), otherwise goes through tables eight bytes a step; every
// way gives the same value.
uint32_t Crc32(const uint8_t* data, size_t length, uint32_t crc = 0);

// The ways Crc32 can go, for tests and benchmarks. Crc32Tables works everywhere; the folding
// paths (16-byte and 32-byte registers) are null where the build or the CPU cannot take them.
using Crc32Function = uint32_t (*)(const uint8_t* data, size_t length, uint32_t crc);
uint32_t Crc32Tables(const uint8_t* data, size_t length, uint32_t crc = 0);
Crc32Function Crc32FoldingPath();
Crc32Function Crc32WideFoldingPath();

// Writes an 8-bit palette PNG of the 16 colours, one byte (0..15) a pixel, row by row.
// On failure returns false and puts one line saying why into *error.
bool WritePalettePng(const std::string& path, int width, int height, const uint8_t* indices,
                     std::string* error);
