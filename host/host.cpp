// SPDX-License-Identifier: GPL-2.0-or-later
// The host memory under the services: screen memory, palette, speaker changes, key buffer; the host.
#include "host/host.h"

#include <algorithm>

// Indexed by the screen's colour numbers. Colours 8 to 15 are 0 to 7 with 0x55 added to each part:
// 4 is AA,00,00 and 12 is FF,55,55. Brown, 6, has its green halved to 55.
const uint8_t kPalette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

namespace host_memory {
uint8_t screen[kScreenPixels];
KeyState keys;
std::atomic<bool> breakPending{false};
uint32_t starSteps = 0;
}  // namespace host_memory

namespace {
Host* currentHost = nullptr;
bool (*frameEndHandler)(uint32_t) = nullptr;
uint32_t frameNumber = 0;
std::atomic<bool> endRequested{false};

SpeakerEvent events[kMaxSpeakerEvents];
unsigned eventCount = 0;
uint32_t bellSteps[kMaxBellsPerFrame];
unsigned bellStepCount = 0;

using namespace host_memory;

// Head and tail count on without wrapping at the queue size, so their unsigned difference is the
// bytes waiting. With head 4090 and tail 4097 there are 7, and the next goes to position 1.
bool QueueFull(unsigned needed) { return keyTail - keyHead + needed > kKeyQueueSize; }
void Put(uint8_t byte) { keyQueue[keyTail++ % kKeyQueueSize] = byte; }
}  // namespace

const uint8_t* ScreenPixels() { return screen; }

// The event is stamped with the steps begun so far, which places it within the frame.
void host_memory::AddSpeakerEvent(uint16_t hz) {
    if (eventCount == kMaxSpeakerEvents) return;  // beyond any frame's two changes a star
    events[eventCount++] = {hz, starSteps};
}

void host_memory::AddBell() {
    if (bellStepCount < kMaxBellsPerFrame) bellSteps[bellStepCount++] = starSteps;
}

const SpeakerEvent* SpeakerEvents() { return events; }
unsigned SpeakerEventCount() { return eventCount; }
uint32_t StarSteps() { return starSteps; }
const uint32_t* BellSteps() { return bellSteps; }
unsigned BellStepCount() { return bellStepCount; }

// Only the counts go back to zero; the old entries stay in the arrays, past the counts.
void ClearSpeakerEvents() {
    eventCount = 0;
    bellStepCount = 0;
    starSteps = 0;
}

void host_memory::ResetSpeakerEvents() { ClearSpeakerEvents(); }

void host_memory::RestoreSpeakerEvents(const SpeakerEvent* saved, unsigned count,
                                   const uint32_t* bells, unsigned bellCount, uint32_t steps) {
    // The counts are cut to the arrays' sizes before copying. The caller must pass its own saved
    // copies, not the pointers SpeakerEvents and BellSteps return, as std::copy does not allow
    // that overlap.
    eventCount = count < kMaxSpeakerEvents ? count : kMaxSpeakerEvents;
    std::copy(saved, saved + eventCount, events);
    bellStepCount = bellCount < kMaxBellsPerFrame ? bellCount : kMaxBellsPerFrame;
    std::copy(bells, bells + bellStepCount, bellSteps);
    starSteps = steps;
}

void PushKey(uint8_t character) {
    if (QueueFull(1)) return;
    Put(character);
}

void PushExtendedKey(uint8_t scanCode) {
    // Room for both bytes or neither goes in: a 0 without its scan code would make the next byte
    // read as one.
    if (QueueFull(2)) return;
    Put(0);
    Put(scanCode);
}

void SetShiftFlags(uint8_t flags) { shiftFlags = flags; }
void RequestBreak() { breakPending.store(true, std::memory_order_relaxed); }

void host_memory::ResetKeys() {
    // Assigning an empty state sets head and tail to 0 and copies no queue bytes.
    keys = {};
    breakPending.store(false);
}

void SetHost(Host* host) { currentHost = host; }
Host* CurrentHost() { return currentHost; }

bool EndFrame() {
    // The number moves on before the handler runs, so inside it FrameNumber is already the next
    // one, and a SetFrameNumber made there holds. Frames count without a handler too.
    const uint32_t frame = frameNumber++;
    if (!frameEndHandler) return false;
    return frameEndHandler(frame);
}

void SetFrameEndHandler(bool (*handler)(uint32_t frame)) { frameEndHandler = handler; }
uint32_t FrameNumber() { return frameNumber; }
void SetFrameNumber(uint32_t frame) { frameNumber = frame; }

void ResetFrames() {
    // The host and the frame-end handler stay installed.
    frameNumber = 0;
    endRequested.store(false);
}

// The request stays set until ResetFrames. Relaxed order is enough, as the flag guards no other
// data.
void RequestEnd() { endRequested.store(true, std::memory_order_relaxed); }
bool EndRequested() { return endRequested.load(std::memory_order_relaxed); }
