// The PC speaker as sound: a band-limited square wave fed by timed tone changes; the queue fill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/host.h"

// The frequency the PC's timer makes of a Sound(hz): 1193180 Hz over the whole divisor.
double TimerFrequency(uint16_t hz);

// A square wave that follows the speaker's tone changes, rendered as mono samples. Each edge
// of the wave, and each switch on or off, is a band-limited step (polyBLEP), so high tones
// do not alias. The oscillator runs on while the speaker is off, as the timer did, so the
// brief breaks between the flight's tones do not restart the wave. Times are in samples
// since the first rendered sample.
class SpeakerSynth {
public:
    static constexpr double kBellHz = 1193180.0 / 1331;  // the BIOS beep, about 896.4 Hz
    static constexpr double kBellSeconds = 0.5;
    static constexpr size_t kMaxPending = 2 * kMaxSpeakerEvents;

    explicit SpeakerSynth(double sampleRate = 48000, float level = 0.25f);

    double SampleRate() const { return sampleRate_; }
    // Samples rendered so far: the time of the next sample.
    uint64_t Rendered() const { return rendered_; }

    // The speaker's tone from time on, 0 for silence. Changes come in order of time; one
    // earlier than the next sample to render takes effect at that sample.
    void SetTone(double time, uint16_t hz);
    // The bell from time on, for kBellSeconds; it sounds over the speaker's own tone.
    void Bell(double time);

    // The time of a change stamped stampNs within a frame computed from startNs to endNs,
    // when the frame's sound is to fill span samples from the next one to render on.
    double SpreadTime(uint64_t stampNs, uint64_t startNs, uint64_t endNs, double span) const;
    // Schedules a frame's speaker changes over the next span samples, keeping their order and
    // spacing. Changes without stamps are spread evenly.
    void ScheduleFrame(const SpeakerEvent* events, unsigned count, uint64_t startNs,
                       uint64_t endNs, double span);

    void Render(float* out, size_t count);
    void Render(int16_t* out, size_t count);

private:
    struct Change {
        double time;
        uint16_t hz;
    };
    void Advance(double to);
    double Output() const;  // the unscaled output level now: +1, -1 or 0
    void RenderOne(float& out);

    double sampleRate_;
    float level_;
    uint64_t rendered_ = 0;
    std::vector<Change> pending_;  // a ring of kMaxPending
    size_t head_ = 0, count_ = 0;
    double now_ = 0;               // the time the state below stands at
    double phase_ = 0;             // 0..1; the first half high
    double speakerHz_ = 0;         // the speaker's tone, 0 when off
    double runHz_ = 0;             // the oscillator's rate: the last tone that sounded
    double bellStart_ = 0, bellEnd_ = 0;
    bool bellOn_ = false;
    double level0_ = 0;            // the naive output at the current sample
    double carry_ = 0;             // the step correction owed to the next sample
};

// How many samples to add to the audio queue at each frame end so that it stays near target:
// a frame's share of the time, corrected for the sound card's clock (which is not the host's,
// and under some drivers runs several per cent off) by a slow estimate of its rate and a small
// pull towards the target. A queue that ran low is filled at once; it never grows past max.
class QueueFiller {
public:
    QueueFiller(double target, size_t maxQueued) : target_(target), max_(maxQueued) {}
    size_t Next(double span, size_t queued);
    double Rate() const { return rate_; }  // the card's samples per host sample, estimated

private:
    double target_;
    size_t max_;
    double rate_ = 1;
};
