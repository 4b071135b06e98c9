// SPDX-License-Identifier: GPL-2.0-or-later
// Keyboard services: the queue of typed characters and the BIOS Shift flag byte, as the host fills them.
#pragma once

#include <cstdint>

#include "dos/process.h"
#include "host/host.h"

// True while a character waits (the scan code of an extended key counts). Consumes nothing.
inline bool KeyPressed() {
    CheckBreak();
    return host_memory::keyHead != host_memory::keyTail;
}

// The next character; an extended key gives 0 and then its scan code. Waits through the host's
// wait hook when nothing is queued; gives 0 when no key can ever come.
uint8_t ReadKey();

// The Shift flag byte: bit 0 right Shift held, bit 1 left Shift held.
inline uint8_t ShiftFlags() { return host_memory::shiftFlags; }

// --- host side -------------------------------------------------------------------------------

void ResetKeyboard();
void ClearKeyQueue();
// What ReadKey calls when the queue is empty; it may push keys. Returns false when none will come.
void SetKeyWaitHook(bool (*hook)());
// Queue positions, so that a recorder can see what was pushed between two points.
unsigned KeyQueueTail();
uint8_t KeyQueueByte(unsigned position);
// The queue and the Shift flags: what a moment of a run keeps of the keyboard, put back by
// assignment to host_memory::keys (a pending break and the wait hook are not part of it).
using KeyboardState = host_memory::KeyState;
