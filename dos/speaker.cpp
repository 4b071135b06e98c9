// The speaker's tone; each change and bell goes to the machine's lists for the host.
#include "dos/speaker.h"

namespace {
uint16_t tone = 0;
uint32_t bells = 0;

void Change(uint16_t hz) {
    tone = hz;
    machine::AddSpeakerEvent(hz);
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
    machine::ResetSpeakerEvents();
    bells = 0;
}

uint16_t SpeakerTone() { return tone; }
uint32_t BellCount() { return bells; }

void CountBell() {
    ++bells;
    machine::AddBell();
}
