// Speaker services: the PC speaker's tone on and off, each change kept as an event for the host.
#pragma once

#include <cstdint>
#include <vector>

struct SpeakerEvent {
    uint16_t hz;       // the new tone, 0 for silence
    uint64_t stampNs;  // steady-clock time of the change, when stamping is on; else 0
};

constexpr unsigned kMaxSpeakerEvents = 16384;

void Sound(uint16_t hz);  // 18 Hz or less changes nothing
void NoSound();

// --- host side -------------------------------------------------------------------------------

void ResetSpeaker();
uint16_t SpeakerTone();  // the tone sounding now, 0 when silent
// The changes since the last ClearSpeakerEvents, in order.
const SpeakerEvent* SpeakerEvents();
unsigned SpeakerEventCount();
void ClearSpeakerEvents();
// Stamp each change with the steady clock (the window host spreads them over the frame).
void SetSpeakerStamping(bool on);
// Bells sounded so far (console character 7).
uint32_t BellCount();
void CountBell();
// The tone, the changes not yet taken, stamping and bells, to go back to a moment of a run.
struct SpeakerState {
    uint16_t tone;
    bool stamping;
    uint32_t bells;
    std::vector<SpeakerEvent> events;
};
void SaveSpeaker(SpeakerState& state);
void RestoreSpeaker(const SpeakerState& state);
