// SPDX-License-Identifier: GPL-2.0-or-later
// The headless host: no window and no sound, frames as fast as the machine runs.
#pragma once

#include <cstdint>
#include <memory>

#include "host/host.h"

class HeadlessHost : public Host {
public:
    // adapter: what detection is to find (kAdapterCGA, kAdapterEGA, kAdapterVGA, kNoAdapter).
    explicit HeadlessHost(int16_t adapter) : adapter_(adapter) {}
    int16_t Open() override;
    bool TakeTurn(uint32_t frame) override;

private:
    int16_t adapter_;
};

std::unique_ptr<Host> MakeHeadlessHost(int16_t adapter);
