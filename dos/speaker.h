// Speaker services: the PC speaker's tone on and off, each change kept with its star step.
#pragma once

#include <cstdint>

#include "host/host.h"

void Sound(uint16_t hz);  // 18 Hz or less changes nothing
void NoSound();

// The frame's work clock: the frame loop counts each star step as it begins, and each change
// and bell is kept at the step it came in (see StarSteps in host/host.h).
inline void CountStarStep() { ++machine::starSteps; }

// --- host side -------------------------------------------------------------------------------

void ResetSpeaker();
uint16_t SpeakerTone();  // the tone sounding now, 0 when silent
// Bells sounded so far (console character 7); each is also kept for the frame's sound.
uint32_t BellCount();
void CountBell();
