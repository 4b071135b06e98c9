// SPDX-License-Identifier: GPL-2.0-or-later
// The flight's sound on its own timeline: frame f sounds from tick f on, whatever the host's clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "sound/speaker_synth.h"

// The speaker's changes of each frame placed over the frame's tick and rendered by the
// synthesiser, as the WAV and the video both take them: the same flight gives the same samples.
class FlightSound {
public:
    // Samples as they are rendered, in order.
    using Sink = std::function<bool(const int16_t* samples, size_t count)>;

    explicit FlightSound(const SoundSettings& settings) : synth_(settings) {}

    // A capture begun in mid-flight (the window's recording key) starts with the tone that
    // sounds now; one from the first frame starts silent, as the speaker does.
    void StartWith(uint16_t hz) { synth_.SetTone(0, hz); }
    // The frame that has just ended: its changes and bells at their star steps' share of its
    // tick, and the samples complete by the tick's end. False when the sink fails.
    bool Frame(const Sink& sink);
    // The end: the changes made after the last frame (the flight's closing NoSound) at its end,
    // then the fade to silence. False when the sink fails.
    bool End(const Sink& sink);

    uint64_t Frames() const { return frames_; }
    uint64_t Samples() const { return synth_.Rendered(); }

private:
    bool RenderTo(double time, const Sink& sink);
    static double FrameStart(uint64_t frame) {
        return static_cast<double>(frame) * kSpeakerRate / kTickRate;
    }

    SpeakerSynth synth_;
    uint64_t frames_ = 0;  // frames taken: the timeline stands at frames_ ticks
    int16_t buffer_[4096];
};
