// Speaker services: the PC speaker's tone on and off, each change kept with its star step.
#pragma once

#include <cstdint>

struct SpeakerEvent {
    uint16_t hz;    // the new tone, 0 for silence
    uint32_t step;  // star steps the frame had begun when the change was made
};

constexpr unsigned kMaxSpeakerEvents = 16384;
constexpr unsigned kMaxBellsPerFrame = 8;

void Sound(uint16_t hz);  // 18 Hz or less changes nothing
void NoSound();

namespace speaker_detail {
extern uint32_t starSteps;
}  // namespace speaker_detail

// The frame's work clock: the frame loop counts each star step as it begins. A change made in
// star step k of a frame's n then sounds at k/n of the frame, as on a machine where the frame
// took its whole tick, so the sound is a function of the flight and not of the host's clock.
inline void CountStarStep() { ++speaker_detail::starSteps; }

// --- host side -------------------------------------------------------------------------------

void ResetSpeaker();
uint16_t SpeakerTone();  // the tone sounding now, 0 when silent
// The changes since the last ClearSpeakerEvents, in order.
const SpeakerEvent* SpeakerEvents();
unsigned SpeakerEventCount();
// The star steps begun since the last ClearSpeakerEvents: the frame's n.
inline uint32_t StarSteps() { return speaker_detail::starSteps; }
// The bells since the last ClearSpeakerEvents, each as the star steps begun when it rang.
const uint32_t* BellSteps();
unsigned BellStepCount();
// A new frame: no changes, no bells, no steps yet.
void ClearSpeakerEvents();
// Bells sounded so far (console character 7); each is also kept for the frame's sound.
uint32_t BellCount();
void CountBell();
