// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the key queue and the Shift flags, and Ctrl-Break at the next key test or read.
#include "dos/keyboard.h"

using namespace host_memory;

namespace {
// Takes characters from the machine's key queue, whose head and tail are running counts reduced
// modulo kKeyQueueSize only when indexing, and saves or restores its unread part.
bool (*waitHook)() = nullptr;
}  // namespace

uint8_t ReadKey() {
    CheckBreak();
    while (keyHead == keyTail) {
        if (!waitHook || !waitHook()) return 0;
        // A break may have arrived while the hook waited, so test again before taking a key.
        CheckBreak();
    }
    return keyQueue[keyHead++ % kKeyQueueSize];
}

void ResetKeyboard() {
    ResetKeys();
    waitHook = nullptr;
}

void ClearKeyQueue() { keyHead = keyTail; }
void SetKeyWaitHook(bool (*hook)()) { waitHook = hook; }
unsigned KeyQueueTail() { return keyTail; }
uint8_t KeyQueueByte(unsigned position) { return keyQueue[position % kKeyQueueSize]; }
