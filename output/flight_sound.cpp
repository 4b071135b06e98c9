// SPDX-License-Identifier: GPL-2.0-or-later
// The flight's sound by frame: the speaker's changes over each tick, rendered in blocks.
#include "output/flight_sound.h"

#include "host/host.h"

// Schedules the speaker's events over a span of the timeline, then renders up to its end, handing
// the sink blocks no larger than the buffer. Frame advances the timeline by one tick; End adds no
// tick and follows the last Frame. A sink returning false stops the rendering at once.
bool FlightSound::RenderTo(double time, const Sink& sink) {
    constexpr size_t kBlock = sizeof buffer_ / sizeof buffer_[0];
    for (size_t due = synth_.DueSamples(time); due > 0;) {
        const size_t n = due < kBlock ? due : kBlock;
        synth_.Render(buffer_, n);
        if (!sink(buffer_, n)) return false;
        due -= n;
    }
    return true;
}

bool FlightSound::Frame(const Sink& sink) {
    const double start = FrameStart(frames_), end = FrameStart(frames_ + 1);
    synth_.ScheduleFrame(SpeakerEvents(), SpeakerEventCount(), BellSteps(), BellStepCount(),
                         StarSteps(), start, end);
    ++frames_;
    return RenderTo(end, sink);
}

bool FlightSound::End(const Sink& sink) {
    const double end = FrameStart(frames_);
    // Start and end are the same and the star steps 0, so the leftover changes take no time.
    synth_.ScheduleFrame(SpeakerEvents(), SpeakerEventCount(), BellSteps(), BellStepCount(), 0, end,
                         end);
    if (!RenderTo(end, sink)) return false;
    synth_.FadeOut(kEndFadeSamples);
    return RenderTo(end + kEndFadeSamples, sink);
}
