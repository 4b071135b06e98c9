// SPDX-License-Identifier: GPL-2.0-or-later
// The PC speaker as sound: a band-limited square wave on the flight's timeline; the queue fill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/clock.h"
#include "host/host.h"

// The frequency the PC's timer makes of a Sound(hz): 1193180 Hz over the whole divisor.
double TimerFrequency(uint16_t hz);

constexpr double kSpeakerRate = 48000;                // samples a second, in every host
constexpr double kFrameSamples = kSpeakerRate / kTickRate;  // one tick of the flight's clock

// When the flight ends, the sound due plays out and then fades to silence over this many
// samples (20 ms), so that a tone still sounding does not stop with a click.
constexpr size_t kEndFadeSamples = 960;

// How the speaker sounds: the level, and the small paper cone's filter.
struct SoundSettings {
    int volume = 75;      // 0..100
    bool filter = true;   // on: the cone's gentle high-pass and low-pass; off: the plain square
};

// The peak of the steady square wave at a volume of 0..100, as a fraction of full scale: the
// square of the setting (so that equal steps sound about equal), with room left for the
// overshoot of the band-limited edges and the swing when the speaker starts.
double VolumeLevel(int volume);

// The corners of the cone's filter (first-order each, -3 dB there).
constexpr double kConeHighPassHz = 150;
constexpr double kConeLowPassHz = 6000;
// The DC blocker's corner: the cone does not hold a displacement.
constexpr double kDcBlockHz = 10;

// A square wave that follows the speaker's tone changes, rendered as mono samples at kSpeakerRate.
//
// The speaker's line is high or low: while the speaker sounds it follows the timer's square
// wave; switched off it rests low. Each change of the line is a band-limited step, the
// integral of a Kaiser-windowed sinc 32 samples wide (taken from a table 256 phases to the
// sample), so the harmonics above the Nyquist frequency do not fold back into the audible
// band. A DC blocker (and with the filter on, the cone's high-pass) takes out the line's
// offset, so that a held speaker is silence. The oscillator runs on while the speaker is off,
// as the timer did, so the brief breaks between the flight's tones do not restart the wave.
//
// Times are in samples since the first rendered sample. The output is delayed by
// kStepHalfWidth samples, the half of the step that comes before its time.
class SpeakerSynth {
public:
    static constexpr double kBellHz = 1193180.0 / 1331;  // the BIOS beep, about 896.4 Hz
    static constexpr double kBellSeconds = 0.5;
    static constexpr int kStepHalfWidth = 16;  // taps each side of an edge
    static constexpr int kStepPhases = 256;    // table rows a sample apart
    static constexpr size_t kMaxPending = 2 * kMaxSpeakerEvents;

    explicit SpeakerSynth(const SoundSettings& settings = {});

    // Samples rendered so far: the index of the next sample.
    uint64_t Rendered() const { return rendered_; }
    // How many samples are complete once everything up to time is scheduled.
    size_t DueSamples(double time) const;

    // The speaker's tone from time on, 0 for silence. Changes come in order of time; one
    // earlier than what is already rendered takes effect at once.
    void SetTone(double time, uint16_t hz);
    // The bell from time on, for kBellSeconds; it sounds over the speaker's own tone. A bell
    // that starts before the last one given ends lengthens it into one beep; one after it
    // sounds on its own.
    void Bell(double time);
    // A frame of the flight spread from start to end: a change made when step star steps of
    // the frame's steps had begun sounds at start + (end - start) * step / steps, so that
    // changes before the first step sit at the start, those after the last at the end.
    void ScheduleFrame(const SpeakerEvent* events, unsigned count, const uint32_t* bells,
                       unsigned bellCount, uint32_t steps, double start, double end);

    // The volume from now on, reached over a few milliseconds so that nothing clicks.
    void SetVolume(int volume);
    // The next count samples fade to silence; the output stays silent after them.
    void FadeOut(size_t count);
    bool FadedOut() const { return faded_; }

    void Render(int16_t* out, size_t count);
    void Render(float* out, size_t count);

    // The band-limited step at x samples from its time (0 up to -kStepHalfWidth, 1 from
    // +kStepHalfWidth): what every edge is made of, for tests.
    static double Step(double x);
    // The table's entries (2 kStepHalfWidth kStepPhases + 1 of them), for tests: they must be
    // the same bytes on every machine.
    static const double* StepTable();

private:
    struct Change {
        double time;
        uint16_t hz;
    };
    double Line() const;     // the line now: +1, -1 or 0 (a tone too high for the cone)
    bool Toggling() const;   // the line follows the oscillator
    void Advance(double to);
    void AddStep(double time, double delta);
    double Next();  // one sample before the DC blocker, filter and level

    SoundSettings settings_;
    uint64_t rendered_ = 0;
    std::vector<Change> pending_;  // a ring of kMaxPending
    size_t head_ = 0, count_ = 0;
    double now_ = 0;        // the time the line's state below stands at
    double phase_ = 0;      // 0..1; the first half high
    double speakerHz_ = 0;  // the speaker's tone, 0 when off
    double runHz_ = 0;      // the oscillator's rate: the last tone that sounded
    double bellStart_ = 0, bellEnd_ = 0;  // the bell sounding or next to sound
    bool bellOn_ = false;
    struct BellSpan {
        double start, end;
    };
    static constexpr size_t kMaxBells = 8;
    BellSpan bells_[kMaxBells] = {};  // the bells given after that one, in order
    size_t bellCount_ = 0;

    double level_ = -1;  // the settled line: the sum of all steps that have run their course
    static constexpr unsigned kRing = 64;  // at least the step's 2 kStepHalfWidth samples
    double ring_[kRing] = {};  // the unsettled part of recent steps, by sample

    double dcIn_ = -1, dcOut_ = 0;  // the DC blocker, at rest on the resting line
    double hpIn_ = 0, hpOut_ = 0;   // the cone's high-pass
    double lpOut_ = 0;              // the cone's low-pass
    double gain_ = 0, targetGain_ = 0;
    double fade_ = 1, fadeStep_ = 0;
    bool faded_ = false;
};

// How much sound to add at each frame end so that the queue of samples waiting for the sound
// card stays near target: a frame's share of the time, corrected for the card's clock (which
// is not the host's, and under some drivers runs several per cent off) by a slow estimate of
// its rate and a small pull towards the target. A queue that ran low is filled at once; it
// never grows past max. The result is fractional: the host keeps the remainder.
class QueueFiller {
public:
    QueueFiller(double target, double maxQueued) : target_(target), max_(maxQueued) {}
    double Next(double span, double queued);
    double Rate() const { return rate_; }  // the card's samples per host sample, estimated

private:
    double target_;
    double max_;
    double rate_ = 1;
};
