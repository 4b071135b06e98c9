// Speaker services: the PC speaker's tone on and off, each change kept as an event for the host.
#pragma once

#include <cstdint>

#include "host/host.h"

void Sound(uint16_t hz);  // 18 Hz or less changes nothing
void NoSound();

// --- host side -------------------------------------------------------------------------------

void ResetSpeaker();
uint16_t SpeakerTone();  // the tone sounding now, 0 when silent
// Bells sounded so far (console character 7).
uint32_t BellCount();
void CountBell();
