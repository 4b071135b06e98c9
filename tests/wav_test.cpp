// SPDX-License-Identifier: GPL-2.0-or-later
// The flight's WAV: format, sound against the trace, golden digests, the window's bytes and play.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/checks.h"
#include "tests/run_program.h"
#include "tests/wav_reader.h"

namespace fs = std::filesystem;
using scenario::ProgramResult;
using scenario::ReadTextFile;
using scenario::RunProgram;
using scenario::ScratchDir;
using scenario::Wav;
using scenario::Words;
using scenario::WriteTextFile;

namespace {

constexpr double kRate = 48000;
constexpr double kFrame = kRate / 70;  // samples a frame
constexpr int kDelay = 16;             // the band-limited steps' half width
constexpr size_t kFade = 960;          // the fade at the end

// The file read as any WAV reader would, and an error unless it is 48 kHz mono.
scenario::Wav ReadWav(const std::string& path) {
    scenario::Wav wav = scenario::ReadWav(path);
    if (wav.error.empty() && (wav.rate != 48000 || wav.channels != 1))
        wav.error = "not 48 kHz mono";
    return wav;
}

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

uint32_t FileCrc(const std::string& path) {
    const std::string bytes = ReadTextFile(path);
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

size_t FrameSample(double frame) {
    return static_cast<size_t>(frame * kFrame) + kDelay;
}

// The longest stretch of samples under a tenth of the peak between first and last: what a
// listener hears as a dropout in a tone.
size_t LongestNearSilence(const std::vector<int16_t>& s, size_t first, size_t last, int* peakOut) {
    int peak = 0;
    for (size_t i = first; i < last; ++i) peak = std::max(peak, std::abs(int{s[i]}));
    size_t run = 0, longest = 0;
    for (size_t i = first; i < last; ++i) {
        run = std::abs(int{s[i]}) * 10 < peak ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    if (peakOut) *peakOut = peak;
    return longest;
}

// The frequency of the strongest component between low and high Hz, to a tenth of a hertz.
double StrongestBetween(const std::vector<int16_t>& s, size_t first, size_t last, double low,
                        double high) {
    double best = 0, at = low;
    for (double hz = low; hz <= high; hz += 0.1) {
        const double w = 2 * std::numbers::pi * hz / kRate;
        double re = 0, im = 0;
        for (size_t i = first; i < last; ++i) {
            re += s[i] * std::cos(w * static_cast<double>(i));
            im += s[i] * std::sin(w * static_cast<double>(i));
        }
        if (re * re + im * im > best) best = re * re + im * im, at = hz;
    }
    return at;
}

}  // namespace

// The file is a plain WAV as long as the flight plus the fade, whole (the temporary file gone,
// an older file of the name replaced), and with no sound at all while the speaker rests.
TEST(WavTest, HeadlessFileIsTheFlightsLengthInPcm) {
    ScratchDir dir;
    const std::string wav = dir.Path("sound.wav");
    WriteTextFile(wav, "an older file");
    const ProgramResult r = RunProgram({"--headless", "--frames", "20", "--wav", wav});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Wav w = ReadWav(wav);
    ASSERT_EQ(w.error, "");
    // Frames 0 to 20 are 21 ticks of 1/70 s.
    EXPECT_NEAR(static_cast<double>(w.samples.size()), 21 * kFrame + kFade, 2);
    EXPECT_EQ(std::vector<std::string>{"sound.wav"}.size(),
              static_cast<size_t>(
                  std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator())));
    // The bell of the set-up sounds from the start for half a second.
    EXPECT_NEAR(StrongestBetween(w.samples, 1000, 12000, 850, 950), 1193180.0 / 1331, 0.5);
}

// A run refused after the file was opened (a headless run that would never end, a failed
// graphics start) leaves neither the file nor its temporary one; Ctrl-Break leaves the file.
TEST(WavTest, ARefusedRunLeavesNoFile) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    const Case cases[] = {{{"--headless"}, 2},
                          {{"--headless", "--frames", "5", "--adapter", "none"}, 1}};
    for (const Case& c : cases) {
        ScratchDir dir;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--wav", dir.Path("w.wav")});
        const scenario::Untouched folder({dir.Path()});
        const ProgramResult r = RunProgram(args);
        if (c.exitCode == 2) {
            EXPECT_TRUE(scenario::IsRefusal(r, "", folder));
        } else {
            EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        }
        EXPECT_TRUE(fs::is_empty(dir.Path())) << c.args.size();
    }
    ScratchDir dir;
    scenario::RunningProgram run(
        {"--headless", "--frames", "4000000000", "--wav", dir.Path("w.wav")});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait().exitCode, 255);
    const Wav w = ReadWav(dir.Path("w.wav"));
    EXPECT_EQ(w.error, "");
    EXPECT_GT(w.samples.size(), 48000u);
    EXPECT_FALSE(fs::exists(dir.Path("w.wav.part")));
}

// What the file sounds, against what the trace says: no sound before F2 is pressed, the tone
// from the frame it is pressed in, at the pitch the timer makes of the trace's tone. Zoomed in
// past the window's depth, the slot adds nothing, so the tone is steady between the breaks.
TEST(WavTest, SoundsTheTracesToneFromItsFrame) {
    ScratchDir dir;
    std::string script;
    for (int f = 2; f <= 60; ++f) script += std::to_string(f) + " key CtrlRight\n";
    script += "250 key F2\n";
    WriteTextFile(dir.Path("zoom.txt"), script);
    const ProgramResult r =
        RunProgram({"--headless", "--frames", "320", "--script", dir.Path("zoom.txt"), "--trace",
                    dir.Path("t"), "--wav", dir.Path("w.wav")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream trace(ReadTextFile(dir.Path("t")));
    std::vector<scenario::TraceFrame> frames;
    for (std::string line; std::getline(trace, line);) {
        scenario::TraceFrame frame;
        for (auto& [name, value] : scenario::ParseTraceLine(line)) frame[name] = value;
        frames.push_back(frame);
    }
    ASSERT_EQ(frames.size(), 321u);
    ASSERT_GT(std::stoi(frames[250]["enlarge"]), 186);
    EXPECT_EQ(frames[249]["soundOn"], "false");
    EXPECT_EQ(frames[250]["soundOn"], "true");
    const int tone = std::stoi(frames[300]["tone"]);
    EXPECT_EQ(tone, 9300 / 4 + 200);
    EXPECT_EQ(frames[310]["tone"], frames[300]["tone"]);

    const Wav w = ReadWav(dir.Path("w.wav"));
    ASSERT_EQ(w.error, "");
    int peak = 0;
    LongestNearSilence(w.samples, FrameSample(260), FrameSample(320), &peak);
    size_t onset = FrameSample(100);
    while (onset < w.samples.size() && std::abs(int{w.samples[onset]}) * 10 < peak) ++onset;
    EXPECT_GE(onset, FrameSample(250)) << "sound before F2";
    EXPECT_LE(onset, FrameSample(251)) << "F2 takes effect in its frame";
    const double heard = 1193180.0 / (1193180 / tone);
    EXPECT_NEAR(
        StrongestBetween(w.samples, FrameSample(270), FrameSample(320), heard - 20, heard + 20),
        heard, 0.5);
}

// A short flight's WAV, byte for byte, under a few settings: a change to the sound shows here.
// The figures that make these bytes trustworthy are the measurements: the aliases (the
// synthesiser's tests), the pitch and timing against the trace (above), the dropouts (below).
// After an intended change, the failure prints the new line for digests.txt.
TEST(WavTest, GoldenDigestsOfAShortFlight) {
    const std::string golden = std::string(WARPFIELD_SOURCE_DIR) + "/tests/golden/wav/";
    std::istringstream digests(ReadTextFile(golden + "digests.txt"));
    int cases = 0;
    for (std::string line; std::getline(digests, line);) {
        if (line.empty() || line[0] == '#') continue;
        // crc32 size | options
        const size_t bar = line.find('|');
        ASSERT_NE(bar, std::string::npos) << line;
        std::istringstream head(line.substr(0, bar));
        std::string crc;
        size_t size = 0;
        head >> crc >> size;
        const std::string options = line.substr(bar + 1);
        ScratchDir dir;
        std::vector<std::string> args = {"--headless", "--script", golden + "flight.txt", "--wav",
                                         dir.Path("w.wav")};
        for (const std::string& a : Words(options)) args.push_back(a);
        const ProgramResult r = RunProgram(args);
        ASSERT_EQ(r.exitCode, 0) << options << ": " << r.err;
        const std::string got = Hex(FileCrc(dir.Path("w.wav")));
        const size_t gotSize = fs::file_size(dir.Path("w.wav"));
        EXPECT_TRUE(got == crc && gotSize == size) << "the sound changed; the line is now:\n"
                                                   << got << " " << gotSize << " |" << options;
        ++cases;
    }
    EXPECT_GE(cases, 4);
}

#ifdef WARPFIELD_HAVE_SDL

namespace {

// The window host under SDL's offscreen and dummy drivers, drawing in software.
ProgramResult RunWindow(std::vector<std::string> args) {
    return scenario::RunProcess({.args = std::move(args), .env = scenario::OffscreenWindow()});
}

}  // namespace

// The same flight gives the same file in the window host, unpaced, as headless; and inside the
// tone there is no dropout: no stretch of more than half a millisecond under a tenth of the
// tone's peak.
TEST(WavWindowTest, WindowWritesTheHeadlessBytesWithoutDropouts) {
    ScratchDir dir;
    WriteTextFile(dir.Path("f2.txt"), "240 key F2\n");
    for (const char* count : {"185", "2900"}) {
        const std::vector<std::string> flight = {"--frames", "1000", "--script", dir.Path("f2.txt"),
                                                 count};
        std::vector<std::string> headless = {"--headless", "--wav", dir.Path("h.wav")};
        std::vector<std::string> window = {"--fps", "0", "--wav", dir.Path("w.wav")};
        headless.insert(headless.end(), flight.begin(), flight.end());
        window.insert(window.end(), flight.begin(), flight.end());
        const ProgramResult h = RunProgram(headless), w = RunWindow(window);
        ASSERT_EQ(h.exitCode, 0) << h.err;
        ASSERT_EQ(w.exitCode, 0) << w.err;
        const std::string a = ReadTextFile(dir.Path("h.wav")), b = ReadTextFile(dir.Path("w.wav"));
        EXPECT_GT(a.size(), 1000 * kFrame * 2);
        EXPECT_TRUE(a == b) << count << " stars: the window's file differs";

        const Wav wav = ReadWav(dir.Path("h.wav"));
        ASSERT_EQ(wav.error, "");
        int peak = 0;
        const size_t longest =
            LongestNearSilence(wav.samples, FrameSample(241), FrameSample(1001), &peak);
        EXPECT_GT(peak, 4000) << count;
        EXPECT_LE(longest, 24u) << count << " stars: a dropout of " << longest << " samples";
    }
}

// What the window host gave the sound card, paced at 70 frames a second and at the 60 of a
// smooth presentation on a 60 Hz display: while the flight keeps its pace, the tone without a
// dropout once it sounds and the card never run dry; and at the end (Ctrl-Break, with the tone
// still sounding) the sound due plays out and fades to silence instead of stopping dead.
TEST(WavWindowTest, PacedWindowPlaysEvenlyAndFadesOut) {
    struct Pace {
        const char* presentation;
        const char* refreshHz;  // the display's, stood for
        double fps;
    };
    for (const Pace& pace : {Pace{"exact", "60", 70}, Pace{"smooth", "60", 60}}) {
        SCOPED_TRACE(pace.presentation);
        ScratchDir dir;
        WriteTextFile(dir.Path("f2.txt"), "1 key F2\n");
        std::map<std::string, std::string> window = scenario::OffscreenWindow();
        window["WARPFIELD_PLAYED_WAV"] = dir.Path("played.wav");
        window["WARPFIELD_REFRESH_HZ"] = pace.refreshHz;
        scenario::Process run({.args = {"--frames", "4000", "--script", dir.Path("f2.txt"),
                                        "--presentation", pace.presentation},
                               .env = window,
                               .timeout = std::chrono::seconds(60)});
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        run.Signal(SIGINT);
        const ProgramResult r = run.Wait();
        ASSERT_EQ(r.exitCode, 255) << r.err;
        const Wav w = ReadWav(dir.Path("played.wav"));
        ASSERT_EQ(w.error, "");
        const std::vector<int16_t>& s = w.samples;
        size_t last = s.size();
        while (last > 0 && s[last - 1] == 0) --last;
        ASSERT_GT(last, static_cast<size_t>(2 * kRate));
        auto peakOf = [&](size_t from, size_t to) {
            int p = 0;
            for (size_t i = from; i < to; ++i) p = std::max(p, std::abs(int{s[i]}));
            return p;
        };
        const int peak = peakOf(static_cast<size_t>(0.3 * kRate), last - kFade);
        EXPECT_GT(peak, 4000);
        // The end: the tone up to the fade, then down to nothing over its 20 ms.
        EXPECT_GT(peakOf(last - kFade - 480, last - kFade), peak / 2) << "the tone sounds to the end";
        EXPECT_GT(peakOf(last - kFade, last - 3 * kFade / 4), 2 * peakOf(last - kFade / 4, last));
        EXPECT_LT(peakOf(last - kFade / 8, last), peak / 6);

        // The pace: frames more than 15 ms late (the queue's margin) on a busy machine may run
        // the card dry; that is no fault of the sound.
        const size_t apart = r.err.find("frames at most ");
        ASSERT_NE(apart, std::string::npos) << r.err;
        const double gapMs = std::stod(r.err.substr(apart + 15));
        // The longest gap is at least the pace's own period and shorter than the whole run.
        EXPECT_GE(gapMs, 1000.0 / pace.fps * 0.95) << r.err;
        EXPECT_LT(gapMs, 2500.0) << r.err;
        if (gapMs > 1000.0 / pace.fps + 15) {
            std::printf("skipped: the flight fell behind its pace: %s", r.err.c_str());
            continue;
        }
        // Under the sanitizers every frame costs several times its work and the queue's margin
        // is no longer enough on a loaded machine: the pace is checked in the release build.
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "pacing is not measured under the sanitizers";
#endif
        EXPECT_NE(r.err.find("ran dry 0 times"), std::string::npos) << r.err;
        const size_t longest =
            LongestNearSilence(s, static_cast<size_t>(0.3 * kRate), last - kFade, nullptr);
        EXPECT_LE(longest, 24u) << "a dropout of " << longest << " samples";
    }
}

// The played sound's file is one of the run's outputs, checked with them before any is opened:
// in a folder that is not there, or the trace's own file, the run is refused and the trace
// left as it was.
TEST(WavWindowTest, PlayedSoundFileIsCheckedWithTheOtherOutputs) {
    ScratchDir dir;
    WriteTextFile(dir.Path("t"), "before\n");
    for (const std::string& played : {dir.Path("none/played.wav"), dir.Path("t")}) {
        auto env = scenario::OffscreenWindow();
        env["WARPFIELD_PLAYED_WAV"] = played;
        const scenario::Untouched files({dir.Path()});
        const ProgramResult r =
            scenario::RunProcess({.args = {"--frames", "5", "--trace", dir.Path("t")}, .env = env});
        EXPECT_TRUE(scenario::IsRefusal(r, "played sound", files)) << played;
        EXPECT_EQ(ReadTextFile(dir.Path("t")), "before\n") << played;
    }
}

// --mute in a window: the flight flies as ever and the sound card is given nothing (it is not
// even opened), where the same run without it plays the start's tone.
TEST(WavWindowTest, MuteGivesTheSoundCardNothing) {
    for (const bool mute : {false, true}) {
        ScratchDir dir;
        auto env = scenario::OffscreenWindow();
        env["WARPFIELD_PLAYED_WAV"] = dir.Path("played.wav");
        std::vector<std::string> args = {"--fps", "0", "--frames", "70", "--trace", dir.Path("t")};
        if (mute) args.push_back("--mute");
        const ProgramResult r = scenario::RunProcess({.args = args, .env = env});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(scenario::ReadTrace(dir.Path("t")).size(), 71u) << mute;
        size_t heard = 0;
        if (std::filesystem::exists(dir.Path("played.wav")))
            for (const int16_t v : ReadWav(dir.Path("played.wav")).samples) heard += v != 0;
        if (mute)
            EXPECT_EQ(heard, 0u);
        else
            EXPECT_GT(heard, 0u);
    }
}

#endif  // WARPFIELD_HAVE_SDL
