// The speaker's tone; each change and bell goes to the host memory's lists.
#include "dos/speaker.h"

namespace {
uint16_t tone = 0;
uint32_t bells = 0;

void Change(uint16_t hz) {
    tone = hz;
    host_memory::AddSpeakerEvent(hz);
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
    host_memory::ResetSpeakerEvents();
    bells = 0;
}

uint16_t SpeakerTone() { return tone; }
uint32_t BellCount() { return bells; }

void CountBell() {
    ++bells;
    host_memory::AddBell();
}

void SaveSpeaker(SpeakerState& s) {
    s.tone = tone;
    s.bells = bells;
    s.events.assign(SpeakerEvents(), SpeakerEvents() + SpeakerEventCount());
    s.bellSteps.assign(BellSteps(), BellSteps() + BellStepCount());
    s.starSteps = StarSteps();
}

void RestoreSpeaker(const SpeakerState& s) {
    tone = s.tone;
    bells = s.bells;
    host_memory::RestoreSpeakerEvents(s.events.data(), static_cast<unsigned>(s.events.size()),
                                      s.bellSteps.data(),
                                      static_cast<unsigned>(s.bellSteps.size()), s.starSteps);
}
