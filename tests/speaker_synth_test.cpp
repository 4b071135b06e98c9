// SPDX-License-Identifier: GPL-2.0-or-later
// The speaker's synthesiser: pitch, aliasing, the resting line, filter, level, timeline, the queue.
#include "sound/speaker_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <vector>

#include <zlib.h>

#include "sound/speaker_queue.h"

namespace {

constexpr double kRate = kSpeakerRate;
constexpr int kDelay = SpeakerSynth::kStepHalfWidth;  // the output lags the timeline by this

SoundSettings Plain(int volume = 75) { return {volume, false}; }
SoundSettings Cone(int volume = 75) { return {volume, true}; }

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
    for (size_t i = first + 1; i < std::min(last, s.size()); ++i) {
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

// The amplitude of the component at hz (Goertzel over samples first..last).
double Magnitude(const std::vector<float>& s, double hz, size_t first = 0,
                 size_t last = SIZE_MAX) {
    last = std::min(last, s.size());
    const double w = 2 * std::numbers::pi * hz / kRate;
    double re = 0, im = 0;
    for (size_t i = first; i < last; ++i) {
        re += s[i] * std::cos(w * static_cast<double>(i));
        im += s[i] * std::sin(w * static_cast<double>(i));
    }
    return 2 * std::hypot(re, im) / static_cast<double>(last - first);
}

size_t At(double seconds) { return static_cast<size_t>(seconds * kRate); }

// --- the alias measurement ---------------------------------------------------------------------

void Fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * std::numbers::pi / static_cast<double>(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

constexpr size_t kFftSize = 16384;  // 2.9 Hz a bin

// The strongest component between 20 Hz and 20 kHz that is not a harmonic of a steady tone of
// hz, in dB against the tone's fundamental: the 4-term Blackman-Harris window (side lobes 92 dB
// down, main lobe 4 bins each side) over kFftSize samples; a harmonic's own bins (8 each
// side) are left out.
double StrongestAlias(const std::vector<float>& s, double hz) {
    std::vector<std::complex<double>> a(kFftSize);
    double mean = 0;
    for (size_t i = 0; i < kFftSize; ++i) mean += s[i];
    mean /= kFftSize;
    for (size_t i = 0; i < kFftSize; ++i) {
        const double x = 2 * std::numbers::pi * static_cast<double>(i) / kFftSize;
        const double w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) -
                         0.01168 * std::cos(3 * x);
        a[i] = (s[i] - mean) * w;
    }
    Fft(a);
    const double bin = kRate / kFftSize;
    double fundamental = 0, alias = 0;
    for (size_t k = 1; k < kFftSize / 2; ++k) {
        const double f = static_cast<double>(k) * bin, m = std::abs(a[k]);
        if (std::fabs(f - hz) <= 4 * bin) fundamental = std::max(fundamental, m);
        if (f < 20 || f > 20000) continue;
        const double harmonic = std::round(f / hz) * hz;
        if (harmonic >= hz && std::fabs(f - harmonic) <= 8 * bin) continue;
        alias = std::max(alias, m);
    }
    return 20 * std::log10(alias / fundamental);
}

// A steady tone from the synthesiser, past its start.
std::vector<float> SteadyTone(uint16_t hz, const SoundSettings& sound) {
    SpeakerSynth synth(sound);
    synth.SetTone(0, hz);
    std::vector<float> s(At(0.05) + kFftSize);
    synth.Render(s.data(), s.size());
    return {s.begin() + static_cast<long>(At(0.05)), s.end()};
}

// Every tone the timer makes from 100 Hz to 10 kHz (divisors 11931 down to 119), or every
// stride-th of them.
std::vector<uint16_t> TimerTones(unsigned stride) {
    std::vector<uint16_t> tones;
    for (unsigned divisor = 11931; divisor >= 119; divisor -= std::min(stride, divisor - 118)) {
        // The Sound argument whose divisor this is.
        tones.push_back(static_cast<uint16_t>(1193180 / divisor));
        if (divisor == 119) break;
    }
    return tones;
}

double WorstAlias(const std::vector<uint16_t>& tones, const SoundSettings& sound, double* at) {
    double worst = -400;
    for (const uint16_t hz : tones) {
        const double a = StrongestAlias(SteadyTone(hz, sound), TimerFrequency(hz));
        if (a > worst) worst = a, *at = TimerFrequency(hz);
    }
    return worst;
}

}  // namespace

TEST(SpeakerSynthTest, ToneHasItsFrequencyAndLevel) {
    for (const uint16_t hz : {19, 200, 440, 896, 1000, 2713, 5000, 8300, 11000}) {
        SpeakerSynth synth(Plain());
        synth.SetTone(0, hz);
        const std::vector<float> s = Render(synth, 0.5);
        const double heard = TimerFrequency(hz);
        EXPECT_NEAR(MeasuredHz(s, At(0.1), s.size()), heard, heard * 0.01) << hz << " Hz";
        // A square wave's fundamental is 4 / pi of its peak.
        if (hz >= 200) {
            EXPECT_NEAR(Magnitude(s, heard, At(0.2), At(0.5)),
                        VolumeLevel(75) * 4 / std::numbers::pi, VolumeLevel(75) * 0.03)
                << hz << " Hz";
        }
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

// The measuring stick first: a square wave made sample by sample (no band limit) is measured
// as the aliasing it is, 7 kHz folding its 7th harmonic to 1 kHz.
TEST(SpeakerAliasTest, TheMeasureSeesANaiveSquaresAliases) {
    const double hz = TimerFrequency(7000);
    std::vector<float> naive(kFftSize);
    for (size_t i = 0; i < naive.size(); ++i)
        naive[i] = std::fmod(static_cast<double>(i) * hz / kRate, 1.0) < 0.5 ? 0.25f : -0.25f;
    EXPECT_GT(StrongestAlias(naive, hz), -30);
}

// The band-limited edges keep every alias of a steady tone, 100 Hz to 10 kHz, 60 dB or more
// under the fundamental, with the plain square and with the cone's filter. Every 37th divisor
// here; DISABLED_EveryTimerTone below takes them all.
TEST(SpeakerAliasTest, AliasesStay60dBUnderTheTone) {
    const std::vector<uint16_t> tones = TimerTones(37);
    ASSERT_GT(tones.size(), 300u);
    for (const SoundSettings& sound : {Plain(), Cone()}) {
        double at = 0;
        const double worst = WorstAlias(tones, sound, &at);
        EXPECT_LE(worst, -60) << "at " << at << " Hz, filter " << sound.filter;
        std::printf("strongest alias, filter %s: %.1f dB at %.1f Hz\n", sound.filter ? "on" : "off",
                    worst, at);
    }
}

TEST(SpeakerAliasTest, DISABLED_EveryTimerTone) {
    const std::vector<uint16_t> tones = TimerTones(1);
    for (const SoundSettings& sound : {Plain(), Cone()}) {
        double at = 0;
        const double worst = WorstAlias(tones, sound, &at);
        EXPECT_LE(worst, -60);
        std::printf("%zu tones, filter %s: strongest alias %.1f dB at %.1f Hz\n", tones.size(),
                    sound.filter ? "on" : "off", worst, at);
    }
}

// The table of steps is computed without the C library's transcendental functions, so every
// machine has the same one: its bytes, and so every sample, are the same everywhere.
TEST(SpeakerSynthTest, StepTableIsTheSameEverywhere) {
    constexpr size_t kPoints = 2 * SpeakerSynth::kStepHalfWidth * SpeakerSynth::kStepPhases + 1;
    const double* table = SpeakerSynth::StepTable();
    EXPECT_EQ(table[0], 0.0);
    EXPECT_EQ(table[kPoints - 1], 1.0);
    EXPECT_NEAR(SpeakerSynth::Step(0), 0.5, 1e-12);
    // 0 up to -kStepHalfWidth and 1 from +kStepHalfWidth, also between the table's points.
    constexpr double kHalf = SpeakerSynth::kStepHalfWidth, kPoint = 1.0 / SpeakerSynth::kStepPhases;
    for (const double x : {kHalf, kHalf + kPoint / 2, kHalf + kPoint, kHalf + 3.7})
        EXPECT_EQ(SpeakerSynth::Step(x), 1.0) << x;
    for (const double x : {-kHalf, -kHalf - kPoint / 2, -kHalf - 3.7})
        EXPECT_EQ(SpeakerSynth::Step(x), 0.0) << x;
    std::vector<uint8_t> bytes(kPoints * 8);
    for (size_t i = 0; i < kPoints; ++i) {
        uint64_t bits;
        std::memcpy(&bits, &table[i], 8);
        for (int b = 0; b < 8; ++b) bytes[i * 8 + b] = static_cast<uint8_t>(bits >> (8 * b));
    }
    const uint32_t crc =
        static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
    EXPECT_EQ(crc, 0xFEC7DDE3u) << std::hex << crc;
}

// Switched off, the line rests: the output settles to nothing (no offset is left), quickly
// through the cone's high-pass, within a few tenths of a second through the DC blocker alone.
// Before the first tone it is silent from the start.
TEST(SpeakerSynthTest, ARestingSpeakerLeavesNoOffset) {
    struct Case {
        SoundSettings sound;
        double settled;  // seconds after the tone stops
    };
    for (const Case& c : {Case{Cone(), 0.06}, Case{Plain(), 0.4}}) {
        SpeakerSynth synth(c.sound);
        synth.SetTone(At(0.05), 500);
        synth.SetTone(At(0.15) + 17.3, 0);  // mid-way through a high half
        const std::vector<float> s = Render(synth, 0.15 + c.settled + 0.1);
        EXPECT_EQ(Peak(s, 0, At(0.05) - kDelay), 0.0f) << c.sound.filter;
        EXPECT_NEAR(MeasuredHz(s, At(0.06), At(0.15)), 500, 5) << c.sound.filter;
        EXPECT_LT(Peak(s, At(0.15 + c.settled)), VolumeLevel(75) * 0.01) << c.sound.filter;
    }
    // Held low for long stretches, a 19 Hz tone swings about zero, not about an offset.
    SpeakerSynth slow(Plain());
    slow.SetTone(0, 19);
    const std::vector<float> s = Render(slow, 2.0);
    double mean = 0;
    for (size_t i = At(1.0); i < s.size(); ++i) mean += s[i];
    mean /= static_cast<double>(s.size() - At(1.0));
    EXPECT_LT(std::fabs(mean), VolumeLevel(75) * 0.02);
}

// The cone's filter against first-order high- and low-pass responses with corners at 150 Hz and
// 6 kHz: the fundamental with the filter on over the fundamental with it off.
TEST(SpeakerSynthTest, ConeFilterHasItsCorners) {
    for (const uint16_t hz : {80, 150, 1000, 3000, 6000, 9000}) {
        SpeakerSynth on(Cone()), off(Plain());
        on.SetTone(0, hz);
        off.SetTone(0, hz);
        const double f = TimerFrequency(hz);
        const std::vector<float> a = Render(on, 0.5), b = Render(off, 0.5);
        const double got = Magnitude(a, f, At(0.1)) / Magnitude(b, f, At(0.1));
        const double highPass = f / std::hypot(f, kConeHighPassHz);
        const double lowPass = 1 / std::hypot(1, f / kConeLowPassHz);
        EXPECT_NEAR(20 * std::log10(got), 20 * std::log10(highPass * lowPass), 0.6) << hz << " Hz";
    }
}

// The level follows --volume: nothing at 0, the default about a quarter of full scale, 50 a
// quarter of 100 (12 dB down); at 100 the flight's worst never reaches full scale.
TEST(SpeakerSynthTest, VolumeSetsTheLevelWithoutClipping) {
    auto fundamental = [](int volume) {
        SpeakerSynth synth(Plain(volume));
        synth.SetTone(0, 1000);
        return Magnitude(Render(synth, 0.3), TimerFrequency(1000), At(0.1));
    };
    EXPECT_EQ(fundamental(0), 0);
    EXPECT_NEAR(fundamental(75), 0.25 * 4 / std::numbers::pi, 0.02);
    EXPECT_NEAR(20 * std::log10(fundamental(50) / fundamental(100)), -12.04, 0.1);

    // A new pitch every three samples up to the highest, with breaks between; the bell too.
    for (const SoundSettings& sound : {Plain(100), Cone(100)}) {
        SpeakerSynth synth(sound);
        for (int i = 0; i < 20000; ++i)
            synth.SetTone(3.0 * i, i % 6 == 0 ? 0 : static_cast<uint16_t>(19 + (i * 37) % 14000));
        synth.Bell(1000);
        std::vector<int16_t> s(60000);
        synth.Render(s.data(), s.size());
        int peak = 0;
        for (int16_t v : s) peak = std::max(peak, std::abs(int{v}));
        EXPECT_LT(peak, 32767) << sound.filter;
        EXPECT_GT(peak, 32767 / 4) << sound.filter;
    }
}

TEST(SpeakerSynthTest, BellBeepsOverTheSpeakerAndEnds) {
    SpeakerSynth synth(Plain());
    synth.SetTone(0, 300);
    synth.Bell(At(0.1));
    const std::vector<float> s = Render(synth, 1.0);
    EXPECT_NEAR(MeasuredHz(s, At(0.02), At(0.1)), 300, 3);
    EXPECT_NEAR(MeasuredHz(s, At(0.11), At(0.6)), SpeakerSynth::kBellHz, 9);
    EXPECT_NEAR(MeasuredHz(s, At(0.62), s.size()), 300, 3);

    SpeakerSynth alone(Cone());
    alone.Bell(0);
    const std::vector<float> b = Render(alone, 1.0);
    EXPECT_NEAR(MeasuredHz(b, At(0.01), At(0.5)), SpeakerSynth::kBellHz, 9);
    EXPECT_LT(Peak(b, At(0.56)), VolumeLevel(75) * 0.01);
}

// A frame's changes sit at their star steps' share of the frame: in a frame of 100 star steps
// over 4800 samples, a tone from step 10 to step 30 and another from 60 to 90 sound from
// sample 480 to 1440 and from 2880 to 4320 (plus the output's delay). Changes before the
// first step sit at the start, those after the last at the end; a frame without steps has
// them all at its start.
TEST(SpeakerSynthTest, FrameChangesSitAtTheirStarSteps) {
    const SpeakerEvent events[] = {{500, 10}, {0, 30}, {800, 60}, {0, 90}};
    SpeakerSynth synth(Cone());
    synth.ScheduleFrame(events, 4, nullptr, 0, 100, 4800, 9600);
    const std::vector<float> s = Render(synth, 0.3);
    const float level = static_cast<float>(VolumeLevel(75));
    auto onset = [&](size_t from) {
        for (size_t i = from; i < s.size(); ++i)
            if (std::fabs(s[i]) > level / 2) return static_cast<double>(i);
        return -1.0;
    };
    EXPECT_NEAR(onset(0), 4800 + 480 + kDelay, 3);
    EXPECT_NEAR(onset(4800 + 1440 + kDelay + 240), 4800 + 2880 + kDelay, 3);
    EXPECT_NEAR(MeasuredHz(s, 4800 + 560, 4800 + 1420), TimerFrequency(500), 10);
    EXPECT_NEAR(MeasuredHz(s, 4800 + 2960, 4800 + 4300), TimerFrequency(800), 10);
    EXPECT_LT(Peak(s, 4800 + 1440 + kDelay + 200, 4800 + 2880), level / 5);

    struct Case {
        uint32_t step, steps;
        double at;  // in the frame 1000..2000
    };
    for (const Case& c : {Case{0, 50, 1000}, Case{50, 50, 2000}, Case{70, 50, 2000},
                          Case{25, 50, 1500}, Case{3, 0, 1000}}) {
        const SpeakerEvent tone[] = {{2000, c.step}};
        SpeakerSynth one(Plain());
        one.ScheduleFrame(tone, 1, nullptr, 0, c.steps, 1000, 2000);
        std::vector<float> t(3000);
        one.Render(t.data(), t.size());
        size_t first = 0;
        while (first < t.size() && std::fabs(t[first]) < level / 2) ++first;
        EXPECT_NEAR(static_cast<double>(first), c.at + kDelay, 3) << c.step << " of " << c.steps;
    }
}

TEST(SpeakerSynthTest, FadeOutEndsInSilence) {
    SpeakerSynth synth(Cone());
    synth.SetTone(0, 1200);
    std::vector<float> before(4800);
    synth.Render(before.data(), before.size());
    synth.FadeOut(kEndFadeSamples);
    std::vector<float> fade(kEndFadeSamples + 500);
    synth.Render(fade.data(), fade.size());
    EXPECT_GT(Peak(fade, 0, 100), Peak(fade, kEndFadeSamples - 100, kEndFadeSamples) * 5);
    EXPECT_EQ(Peak(fade, kEndFadeSamples), 0.0f);
    EXPECT_TRUE(synth.FadedOut());
}

TEST(QueueFillerTest, KeepsTheQueueNearItsTarget) {
    struct Case {
        const char* what;
        double span, queued;
        double low, high;
    };
    constexpr double kTarget = 1678, kMax = 2158;
    const Case cases[] = {
        {"on target: the frame's share", 686, 992, 686, 686},
        {"a little short: a little more", 686, 900, 687, 720},
        {"a little over: a little less", 686, 1100, 650, 685},
        {"empty: filled to the target at once", 686, 0, 1678, 1678},
        {"late frame: its whole time", 2000, 0, 1678, 2158},
        {"full: nothing", 686, 2158, 0, 0},
        {"never past the limit", 5000, 1500, 0, 658},
    };
    for (const Case& c : cases) {
        QueueFiller filler(kTarget, kMax);
        const double n = filler.Next(c.span, c.queued);
        EXPECT_GE(n, c.low) << c.what;
        EXPECT_LE(n, c.high) << c.what;
    }
}

// Sound cards whose clocks run off the host's, up to the 7% of SDL's dummy driver, taking 512
// samples at a time from the first frame on: the queue never runs dry nor grows past its
// limit, and the filler learns the card's rate.
TEST(QueueFillerTest, FollowsADriftingCard) {
    for (const double drift : {0.93, 0.997, 1.0, 1.003, 1.07}) {
        const double span = kRate / 70, target = span + 512 + 480;
        const double max = target + 480;
        QueueFiller filler(target, max);
        double queued = 0, taken = 0, lowest = 1e9, highest = 0;
        for (int frame = 0; frame < 70 * 60; ++frame) {
            queued += filler.Next(span, queued);
            if (frame > 70) highest = std::max(highest, queued);
            taken += span * drift;  // what the card takes while the next frame runs
            while (taken >= 512) {
                lowest = std::min(lowest, queued);
                queued = std::max(0.0, queued - 512);
                taken -= 512;
            }
        }
        EXPECT_GE(lowest, 1000) << drift;  // well clear of running dry
        EXPECT_LE(highest, max) << drift;
        EXPECT_NEAR(filler.Rate(), drift, 0.01) << drift;
    }
}

// Run dry, the queue fades from its last sample to silence, a little each sample, instead of
// dropping to zero; the sound that comes after fades in. The samples in between are whole.
TEST(SpeakerQueueTest, RunningDryFadesInsteadOfClicking) {
    SpeakerQueue queue;
    std::vector<int16_t> in(300, 12000), out(600);
    ASSERT_EQ(queue.Push(in.data(), in.size()), in.size());
    EXPECT_EQ(queue.Pull(out.data(), out.size()), 300u);
    EXPECT_EQ(queue.Underruns(), 1u);
    for (size_t i = 1; i < 300; ++i) ASSERT_EQ(out[i], 12000) << i;
    for (size_t i = 300; i < out.size(); ++i)
        ASSERT_LE(std::abs(out[i - 1] - out[i]), 12000 / 16 + 1) << i;
    EXPECT_EQ(out.back(), 0);
    queue.Push(in.data(), in.size());
    queue.Pull(out.data(), 200);
    EXPECT_LT(out[0], 12000 / 8);
    for (size_t i = 1; i < 200; ++i) ASSERT_LE(std::abs(out[i] - out[i - 1]), 12000 / 32 + 1) << i;
    EXPECT_EQ(out[199], 12000);
}
