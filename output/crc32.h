// SPDX-License-Identifier: GPL-2.0-or-later
// CRC-32 as zlib's crc32 gives it (PNG's CRC), fast enough to take of the whole screen each frame.
#pragma once

#include <cstddef>
#include <cstdint>

// The CRC-32 of the bytes continuing from crc, the CRC of the bytes before them (0 to start):
// the value of zlib's crc32(crc, data, length). On x86 with carry-less multiply it folds 64
// bytes a step; elsewhere (the page, other machines) it is Crc32Tables.
uint32_t Crc32(const uint8_t* data, size_t length, uint32_t crc = 0);

// The same value from tables alone, eight bytes a step (four runs of them side by side).
uint32_t Crc32Tables(const uint8_t* data, size_t length, uint32_t crc = 0);
