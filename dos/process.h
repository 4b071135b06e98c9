// SPDX-License-Identifier: GPL-2.0-or-later
// Process services: exit and its hooks, and Ctrl-Break, which ends the process.
#pragma once

#include "host/host.h"

// Ends the process with the code, after the exit hooks (which may raise the code, for
// instance when an output file could not be written).
[[noreturn]] void Exit(int code);
// Called by Exit, last one added first. A hook may change the code.
void AddExitHook(void (*hook)(int& code));
// True once Exit has begun.
bool Exiting();

// Ctrl-Break taken: "^C" on the console, the key queue emptied, exit code 255.
[[noreturn]] void BreakExit();
// Where DOS looked for Ctrl-Break (key tests and reads, console output): a pending one ends
// the process there.
inline void CheckBreak() {
    if (host_memory::breakPending.load(std::memory_order_relaxed)) [[unlikely]]
        BreakExit();
}
