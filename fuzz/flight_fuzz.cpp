// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzing a running flight from saved moments: fuzzed keys (all of the PC set), Shift states
// and frames (see fuzz/flight_input.h for the input), with the flight's invariants checked at
// every frame end.
//
// WARPFIELD_FUZZ_SCRIPT=FILE: each input is also written to FILE as the script that replays it
// in the program (with the command line to run in its first line), before it is flown.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "dos/console.h"
#include "dos/graphics.h"
#include "dos/keyboard.h"
#include "dos/speaker.h"
#include "flight/catalogue.h"
#include "flight/flight.h"
#include "flight/state.h"
#include "fuzz/flight_input.h"
#include "host/host.h"
#include "flight/saved_moment.h"
#include "flight/graphics_start.h"
#include "program/reset.h"

namespace {

using namespace flight_input;

std::unique_ptr<SavedMoment> moments[kMomentCount];
const char* scriptPath = nullptr;
constexpr uint32_t kColourCheckEvery = 64;  // frames

void Check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "invariant broken after frame %u: %s\n", FrameNumber() - 1, what);
    std::abort();
}

int16_t ExpectedStarCount() {
    if (ArgumentCount() < 1) return kDefaultStarCount;
    int code = 0;
    const int32_t value = TextToInteger(FirstArgument(), code);
    if (code != 0) return kDefaultStarCount;
    if (value > kMaxStarCount) return kMaxStarCount;
    if (value < kMinStarCount) return kMinStarCount;
    return static_cast<int16_t>(value);
}

// Left out of the coverage counters and the address checks (its loop reads exactly the
// screen): it runs over the whole screen and would otherwise take much of the fuzzer's time,
// telling it nothing.
__attribute__((no_sanitize("coverage", "address"), noinline)) bool ColoursInRange(
    const uint8_t* screen) {
    uint64_t bits = 0;
    for (int i = 0; i < kScreenPixels; i += 8) {
        uint64_t word;
        std::memcpy(&word, screen + i, 8);
        bits |= word;
    }
    return (bits & 0xF0F0F0F0F0F0F0F0ull) == 0;
}

void CheckState() {
    const FlightState& f = flight;
    // F9 takes a count of 11 to 14 (from the command line) down to 1 to 4; F8 adds 10 below
    // 2900, so that 2899 goes to 2909.
    Check(f.starCount >= 1 && f.starCount <= kMaxStarCount + 9, "starCount in range");
    Check(f.bandSize == (f.starCount / 5 < 1 ? 1 : f.starCount / 5), "bandSize follows the count");
    Check(f.firstStar >= 1 && f.firstStar + f.starCount <= kCatalogueSize,
          "the star window inside the catalogue");
    Check((f.prevFirstStar >= 1 && f.prevFirstStar <= f.firstStar) || f.firstStar == 1,
          "prevFirstStar behind firstStar, unless the flight wrapped");
    Check(f.slot >= 0 && f.slot < kTrailSize, "slot inside the trail");
    Check(f.trackedStar >= 1 && f.trackedStar <= kCatalogueSize, "trackedStar in the catalogue");
    Check(f.enlarge >= 1 && f.enlarge <= 1500 + 1500 / 20 + 1, "enlarge in range");
    Check(f.speed >= 0, "speed not negative");
    Check(f.position >= 1.0 && f.position < f.stars[f.firstStar].z, "camera before the window");
    Check(SpeakerEventCount() <= kMaxSpeakerEvents, "speaker events bounded");
}

bool CheckFrame(uint32_t frame) {
    CheckState();
    Check(!KeyPressed(), "every key waiting when the frame began was read in it");
    if (frame % kColourCheckEvery == 0) Check(ColoursInRange(ScreenPixels()), "colours 0-15");
    ClearSpeakerEvents();
    return false;
}

// Written whole: a temporary file, then renamed over the old one.
void WriteScript(const std::string& text) {
    const std::string temporary = std::string(scriptPath) + ".tmp";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    const bool written = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (!f || std::fclose(f) != 0 || !written || std::rename(temporary.c_str(), scriptPath) != 0) {
        std::fprintf(stderr, "flight_fuzz: cannot write %s\n", scriptPath);
        std::exit(2);
    }
    const size_t eol = text.find('\n');
    std::fprintf(stderr, "flight_fuzz: %s written; %.*s\n", scriptPath, static_cast<int>(eol),
                 text.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scriptPath = std::getenv("WARPFIELD_FUZZ_SCRIPT");
    if (scriptPath && !*scriptPath) scriptPath = nullptr;
    for (size_t m = 1; m < kMomentCount; ++m) moments[m] = FlyToMoment(kMoments[m]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Input in = Split(data, size);
    if (in.moment == 0) {
        ResetToPowerOn();
        SetHost(nullptr);
        StartGraphics();
        SetFrameEndHandler(CheckFrame);
        SetCommandTail(std::string(in.commandLine));
        SetUpFlight();
        Check(flight.starCount == ExpectedStarCount(), "the star count follows its rules");
        EndFrame();  // frame 0, as in the program
    } else {
        RestoreMoment(*moments[in.moment]);
        SetFrameEndHandler(CheckFrame);
    }
    CheckState();
    if (scriptPath) WriteScript(ScriptFor(in, flight.starCount));

    LivePlayer player;
    Play(in, flight.starCount, player);
    Check(ColoursInRange(ScreenPixels()), "colours 0-15");
    return 0;
}
