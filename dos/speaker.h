// SPDX-License-Identifier: GPL-2.0-or-later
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

// The speaker's state, with its start values.
struct SpeakerState {
    uint16_t tone = 0;   // the tone sounding now, 0 when silent
    uint32_t bells = 0;  // bells sounded so far
};
extern SpeakerState speaker;

// The start values, and no changes, bells or star steps kept for the frame.
void ResetSpeaker();
uint16_t SpeakerTone();  // the tone sounding now, 0 when silent
// Bells sounded so far (console character 7); each is also kept for the frame's sound.
uint32_t BellCount();
void CountBell();
// The frame's changes, bells and star steps the host has not yet taken, as the host memory keeps
// them, to go back to a moment of a run.
struct SpeakerLog {
    std::vector<SpeakerEvent> events;
    std::vector<uint32_t> bellSteps;
    uint32_t starSteps = 0;
};
void SaveSpeakerLog(SpeakerLog& log);
void RestoreSpeakerLog(const SpeakerLog& log);
