// SPDX-License-Identifier: GPL-2.0-or-later
// The speaker's square wave of windowed-sinc steps, its DC blocker and cone filter; the queue fill.
#include "sound/speaker_synth.h"

#include <algorithm>
#include <cmath>

namespace {

// The tables and coefficients are computed with + - * / and the square root only, which
// IEEE arithmetic rounds the same way everywhere, and never with the C library's sin, cos or
// exp, whose last bits differ between systems: so every machine makes the same samples.
constexpr double kPi = 3.14159265358979323846;

double Sine(double x) {
    const double q = std::floor(x / (2 * kPi) + 0.5);
    double r = x - q * (2 * kPi);  // -pi..pi
    if (r > kPi / 2) r = kPi - r;
    if (r < -kPi / 2) r = -kPi - r;  // -pi/2..pi/2, where the series converges fast
    const double r2 = r * r;
    double term = r, sum = r;
    for (int k = 1; k < 14; ++k) {
        term *= -r2 / ((2.0 * k) * (2.0 * k + 1));
        sum += term;
    }
    return sum;
}

double Cosine(double x) { return Sine(x + kPi / 2); }

double BesselI0(double z) {
    const double h = z * z / 4;
    double term = 1, sum = 1;
    for (int k = 1; k < 80; ++k) {
        term *= h / (static_cast<double>(k) * k);
        sum += term;
    }
    return sum;
}

// The band-limited step: the running integral of a sinc cut off at 20 kHz under a Kaiser
// window (beta 9) over 2 kStepHalfWidth samples, normalised to run from 0 to 1, sampled at
// kStepPhases points a sample.
constexpr int kHalf = SpeakerSynth::kStepHalfWidth;
constexpr int kPhases = SpeakerSynth::kStepPhases;
constexpr int kTablePoints = 2 * kHalf * kPhases + 1;
constexpr double kStepCutoffHz = 20000;
constexpr double kKaiserBeta = 9;

std::vector<double> BuildStepTable() {
    std::vector<double> h(kTablePoints), s(kTablePoints);
    const double c = 2 * kStepCutoffHz / kSpeakerRate;
    const double i0Beta = BesselI0(kKaiserBeta);
    for (int m = 0; m < kTablePoints; ++m) {
        const double x = static_cast<double>(m) / kPhases - kHalf;
        const double r = x / kHalf;
        const double window = BesselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1 - r * r))) / i0Beta;
        const double sinc = m == kHalf * kPhases ? c : Sine(kPi * c * x) / (kPi * x);
        h[m] = sinc * window;
    }
    s[0] = 0;
    for (int m = 1; m < kTablePoints; ++m) s[m] = s[m - 1] + (h[m - 1] + h[m]) / 2;
    const double total = s[kTablePoints - 1];
    for (double& v : s) v /= total;
    return s;
}

const std::vector<double>& StepTableVector() {
    static const std::vector<double> table = BuildStepTable();
    return table;
}

// One-pole filters with their -3 dB point exactly at hz.
// High-pass y = b (y + x - x'), from |H|^2 = 1/2 at w: (3 - 4c) b^2 + 2 c b - 1 = 0.
double HighPassPole(double hz) {
    const double c = Cosine(2 * kPi * hz / kSpeakerRate);
    return (-c + std::sqrt(c * c - 4 * c + 3)) / (3 - 4 * c);
}
// Low-pass y += a (x - y), with b = 1 - a from b^2 - (4 - 2c) b + 1 = 0.
double LowPassGain(double hz) {
    const double c = Cosine(2 * kPi * hz / kSpeakerRate);
    const double b = (2 - c) - std::sqrt((2 - c) * (2 - c) - 1);
    return 1 - b;
}

struct Coefficients {
    double dc, coneHigh, coneLow;
};
const Coefficients& Filters() {
    static const Coefficients c{HighPassPole(kDcBlockHz), HighPassPole(kConeHighPassHz),
                                LowPassGain(kConeLowPassHz)};
    return c;
}

// Tones from here up sound as the line's mean: the speaker's cone did not follow them, and
// below it the edges stay more than two samples apart.
constexpr double kHighestTone = 0.25 * kSpeakerRate;

// A volume change glides over about 10 ms.
constexpr double kGainGlide = 1.0 / 480;

}  // namespace

double TimerFrequency(uint16_t hz) {
    // The speaker is driven by the timer chip at 1193180 Hz divided by a whole number, the
    // divisor that Sound(hz) programs; the tone heard is the quotient, a little above hz.
    if (hz == 0) return 0;
    const unsigned divisor = 1193180u / hz;
    return divisor == 0 ? 0 : 1193180.0 / divisor;
}

double VolumeLevel(int volume) {
    const double v = std::clamp(volume, 0, 100) / 100.0;
    return 0.45 * v * v;
}

double SpeakerSynth::Step(double x) {
    const double pos = (x + kHalf) * kPhases;
    if (pos <= 0) return 0;
    if (pos >= kTablePoints - 1) return 1;
    const std::vector<double>& s = StepTableVector();
    const auto m = static_cast<size_t>(pos);
    return s[m] + (pos - static_cast<double>(m)) * (s[m + 1] - s[m]);
}

const double* SpeakerSynth::StepTable() { return StepTableVector().data(); }

SpeakerSynth::SpeakerSynth(const SoundSettings& settings)
    : settings_(settings), pending_(kMaxPending) {
    StepTableVector();
    gain_ = targetGain_ = VolumeLevel(settings.volume);
}

size_t SpeakerSynth::DueSamples(double time) const {
    if (time < 0) return 0;
    const double due = std::floor(time) + 1 - static_cast<double>(rendered_);
    return due > 0 ? static_cast<size_t>(due) : 0;
}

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
    const double end = time + kBellSeconds * kSpeakerRate;
    if (!bellOn_ && bellEnd_ <= now_) {  // none to finish
        bellStart_ = time;
        bellEnd_ = end;
        return;
    }
    double& lastStart = bellCount_ > 0 ? bells_[bellCount_ - 1].start : bellStart_;
    double& lastEnd = bellCount_ > 0 ? bells_[bellCount_ - 1].end : bellEnd_;
    if (time <= lastEnd || bellCount_ == kMaxBells) {  // overlapping: one long beep
        lastStart = std::min(lastStart, time);
        lastEnd = std::max(lastEnd, end);
    } else {
        bells_[bellCount_++] = {time, end};
    }
}

void SpeakerSynth::ScheduleFrame(const SpeakerEvent* events, unsigned count,
                                 const uint32_t* bells, unsigned bellCount, uint32_t steps,
                                 double start, double end) {
    const double span = end - start;
    auto at = [&](uint32_t step) {
        if (steps == 0) return start;
        return start + span * (static_cast<double>(std::min(step, steps)) / steps);
    };
    for (unsigned i = 0; i < count; ++i) SetTone(at(events[i].step), events[i].hz);
    for (unsigned i = 0; i < bellCount; ++i) Bell(at(bells[i]));
}

void SpeakerSynth::SetVolume(int volume) {
    settings_.volume = volume;
    targetGain_ = VolumeLevel(volume);
}

void SpeakerSynth::FadeOut(size_t count) {
    if (faded_ || fadeStep_ > 0) return;
    if (count == 0) {
        fade_ = 0;
        faded_ = true;
        return;
    }
    fadeStep_ = 1.0 / static_cast<double>(count);
}

bool SpeakerSynth::Toggling() const {
    const double hz = bellOn_ ? kBellHz : speakerHz_;
    return hz > 0 && hz < kHighestTone;
}

double SpeakerSynth::Line() const {
    const double hz = bellOn_ ? kBellHz : speakerHz_;
    if (hz <= 0) return -1;  // the speaker off: the line rests low
    if (hz >= kHighestTone) return 0;
    return phase_ < 0.5 ? 1.0 : -1.0;
}

void SpeakerSynth::Advance(double to) {
    if (to <= now_) return;
    phase_ += runHz_ / kSpeakerRate * (to - now_);
    if (phase_ >= 1) phase_ -= std::floor(phase_);
    now_ = to;
}

// A step of delta in the line at time, which lies less than a sample before the sample being
// made (rendered_): that sample and the next 2 kStepHalfWidth - 1 get their share of it now,
// the samples after them the whole of it through the settled level.
void SpeakerSynth::AddStep(double time, double delta) {
    const uint64_t first = rendered_;
    const double u = std::min(1.0, static_cast<double>(first) - time);  // 0..1
    double up = u * kPhases;
    auto p0 = static_cast<int>(up);
    if (p0 >= kPhases) p0 = kPhases - 1;
    const double frac = up - p0;
    const double* s = StepTableVector().data();
    for (int i = 0; i < 2 * kHalf; ++i) {
        const int m = i * kPhases + p0;
        const double step = s[m] + frac * (s[m + 1] - s[m]);
        ring_[(first + static_cast<uint64_t>(i)) % kRing] += delta * (step - 1);
    }
    level_ += delta;
}

double SpeakerSynth::Next() {
    const auto end = static_cast<double>(rendered_);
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
        const double line = Line();
        if (Toggling()) {
            const double rate = runHz_ / kSpeakerRate;
            const double edge = now_ + ((phase_ < 0.5 ? 0.5 : 1.0) - phase_) / rate;
            if (edge < at) {
                at = edge;
                what = kEdge;
            }
        }
        if (what == kNone) break;

        const bool highHalf = phase_ < 0.5;
        Advance(at);
        switch (what) {
            case kChange:
                speakerHz_ = TimerFrequency(pending_[head_].hz);
                head_ = (head_ + 1) % kMaxPending;
                --count_;
                break;
            case kBellStart: bellOn_ = true; break;
            case kBellEnd:
                bellOn_ = false;
                if (bellCount_ > 0) {  // the next bell given
                    bellStart_ = bells_[0].start;
                    bellEnd_ = bells_[0].end;
                    std::copy(bells_ + 1, bells_ + bellCount_, bells_);
                    --bellCount_;
                }
                break;
            case kEdge: phase_ = highHalf ? 0.5 : 0.0; break;
            case kNone: break;
        }
        const double hz = bellOn_ ? kBellHz : speakerHz_;
        if (hz > 0) runHz_ = hz;
        const double delta = Line() - line;
        if (delta != 0) AddStep(at, delta);
    }
    Advance(end);
    const unsigned slot = static_cast<unsigned>(rendered_ % kRing);
    const double x = level_ + ring_[slot];
    ring_[slot] = 0;
    ++rendered_;

    const Coefficients& k = Filters();
    double y = k.dc * (dcOut_ + x - dcIn_);
    dcIn_ = x;
    dcOut_ = y;
    if (settings_.filter) {
        const double high = k.coneHigh * (hpOut_ + y - hpIn_);
        hpIn_ = y;
        hpOut_ = high;
        lpOut_ += k.coneLow * (high - lpOut_);
        y = lpOut_;
    }
    if (gain_ != targetGain_) {
        gain_ += (targetGain_ - gain_) * kGainGlide;
        if (std::fabs(targetGain_ - gain_) < 1e-6) gain_ = targetGain_;
    }
    y *= gain_;
    if (fadeStep_ > 0 || faded_) {
        y *= fade_;
        fade_ = std::max(0.0, fade_ - fadeStep_);
        if (fade_ == 0) faded_ = true;
    }
    return y;
}

void SpeakerSynth::Render(float* out, size_t count) {
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<float>(std::clamp(Next(), -1.0, 1.0));
}

void SpeakerSynth::Render(int16_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const double v = std::clamp(Next(), -1.0, 1.0) * 32767.0;
        out[i] = static_cast<int16_t>(std::floor(v + 0.5));
    }
}

double QueueFiller::Next(double span, double queued) {
    if (queued >= max_) return 0;
    const double error = target_ - (queued + span * rate_);
    if (span > 0) rate_ = std::clamp(rate_ + 0.005 * error / span, 0.8, 1.25);
    double want = span * rate_ + 0.15 * error;
    if (queued + span < target_ / 2) want = target_ - queued;  // ran low: fill up before dry
    return std::clamp(want, 0.0, max_ - queued);
}
