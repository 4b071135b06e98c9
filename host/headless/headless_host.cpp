// SPDX-License-Identifier: GPL-2.0-or-later
// The headless host: the screen stays in memory, no pacing, no sound, no keys of its own.
#include "host/headless/headless_host.h"

int16_t HeadlessHost::Open() {
    return adapter_;
}

// Nothing to show or wait for; the keys come from the program's script, if any.
bool HeadlessHost::TakeTurn(uint32_t /*frame*/) {
    return false;
}

std::unique_ptr<Host> MakeHeadlessHost(int16_t adapter) {
    return std::make_unique<HeadlessHost>(adapter);
}
