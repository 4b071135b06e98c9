// SPDX-License-Identifier: GPL-2.0-or-later
// Tests of the autopilot: its flight read from the trace, its plan as a script, the hand-back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "autopilot/autopilot.h"
#include "dos/keyboard.h"
#include "host/host.h"
#include "program/autopilot_run.h"
#include "program/frame_end.h"
#include "program/options.h"
#include "program/script.h"
#include "tests/checks.h"
#include "tests/flight_fixture.h"
#include "tests/frame_end_fixture.h"
#include "tests/run_program.h"

namespace {

using scenario::IsRefusal;
using scenario::ProgramResult;
using scenario::ReadTextFile;
using scenario::RunProgram;
using scenario::ScopedEnv;
using scenario::ScratchDir;
using scenario::WriteTextFile;

// Ten minutes of the flight at 70 frames a second.
constexpr uint32_t kTenMinutes = 42000;
const std::string kFrames = std::to_string(kTenMinutes);

// What a frame of the trace says about the flight, as numbers.
struct Row {
    long frame, firstStar, speed, enlarge, viewX, viewY, starCount, creditsY, trackedStar;
    bool warp, following, starMarked, selecting, panelHidden;
};

std::vector<Row> ReadRows(const std::string& path) {
    std::vector<Row> rows;
    for (const scenario::TraceFrame& t : scenario::ReadTrace(path)) {
        const auto n = [&](const char* name) { return std::atol(t.at(name).c_str()); };
        const auto b = [&](const char* name) { return t.at(name) == "true"; };
        rows.push_back({n("frame"), n("firstStar"), n("speed"), n("enlarge"), n("viewX"),
                        n("viewY"), n("starCount"), n("creditsY"), n("trackedStar"), b("warp"),
                        b("following"), b("starMarked"), b("selecting"), b("panelHidden")});
    }
    return rows;
}

// The first frame at which each part of the flight has been seen, 0 when it has not; the
// steering sweeps as the number of frames in which a cursor key moved the view outwards.
struct Seen {
    long speedUp = 0, slowDown = 0, warpZone = 0, wrap = 0, streaksOn = 0, streaksOff = 0;
    long pick = 0, arrival = 0, zoomIn = 0, zoomOut = 0, panelHidden = 0, panelShown = 0;
    int steeredX = 0, steeredY = 0;
};

// Read from the flight's state frame by frame, not from the plan: what each key does is
// recognised by what only that key does.
Seen WhatTheTraceShows(const std::vector<Row>& rows) {
    Seen seen;
    const auto first = [](long& at, long frame) {
        if (at == 0) at = frame;
    };
    for (size_t i = 1; i < rows.size(); ++i) {
        const Row& was = rows[i - 1];
        const Row& r = rows[i];
        const long zone = 6800 - r.starCount;
        // The credits add to the speed in their frames; only the Shift keys change it after.
        if (was.creditsY == -10 && r.speed > was.speed) first(seen.speedUp, r.frame);
        if (r.speed < was.speed && r.speed > 0) first(seen.slowDown, r.frame);
        if (r.warp && r.firstStar >= zone) first(seen.warpZone, r.frame);
        if (r.firstStar < was.firstStar) first(seen.wrap, r.frame);
        // F6 outside the zone, and F6 again where no wrap switched it off.
        if (r.warp && !was.warp && r.firstStar < zone) first(seen.streaksOn, r.frame);
        if (seen.streaksOn && was.warp && !r.warp && r.firstStar >= was.firstStar)
            first(seen.streaksOff, r.frame);
        // A pick out of the box (the only thing that sets the tracked star; it can come in the
        // frame of F7 itself), then that star, still followed, behind the camera.
        if (r.trackedStar != was.trackedStar && r.starMarked && r.following)
            first(seen.pick, r.frame);
        if (seen.pick && r.starMarked && r.following && r.trackedStar < r.firstStar)
            first(seen.arrival, r.frame);
        // Only Ctrl-Right raises enlarge; follow mode lowers it too, Ctrl-Left alone otherwise.
        if (r.enlarge > was.enlarge) first(seen.zoomIn, r.frame);
        if (r.enlarge < was.enlarge && !r.following && !was.following)
            first(seen.zoomOut, r.frame);
        if (r.panelHidden) first(seen.panelHidden, r.frame);
        if (seen.panelHidden && !r.panelHidden) first(seen.panelShown, r.frame);
        // The automatic steering only brings the view back to the centre when nothing is
        // followed, and a zoom rescales it: outwards with enlarge unchanged is a cursor key.
        if (r.enlarge == was.enlarge && !r.following && !was.following) {
            seen.steeredX += std::labs(r.viewX) > std::labs(was.viewX);
            seen.steeredY += std::labs(r.viewY) > std::labs(was.viewY);
        }
    }
    return seen;
}

// The runs of ten minutes, once for all the tests: two seeds, the first twice and once more as
// the script its plan prints.
class AutopilotFlight : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new ScratchDir;
        const auto fly = [](const std::vector<std::string>& args, const std::string& trace) {
            std::vector<std::string> all = {"--headless", "--frames", kFrames, "--trace",
                                            dir_->Path(trace)};
            all.insert(all.end(), args.begin(), args.end());
            const ProgramResult r = RunProgram(all);
            EXPECT_EQ(r.exitCode, 0) << r.err;
            return ReadTextFile(dir_->Path(trace));
        };
        traces_ = new std::vector<std::string>;
        traces_->push_back(fly({"--autopilot=1"}, "a"));
        traces_->push_back(fly({"--autopilot=1"}, "b"));
        const ProgramResult plan = RunProgram({"--print-autopilot=1", "--frames", kFrames});
        EXPECT_EQ(plan.exitCode, 0) << plan.err;
        plan_ = new std::string(plan.out);
        WriteTextFile(dir_->Path("plan"), plan.out);
        traces_->push_back(fly({"--script", dir_->Path("plan")}, "c"));
        traces_->push_back(fly({"--autopilot=20270102"}, "d"));
        rows_ = new std::vector<Row>(ReadRows(dir_->Path("a")));
        otherRows_ = new std::vector<Row>(ReadRows(dir_->Path("d")));
    }
    static void TearDownTestSuite() {
        delete rows_;
        delete otherRows_;
        delete traces_;
        delete plan_;
        delete dir_;
    }

    static inline ScratchDir* dir_ = nullptr;
    static inline std::vector<std::string>* traces_ = nullptr;  // seed 1, again, script, other
    static inline std::string* plan_ = nullptr;
    static inline std::vector<Row>* rows_ = nullptr;
    static inline std::vector<Row>* otherRows_ = nullptr;
};

TEST_F(AutopilotFlight, TheSameSeedFliesTheSameAndItsPrintedPlanFliesIt) {
    ASSERT_EQ(traces_->size(), 4u);
    const std::string& flown = (*traces_)[0];
    ASSERT_EQ(std::count(flown.begin(), flown.end(), '\n'), kTenMinutes + 1);
    EXPECT_TRUE(flown == (*traces_)[1]) << "the same seed flew differently";
    EXPECT_TRUE(flown == (*traces_)[2]) << "the printed plan flew differently";
    EXPECT_FALSE(flown == (*traces_)[3]) << "two seeds flew the same";
    // The plan is a script of keys and Shift changes that ends the run at the last frame.
    EXPECT_EQ(plan_->rfind("# warpfield autopilot, seed 1, 185 stars", 0), 0u) << *plan_;
    EXPECT_NE(plan_->find(" shift right\n"), std::string::npos);
    EXPECT_NE(plan_->find(" key F7\n"), std::string::npos);
    EXPECT_EQ(plan_->find("Esc"), std::string::npos);
    EXPECT_EQ(plan_->find("F9"), std::string::npos);
    EXPECT_TRUE(plan_->ends_with("\n" + kFrames + " end\n"));
}

// Within ten minutes every part of the flight has been shown, for either seed; the star count
// never changes and Esc never comes.
TEST_F(AutopilotFlight, ShowsEveryPartOfTheFlightWithinTenMinutes) {
    for (const std::vector<Row>* rows : {rows_, otherRows_}) {
        SCOPED_TRACE(rows == rows_ ? "seed 1" : "seed 20270102");
        ASSERT_EQ(rows->size(), kTenMinutes + 1);
        const Seen s = WhatTheTraceShows(*rows);
        EXPECT_GT(s.speedUp, 0) << "right Shift";
        EXPECT_GT(s.slowDown, 0) << "left Shift";
        EXPECT_GT(s.warpZone, 0) << "the warp zone";
        EXPECT_GT(s.wrap, 0) << "the wrap";
        EXPECT_GT(s.streaksOn, 0) << "F6 on";
        EXPECT_GT(s.streaksOff, 0) << "F6 off";
        EXPECT_GT(s.arrival, s.pick) << "a star picked and followed until it passed";
        EXPECT_GT(s.pick, 0) << "a star picked to follow";
        EXPECT_GT(s.zoomIn, 0) << "Ctrl-Right";
        EXPECT_GT(s.zoomOut, 0) << "Ctrl-Left";
        EXPECT_GT(s.panelShown, s.panelHidden) << "F10 twice";
        EXPECT_GT(s.panelHidden, 0) << "F10";
        EXPECT_GE(s.steeredX, 20) << "sweeps across";
        EXPECT_GE(s.steeredY, 20) << "sweeps up and down";
        for (const Row& r : *rows) {
            ASSERT_EQ(r.starCount, 185) << "frame " << r.frame;
        }
    }
}

// The plan over many seeds and the extreme counts: its first tour ends within ten minutes, and
// it presses only keys a person flying would (never Esc, Space or the star-count keys).
TEST(AutopilotPlan, EveryTourFitsTenMinutesAndNoKeyEndsTheFlightOrChangesTheCount) {
    const AutopilotKey never[] = {{false, 27}, {false, ' '}, {true, 0x42}, {true, 0x43}};
    for (const int count : {5, 185, 2900}) {
        for (uint64_t seed = 0; seed < 40; ++seed) {
            SCOPED_TRACE("count " + std::to_string(count) + ", seed " + std::to_string(seed));
            Autopilot plan = StartAutopilot(seed * 0x9E3779B97F4A7C15ull, count);
            ASSERT_LE(plan.TourEnd(), kTourFrames);
            for (uint32_t frame = 1; frame <= kTenMinutes; ++frame) {
                const AutopilotFrame f = plan.Next();
                ASSERT_LE(f.keys.size(), 1u) << "frame " << frame;
                for (const AutopilotKey& key : f.keys)
                    for (const AutopilotKey& bad : never) ASSERT_FALSE(key == bad) << frame;
            }
        }
    }
}

// --- the hand-back, in process -------------------------------------------------------------

// A person at the keyboard: at one frame's turn a key, or a Shift key held from then on.
class PersonHost : public Host {
public:
    PersonHost(uint32_t at, bool shift) : at_(at), shift_(shift) {}
    int16_t Open() override { return kAdapterVGA; }
    bool TakeTurn(uint32_t frame) override {
        if (frame == at_ && !shift_) PushKey(' ');
        if (frame >= at_ && shift_) SetShiftFlags(kLeftShift);
        return false;
    }

private:
    uint32_t at_;
    bool shift_;
};

int handBacks = 0;

class AutopilotHandBack : public FrameEndFixture {};

// Each frame gets the plan's keys and Shift state until a person's key or Shift key: from then
// on the person's alone, the autopilot's Shift key let go, and the program told once.
TEST_F(AutopilotHandBack, APersonsKeyOrShiftTakesTheFlightBack) {
    // Where the plan holds a Shift key, a few frames into the hold.
    Autopilot reference = StartAutopilot(7, 185);
    uint32_t hold = 0;
    while (hold == 0) {
        const AutopilotFrame f = reference.Next();
        if (f.shift > 0) hold = reference.NextFrame() - 1;
    }
    struct Case {
        bool shift;
        std::vector<uint8_t> queued;  // what the frame after the person's turn finds
        uint8_t shiftFlags;
    };
    const Case cases[] = {{false, {' '}, 0}, {true, {}, kLeftShift}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shift ? "Shift" : "key");
        ResetKeyboard();
        handBacks = 0;
        Autopilot plan = StartAutopilot(7, 185), expected = StartAutopilot(7, 185);
        PersonHost person(hold + 2, c.shift);
        SetHost(&person);
        FrameEndSettings settings;
        settings.autopilot = &plan;
        settings.handedBack = [] { ++handBacks; };
        InstallFrameEnd(settings);
        uint8_t planShift = 0;
        for (uint32_t frame = 0; frame < hold + 40; ++frame) {
            ProgramFrameEnd(frame);
            const std::vector<uint8_t> queued = TakeQueue();
            if (frame < hold + 2) {
                const AutopilotFrame f = expected.Next();
                std::vector<uint8_t> keys;
                for (const AutopilotKey& k : f.keys) {
                    if (k.extended) keys.push_back(0);
                    keys.push_back(k.code);
                }
                if (f.shift >= 0) planShift = static_cast<uint8_t>(f.shift);
                ASSERT_EQ(queued, keys) << "frame " << frame;
                ASSERT_EQ(ShiftFlags(), planShift) << "frame " << frame;
                ASSERT_EQ(CurrentAutopilot(), &plan);
            } else {
                ASSERT_EQ(CurrentAutopilot(), nullptr) << "frame " << frame;
                ASSERT_EQ(queued, frame == hold + 2 ? c.queued : std::vector<uint8_t>{})
                    << "frame " << frame;
                ASSERT_EQ(ShiftFlags(), c.shiftFlags) << "frame " << frame;
            }
        }
        EXPECT_NE(planShift, 0) << "the plan held no Shift key when the person came";
        EXPECT_EQ(handBacks, 1);
        ResetFrameEnd();
    }
}

// --- the options ---------------------------------------------------------------------------

TEST(AutopilotOptions, TakesASeedOrNoneOrOffAndRefusesTheRest) {
    struct Case {
        std::vector<std::string> args;
        bool ok, on;
        std::optional<uint64_t> seed;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {{"--autopilot"}, true, true, std::nullopt, {}},
        {{"--autopilot", "500"}, true, true, std::nullopt, {"500"}},  // a word after it is the count
        {{"--autopilot=0"}, true, true, 0u, {}},
        {{"--autopilot=18446744073709551615"}, true, true, UINT64_MAX, {}},
        {{"--autopilot=42", "--autopilot=no"}, true, false, std::nullopt, {}},
        {{"--autopilot=42", "--autopilot"}, true, true, std::nullopt, {}},
        {{"--autopilot=yes"}, true, true, std::nullopt, {}},
        {{"--autopilot=18446744073709551616"}, false, false, std::nullopt, {}},
        {{"--autopilot=-1"}, false, false, std::nullopt, {}},
        {{"--autopilot="}, false, false, std::nullopt, {}},
        {{"--autopilot=12x"}, false, false, std::nullopt, {}},
        {{"--print-autopilot"}, false, false, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        Options o;
        std::string error;
        ASSERT_EQ(ParseOptions(c.args, o, &error), c.ok) << error;
        if (!c.ok) continue;
        EXPECT_EQ(o.autopilot, c.on);
        EXPECT_EQ(o.arguments, c.arguments);
        EXPECT_EQ(o.autopilotSeed, c.on ? c.seed : std::nullopt);
    }
}

// The runs the options cannot make: one line, exit 2, nothing written.
TEST(AutopilotOptions, RefusesRunsItCannotFly) {
    ScratchDir dir;
    WriteTextFile(dir.Path("s"), "5 end\n");
    struct Case {
        std::vector<std::string> args;
        const char* what;
    };
    const Case cases[] = {
        {{"--print-autopilot=3"}, "--print-autopilot needs --frames N"},
        {{"--headless", "--autopilot=3", "--script", dir.Path("s")}, "give one of them"},
        {{"--headless", "--autopilot=3", "--trace", dir.Path("t")}, "needs --frames N"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(IsRefusal(RunProgram(c.args), c.what));
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path("t")));
}

// With no seed each run draws a new one, said with --verbose; a seed given is the one said.
TEST(AutopilotOptions, VerboseSaysTheSeedANewOneEachRunWithoutOne) {
    const auto seedLine = [](const std::string& option) {
        const ProgramResult r =
            RunProgram({"--headless", "--frames", "1", option, "--verbose"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.err;
    };
    EXPECT_EQ(seedLine("--autopilot=99"), "warpfield: autopilot seed 99\n");
    const std::string one = seedLine("--autopilot"), two = seedLine("--autopilot");
    EXPECT_EQ(one.rfind("warpfield: autopilot seed ", 0), 0u) << one;
    EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), 1);
    EXPECT_NE(one, two);
}

// The setting: a window run takes it, the command line over it; a script on the command line
// takes the keys from it.
TEST(AutopilotOptions, TheSettingIsAWindowRunsAndTheCommandLineWins) {
    ScratchDir home;
    ScopedEnv xdg("XDG_CONFIG_HOME", home.Path().c_str());
    ASSERT_EQ(mkdir(home.Path("warpfield").c_str(), 0755), 0);
    const std::string path = home.Path("warpfield/warpfield.conf");
    WriteTextFile(path, "autopilot = 42\n");
    struct Case {
        std::vector<std::string> args;
        const char* line;
    };
    const Case cases[] = {
        {{}, "autopilot = 42          # file, line 1\n"},
        {{"--autopilot=no"}, "autopilot = off         # command line\n"},
        {{"--autopilot"}, "autopilot = on          # command line\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--print-config"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult r = RunProgram(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << c.line << "in:\n" << r.out;
    }
    WriteTextFile(path, "autopilot = sometimes\n");
    EXPECT_TRUE(IsRefusal(RunProgram({"--print-config"}),
                          "bad value 'sometimes' for --autopilot"));
}

}  // namespace
