// SPDX-License-Identifier: GPL-2.0-or-later
// The WAV format of the speaker's sound: 48 kHz, mono, 16-bit PCM, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kWavHeaderBytes = 44;

// The header of a file of samples samples (the sizes saturate past 4 GB).
void WavHeader(uint64_t samples, uint8_t out[kWavHeaderBytes]);
// The samples as the file holds them: two bytes each, low byte first.
void WavBytes(const int16_t* samples, size_t count, uint8_t* out);
