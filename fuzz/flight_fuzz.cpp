// Fuzzing a running flight: a fuzzed star count, then fuzzed keys (all of the PC set), Shift
// states and frames, with the flight's invariants checked at every frame end.
//
// Input: one byte n, then n % 25 bytes of command line (the star count, or anything at all);
// then pairs of bytes (op, value): op % 4 = 0 queues character value (0 counts as 1), 1 queues
// the extended key with scan code value, 2 holds the Shift flag byte value, 3 flies frames:
// value % 8 + 1, or with the top bit set (value & 127) x 16 + 16, far enough for the warp zone
// and the wrap. A run ends after Esc, or when its star steps reach kStepBudget.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "flight/catalogue.h"
#include "flight/flight.h"
#include "flight/state.h"
#include "panel/panel.h"
#include "dos/console.h"
#include "dos/graphics.h"
#include "host/host.h"
#include "dos/keyboard.h"
#include "dos/speaker.h"
#include "shell/startup.h"

namespace {

constexpr long kStepBudget = 1500000;
constexpr size_t kMaxCommandLine = 24;

void Check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "invariant broken after frame %u: %s\n", FrameNumber(), what);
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
// screen): it runs over the whole screen every frame and would otherwise take most of the
// fuzzer's time, telling it nothing.
__attribute__((no_sanitize("coverage", "address"), noinline)) bool ColoursInRange(const uint8_t* screen) {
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
    // F9 takes a count of 11 to 14 (from the command line) down to 1 to 4; F8 stops at 2905.
    Check(f.starCount >= 1 && f.starCount <= kMaxStarCount + 5, "starCount in range");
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
    Check(ColoursInRange(ScreenPixels()), "colours 0-15");
}

bool CheckFrame(uint32_t) {
    CheckState();
    ClearSpeakerEvents();
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ResetMachine();
    SetHost(nullptr);
    StartGraphics();
    SetFrameEndHandler(CheckFrame);

    size_t at = 0;
    size_t length = size > 0 ? data[at++] % (kMaxCommandLine + 1) : 0;
    if (length > size - at) length = size - at;
    SetCommandTail(std::string(reinterpret_cast<const char*>(data + at), length));
    at += length;

    SetUpFlight();
    Check(flight.starCount == ExpectedStarCount(), "the star count follows its rules");
    CheckState();

    long steps = 0;
    // False once Esc has ended the flight, or the budget is spent.
    auto fly = [&steps](int frames) {
        for (; frames > 0; --frames) {
            if (steps >= kStepBudget || !FlyFrame()) return false;
            steps += flight.starCount + 1;
        }
        return true;
    };
    for (; at + 1 < size; at += 2) {
        const uint8_t op = data[at], value = data[at + 1];
        switch (op % 4) {
            case 0: PushKey(value == 0 ? 1 : value); break;
            case 1: PushExtendedKey(value); break;
            case 2: SetShiftFlags(value); break;
            case 3:
                if (!fly(value & 0x80 ? (value & 0x7F) * 16 + 16 : value % 8 + 1)) return 0;
                break;
        }
    }
    fly(8);  // what the last keys do
    return 0;
}
