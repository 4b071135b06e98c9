// SPDX-License-Identifier: GPL-2.0-or-later
// The speaker's tone; each change and bell goes to the host memory's lists for the host.
#include "dos/speaker.h"

SpeakerState speaker;

namespace {
constexpr uint16_t& tone = speaker.tone;
constexpr uint32_t& bells = speaker.bells;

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
    speaker = {};
    host_memory::ResetSpeakerEvents();
}

uint16_t SpeakerTone() { return tone; }
uint32_t BellCount() { return bells; }

void CountBell() {
    ++bells;
    host_memory::AddBell();
}

void SaveSpeakerLog(SpeakerLog& s) {
    s.events.assign(SpeakerEvents(), SpeakerEvents() + SpeakerEventCount());
    s.bellSteps.assign(BellSteps(), BellSteps() + BellStepCount());
    s.starSteps = StarSteps();
}

void RestoreSpeakerLog(const SpeakerLog& s) {
    host_memory::RestoreSpeakerEvents(s.events.data(), static_cast<unsigned>(s.events.size()),
                                  s.bellSteps.data(), static_cast<unsigned>(s.bellSteps.size()),
                                  s.starSteps);
}
