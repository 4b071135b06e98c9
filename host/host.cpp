// The machine under the services: screen memory, palette, speaker changes, key buffer; the host.
#include "host/host.h"

#include <chrono>

const uint8_t kPalette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

namespace machine {
uint8_t screen[kScreenPixels];
uint8_t keyQueue[kKeyQueueSize];
unsigned keyHead = 0, keyTail = 0;
uint8_t shiftFlags = 0;
std::atomic<bool> breakPending{false};
}  // namespace machine

namespace {
Host* currentHost = nullptr;
bool (*frameEndHandler)(uint32_t) = nullptr;
uint32_t frameNumber = 0;
std::atomic<bool> endRequested{false};

SpeakerEvent events[kMaxSpeakerEvents];
unsigned eventCount = 0;
bool stamping = false;

using namespace machine;

bool QueueFull(unsigned needed) { return keyTail - keyHead + needed > kKeyQueueSize; }
void Put(uint8_t byte) { keyQueue[keyTail++ % kKeyQueueSize] = byte; }
}  // namespace

const uint8_t* ScreenPixels() { return screen; }

void machine::AddSpeakerEvent(uint16_t hz) {
    if (eventCount == kMaxSpeakerEvents) return;  // beyond any frame's two changes a star
    uint64_t stamp = 0;
    if (stamping)
        stamp = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
    events[eventCount++] = {hz, stamp};
}

const SpeakerEvent* SpeakerEvents() { return events; }
unsigned SpeakerEventCount() { return eventCount; }
void ClearSpeakerEvents() { eventCount = 0; }
void SetSpeakerStamping(bool on) { stamping = on; }

void machine::ResetSpeakerEvents() {
    eventCount = 0;
    stamping = false;
}

void PushKey(uint8_t character) {
    if (QueueFull(1)) return;
    Put(character);
}

void PushExtendedKey(uint8_t scanCode) {
    if (QueueFull(2)) return;
    Put(0);
    Put(scanCode);
}

void SetShiftFlags(uint8_t flags) { shiftFlags = flags; }
void RequestBreak() { breakPending.store(true, std::memory_order_relaxed); }

void machine::ResetKeys() {
    keyHead = keyTail = 0;
    shiftFlags = 0;
    breakPending.store(false);
}

void SetHost(Host* host) { currentHost = host; }
Host* CurrentHost() { return currentHost; }

bool EndFrame() {
    const uint32_t frame = frameNumber++;
    if (!frameEndHandler) return false;
    return frameEndHandler(frame);
}

void SetFrameEndHandler(bool (*handler)(uint32_t frame)) { frameEndHandler = handler; }
uint32_t FrameNumber() { return frameNumber; }

void ResetFrames() {
    frameNumber = 0;
    endRequested.store(false);
}

void RequestEnd() { endRequested.store(true, std::memory_order_relaxed); }
bool EndRequested() { return endRequested.load(std::memory_order_relaxed); }
