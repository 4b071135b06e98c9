// SPDX-License-Identifier: GPL-2.0-or-later
// The flight fuzzer's ground: its saved moments are the flight states they are named after, and
// an input played from a restored moment flies frame for frame as its script does in the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dos/speaker.h"
#include "flight/flight.h"
#include "flight/state.h"
#include "fuzz/flight_input.h"
#include "host/host.h"
#include "panel/panel.h"
#include "program/frame_end.h"
#include "flight/saved_moment.h"
#include "program/script.h"
#include "flight/graphics_start.h"
#include "program/reset.h"
#include "output/trace.h"
#include "tests/run_program.h"

namespace {

using namespace flight_input;
using scenario::ProgramResult;
using scenario::ReadTextFile;
using scenario::RunProgram;
using scenario::ScratchDir;
using scenario::WriteTextFile;

// Every moment flown once for the whole suite (the warp zone is 3340 frames away).
class FlightFuzzTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (size_t m = 0; m < kMomentCount; ++m) moments_[m] = FlyToMoment(kMoments[m], "2895");
    }
    static void TearDownTestSuite() {
        for (auto& m : moments_) m.reset();
        ResetToPowerOn();
    }
    static std::unique_ptr<SavedMoment> moments_[kMomentCount];
};
std::unique_ptr<SavedMoment> FlightFuzzTest::moments_[kMomentCount];

// The frame's sound as a host takes it, which the trace's speaker CRC leaves out: the star
// steps of the frame, each change at the step it came in, each bell's step.
std::string Timeline() {
    std::ostringstream text;
    text << "steps " << StarSteps();
    for (unsigned i = 0; i < SpeakerEventCount(); ++i)
        text << ' ' << SpeakerEvents()[i].hz << '@' << SpeakerEvents()[i].step;
    for (unsigned i = 0; i < BellStepCount(); ++i) text << " bell@" << BellSteps()[i];
    return text.str();
}

std::vector<std::string> lines, timelines;
bool CollectLine(uint32_t frame) {
    char line[kTraceLineMax];
    lines.emplace_back(line, FormatTraceLine(frame, line) - 1);
    timelines.push_back(Timeline());
    ClearSpeakerEvents();
    return false;
}

// The reference for the timeline: the script flown from the start in this process, through the
// program's frame end, with a host that keeps each frame's sound after `from`.
class TimelineHost : public Host {
public:
    explicit TimelineHost(uint32_t from) : from_(from) {}
    int16_t Open() override { return kAdapterVGA; }
    bool TakeTurn(uint32_t frame) override {
        if (frame > from_) timelines_.push_back(Timeline());
        return false;
    }
    std::vector<std::string> timelines_;

private:
    uint32_t from_;
};

std::vector<std::string> TimelinesFromTheStart(const std::string& scriptText,
                                               const std::string& commandTail, uint32_t from) {
    ResetToPowerOn();
    TimelineHost host(from);
    SetHost(&host);
    Script script;
    std::string error;
    EXPECT_TRUE(ParseScript(scriptText, "replay", script, &error)) << error;
    SetCommandTail(commandTail);
    InstallFrameEnd({0, &script, 0});
    StartGraphics();
    SetUpFlight();
    if (!EndFrame()) {
        while (FlyFrame()) {
        }
    }
    ResetFrameEnd();
    SetFrameEndHandler(nullptr);
    SetHost(nullptr);
    return host.timelines_;
}

TEST_F(FlightFuzzTest, EachMomentIsTheStateItIsNamedAfter) {
    constexpr int16_t kCount = kDefaultStarCount;
    const std::function<void(const SavedMoment&)> expect[kMomentCount] = {
        [](const SavedMoment& s) {  // set-up, here with 2895 on the command line
            EXPECT_EQ(s.flight.starCount, 2895);
            EXPECT_EQ(s.flight.creditsY, 220) << "no credits yet";
            EXPECT_EQ(s.flight.speed, 100);
        },
        [](const SavedMoment& s) {  // after the credits
            EXPECT_EQ(s.flight.creditsY, -10);
            EXPECT_EQ(s.flight.speed, 100 + 230 * 40) << "230 credits steps, 40 faster each";
            EXPECT_FALSE(s.flight.warp);
        },
        [](const SavedMoment& s) {  // following a star, being steered to it
            EXPECT_TRUE(s.flight.following);
            EXPECT_TRUE(s.flight.starMarked);
            EXPECT_TRUE(s.flight.autoSteer);
            EXPECT_GT(s.flight.trackedStar, s.flight.firstStar) << "the star is still ahead";
        },
        [](const SavedMoment& s) {  // sound on, zoomed in and steered, the panel frozen, slowing
            EXPECT_TRUE(s.flight.soundOn);
            EXPECT_EQ(s.keyboard.shiftFlags, kLeftShift);
            EXPECT_LT(s.flight.speed, 100 + 230 * 40 - 1000);
            EXPECT_TRUE(s.panel.hidden);
            EXPECT_GT(s.flight.enlarge, 15);
            EXPECT_NE(s.flight.viewX, 0);
            EXPECT_NE(s.flight.viewY, 0);
        },
        [](const SavedMoment& s) {  // in the warp zone
            EXPECT_TRUE(s.flight.warp);
            EXPECT_GE(s.flight.firstStar, 6800 - kCount);
            EXPECT_LT(s.flight.firstStar, 6900 - kCount);
        },
        [](const SavedMoment& s) {  // at the wrap edge
            EXPECT_TRUE(s.flight.warp);
            EXPECT_GT(s.flight.firstStar, 6880 - kCount);
        },
        [](const SavedMoment& s) {  // 2900 stars
            EXPECT_EQ(s.flight.starCount, 2900);
            EXPECT_EQ(s.flight.creditsY, -10);
        },
        [](const SavedMoment& s) {  // 5 stars
            EXPECT_EQ(s.flight.starCount, 5);
            EXPECT_EQ(s.flight.bandSize, 1);
            EXPECT_EQ(s.flight.creditsY, -10);
        },
    };
    for (size_t m = 0; m < kMomentCount; ++m) {
        SCOPED_TRACE(kMoments[m].name);
        EXPECT_EQ(moments_[m]->frameNumber, kMoments[m].frame + 1);
        EXPECT_EQ(moments_[m]->keyboard.head, moments_[m]->keyboard.tail) << "no key waiting";
        expect[m](*moments_[m]);
    }

    // Two frames after the wrap edge the flight is back at the start of the catalogue.
    RestoreMoment(*moments_[5]);
    SetFrameEndHandler(nullptr);
    ASSERT_TRUE(FlyFrame());
    EXPECT_GT(flight.firstStar, 1);
    ASSERT_TRUE(FlyFrame());
    EXPECT_EQ(flight.firstStar, 1);
    EXPECT_EQ(flight.position, 1.0);
    EXPECT_FALSE(flight.warp);
}

// An input of every kind of op: Shift held and let go, command keys with and without a frame
// after, raw scan codes, two keys in one frame (the second thrown away), characters, flights of
// several frames, and Esc at the end.
std::vector<uint8_t> Ops() {
    return {
        0x03, 0x03,              // 4 frames as the moment left them
        0x02, 0x01, 0x03, 0x05,  // right Shift, 6 frames
        0x02, 0x00, 0x05, 0x07,  // let go; F8, a frame
        0x05, 0x09, 0x03, 0x0F,  // F10, a frame; 16 frames
        0x05, 0x09, 0x05, 0x13,  // F10; CtrlRight
        0x05, 0x03, 0x03, 0x0F,  // F4; 16 frames
        0x05, 0x06, 0x03, 0x0F,  // F7; 16 frames
        0x0D, 0x4D, 0x01, 0x0C,  // scan code 0x4D (Right), a frame; Left waits...
        0x04, 0x20,              // ...with Space, thrown away; a frame
        0x05, 0x01, 0x03, 0x0F,  // F2 (sound); 16 frames
        0x02, 0x02, 0x03, 0x07,  // left Shift; 8 frames
        0x02, 0x03, 0x06, 0x00,  // both; none, a frame
        0x05, 0x05, 0x03, 0x0F,  // F6 (warp streaks); 16 frames
        0x0D, 0x47, 0x05, 0x08,  // scan code 0x47 (Home), a frame; F9, a frame
        0x04, 0x61, 0x03, 0x0F,  // a, a frame; 16 frames
        0x04, 0x1B,              // Esc
    };
}

TEST_F(FlightFuzzTest, AnInputFromARestoredMomentFliesAsItsScriptDoesInTheProgram) {
    ScratchDir dir;
    // Restored in reverse order, so that each comes after the state of another.
    for (size_t m = kMomentCount; m-- > 0;) {
        const Moment& moment = kMoments[m];
        SCOPED_TRACE(moment.name);
        std::vector<uint8_t> data = {static_cast<uint8_t>(m)};
        if (m == 0) data.insert(data.end(), {5, ' ', '2', '8', '9', '5'});
        const std::vector<uint8_t> ops = Ops();
        data.insert(data.end(), ops.begin(), ops.end());
        const Input in = Split(data.data(), data.size());
        ASSERT_EQ(in.moment, m);

        RestoreMoment(*moments_[m]);
        lines.clear();
        timelines.clear();
        SetFrameEndHandler(CollectLine);
        LivePlayer player;
        const uint32_t frames = Play(in, flight.starCount, player);
        SetFrameEndHandler(nullptr);
        ASSERT_GT(frames, 30u);
        ASSERT_FALSE(lines.empty());

        const std::string script = ScriptFor(in, moments_[m]->flight.starCount);
        WriteTextFile(dir.Path("s.txt"), script);
        std::vector<std::string> args = {"--headless", "--script", dir.Path("s.txt"), "--trace",
                                         dir.Path("t")};
        if (m == 0)
            args.insert(args.end(), {"--", " 2895"});
        else
            args.push_back(moment.count);
        const ProgramResult r = RunProgram(args);
        ASSERT_EQ(r.exitCode, 0) << r.err << script;

        std::vector<std::string> expected;
        std::istringstream trace(ReadTextFile(dir.Path("t")));
        std::string line;
        for (uint32_t frame = 0; std::getline(trace, line); ++frame)
            if (frame > moment.frame) expected.push_back(line);
        ASSERT_EQ(lines.size(), expected.size()) << script;
        for (size_t i = 0; i < lines.size(); ++i)
            ASSERT_EQ(lines[i], expected[i]) << "frame " << moment.frame + 1 + i << "\n" << script;

        // The sound's timing too, frame for frame: each change and bell at its star step.
        const std::vector<std::string> fromStart = TimelinesFromTheStart(
            script, m == 0 ? std::string(in.commandLine) : std::string(moment.count),
            moment.frame);
        ASSERT_EQ(timelines.size(), fromStart.size()) << script;
        for (size_t i = 0; i < timelines.size(); ++i)
            ASSERT_EQ(timelines[i], fromStart[i]) << "frame " << moment.frame + 1 + i;
    }
    ResetToPowerOn();
}

// The seed generator writes a script's keys and Shift changes as an input that plays them on
// the same frames: its replay script is the original, less the snapshots, with the end.
TEST(FlightFuzzSeeds, AScriptTurnedIntoAnInputReplaysAsThatScript) {
    if (scenario::FindProgram("python3").empty()) GTEST_SKIP() << "no python3";
    ScratchDir dir;
    const std::string source = WARPFIELD_SOURCE_DIR;
    const std::string script = dir.Path("keys.txt");
    const std::string original =
        "2 key F4 Space\n"
        "3 shift right\n"
        "40 key F7 scan:153 char:7\n"
        "41 key CtrlLeft\n"
        "41 shift both\n"
        "41 snap s.png\n"
        "100 key Insert\n"
        "130 shift none\n";
    WriteTextFile(script, original + "150 end\n");
    const ProgramResult seeds =
        scenario::RunProcess({.program = "python3",
                              .args = {source + "/scripts/fuzz_seeds.py", "--out", dir.Path(),
                                       "--count", "2895", script},
                              .out = scenario::Stream::Null()});
    ASSERT_EQ(seeds.exitCode, 0) << seeds.err;

    const std::string data = ReadTextFile(dir.Path("flight_fuzz/keys-m0"));
    const Input in = Split(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    EXPECT_EQ(in.commandLine, "2895");
    std::string expected;
    std::istringstream lines(original);
    for (std::string line; std::getline(lines, line);)
        if (line.find("snap") == std::string::npos) expected += line + "\n";
    std::string replay = ScriptFor(in, 185);  // few enough frames for any count
    replay = replay.substr(replay.find('\n') + 1);
    EXPECT_EQ(replay, expected + "150 end\n");
    EXPECT_EQ(ReadTextFile(dir.Path("script_fuzz/keys")), original + "150 end\n");

    // From a moment the same keys, counted from the first frame after it.
    const std::string fromWarp = ReadTextFile(dir.Path("flight_fuzz/keys-m4"));
    const Input warp = Split(reinterpret_cast<const uint8_t*>(fromWarp.data()), fromWarp.size());
    ASSERT_EQ(warp.moment, 4u);
    const std::string warpReplay = ScriptFor(warp, 185);
    EXPECT_NE(warpReplay.find("\n3341 key F4 Space\n3342 shift right\n3379 key F7"),
              std::string::npos)
        << warpReplay;
}

}  // namespace
