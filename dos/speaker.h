// Speaker services: the PC speaker's tone on and off, each change kept with its star step.
#pragma once

#include <cstdint>
#include <vector>

#include "host/host.h"

void Sound(uint16_t hz);  // 18 Hz or less changes nothing
void NoSound();

// The frame's work clock: the frame loop counts each star step as it begins, and each change
// and bell is kept at the step it came in (see StarSteps in host/host.h).
inline void CountStarStep() { ++host_memory::starSteps; }

// --- host side -------------------------------------------------------------------------------

void ResetSpeaker();
uint16_t SpeakerTone();  // the tone sounding now, 0 when silent
// Bells sounded so far (console character 7); each is also kept for the frame's sound.
uint32_t BellCount();
void CountBell();
// The tone, the bells, and the frame's changes, bells and star steps the host has not yet
// taken, to go back to a moment of a run.
struct SpeakerState {
    uint16_t tone;
    uint32_t bells;
    std::vector<SpeakerEvent> events;
    std::vector<uint32_t> bellSteps;
    uint32_t starSteps;
};
void SaveSpeaker(SpeakerState& state);
void RestoreSpeaker(const SpeakerState& state);
