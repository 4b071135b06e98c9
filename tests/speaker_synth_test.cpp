// The speaker's synthesiser: pitch, silence, level, band limit, the bell, a frame's spreading.
#include "host/speaker_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double kRate = 48000;
constexpr float kLevel = 0.25f;

std::vector<float> Render(SpeakerSynth& synth, double seconds) {
    std::vector<float> out(static_cast<size_t>(seconds * kRate));
    synth.Render(out.data(), out.size());
    return out;
}

// The frequency from the zero crossings between samples first and last (crossings placed by
// linear interpolation): half a period between two crossings.
double MeasuredHz(const std::vector<float>& s, size_t first, size_t last) {
    double firstCrossing = -1, lastCrossing = -1;
    int crossings = 0;
    for (size_t i = first + 1; i < last; ++i) {
        if ((s[i - 1] < 0) == (s[i] < 0)) continue;
        const double at = static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]);
        if (crossings == 0) firstCrossing = at;
        lastCrossing = at;
        ++crossings;
    }
    if (crossings < 3) return 0;
    return (crossings - 1) / (2 * (lastCrossing - firstCrossing)) * kRate;
}

float Peak(const std::vector<float>& s, size_t first = 0, size_t last = SIZE_MAX) {
    float peak = 0;
    for (size_t i = first; i < std::min(last, s.size()); ++i)
        peak = std::max(peak, std::fabs(s[i]));
    return peak;
}

// The amplitude of the component at hz (Goertzel over the whole buffer).
double Magnitude(const std::vector<float>& s, double hz) {
    const double w = 2 * std::numbers::pi * hz / kRate;
    double re = 0, im = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        re += s[i] * std::cos(w * static_cast<double>(i));
        im += s[i] * std::sin(w * static_cast<double>(i));
    }
    return 2 * std::hypot(re, im) / static_cast<double>(s.size());
}

size_t At(double seconds) { return static_cast<size_t>(seconds * kRate); }

}  // namespace

TEST(SpeakerSynthTest, ToneHasItsFrequency) {
    for (const uint16_t hz : {19, 200, 440, 896, 1000, 2713, 5000, 8300, 11000}) {
        SpeakerSynth synth(kRate, kLevel);
        synth.SetTone(0, hz);
        const std::vector<float> s = Render(synth, 0.5);
        const double heard = TimerFrequency(hz);
        EXPECT_NEAR(MeasuredHz(s, 0, s.size()), heard, heard * 0.01) << hz << " Hz";
        EXPECT_NEAR(Peak(s), kLevel, kLevel * 0.01) << hz << " Hz";
    }
}

TEST(SpeakerSynthTest, TonesAreTheTimersWholeDivisors) {
    struct Case {
        uint16_t hz;
        double heard;
    };
    const Case cases[] = {{0, 0},
                          {19, 1193180.0 / 62798},
                          {896, 1193180.0 / 1331},
                          {2548, 1193180.0 / 468},   // a flight tone: 2549.5 Hz
                          {10000, 1193180.0 / 119},  // 10026.7 Hz: high tones run sharp
                          {65535, 1193180.0 / 18}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(TimerFrequency(c.hz), c.heard) << c.hz;
}

TEST(SpeakerSynthTest, SilentWhileTheSpeakerIsOff) {
    SpeakerSynth synth(kRate, kLevel);
    synth.SetTone(At(0.05), 500);
    synth.SetTone(At(0.15), 0);
    synth.SetTone(At(0.25), 700);
    synth.SetTone(At(0.35), 0);
    const std::vector<float> s = Render(synth, 0.5);
    // A band-limited step reaches one sample either side of its time; beyond, nothing.
    EXPECT_EQ(Peak(s, 0, At(0.05) - 1), 0.0f);
    EXPECT_EQ(Peak(s, At(0.15) + 2, At(0.25) - 1), 0.0f);
    EXPECT_EQ(Peak(s, At(0.35) + 2), 0.0f);
    EXPECT_NEAR(MeasuredHz(s, At(0.05), At(0.15)), 500, 5);
    EXPECT_NEAR(MeasuredHz(s, At(0.25), At(0.35)), 700, 7);
}

TEST(SpeakerSynthTest, NeverClipsNorWraps) {
    // The flight's worst: a new pitch every three samples up to the highest, breaks between.
    SpeakerSynth synth(kRate, 1.0f);
    for (int i = 0; i < 20000; ++i)
        synth.SetTone(3.0 * i, i % 6 == 0 ? 0 : static_cast<uint16_t>(19 + (i * 37) % 14000));
    std::vector<float> f(60000);
    synth.Render(f.data(), f.size());
    EXPECT_LE(Peak(f), 1.0f);

    SpeakerSynth quiet(kRate, kLevel);
    for (int i = 0; i < 20000; ++i)
        quiet.SetTone(3.0 * i, i % 6 == 0 ? 0 : static_cast<uint16_t>(19 + (i * 37) % 14000));
    std::vector<int16_t> s(60000);
    quiet.Render(s.data(), s.size());
    int peak = 0;
    for (int16_t v : s) peak = std::max(peak, std::abs(int{v}));
    EXPECT_LE(peak, static_cast<int>(kLevel * 32767) + 1);
    EXPECT_GT(peak, static_cast<int>(kLevel * 32767 * 0.9));
}

TEST(SpeakerSynthTest, HighTonesAliasFarLessThanANaiveSquare) {
    // A 7 kHz square's 7th harmonic (49 kHz) folds to about 1 kHz; naively at 1/7 of the tone.
    SpeakerSynth synth(kRate, kLevel);
    synth.SetTone(0, 7000);
    const double heard = TimerFrequency(7000);
    const std::vector<float> s = Render(synth, 0.5);
    const double tone = Magnitude(s, heard);
    EXPECT_NEAR(tone, kLevel * 4 / std::numbers::pi, kLevel * 0.1);
    EXPECT_LT(Magnitude(s, 7 * heard - kRate), tone / 500);
    EXPECT_LT(Magnitude(s, kRate - 5 * heard), tone / 20);  // the folded 5th harmonic
}

TEST(SpeakerSynthTest, BellBeepsOverTheSpeakerAndEnds) {
    SpeakerSynth synth(kRate, kLevel);
    synth.SetTone(0, 300);
    synth.Bell(At(0.1));
    const std::vector<float> s = Render(synth, 1.0);
    EXPECT_NEAR(MeasuredHz(s, 0, At(0.1)), 300, 3);
    EXPECT_NEAR(MeasuredHz(s, At(0.1), At(0.6)), SpeakerSynth::kBellHz, 9);
    EXPECT_NEAR(MeasuredHz(s, At(0.61), s.size()), 300, 3);

    SpeakerSynth alone(kRate, kLevel);
    alone.Bell(0);
    const std::vector<float> b = Render(alone, 1.0);
    EXPECT_NEAR(MeasuredHz(b, 0, At(0.5)), SpeakerSynth::kBellHz, 9);
    EXPECT_EQ(Peak(b, At(0.5) + 2), 0.0f);
}

// A frame's changes keep their order and spacing within the frame's share of samples: with
// the flight sound on, pitch rising by star slot, a break after every sixth star.
TEST(SpeakerSynthTest, FrameIsSpreadOverItsSpan) {
    constexpr uint64_t kStart = 5'000'000, kEnd = 6'000'000;  // computed in 1 ms
    constexpr double kSpan = 48000.0 / 10;                     // shown for 100 ms
    std::vector<SpeakerEvent> events;
    // Stars 1..60 in the first half of the computation, each tone 1000 + 10 slot Hz; the
    // speaker falls silent in the second half.
    for (int slot = 1; slot <= 60; ++slot) {
        const uint64_t t = kStart + static_cast<uint64_t>(slot - 1) * 500'000 / 60;
        events.push_back({static_cast<uint16_t>(1000 + 10 * slot), t});
        if (slot % 6 == 0) events.push_back({0, t + 500'000 / 60 - 2000});
    }
    SpeakerSynth synth(kRate, kLevel);
    synth.ScheduleFrame(events.data(), static_cast<unsigned>(events.size()), kStart, kEnd, kSpan);
    EXPECT_EQ(synth.SpreadTime(kStart + 250'000, kStart, kEnd, kSpan), kSpan / 4);
    const std::vector<float> s = Render(synth, 0.1);

    // Each star holds 40 samples, the last 10 of every sixth star's are a break.
    int silentRuns = 0;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i] == 0 && s[i - 1] != 0) ++silentRuns;
    EXPECT_EQ(silentRuns, 10);  // the tenth break runs on into the silent half
    EXPECT_EQ(Peak(s, s.size() / 2 + 2), 0.0f);
    const size_t star = s.size() / 2 / 60;
    EXPECT_EQ(Peak(s, 6 * star - star / 4 + 2, 6 * star - 1), 0.0f);
    // Pitch steps up: stars 7 to 11 (1070..1110 Hz) against stars 49 to 53 (1490..1530 Hz).
    EXPECT_NEAR(MeasuredHz(s, 6 * star, 11 * star), 1090, 25);
    EXPECT_NEAR(MeasuredHz(s, 48 * star, 53 * star), 1510, 35);
}

TEST(SpeakerSynthTest, UnstampedChangesAreSpreadEvenly) {
    const SpeakerEvent events[] = {{400, 0}, {0, 0}, {800, 0}, {0, 0}};
    SpeakerSynth synth(kRate, kLevel);
    synth.ScheduleFrame(events, 4, 0, 0, 4800);
    const std::vector<float> s = Render(synth, 0.1);
    EXPECT_NEAR(MeasuredHz(s, 0, 1200), 400, 20);
    EXPECT_EQ(Peak(s, 1202, 2399), 0.0f);
    EXPECT_NEAR(MeasuredHz(s, 2400, 3600), 800, 20);
    EXPECT_EQ(Peak(s, 3602), 0.0f);
}

TEST(QueueFillerTest, KeepsTheQueueNearItsTarget) {
    struct Case {
        const char* what;
        double span;
        size_t queued;
        size_t low, high;
    };
    constexpr double kTarget = 1678;
    constexpr size_t kMax = 2158;
    const Case cases[] = {
        {"on target: the frame's share", 686, 992, 686, 686},
        {"a little short: a little more", 686, 900, 687, 700},
        {"a little over: a little less", 686, 1100, 670, 685},
        {"empty: filled to the target at once", 686, 0, 1678, 1678},
        {"late frame: its whole time", 2000, 0, 1678, 2158},
        {"full: nothing", 686, 2158, 0, 0},
        {"never past the limit", 5000, 1500, 0, 658},
    };
    for (const Case& c : cases) {
        QueueFiller filler(kTarget, kMax);
        const size_t n = filler.Next(c.span, c.queued);
        EXPECT_GE(n, c.low) << c.what;
        EXPECT_LE(n, c.high) << c.what;
    }
}

// Sound cards whose clocks run off the host's, up to the 7% of SDL's dummy driver, taking 512
// samples at a time: the queue never runs dry nor grows past its limit, and the filler learns
// the card's rate.
TEST(QueueFillerTest, FollowsADriftingCard) {
    for (const double drift : {0.93, 0.997, 1.0, 1.003, 1.07}) {
        const double span = kRate / 70, target = span + 512 + 480;
        const size_t max = static_cast<size_t>(target + 480);
        QueueFiller filler(target, max);
        double queued = 0, taken = 0, lowest = 1e9, highest = 0;
        for (int frame = 0; frame < 70 * 60; ++frame) {
            queued += static_cast<double>(filler.Next(span, static_cast<size_t>(queued)));
            if (frame > 70) highest = std::max(highest, queued);
            taken += span * drift;  // what the card takes while the next frame runs
            while (taken >= 512) {
                if (frame > 70) lowest = std::min(lowest, queued);
                queued = std::max(0.0, queued - 512);
                taken -= 512;
            }
        }
        EXPECT_GE(lowest, 1000) << drift;  // well clear of running dry
        EXPECT_LE(highest, static_cast<double>(max)) << drift;
        EXPECT_NEAR(filler.Rate(), drift, 0.01) << drift;
    }
}
