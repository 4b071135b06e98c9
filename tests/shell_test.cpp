// SPDX-License-Identifier: GPL-2.0-or-later
// Tests of the program: trace and frame end in process, and the real program run headless.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dos/keyboard.h"
#include "dos/speaker.h"
#include "flight/catalogue.h"
#include "flight/state.h"
#include "output/trace.h"
#include "panel/panel.h"
#include "program/frame_end.h"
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
using scenario::ScratchDir;
using scenario::WriteTextFile;

// Checks the program at two levels. The in-process tests set the flight, speaker and screen
// globals by hand, then call the trace formatter or the frame end directly and compare exact text,
// CRCs and queue contents. The later tests start the real program with --headless in a scratch
// folder and judge it by its exit code, console output and the trace, record and snapshot files it
// leaves. Frames count from 0 throughout, so a run limited to N frames leaves N + 1 trace lines.
const char kNotInitialized[] = "BGI Error: Graphics not initialized (use InitGraph)\n";

// The order is part of the trace format, since the names are compared by position. Positions 17 to
// 24, quitRequested to panelHidden, are the true/false fields, and the per-line test below relies
// on those numbers. A field added or moved here means changing that range and the literal line in
// WritesTheFieldsInOrderWithTheirJsonTypes too.
const std::vector<std::string> kTraceFields = {
    "frame",       "position",   "firstStar", "speed",     "enlarge",    "prevEnlarge",
    "viewX",       "viewY",      "targetX",   "targetY",   "markX",      "markY",
    "trackedStar", "starCount",  "bandSize",  "creditsY",  "randomSeed", "quitRequested",
    "soundOn",     "starMarked", "following", "autoSteer", "warp",       "selecting",
    "panelHidden", "screen",     "speaker",   "tone",      "bells"};

// --- in process -------------------------------------------------------------------------------

class TraceLineTest : public FlightFixture {
protected:
    // Flight, speaker and screen are globals shared by the whole test process, so what a test sets
    // here would otherwise leak into the next one.
    void TearDown() override {
        ResetFlight();
        ResetSpeaker();
        ResetGraphics();
    }
};

TEST_F(TraceLineTest, WritesTheFieldsInOrderWithTheirJsonTypes) {
    ClearDevice();
    // Doubles near 1.1 lie about 2.2e-16 apart, so this sum lands on the neighbour just above 1.1.
    // With 16 digits it would print as plain 1.1 and read back as a different number.
    flight.position = 1.1 + 2e-16;  // needs all 17 digits to read back
    flight.firstStar = 6715;
    flight.speed = 19999;
    flight.viewX = -1500;
    // The lowest 16-bit value, so the sign and all five digits must come through.
    flight.markY = -32768;
    flight.soundOn = true;
    flight.warp = true;
    panelHidden = true;
    // Above 2147483647, so a seed printed as a signed 32-bit number would come out negative.
    randomSeed = 4000000000u;
    Sound(440);
    CountBell();
    char line[kTraceLineMax];
    // FormatTraceLine returns the length of the line, newline included, and the string is cut from
    // the buffer by that length.
    const std::string text(line, FormatTraceLine(77, line));
    const std::vector<uint8_t> black(kScreenPixels, 0);
    // The frequency goes in low byte first: 440 is 0x01B8, hence B8 then 01.
    const uint8_t tone[] = {'S', 0xB8, 0x01};  // 440 Hz
    char crcs[64];
    std::snprintf(crcs, sizeof crcs, "\"screen\":\"%08x\",\"speaker\":\"%08x\"",
                  scenario::png_detail::Crc(black.data(), black.size()),
                  scenario::png_detail::Crc(tone, sizeof tone));
    // Fields not set above are expected at their starting values, such as enlarge 8, trackedStar
    // 1000 and starCount 185, so a changed default fails here as well.
    EXPECT_EQ(text,
              "{\"frame\":77,\"position\":1.1000000000000003,\"firstStar\":6715,\"speed\":19999,"
              "\"enlarge\":8,\"prevEnlarge\":8,\"viewX\":-1500,\"viewY\":0,\"targetX\":0,"
              "\"targetY\":0,\"markX\":0,\"markY\":-32768,\"trackedStar\":1000,\"starCount\":185,"
              "\"bandSize\":37,\"creditsY\":220,\"randomSeed\":4000000000,\"quitRequested\":false,"
              "\"soundOn\":true,\"starMarked\":false,\"following\":false,\"autoSteer\":false,"
              "\"warp\":true,\"selecting\":false,\"panelHidden\":true," +
                  std::string(crcs) + ",\"tone\":440,\"bells\":1}\n");
}

// The CRCs are over the screen's indices, and over 'S' lo hi / 'N' per speaker change.
TEST_F(TraceLineTest, TakesTheCrcsOfScreenAndSpeakerEvents) {
    std::vector<uint8_t> screen(kScreenPixels, 0);
    ClearDevice();
    EXPECT_EQ(ScreenCrc(), scenario::png_detail::Crc(screen.data(), screen.size()));
    // The bottom right pixel is the last byte of the 640 by 200 screen, index 199 * 640 + 639 =
    // 127999. A CRC that stopped short of the end would miss this change.
    PutPixel(639, 199, 14);
    screen.back() = 14;
    EXPECT_EQ(ScreenCrc(), scenario::png_detail::Crc(screen.data(), screen.size()));

    // With no events the CRC runs over zero bytes, which gives 0.
    EXPECT_EQ(SpeakerCrc(), 0u);
    Sound(300);
    NoSound();
    Sound(1000);
    // Two tones with a silence between: 300 is 0x012C and 1000 is 0x03E8, low byte first. The 'N'
    // stands alone, without frequency bytes.
    const uint8_t events[] = {'S', 0x2C, 0x01, 'N', 'S', 0xE8, 0x03};
    EXPECT_EQ(SpeakerCrc(), scenario::png_detail::Crc(events, sizeof events));
}

// A host that delivers given keys and Shift states and asks for the end at a given frame.
class FakeHost : public Host {
public:
    int16_t Open() override { return kAdapterVGA; }
    // Called at the end of a frame, so what it delivers at frame 1 is first seen in frame 2. Right
    // Shift goes up at frame 2 and down again at frame 3, so that it is once released while the
    // script presses left and once held together with it. Returning true asks for the end of the
    // run.
    bool TakeTurn(uint32_t frame) override {
        if (frame == 1) {
            PushKey('a');
            SetShiftFlags(kRightShift);
        }
        if (frame == 2) SetShiftFlags(0);
        if (frame == 3) SetShiftFlags(kRightShift);
        return frame == 4;
    }
};

class FrameEndTest : public FrameEndFixture {};

// The host's keys come first, the script's after; the Shift states are ORed; the record holds
// what each frame found waiting and the end the host asked for.
TEST_F(FrameEndTest, MergesHostAndScriptInputAndRecordsIt) {
    Script script;
    // A script line names the frame in which its input is seen, so the keys of frame 2 are queued
    // by the frame end of frame 1.
    ASSERT_TRUE(ParseScript("2 key Up Esc\n3 shift left\n", "s", script, nullptr));
    ScratchDir dir;
    const std::string record = dir.Path("rec.txt");
    ASSERT_TRUE(OpenRecord(record, nullptr));
    FakeHost host;
    SetHost(&host);
    // A frame count of 0 sets no limit, which leaves the end to the host.
    InstallFrameEnd({0, &script});

    struct Step {
        uint32_t frame;
        std::vector<uint8_t> queued;  // waiting when frame + 1 begins
        uint8_t shift;                // held in frame + 1
        bool ends;
    };
    // In row 1 the host's 'a' precedes the script's keys, Up being the two bytes 0 and 0x48 and
    // Esc the single 27. The script's left Shift holds from frame 3 on, as no later line releases
    // it, so rows 3 and 4 show it combined with the host's right Shift.
    const Step steps[] = {
        {0, {}, 0, false},
        {1, {'a', 0, 0x48, 27}, kRightShift, false},
        {2, {}, kLeftShift, false},
        {3, {}, kLeftShift | kRightShift, false},
        {4, {}, kLeftShift | kRightShift, true},
    };
    for (const Step& s : steps) {
        // Leaves a speaker event pending, so that the count of 0 after the call shows the frame
        // end cleared it.
        Sound(500);
        EXPECT_EQ(ProgramFrameEnd(s.frame), s.ends) << "frame " << s.frame;
        EXPECT_EQ(SpeakerEventCount(), 0u) << "frame " << s.frame;
        // Taking the queue also empties it, so each row sees just the keys its own frame end
        // delivered.
        EXPECT_EQ(TakeQueue(), s.queued) << "frame " << s.frame;
        EXPECT_EQ(ShiftFlags(), s.shift) << "frame " << s.frame;
        NoSound();
    }
    // The record uses the script's own notation and its frame numbers: input delivered at the end
    // of frame 1 is written as frame 2. Shift is written when the combined state changes, so "3
    // shift left" covers both the host's release and the script's press. The end belongs to the
    // frame that was just finished, 4.
    EXPECT_EQ(ReadTextFile(record),
              "# warpfield recording: keys and Shift changes by frame\n"
              "2 key char:97 Up Esc\n"
              "2 shift right\n"
              "3 shift left\n"
              "4 shift both\n"
              "4 end\n");
}

TEST_F(FrameEndTest, EndsAfterTheLastFrameOrTheScriptedEnd) {
    Script script;
    ASSERT_TRUE(ParseScript("6 end\n", "s", script, nullptr));
    struct Case {
        uint32_t frames;
        const Script* script;
        uint32_t lastFrame;
    };
    // With both a limit and a scripted end, the earlier one wins: 9 against 6 ends at 6, and 2
    // against 6 ends at 2.
    const Case cases[] = {
        {3, nullptr, 3}, {1, nullptr, 1}, {0, &script, 6}, {9, &script, 6}, {2, &script, 2}};
    for (const Case& c : cases) {
        InstallFrameEnd({c.frames, c.script});
        // The bound of 20 lies beyond every expected end, so a frame end that never says stop
        // fails the comparison instead of hanging the test.
        uint32_t frame = 0;
        while (!ProgramFrameEnd(frame) && frame < 20) ++frame;
        EXPECT_EQ(frame, c.lastFrame) << "--frames " << c.frames;
    }
}

// A run that only --frames or its script can end, still flying after the script's last frame,
// never would: refused then. Not when it has an end, nor when Esc was read in that frame.
TEST_F(FrameEndTest, RunStillFlyingPastItsScriptIsRefused) {
    Script script;
    ASSERT_TRUE(ParseScript("2 key Space Esc\n", "s", script, nullptr));
    InstallFrameEnd({0, &script, 0, true});
    EXPECT_FALSE(ProgramFrameEnd(0));
    EXPECT_FALSE(ProgramFrameEnd(1));
    // The exit check runs the call in a child process. The state in this process stays as it was
    // before frame 2, which is why the same frame can be ended again below with quitRequested set.
    EXPECT_EXIT(ProgramFrameEnd(2), testing::ExitedWithCode(2),
                "^warpfield: the script is used up after frame 2 and the flight goes on");
    flight.quitRequested = true;  // the Esc was read
    EXPECT_FALSE(ProgramFrameEnd(2));
    flight.quitRequested = false;

    Script ends;
    ASSERT_TRUE(ParseScript("2 key Space\n9 end\n", "s", ends, nullptr));
    InstallFrameEnd({0, &ends, 0, true});
    // Frames 2 to 8 have no more keys to wait for, yet are not refused, because the end line at 9
    // is still to come.
    for (uint32_t frame = 0; frame < 9; ++frame) EXPECT_FALSE(ProgramFrameEnd(frame));
    EXPECT_TRUE(ProgramFrameEnd(9));
}

// --- the program ------------------------------------------------------------------------------

std::vector<std::string> Headless(std::vector<std::string> args) {
    // The option goes in front, so it still counts as an option when the arguments contain "--",
    // and the caller's last argument stays last for the failure messages.
    args.insert(args.begin(), "--headless");
    return args;
}

TEST(Program, FailedGraphicsStartWritesTheBgiLineAndExits1) {
    ScratchDir dir;
    // The two forms of passing a value, separate and with "=", must both work. The first command
    // line has no --frames, which a plain --headless is refused for, and still has to end with the
    // BGI line and exit code 1.
    for (const auto& args :
         {std::vector<std::string>{"--headless", "--adapter", "none"},
          {"--headless", "--adapter=none", "--frames", "5", "--trace", dir.Path("t")}}) {
        const ProgramResult r = RunProgram(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, kNotInitialized);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path("t")));  // no frame ran, nothing opened
}

// Every refusal is one line "warpfield: ..." on the console and exit code 2.
TEST(Program, RefusesBadCommandLinesInOneLine) {
    ScratchDir dir;
    WriteTextFile(dir.Path("bad.txt"), "# keys\n1 key Up\n\n2 key Nope\n");
    WriteTextFile(dir.Path("snap.txt"), "1 snap " + dir.Path("no/such/dir/shot.png") + "\n");
    WriteTextFile(dir.Path("quiet.txt"), "3 key Space\n");
    struct Case {
        std::vector<std::string> args;
        std::string what;  // the line holds this
    };
    // The paths below no/ cannot be opened because their folder does not exist. /dev/full opens
    // normally and fails on writing, so those two cases cover output errors that show up later
    // than the open.
    const Case cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--headless", "--frames", "0"}, "--frames"},
        {{"--headless", "--fps", "2000"}, "--fps"},
        {{"--headless"}, "--frames"},
        {Headless({"--script", dir.Path("quiet.txt")}), "--frames"},
        {Headless({"--frames", "2", "--script", dir.Path("bad.txt")}),
         dir.Path("bad.txt") + ":4: "},
        {Headless({"--frames", "2", "--script", dir.Path("none.txt")}), dir.Path("none.txt")},
        {Headless({"--frames", "2", "--trace", dir.Path("no/t.jsonl")}), dir.Path("no/t.jsonl")},
        {Headless({"--frames", "2", "--trace", "/dev/full"}), "/dev/full"},
        {Headless({"--frames", "2", "--record", dir.Path("no/r.txt")}), dir.Path("no/r.txt")},
        {Headless({"--frames", "2", "--record", "/dev/full"}), "/dev/full"},
        {Headless({"--frames", "2", "--script", dir.Path("snap.txt")}),
         dir.Path("no/such/dir/shot.png")},
    };
    for (const Case& c : cases) {
        const scenario::Untouched folder({dir.Path()});
        EXPECT_TRUE(IsRefusal(RunProgram(c.args), c.what, folder)) << c.args.back();
    }
}

TEST(Program, BadScriptRunsNothing) {
    ScratchDir dir;
    WriteTextFile(dir.Path("bad.txt"), "0 snap shot.png\n5 shift sideways\n");
    const scenario::Untouched files({dir.Path(), "shot.png"});
    const ProgramResult r =
        RunProgram(Headless({"--frames", "9", "--script", dir.Path("bad.txt"), "--trace",
                             dir.Path("t"), "--record", dir.Path("r")}));
    EXPECT_TRUE(IsRefusal(r, dir.Path("bad.txt") + ":2: ", files));
}

TEST(Program, HelpAndVersion) {
    const ProgramResult help = RunProgram({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Exit codes"), std::string::npos);
    EXPECT_EQ(help.err, "");
    const ProgramResult version = RunProgram({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix.
    EXPECT_EQ(version.out.rfind("warpfield ", 0), 0u);
}

bool IsHex8(const std::string& v) {
    // The value still has its quotes, making 10 characters. The search starts after the opening
    // quote and must stop first at index 9, the closing quote, so indices 1 to 8 are all
    // lower-case hex digits.
    return v.size() == 10 && v.front() == '"' && v.back() == '"' &&
           v.find_first_not_of("0123456789abcdef", 1) == 9;
}

TEST(Program, TraceHasALinePerFrameInTheFieldOrder) {
    ScratchDir dir;
    const ProgramResult r = RunProgram(Headless({"--frames", "3", "--trace", dir.Path("t")}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines;
    std::istringstream text(ReadTextFile(dir.Path("t")));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    // Frames 0 to 3: the limit names the last frame, not the number of frames.
    ASSERT_EQ(lines.size(), 4u);
    for (size_t f = 0; f < lines.size(); ++f) {
        const auto fields = scenario::ParseTraceLine(lines[f]);
        // Must stop the test on a mismatch, because the loop below indexes kTraceFields by the
        // position in the line.
        ASSERT_EQ(fields.size(), kTraceFields.size()) << lines[f];
        for (size_t i = 0; i < fields.size(); ++i) {
            const auto& [name, value] = fields[i];
            EXPECT_EQ(name, kTraceFields[i]);
            // The true/false fields, quitRequested to panelHidden, by their position in
            // kTraceFields.
            if (i >= 17 && i <= 24) {
                EXPECT_TRUE(value == "true" || value == "false") << name << value;
            } else if (name == "screen" || name == "speaker") {
                EXPECT_TRUE(IsHex8(value)) << name << value;
            } else if (name == "position") {
                char* end = nullptr;
                // The end pointer must reach the end of the text, so the whole value is one number
                // with nothing trailing.
                std::strtod(value.c_str(), &end);
                EXPECT_EQ(end, value.c_str() + value.size()) << value;
            } else {
                EXPECT_EQ(value.find_first_not_of("-0123456789"), std::string::npos)
                    << name << value;
            }
        }
        EXPECT_EQ(fields[0].second, std::to_string(f));
    }
    const auto frames = scenario::ReadTrace(dir.Path("t"));
    EXPECT_EQ(frames[0].at("position"), "1");
    EXPECT_EQ(frames[0].at("bells"), "1");  // the bell after the catalogue
}

// A snapshot is the screen at the frame's trace point: its pixels give the trace's CRC.
TEST(Program, SnapshotsShowTheScreenTheTraceDescribes) {
    ScratchDir dir;
    // Frame 12 has two snapshots, which shows that one frame can write several files with the same
    // content.
    WriteTextFile(dir.Path("s.txt"), "0 snap " + dir.Path("f0.png") + "\n12 snap " +
                                         dir.Path("f12.png") + "\n12 snap " +
                                         dir.Path("again.png") + "\n");
    const ProgramResult r = RunProgram(
        Headless({"--frames", "12", "--script", dir.Path("s.txt"), "--trace", dir.Path("t")}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto trace = scenario::ReadTrace(dir.Path("t"));
    ASSERT_EQ(trace.size(), 13u);
    for (const auto& [file, frame] : {std::pair{"f0.png", 0}, {"f12.png", 12}, {"again.png", 12}}) {
        const scenario::Snapshot shot = scenario::ReadSnapshot(dir.Path(file));
        ASSERT_TRUE(shot.error.empty()) << shot.error;
        ASSERT_EQ(shot.width, 640);
        ASSERT_EQ(shot.height, 200);
        // Eight hex digits and the terminating zero. ReadTrace gives the value without its quotes,
        // so the two compare directly.
        char crc[9];
        std::snprintf(crc, sizeof crc, "%08x",
                      scenario::png_detail::Crc(shot.pixels.data(), shot.pixels.size()));
        EXPECT_EQ(trace[static_cast<size_t>(frame)].at("screen"), crc) << file;
    }
    // The two frames must differ, or a snapshot taken at the wrong frame would pass the comparison
    // above.
    EXPECT_NE(trace[0].at("screen"), trace[12].at("screen"));
}

TEST(Program, RunEndsAfterEscEndOrTheLastFrame) {
    struct Case {
        const char* script;
        std::vector<std::string> more;
        size_t lines;  // trace lines: frames 0 .. lines - 1
    };
    // An Esc or an end line in the script is enough to run without --frames. In the second case
    // Esc is read before the Right queued behind it, so the run is over at frame 2 and the Esc at
    // frame 9 is never reached. In the last two the earlier of limit and script decides: 2 before
    // 9 gives 3 lines, 4 before 7 gives 5.
    const Case cases[] = {
        {"3 key Esc\n", {}, 4},
        {"2 key Esc Right\n9 key Esc\n", {}, 3},  // keys wait in order
        {"5 end\n", {}, 6},
        {"0 end\n", {}, 1},
        {"9 key Esc\n", {"--frames", "2"}, 3},
        {"4 end\n", {"--frames=7"}, 5},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        WriteTextFile(dir.Path("s.txt"), c.script);
        std::vector<std::string> args =
            Headless({"--script", dir.Path("s.txt"), "--trace", dir.Path("t")});
        args.insert(args.end(), c.more.begin(), c.more.end());
        const ProgramResult r = RunProgram(args);
        EXPECT_EQ(r.exitCode, 0) << c.script << r.err;
        EXPECT_EQ(r.err, "") << c.script;
        const auto trace = scenario::ReadTrace(dir.Path("t"));
        ASSERT_EQ(trace.size(), c.lines) << c.script;
        EXPECT_EQ(trace.back().at("frame"), std::to_string(c.lines - 1));
    }
}

// Keys wait when their frame begins and Shift is held from its frame on: frame F's speed moves
// by the 40 of the credits, plus one per star step (186) under right Shift.
TEST(Program, ScriptedInputArrivesAtItsFrame) {
    ScratchDir dir;
    WriteTextFile(dir.Path("s.txt"), "2 shift right\n4 shift none\n6 key F5\n");
    const ProgramResult r = RunProgram(
        Headless({"--frames", "6", "--script", dir.Path("s.txt"), "--trace", dir.Path("t")}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto trace = scenario::ReadTrace(dir.Path("t"));
    ASSERT_EQ(trace.size(), 7u);
    // Frame 1 adds 40 to 100. Frames 2 and 3, under right Shift, add 40 + 186 = 226 each: 366,
    // then 592. From frame 4 Shift is up and the steps are 40 again, until F5 in frame 6 drops the
    // speed and only that frame's 40 remains.
    const int expected[] = {100, 140, 366, 592, 632, 672, 40};
    for (size_t f = 0; f < trace.size(); ++f)
        EXPECT_EQ(trace[f].at("speed"), std::to_string(expected[f])) << f;
}

TEST(Program, CommandLineArgumentReachesTheFlight) {
    struct Case {
        std::vector<std::string> args;
        const char* starCount;
    };
    // The first plain argument sets the star count and a later one, the 7, is ignored. 3000 is cut
    // to 2900, and text that is no number leaves the default of 185. After "--" even "--frames" is
    // a plain argument, so it also gives 185 instead of being read as an option.
    const Case cases[] = {
        {{"50"}, "50"},   {{"40", "--frames", "1", "7"}, "40"}, {{"3000"}, "2900"},
        {{"abc"}, "185"}, {{"--", "--frames"}, "185"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        std::vector<std::string> args = Headless({"--frames=1", "--trace", dir.Path("t")});
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult r = RunProgram(args);
        ASSERT_EQ(r.exitCode, 0) << c.args[0] << r.err;
        EXPECT_EQ(scenario::ReadTrace(dir.Path("t")).at(0).at("starCount"), c.starCount)
            << c.args[0];
    }
}

// What a run records replays as the same flight, frame for frame.
TEST(Program, RecordReplaysTheSameFlight) {
    ScratchDir dir;
    // Mixes named keys, a Ctrl combination, a raw character, a raw scan code and each Shift state,
    // so that every notation has to survive being recorded and read back.
    WriteTextFile(dir.Path("s.txt"),
                  "2 key F2 Right\n3 shift both\n5 key CtrlRight char:120 scan:0x99\n"
                  "6 shift left\n8 key F4\n9 shift none\n12 key F7 Up Up\n");
    const ProgramResult first =
        RunProgram(Headless({"--frames", "30", "--script", dir.Path("s.txt"), "--trace",
                             dir.Path("t1"), "--record", dir.Path("rec")}));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::string record = ReadTextFile(dir.Path("rec"));
    // The replay below is given no --frames, so this recorded end line is what stops it at the
    // same frame.
    EXPECT_NE(record.find("\n30 end\n"), std::string::npos) << record;

    const ProgramResult replay =
        RunProgram(Headless({"--script", dir.Path("rec"), "--trace", dir.Path("t2")}));
    ASSERT_EQ(replay.exitCode, 0) << replay.err;
    const std::string t1 = ReadTextFile(dir.Path("t1")), t2 = ReadTextFile(dir.Path("t2"));
    // Two empty traces would also compare equal.
    EXPECT_FALSE(t1.empty());
    EXPECT_EQ(t1, t2);
    // Matches any tone whose digits begin with 2, which a silent trace with tone 0 throughout
    // would not contain.
    EXPECT_NE(t1.find("\"tone\":2"), std::string::npos);  // F2 made the flight sound heard
}

TEST(Program, InterruptBreaksAndTerminateEndsTheRun) {
    {
        ScratchDir dir;
        // The limit still fits in 32 bits and is far too high to be reached, so only the signal
        // ends the run. The run is declared after the folder and therefore destroyed before it.
        scenario::RunningProgram run(
            Headless({"--frames", "4000000000", "--record", dir.Path("r")}));
        ASSERT_TRUE(scenario::WaitUntil(
            [&] { return !ReadTextFile(dir.Path("r")).empty(); }));  // its handlers set by then
        // A signal sent before the handler is in place would kill the process by default, and the
        // exit code and "^C" expected below would not appear.
        run.Signal(SIGINT);
        const ProgramResult r = run.Wait();
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_EQ(r.err, "^C\n");
    }
    {
        ScratchDir dir;
        scenario::RunningProgram run(Headless(
            {"--frames", "4000000000", "--record", dir.Path("r"), "--trace", dir.Path("t")}));
        ASSERT_TRUE(scenario::WaitUntil(
            [&] { return !ReadTextFile(dir.Path("r")).empty(); }));  // its handlers set by then
        // Unlike the interrupt, this is an orderly end: exit code 0, nothing on the console, and
        // the record closed with an end line for the last frame traced.
        run.Signal(SIGTERM);
        const ProgramResult r = run.Wait();
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const auto trace = scenario::ReadTrace(dir.Path("t"));
        // Needed before back() is used on the trace below.
        ASSERT_FALSE(trace.empty());
        const std::string record = ReadTextFile(dir.Path("r"));
        EXPECT_NE(record.find("\n" + trace.back().at("frame") + " end\n"), std::string::npos)
            << record;
    }
}

}  // namespace
