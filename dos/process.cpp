// SPDX-License-Identifier: GPL-2.0-or-later
// Exit with its hooks, and the end Ctrl-Break makes.
#include "dos/process.h"

#include <cstdio>
#include <cstdlib>

namespace {
// Runs the stored hooks, closes the host, then flushes and exits; a break joins the same path.
constexpr int kMaxExitHooks = 8;
void (*exitHooks[kMaxExitHooks])(int&) = {};
int exitHookCount = 0;
bool exiting = false;
}  // namespace

void AddExitHook(void (*hook)(int& code)) {
    if (exitHookCount < kMaxExitHooks) exitHooks[exitHookCount++] = hook;
}

bool Exiting() { return exiting; }

void Exit(int code) {
    // A nested Exit, from a hook or Close, skips the hooks still to run and ends at once.
    if (!exiting) {
        exiting = true;
        for (int i = exitHookCount - 1; i >= 0; --i) exitHooks[i](code);
        if (Host* host = CurrentHost()) host->Close();
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // Keeps the low byte: 256 becomes 0, -1 becomes 255.
    std::exit(code & 0xFF);
}

void BreakExit() {
    // Cleared first, or a hook's key test would break again and cut the other hooks short.
    host_memory::breakPending.store(false, std::memory_order_relaxed);
    host_memory::keyHead = host_memory::keyTail = 0;
    std::fputs("^C\n", stderr);
    std::fflush(stderr);
    Exit(255);
}
