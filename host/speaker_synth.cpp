// The speaker's square wave with polyBLEP steps, and the audio queue's fill per frame.
#include "host/speaker_synth.h"

#include <algorithm>
#include <cmath>

double TimerFrequency(uint16_t hz) {
    // The speaker is driven by the timer chip at 1193180 Hz divided by a whole number, the
    // divisor that Sound(hz) programs; the tone heard is the quotient, a little above hz.
    if (hz == 0) return 0;
    const unsigned divisor = 1193180u / hz;
    return divisor == 0 ? 0 : 1193180.0 / divisor;
}

SpeakerSynth::SpeakerSynth(double sampleRate, float level)
    : sampleRate_(sampleRate), level_(level), pending_(kMaxPending) {}

void SpeakerSynth::SetTone(double time, uint16_t hz) {
    if (count_ > 0) {
        Change& last = pending_[(head_ + count_ - 1) % kMaxPending];
        time = std::max(time, last.time);
        if (count_ == kMaxPending) {  // full: the latest tone is the one that must not be lost
            last.hz = hz;
            return;
        }
    }
    pending_[(head_ + count_) % kMaxPending] = {time, hz};
    ++count_;
}

void SpeakerSynth::Bell(double time) {
    const double end = time + kBellSeconds * sampleRate_;
    if (bellOn_ || bellEnd_ > now_) {  // a bell still to finish: one long beep
        bellStart_ = std::min(bellStart_, time);
        bellEnd_ = std::max(bellEnd_, end);
    } else {
        bellStart_ = time;
        bellEnd_ = end;
    }
}

double SpeakerSynth::SpreadTime(uint64_t stampNs, uint64_t startNs, uint64_t endNs,
                                double span) const {
    double f = 0;
    if (endNs > startNs && stampNs > startNs)
        f = std::min(1.0, static_cast<double>(stampNs - startNs) /
                              static_cast<double>(endNs - startNs));
    return static_cast<double>(rendered_) + f * span;
}

void SpeakerSynth::ScheduleFrame(const SpeakerEvent* events, unsigned count, uint64_t startNs,
                                 uint64_t endNs, double span) {
    for (unsigned i = 0; i < count; ++i) {
        const double time = events[i].stampNs != 0 && endNs > startNs
                                ? SpreadTime(events[i].stampNs, startNs, endNs, span)
                                : static_cast<double>(rendered_) + span * i / count;
        SetTone(time, events[i].hz);
    }
}

namespace {
// Tones from here up sound as silence: the speaker's cone did not follow them, and below it
// the edges stay more than two samples apart, so their corrections never pile up past full
// scale.
constexpr double kHighestTone = 0.25;  // of the sample rate
}  // namespace

double SpeakerSynth::Output() const {
    const double hz = bellOn_ ? kBellHz : speakerHz_;
    if (hz <= 0 || hz >= kHighestTone * sampleRate_) return 0;
    return phase_ < 0.5 ? 1.0 : -1.0;
}

void SpeakerSynth::Advance(double to) {
    if (to <= now_) return;
    phase_ += runHz_ / sampleRate_ * (to - now_);
    if (phase_ >= 1) phase_ -= std::floor(phase_);
    now_ = to;
}

void SpeakerSynth::RenderOne(float& out) {
    const double n = static_cast<double>(rendered_);
    const double end = n + 1;
    double value = level0_ + carry_;
    carry_ = 0;
    for (;;) {
        // The nearest of: the next tone change, the bell's start or end, the wave's next edge.
        enum { kNone, kChange, kBellStart, kBellEnd, kEdge } what = kNone;
        double at = end;
        if (count_ > 0 && pending_[head_].time < at) {
            at = std::max(pending_[head_].time, now_);
            what = kChange;
        }
        if (bellOn_ || bellEnd_ > now_) {
            const double b = std::max(bellOn_ ? bellEnd_ : bellStart_, now_);
            if (b < at) {
                at = b;
                what = bellOn_ ? kBellEnd : kBellStart;
            }
        }
        if (Output() != 0) {
            const double step = runHz_ / sampleRate_;
            const double edge = now_ + ((phase_ < 0.5 ? 0.5 : 1.0) - phase_) / step;
            if (edge < at) {
                at = edge;
                what = kEdge;
            }
        }
        if (what == kNone) break;

        const double before = Output();
        const bool highHalf = phase_ < 0.5;
        Advance(at);
        switch (what) {
            case kChange:
                speakerHz_ = TimerFrequency(pending_[head_].hz);
                head_ = (head_ + 1) % kMaxPending;
                --count_;
                break;
            case kBellStart: bellOn_ = true; break;
            case kBellEnd: bellOn_ = false; break;
            case kEdge: phase_ = highHalf ? 0.5 : 0.0; break;
            case kNone: break;
        }
        const double hz = bellOn_ ? kBellHz : speakerHz_;
        if (hz > 0) runHz_ = hz;
        // polyBLEP: a step of delta at u (0..1) past this sample moves this sample by
        // delta (1 - u)^2 / 2 and the next by -delta u^2 / 2 off the naive wave.
        const double delta = Output() - before;
        if (delta != 0) {
            const double u = at - n;
            value += delta * (1 - u) * (1 - u) / 2;
            carry_ -= delta * u * u / 2;
        }
    }
    Advance(end);
    level0_ = Output();
    ++rendered_;
    out = std::clamp(static_cast<float>(value) * level_, -1.0f, 1.0f);
}

void SpeakerSynth::Render(float* out, size_t count) {
    for (size_t i = 0; i < count; ++i) RenderOne(out[i]);
}

void SpeakerSynth::Render(int16_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        float v;
        RenderOne(v);
        out[i] = static_cast<int16_t>(std::lrint(v * 32767.0f));
    }
}

size_t QueueFiller::Next(double span, size_t queued) {
    if (queued >= max_) return 0;
    const double have = static_cast<double>(queued);
    const double error = target_ - (have + span * rate_);
    if (span > 0) rate_ = std::clamp(rate_ + 0.002 * error / span, 0.8, 1.25);
    double want = span * rate_ + 0.05 * error;
    if (have + span < target_ / 2) want = target_ - have;  // ran low: fill up before it runs dry
    want = std::clamp(want, 0.0, static_cast<double>(max_ - queued));
    return static_cast<size_t>(std::lround(want));
}
