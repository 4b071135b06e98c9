// The speaker's state and the list of its changes since the host last took them.
#include "dos/speaker.h"

#include <algorithm>
#include <chrono>

namespace {
uint16_t tone = 0;
SpeakerEvent events[kMaxSpeakerEvents];
unsigned eventCount = 0;
bool stamping = false;
uint32_t bells = 0;

void Change(uint16_t hz) {
    tone = hz;
    if (eventCount == kMaxSpeakerEvents) return;  // beyond any frame's two changes a star
    uint64_t stamp = 0;
    if (stamping)
        stamp = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
    events[eventCount++] = {hz, stamp};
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
    eventCount = 0;
    stamping = false;
    bells = 0;
}

uint16_t SpeakerTone() { return tone; }
const SpeakerEvent* SpeakerEvents() { return events; }
unsigned SpeakerEventCount() { return eventCount; }
void ClearSpeakerEvents() { eventCount = 0; }
void SetSpeakerStamping(bool on) { stamping = on; }
uint32_t BellCount() { return bells; }
void CountBell() { ++bells; }

void SaveSpeaker(SpeakerState& s) {
    s.tone = tone;
    s.stamping = stamping;
    s.bells = bells;
    s.events.assign(events, events + eventCount);
}

void RestoreSpeaker(const SpeakerState& s) {
    tone = s.tone;
    stamping = s.stamping;
    bells = s.bells;
    eventCount = static_cast<unsigned>(s.events.size());
    std::copy(s.events.begin(), s.events.end(), events);
}
