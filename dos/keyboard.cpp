// The key queue and Shift flags, and Ctrl-Break at the next key test or read.
#include "dos/keyboard.h"

#include "dos/console.h"

namespace keyboard_detail {
uint8_t queue[kQueueSize];
unsigned head = 0, tail = 0;
uint8_t shiftFlags = 0;
std::atomic<bool> breakPending{false};

void BreakExit() {
    breakPending.store(false, std::memory_order_relaxed);
    head = tail = 0;
    WriteConsoleLine("^C");  // console output writes nothing more once the break is taken
    Exit(255);
}
}  // namespace keyboard_detail

using namespace keyboard_detail;

namespace {
bool (*waitHook)() = nullptr;

bool QueueFull(unsigned needed) { return tail - head + needed > kQueueSize; }
void Put(uint8_t byte) { queue[tail++ % kQueueSize] = byte; }
}  // namespace

uint8_t ReadKey() {
    if (breakPending.load(std::memory_order_relaxed)) BreakExit();
    while (head == tail) {
        if (!waitHook || !waitHook()) return 0;
        if (breakPending.load(std::memory_order_relaxed)) BreakExit();
    }
    return queue[head++ % kQueueSize];
}

void ResetKeyboard() {
    head = tail = 0;
    shiftFlags = 0;
    breakPending.store(false);
    waitHook = nullptr;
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
void ClearKeyQueue() { head = tail; }
void RequestBreak() { breakPending.store(true, std::memory_order_relaxed); }
void SetKeyWaitHook(bool (*hook)()) { waitHook = hook; }
unsigned KeyQueueTail() { return tail; }
uint8_t KeyQueueByte(unsigned position) { return queue[position % kQueueSize]; }

void SaveKeyboard(KeyboardState& s) {
    s.head = head;
    s.tail = tail;
    s.shiftFlags = shiftFlags;
    for (unsigned at = head; at != tail; ++at) s.waiting[at - head] = queue[at % kQueueSize];
}

void RestoreKeyboard(const KeyboardState& s) {
    head = s.head;
    tail = s.tail;
    shiftFlags = s.shiftFlags;
    for (unsigned at = head; at != tail; ++at) queue[at % kQueueSize] = s.waiting[at - head];
}
