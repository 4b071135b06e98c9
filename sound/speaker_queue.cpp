// SPDX-License-Identifier: GPL-2.0-or-later
// The sample ring between the flight's thread and the sound card's, with its fades at a dry spell.
#include "sound/speaker_queue.h"

#include <algorithm>

// Passes samples from one pushing thread to one pulling thread through a fixed ring, without a
// lock. Push advances written_ and Pull advances read_, each with a release store that the other
// side loads with acquire. When Pull runs short it lets the last sample decay to zero, and later
// samples ramp up.
size_t SpeakerQueue::Queued() const {
    return static_cast<size_t>(written_.load(std::memory_order_acquire) -
                               read_.load(std::memory_order_acquire));
}

size_t SpeakerQueue::Push(const int16_t* samples, size_t count) {
    const uint64_t w = written_.load(std::memory_order_relaxed);
    const uint64_t r = read_.load(std::memory_order_acquire);
    // The counts grow without wrapping at the ring's end, so their difference is the fill.
    const size_t room = kCapacity - static_cast<size_t>(w - r);
    count = std::min(count, room);
    for (size_t i = 0; i < count; ++i) ring_[(w + i) % kCapacity] = samples[i];
    // Published after the copy, so the puller never sees a count ahead of its samples.
    written_.store(w + count, std::memory_order_release);
    return count;
}

size_t SpeakerQueue::Pull(int16_t* out, size_t count) {
    const uint64_t r = read_.load(std::memory_order_relaxed);
    const uint64_t w = written_.load(std::memory_order_acquire);
    const size_t have = std::min(count, static_cast<size_t>(w - r));
    for (size_t i = 0; i < have; ++i) {
        int v = ring_[(r + i) % kCapacity];
        if (fadeIn_ < kFadeSamples) v = v * fadeIn_++ / kFadeSamples;
        out[i] = static_cast<int16_t>(v);
    }
    read_.store(r + have, std::memory_order_release);
    if (have > 0) {
        last_ = out[have - 1];
        dry_ = false;
    }
    if (have == count) return have;
    // Dry: from the last sample down to silence, then silence; the next samples fade in.
    if (!dry_ && w > 0 && !finished_.load(std::memory_order_acquire))
        underruns_.fetch_add(1, std::memory_order_relaxed);
    dry_ = true;
    fadeIn_ = 0;
    for (size_t i = have; i < count; ++i) {
        out[i] = last_;
        // The extra 1 towards zero finishes the decay once last_ / 16 is 0: 160 becomes 149, 5
        // becomes 4.
        last_ = static_cast<int16_t>(last_ - last_ / 16 - (last_ > 0) + (last_ < 0));
    }
    return have;
}

void SpeakerQueue::Clear() {
    read_.store(written_.load(std::memory_order_acquire), std::memory_order_release);
    finished_.store(false, std::memory_order_release);
}
