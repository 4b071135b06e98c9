// SPDX-License-Identifier: GPL-2.0-or-later
// Tests of the autopilot's plan: its generator's published numbers, and seeds' plans written out.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "autopilot/autopilot.h"
#include "flight/state.h"
#include "program/autopilot_run.h"
#include "program/script.h"
#include "tests/run_program.h"

namespace {

// SplitMix64's published outputs: the first five from seed 1234567, the first three from 0.
TEST(AutopilotRandom, GivesSplitMix64sPublishedNumbers) {
    struct Case {
        uint64_t seed;
        std::vector<uint64_t> numbers;
    };
    const Case cases[] = {
        {1234567u,
         {6457827717110365317u, 3203168211198807973u, 9817491932198370423u,
          4593380528125082431u, 16408922859458223821u}},
        {0u, {0xE220A8397B1DCDAFu, 0x6E789E6AA1B965F4u, 0x06C45D188009454Fu}},
    };
    for (const Case& c : cases) {
        AutopilotRandom random(c.seed);
        for (const uint64_t number : c.numbers) EXPECT_EQ(random.Next(), number) << c.seed;
    }
}

// Between takes the published number modulo the span; an empty span draws nothing.
TEST(AutopilotRandom, BetweenTakesTheNumberModuloTheSpanAndAnEmptySpanDrawsNone) {
    // From seed 1234567, each case its own generator: the number is 6457827717110365317.
    struct Case {
        uint32_t lo, hi, expected;
    };
    const Case cases[] = {
        {0, 9, 7},                       // ...317 % 10
        {100, 105, 103},                 // 100 + ...317 % 6 (= 3)
        {0, 0xFFFFFFFFu, 0xFB08FC85u},   // the low 32 bits: a span of 2^32
        {5, 6, 6},                       // odd: 5 + 1
    };
    for (const Case& c : cases) {
        AutopilotRandom random(1234567u);
        EXPECT_EQ(random.Between(c.lo, c.hi), c.expected) << c.lo << ".." << c.hi;
    }
    // lo when hi is not above it, and the next number is still the first.
    AutopilotRandom random(1234567u);
    EXPECT_EQ(random.Between(7, 7), 7u);
    EXPECT_EQ(random.Between(9, 3), 9u);
    EXPECT_EQ(random.Next(), 6457827717110365317u);
}

// The plan as phrases, one a line: "frame what", a run of the same key at a steady gap of a
// few frames as "frame key xCOUNT /GAP", a Shift change as "frame shift right|left|none".
std::string Phrases(Autopilot& plan, uint32_t last) {
    struct Phrase {
        uint32_t frame;
        std::string what;
        uint32_t count = 1, gap = 0, lastFrame = 0;
        bool key = false;
    };
    std::vector<Phrase> phrases;
    while (plan.NextFrame() <= last) {
        const uint32_t frame = plan.NextFrame();
        const AutopilotFrame f = plan.Next();
        for (const AutopilotKey& k : f.keys) {
            const std::string name = KeyName({k.extended, k.code});
            if (!phrases.empty()) {
                Phrase& p = phrases.back();
                const uint32_t gap = frame - p.lastFrame;
                if (p.key && p.what == name && gap <= 4 && (p.count == 1 || gap == p.gap)) {
                    p.gap = gap;
                    ++p.count;
                    p.lastFrame = frame;
                    continue;
                }
            }
            phrases.push_back({frame, name, 1, 0, frame, true});
        }
        if (f.shift >= 0)
            phrases.push_back({frame, std::string("shift ") +
                                          ShiftName(static_cast<uint8_t>(f.shift))});
    }
    std::string text;
    for (const Phrase& p : phrases) {
        text += std::to_string(p.frame) + ' ' + p.what;
        if (p.count > 1) text += " x" + std::to_string(p.count) + " /" + std::to_string(p.gap);
        text += '\n';
    }
    return text;
}

// Seed 1 of 185 stars (the program's own flight with --autopilot=1): each held Shift key moves
// the speed by 186 a frame, and the credits add 40 in each of frames 1 to 230, so the tour
// starts at 9300. Read against the rules, phase by phase:
//   476: after the credits and a wait of 250..630 frames, a dash: right Shift from 9300 to the
//        top, 19999 (58 frames: 9300 + 57 * 186 = 19902 falls short), on through the wrap, and
//   1897: left Shift down to a speed of 4000..10000 (83 frames: 19999 - 83 * 186 = 4561);
//   2199: a follow at that speed: F1, then F7 5 times 350..500 frames apart, F1, and Ctrl-Right
//        7 times 3 frames apart; 5184: streaks, F6 on for 341 frames; 6138: speed up (72
//        frames, to some 18000: at least 4000 up, short of the top);
//   7025: a zoom, 22 Ctrl-Right 4 frames apart, then as many Ctrl-Left;
//   7991: a follow from above 9000: left Shift down to 3000..7000, then, too near the warp zone
//        for it, right Shift up to the top (84 frames) through the wrap and back down again (84
//        frames) before F1; 11543: slow down, from some 4500 to 800..2500 (11 frames);
//   12748: F10 for 898 frames; 14400: steering, up and down first, 69 and 61 presses;
//   15988: the tour ended (frame 15987), the phases now one at a time.
TEST(AutopilotPlan, SeedOneOf185StarsFliesItsTourAsTheRulesLayItOut) {
    Autopilot plan = StartAutopilot(1, 185);
    EXPECT_EQ(plan.TourEnd(), 15987u);
    EXPECT_EQ(Phrases(plan, 20000),
              "476 shift right\n534 shift none\n"
              "1897 shift left\n1980 shift none\n"
              "2199 F1\n2392 F7\n2807 F7\n3295 F7\n3740 F7\n4212 F7\n4571 F1\n"
              "4612 CtrlRight x7 /3\n"
              "5184 F6\n5525 F6\n"
              "6138 shift right\n6210 shift none\n"
              "7025 CtrlRight x22 /4\n7379 CtrlLeft x22 /4\n"
              "7991 shift left\n8064 shift right\n8148 shift none\n8435 shift left\n"
              "8519 F1\n8519 shift none\n"
              "8707 F7\n9080 F7\n9450 F7\n9829 F7\n10207 F7\n10621 F7\n11052 F1\n"
              "11098 CtrlRight x7 /3\n"
              "11543 shift left\n11554 shift none\n"
              "12748 F10\n13646 F10\n"
              "14400 Up x69 /3\n14680 Down x69 /3\n14887 Right x61 /2\n15053 Left x61 /2\n"
              "15175 F1\n"
              "15988 shift right\n16032 shift none\n16284 shift left\n16330 shift none\n"
              "17603 F6\n17924 F6\n"
              "18555 shift right\n18626 shift none\n"
              "19807 shift left\n19854 shift right\n19927 shift none\n");
}

// Five stars: a Shift key moves the speed by only 6 a frame, so a hold ends at its longest,
// 1500 frames (2948 to 4448, 6830 to 8330 and on to 9830), short of its target.
TEST(AutopilotPlan, SeedOfFiveStarsLetsGoOfAShiftKeyAtItsLongestHold) {
    Autopilot plan = StartAutopilot(20270102, 5);
    EXPECT_EQ(plan.TourEnd(), 26304u);
    EXPECT_EQ(Phrases(plan, 30000),
              "263 F10\n1089 F10\n"
              "1470 Up x32 /3\n1619 Down x32 /3\n1715 Right x68 /2\n1883 Left x68 /2\n"
              "2019 F1\n"
              "2948 shift right\n4448 shift none\n"
              "5718 F6\n6208 F6\n"
              "6830 shift left\n8330 shift right\n9830 shift none\n"
              "11141 shift left\n12641 F1\n12641 shift none\n"
              "12836 F7\n13209 F7\n13615 F7\n14082 F7\n14447 F1\n"
              "14498 CtrlRight x7 /3\n"
              "15204 CtrlRight x34 /3\n15674 CtrlLeft x34 /3\n"
              "16393 shift right\n17893 shift none\n"
              "18839 shift left\n20286 shift none\n"
              "20699 shift left\n21951 shift none\n"
              "22701 shift right\n23442 F1\n23442 shift none\n"
              "23634 F7\n24013 F7\n24486 F7\n24872 F7\n25228 F7\n25660 F1\n"
              "25701 CtrlRight x7 /3\n"
              "26305 shift left\n27030 shift none\n"
              "28194 shift right\n29694 shift none\n");
}

// No stars at all, or a count below that, still moves the speed by 1 a frame: seed 1's dash
// from 9300 holds right Shift for the longest, 1500 frames, to 10800, runs on to the wrap and
// holds left Shift as long, to 9300, short of its target (of 4000..10000, so below 9300);
// then the cruise of 219 frames the plan of 185 stars has too, and a follow from above 9000.
TEST(AutopilotPlan, ACountBelowNoneMovesTheSpeedAsNoStarsDo) {
    const AutopilotCourse course{29797, 30213};
    for (const int count : {0, -1}) {
        Autopilot plan(1, count, course);
        EXPECT_EQ(Phrases(plan, 6000), "476 shift right\n1976 shift none\n"
                                       "3130 shift left\n4630 shift none\n4849 shift left\n")
            << count;
    }
}

// Taken up after frame 5000 at a speed of 15000, 400 stars (401 a frame): no credits to wait
// for, so 20..400 frames (358), then a follow from above 9000: left Shift for 22 frames to
// 3000..7000 (15000 - 22 * 401 = 6178).
TEST(AutopilotPlan, TakenUpMidFlightStartsFromTheFlightsSpeedAndPlace) {
    const FlightState saved = flight;
    flight.starCount = 400;
    flight.speed = 15000;
    flight.position = 3000.0004;
    Autopilot plan = StartAutopilotNow(3, 5000);
    flight = saved;
    EXPECT_EQ(plan.NextFrame(), 5001u);
    EXPECT_EQ(Phrases(plan, 12000),
              "5359 shift left\n5381 F1\n5381 shift none\n"
              "5544 F7\n5908 F7\n6276 F7\n6701 F7\n7065 F1\n"
              "7119 CtrlRight x7 /3\n"
              "7731 shift right\n7766 shift none\n"
              "8129 shift left\n8159 shift none\n"
              "8466 F1\n8644 F7\n9014 F7\n9407 F7\n9831 F7\n10283 F1\n"
              "10332 CtrlRight x7 /3\n"
              "10894 shift right\n10924 shift none\n"
              "11224 shift left\n11257 F6\n11257 shift none\n"
              "11856 F6\n");
}

// Each bound of a phase on its two sides, as the plan takes the flight up after frame 5000 at
// a speed with 185 stars, whose warp zone begins at a depth of 29797: the first thing it does.
//  - seed 21 begins with a speed-up, straight up from 12000, first down to 3000..6000 above it;
//  - seed 0 begins with a slow-down, straight down from 4000, first up to 7000..12000 below it;
//  - seed 3 begins with a follow, at the speed it has from 2500 to 9000, else first to
//    3000..7000. It waits 358 frames (at 6000, 358 * 6000 thousandths) and wants 4 * 500 + 400
//    = 2400 frames before the zone, 14400000 thousandths: from 13249.000 the follow just fits
//    and starts with F1; a thousandth further on the plan first runs on through the wrap;
//  - seed 9 begins with streaks, F6 for 474 frames after 180, and wants 474 + 100 frames before
//    the zone: at 4000 from 29797000 - 574 * 4000 - 180 * 4000 = 26781000 thousandths;
//  - seed 1 begins with a dash, on at the top speed until the wrap at a depth of 30213, then
//    20..80 frames before its Shift key down: from 24213.300 the camera is there exactly after
//    300 frames of 19999 thousandths, a thousandth short of it only after 301.
TEST(AutopilotPlan, EachPhaseKeepsItsBoundsAsTheRulesSetThem) {
    struct Case {
        uint64_t seed;
        int16_t speed;
        double position;
        const char* first;
        uint32_t after = 5000;
    };
    const Case cases[] = {
        {21, 12000, 1000, "5021 shift right\n"},
        {21, 12001, 1000, "5021 shift left\n"},
        {0, 4000, 1000, "5326 shift left\n"},
        {0, 3999, 1000, "5326 shift right\n"},
        {3, 2499, 1000, "5359 shift right\n"},
        {3, 2500, 1000, "5359 F1\n"},
        {3, 9000, 1000, "5359 F1\n"},
        {3, 9001, 1000, "5359 shift left\n"},
        {3, 6000, 13249.000, "5359 F1\n"},
        {3, 6000, 13249.001, "5359 shift right\n"},
        {9, 4000, 26781.000, "5181 F6\n"},
        {9, 4000, 26781.001, "5181 shift right\n"},
        {9, 1, 29796.246, "5181 F6\n"},  // the lowest speed: 29797000 - 574 - 180
        {9, 1, 29796.247, "5181 shift right\n"},
        {9, 2, 29795.492, "5181 F6\n"},  // 29797000 - 574 * 2 - 180 * 2
        {9, 2, 29795.493, "5181 shift right\n"},
        {1, 19999, 24213.300, "5363 shift left\n"},  // 5300 + 62 + 1
        {1, 19999, 24213.299, "5364 shift left\n"},
        // Taken up during the credits, the plan waits for their last 130 frames as well: from
        // 3000 at 40 more a frame to 8200, its follow starts with F1 at 100 + 130 + 358 + 1.
        {3, 3000, 1000, "589 F1\n", 100},
    };
    for (const Case& c : cases) {
        const FlightState saved = flight;
        flight.starCount = 185;
        flight.speed = c.speed;
        flight.position = c.position;
        Autopilot plan = StartAutopilotNow(c.seed, c.after);
        flight = saved;
        const uint32_t last = static_cast<uint32_t>(std::stoul(c.first));
        EXPECT_EQ(Phrases(plan, last), c.first)
            << "seed " << c.seed << " at " << c.speed << " from " << c.position;
    }
}

// The plans of 40 seeds at the fewest, the default and the most stars, ten minutes each, as one
// digest a count (FNV-1a of their phrases): the plans above show a change in detail, these
// the flights they do not reach.
TEST(AutopilotPlan, ManySeedsGiveTheirRecordedPlans) {
    struct Case {
        int count;
        uint64_t digest;
    };
    const Case cases[] = {
        {5, 8741711565604958259u}, {185, 9395415097927861743u}, {2900, 10848316772222023038u}};
    for (const Case& c : cases) {
        uint64_t digest = 0xCBF29CE484222325u;
        for (uint64_t seed = 0; seed < 40; ++seed) {
            Autopilot plan = StartAutopilot(seed * 0x9E3779B97F4A7C15u, c.count);
            for (const char ch : Phrases(plan, 42000)) {
                digest ^= static_cast<uint8_t>(ch);
                digest *= 0x100000001B3u;
            }
        }
        EXPECT_EQ(digest, c.digest) << "count " << c.count;
    }
}

// The plan as --print-autopilot writes it: a line naming it, the keys and Shift changes of
// each frame, and the end after the last frame (the first tour's opening, as above).
TEST(AutopilotPlan, PrintedAsAScriptThatEndsAtTheLastFrame) {
    const std::string head =
        "# warpfield autopilot, seed 1, 185 stars: keys and Shift changes by frame\n";
    const std::string seedOne = head +
                                "476 shift right\n534 shift none\n1897 shift left\n"
                                "1980 shift none\n2199 key F1\n2392 key F7\n2392 end\n";
    EXPECT_EQ(AutopilotScript(1, 185, 2392), seedOne);
    const scenario::ProgramResult printed =
        scenario::RunProgram({"--print-autopilot=1", "--frames", "2392"});
    EXPECT_EQ(printed.exitCode, 0) << printed.err;
    EXPECT_EQ(printed.out, seedOne);
    EXPECT_EQ(AutopilotScript(1, 185, 0), head + "0 end\n");
    const std::string five = AutopilotScript(20270102, 5, 1470);
    EXPECT_EQ(five.substr(five.find('\n') + 1),
              "263 key F10\n1089 key F10\n1470 key Up\n1470 end\n");
}

}  // namespace
