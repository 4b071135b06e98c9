// SPDX-License-Identifier: GPL-2.0-or-later
// The samples between the synthesiser and the sound card: a ring that fades, not clicks, when dry.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// One thread pushes (the flight's, at each frame end), another pulls (the sound card's).
// When the card asks for more than there is, the sound fades out over a millisecond instead of
// stopping dead, and fades back in when samples come again: a late frame is a short quiet
// gap, not a click.
class SpeakerQueue {
public:
    static constexpr size_t kCapacity = 1 << 14;  // 341 ms at 48 kHz; a power of two
    static constexpr int kFadeSamples = 64;

    size_t Queued() const;
    // Pushes what fits; returns how many samples went in.
    size_t Push(const int16_t* samples, size_t count);
    // Fills out with count samples; returns how many came from the queue.
    size_t Pull(int16_t* out, size_t count);
    // Times the card found the queue dry while sound was still to come.
    uint64_t Underruns() const { return underruns_.load(std::memory_order_relaxed); }
    // The last samples are in: running dry from now on is the end, not an underrun.
    void Finish() { finished_.store(true, std::memory_order_release); }
    void Clear();

private:
    int16_t ring_[kCapacity] = {};
    std::atomic<uint64_t> written_{0}, read_{0};
    std::atomic<uint64_t> underruns_{0};
    std::atomic<bool> finished_{false};
    // The pulling side's own.
    int16_t last_ = 0;
    int fadeIn_ = kFadeSamples;  // samples into the fade-in after a dry spell
    bool dry_ = true;
};
