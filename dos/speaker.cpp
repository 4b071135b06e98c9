// The speaker's state, the list of its changes since the host last took them, the work clock.
#include "dos/speaker.h"

namespace speaker_detail {
uint32_t starSteps = 0;
}  // namespace speaker_detail

using speaker_detail::starSteps;

namespace {
uint16_t tone = 0;
SpeakerEvent events[kMaxSpeakerEvents];
unsigned eventCount = 0;
uint32_t bellSteps[kMaxBellsPerFrame];
unsigned bellStepCount = 0;
uint32_t bells = 0;

void Change(uint16_t hz) {
    tone = hz;
    if (eventCount == kMaxSpeakerEvents) return;  // beyond any frame's two changes a star
    events[eventCount++] = {hz, starSteps};
}
}  // namespace

void Sound(uint16_t hz) {
    // The timer divisor 1193180 / hz no longer fits 16 bits at 18 Hz and below.
    if (hz <= 18 || hz == tone) return;
    Change(hz);
}

void NoSound() {
    if (tone != 0) Change(0);
}

void ResetSpeaker() {
    tone = 0;
    bells = 0;
    ClearSpeakerEvents();
}

uint16_t SpeakerTone() { return tone; }
const SpeakerEvent* SpeakerEvents() { return events; }
unsigned SpeakerEventCount() { return eventCount; }
const uint32_t* BellSteps() { return bellSteps; }
unsigned BellStepCount() { return bellStepCount; }

void ClearSpeakerEvents() {
    eventCount = 0;
    bellStepCount = 0;
    starSteps = 0;
}

uint32_t BellCount() { return bells; }

void CountBell() {
    ++bells;
    if (bellStepCount < kMaxBellsPerFrame) bellSteps[bellStepCount++] = starSteps;
}
