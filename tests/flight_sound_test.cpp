// SPDX-License-Identifier: GPL-2.0-or-later
// The flight's sound handed on: a sink that refuses the samples stops the frame and the end.
#include "output/flight_sound.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/host.h"

namespace {

// The WAV and the video stop writing when their sink fails: the frame or the end says so, and
// no samples are handed on after the refusal.
TEST(FlightSoundSink, ARefusedBlockEndsTheFrameAndTheEnd) {
    struct Case {
        int frames;        // frames taken before the refusal
        bool refuseAtEnd;  // the end's samples refused, else the next frame's
    };
    const Case cases[] = {{0, true}, {0, false}, {3, false}, {3, true}};
    for (const Case& c : cases) {
        ClearSpeakerEvents();
        FlightSound sound({75, false});
        sound.StartWith(440);
        const auto take = [](const int16_t*, size_t) { return true; };
        int refusals = 0;
        const auto refuse = [&refusals](const int16_t*, size_t) {
            ++refusals;
            return false;
        };
        for (int f = 0; f < c.frames; ++f) ASSERT_TRUE(sound.Frame(take));
        EXPECT_FALSE(c.refuseAtEnd ? sound.End(refuse) : sound.Frame(refuse))
            << c.frames << " frames";
        EXPECT_EQ(refusals, 1) << c.frames << " frames";
    }
}

}  // namespace
