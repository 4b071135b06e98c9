// SPDX-License-Identifier: GPL-2.0-or-later
// The tests' one WAV reader: the RIFF chunks in turn, the format, the 16-bit PCM samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/launch.h"

namespace scenario {

struct Wav {
    std::string error;  // empty when the file is a whole 16-bit PCM WAV
    int rate = 0, channels = 0;
    std::vector<int16_t> samples;  // interleaved when more than one channel
};

namespace wav_detail {

inline uint32_t Le32(const std::string& b, size_t at) {
    return uint32_t{static_cast<uint8_t>(b[at])} | uint32_t{static_cast<uint8_t>(b[at + 1])} << 8 |
           uint32_t{static_cast<uint8_t>(b[at + 2])} << 16 |
           uint32_t{static_cast<uint8_t>(b[at + 3])} << 24;
}
inline uint16_t Le16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1])
                                                                   << 8);
}

}  // namespace wav_detail

// Reads the file as any WAV reader would. The RIFF size must be the file's, the format chunk
// come before the data and describe 16-bit PCM whose byte rate and block size agree with it.
inline Wav ReadWav(const std::string& path) {
    using wav_detail::Le16;
    using wav_detail::Le32;
    Wav wav;
    const std::string b = ReadTextFile(path);
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) {
        wav.error = "no RIFF WAVE header";
        return wav;
    }
    if (Le32(b, 4) != b.size() - 8) wav.error = "the RIFF size is not the file's";
    bool format = false;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id = b.substr(at, 4);
        const uint32_t size = Le32(b, at + 4);
        if (at + 8 + size > b.size()) {
            wav.error = "chunk " + id + " runs past the end";
            return wav;
        }
        if (id == "fmt ") {
            if (size >= 16) {
                wav.channels = Le16(b, at + 10);
                wav.rate = static_cast<int>(Le32(b, at + 12));
            }
            const uint32_t block = 2u * static_cast<uint32_t>(wav.channels);
            format = size >= 16 && Le16(b, at + 8) == 1 && wav.channels > 0 &&
                     Le32(b, at + 16) == block * static_cast<uint32_t>(wav.rate) &&
                     Le16(b, at + 20) == block && Le16(b, at + 22) == 16;
            if (!format) wav.error = "not 16-bit PCM";
        } else if (id == "data") {
            if (!format) wav.error = "data before the format";
            for (size_t i = 0; i + 1 < size; i += 2)
                wav.samples.push_back(static_cast<int16_t>(Le16(b, at + 8 + i)));
        }
        at += 8 + size + (size & 1);
    }
    if (!format && wav.error.empty()) wav.error = "no format chunk";
    return wav;
}

}  // namespace scenario
