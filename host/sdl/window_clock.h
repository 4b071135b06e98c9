// SPDX-License-Identifier: GPL-2.0-or-later
// The window host's steady clock in nanoseconds: the frames' deadlines and the sound card's pulls.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

inline int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline void SleepUntilNs(int64_t ns) {
    std::this_thread::sleep_until(
        std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns)));
}
