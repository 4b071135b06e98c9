// SPDX-License-Identifier: GPL-2.0-or-later
// The window's sound on SDL's dummy sound card: what the card was given and the playback's figures.
#ifdef WARPFIELD_HAVE_SDL

#include "host/sdl/window_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "dos/speaker.h"
#include "host/host.h"
#include "tests/run_program.h"

using scenario::ScopedEnv;

namespace {

std::vector<int16_t> played;

void KeepPlayed(const int16_t* samples, size_t count) {
    played.assign(samples, samples + count);
}

// The number after `label` in the playback's line.
double Figure(const std::string& line, const std::string& label) {
    const size_t at = line.find(label);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no \"" << label << "\" in: " << line;
        return -1;
    }
    return std::strtod(line.c_str() + at + label.size(), nullptr);
}

}  // namespace

// Frames shown at 70 a second, or unpaced (their times given, fed at once) with a tone sounding:
// the card is given the tone, and at the end it plays out and fades over its 20 ms instead of
// stopping dead. The line of figures says the longest gap between two frames (not the one before
// the first, nor a pause's), and how far ahead of the card the sound was: a frame's share, the
// card's and the margin, about 40 ms, no more than the queue's ceiling.
TEST(WindowSoundTest, TheCardIsGivenTheToneAndItsFadeAndTheFiguresSayHowItWent) {
    ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    struct Pace {
        int fps;             // 0: unpaced, no frame's share in the queue
        double least, most;  // how far ahead the sound was at most, ms: near the ceiling
    };
    for (const Pace& pace : {Pace{70, 48, 67}, Pace{0, 34, 52}}) {
        SCOPED_TRACE(pace.fps);
        ResetSpeaker();
        ClearSpeakerEvents();
        played.clear();
        constexpr int64_t kFrameNs = 1'000'000'000 / 70;
        std::string line;
        {
            WindowSound sound(SoundSettings{}, pace.fps, KeepPlayed);
            sound.Open();
            int64_t t = 5'000'000'000;
            sound.Start(t);
            Sound(1000);
            t += 100'000'000;  // the first frame, long after the start: no gap between frames
            for (int frame = 0; frame < 40; ++frame) {
                sound.Feed(t, true);
                ClearSpeakerEvents();
                if (frame == 20) sound.Feed(t += 80'000'000, false);  // a pause
                t += frame == 10 ? 50'000'000 : kFrameNs;
            }
            testing::internal::CaptureStderr();
            sound.Close();
            line = testing::internal::GetCapturedStderr();
        }
        ResetSpeaker();

        EXPECT_DOUBLE_EQ(Figure(line, "frames at most "), 50.0) << line;
        const double mean = Figure(line, "a frame sounded "), most = Figure(line, "(at most ");
        EXPECT_GT(mean, 0) << line;
        EXPECT_LE(mean, most) << line;
        // The queue filled to its ceiling (55 ms paced, 41 ms unpaced), and the card's share
        // of 512 samples on top at most.
        EXPECT_GE(most, pace.least) << line;
        EXPECT_LE(most, pace.most) << line;

        size_t last = played.size();
        while (last > 0 && played[last - 1] == 0) --last;
        constexpr size_t kFade = kEndFadeSamples;
        ASSERT_GT(last, kFade + 48 * 30) << "at least 30 ms of the tone and its fade";
        auto peakOf = [&](size_t from, size_t to) {
            int p = 0;
            for (size_t i = from; i < to; ++i) p = std::max(p, std::abs(int{played[i]}));
            return p;
        };
        const int peak = peakOf(0, last - kFade);
        EXPECT_GT(peak, 4000);
        EXPECT_GT(peakOf(last - kFade - 480, last - kFade), peak / 2) << "the tone to the end";
        EXPECT_GT(peakOf(last - kFade, last - 3 * kFade / 4), 2 * peakOf(last - kFade / 4, last));
        EXPECT_LT(peakOf(last - kFade / 8, last), peak / 6);
    }
}

#endif  // WARPFIELD_HAVE_SDL
