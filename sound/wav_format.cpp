// SPDX-License-Identifier: GPL-2.0-or-later
// The bytes of a 48 kHz mono 16-bit PCM WAV file: the RIFF header and the samples.
#include "sound/wav_format.h"

#include "sound/speaker_synth.h"

namespace {
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutTag(uint8_t* p, const char* tag) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(tag[i]);
}
}  // namespace

void WavHeader(uint64_t samples, uint8_t out[kWavHeaderBytes]) {
    constexpr uint32_t kRate = static_cast<uint32_t>(kSpeakerRate), kLimit = 0xFFFFFFFFu - 36;
    const uint64_t bytes = samples * 2;
    const uint32_t data = bytes > kLimit ? kLimit & ~1u : static_cast<uint32_t>(bytes);
    PutTag(out, "RIFF");
    Put32(out + 4, 36 + data);
    PutTag(out + 8, "WAVE");
    PutTag(out + 12, "fmt ");
    Put32(out + 16, 16);  // the format chunk's size
    Put16(out + 20, 1);   // PCM
    Put16(out + 22, 1);   // mono
    Put32(out + 24, kRate);
    Put32(out + 28, kRate * 2);  // bytes a second
    Put16(out + 32, 2);          // bytes a sample
    Put16(out + 34, 16);         // bits a sample
    PutTag(out + 36, "data");
    Put32(out + 40, data);
}

void WavBytes(const int16_t* samples, size_t count, uint8_t* out) {
    for (size_t i = 0; i < count; ++i) Put16(out + 2 * i, static_cast<uint16_t>(samples[i]));
}
