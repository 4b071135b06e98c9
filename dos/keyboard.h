// Keyboard services: the queue of typed characters and the BIOS Shift flag byte, fed by the host.
#pragma once

#include <atomic>
#include <cstdint>

// Shift flag bits.
constexpr uint8_t kRightShift = 0x01;
constexpr uint8_t kLeftShift = 0x02;

namespace keyboard_detail {
constexpr unsigned kQueueSize = 4096;  // a power of two
extern uint8_t queue[kQueueSize];
extern unsigned head, tail;  // read at head, written at tail; equal when empty
extern uint8_t shiftFlags;
extern std::atomic<bool> breakPending;
[[noreturn]] void BreakExit();
}  // namespace keyboard_detail

// True while a character waits (the scan code of an extended key counts). Consumes nothing.
inline bool KeyPressed() {
    using namespace keyboard_detail;
    if (breakPending.load(std::memory_order_relaxed)) [[unlikely]]
        BreakExit();
    return head != tail;
}

// The next character; an extended key gives 0 and then its scan code. Waits through the host's
// wait hook when nothing is queued; gives 0 when no key can ever come.
uint8_t ReadKey();

// The Shift flag byte: bit 0 right Shift held, bit 1 left Shift held.
inline uint8_t ShiftFlags() { return keyboard_detail::shiftFlags; }

// --- host side -------------------------------------------------------------------------------

void ResetKeyboard();
// Queue an ordinary character (1..255) or an extended key (0 then the scan code).
// A full queue drops the key, as the BIOS buffer did.
void PushKey(uint8_t character);
void PushExtendedKey(uint8_t scanCode);
void SetShiftFlags(uint8_t flags);
void ClearKeyQueue();
// Ctrl-Break: safe to call from a signal handler. Takes effect at the next key test, key
// read or console output.
void RequestBreak();
// What ReadKey calls when the queue is empty; it may push keys. Returns false when none will come.
void SetKeyWaitHook(bool (*hook)());
// Queue positions, so that a recorder can see what was pushed between two points.
unsigned KeyQueueTail();
uint8_t KeyQueueByte(unsigned position);
// The queue and the Shift flags, to go back to a moment of a run (a pending break, the wait
// hook and the queue's bytes already read are not part of it).
struct KeyboardState {
    unsigned head, tail;
    uint8_t shiftFlags;
    uint8_t waiting[keyboard_detail::kQueueSize];  // the bytes from head to tail
};
void SaveKeyboard(KeyboardState& state);
void RestoreKeyboard(const KeyboardState& state);
