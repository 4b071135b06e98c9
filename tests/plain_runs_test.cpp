// SPDX-License-Identifier: GPL-2.0-or-later
// The plain runs against every star's full step: flights flown both ways from the same moment
// each frame and compared: the screen, the flight's state, the speaker and the star steps.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "dos/console.h"
#include "dos/graphics.h"
#include "dos/keyboard.h"
#include "dos/speaker.h"
#include "flight/catalogue.h"
#include "flight/flight.h"
#include "flight/graphics_start.h"
#include "flight/plain_runs_switch.h"
#include "flight/saved_moment.h"
#include "flight/state.h"
#include "host/host.h"
#include "program/reset.h"
#include "program/script.h"

namespace {

// What a frame leaves that the two ways must agree on.
struct FrameEnd {
    bool goesOn = false;
    std::vector<uint8_t> screen;
    FlightState flight;
    std::vector<SpeakerEvent> events;
    std::vector<uint32_t> bells;
    uint32_t steps = 0;
    uint16_t tone = 0, colour = 0;
    uint32_t random = 0;
    bool keyWaiting = false;
};

void Take(FrameEnd& end, bool goesOn) {
    end.goesOn = goesOn;
    end.screen.assign(ScreenPixels(), ScreenPixels() + kScreenPixels);
    end.flight = flight;
    end.events.assign(SpeakerEvents(), SpeakerEvents() + SpeakerEventCount());
    end.bells.assign(BellSteps(), BellSteps() + BellStepCount());
    end.steps = StarSteps();
    end.tone = SpeakerTone();
    end.colour = GetColor();
    end.random = randomSeed;
    end.keyWaiting = KeyPressed();
}

// The flight's fields, tables apart, as text to compare and show.
std::string Fields(const FlightState& f) {
    std::ostringstream t;
    t << "speed " << f.speed << " enlarge " << f.enlarge << " prevEnlarge " << f.prevEnlarge
      << " quit " << f.quitRequested << " sound " << f.soundOn << " marked " << f.starMarked
      << " following " << f.following << " autoSteer " << f.autoSteer << " warp " << f.warp
      << " selecting " << f.selecting << " starCount " << f.starCount << " bandSize "
      << f.bandSize << " view " << f.viewX << ',' << f.viewY << " target " << f.targetX << ','
      << f.targetY << " mark " << f.markX << ',' << f.markY << " tracked " << f.trackedStar
      << " creditsY " << f.creditsY << " position " << f.position << " firstStar "
      << f.firstStar << " prevFirstStar " << f.prevFirstStar << " slot " << f.slot;
    return t.str();
}

std::string Events(const FrameEnd& e) {
    std::ostringstream t;
    t << "steps " << e.steps << " tone " << e.tone;
    for (const SpeakerEvent& v : e.events) t << ' ' << v.hz << '@' << v.step;
    for (const uint32_t b : e.bells) t << " bell@" << b;
    return t.str();
}

// The first difference between the frame's end in plain runs (a) and in full steps (b).
std::string Difference(const FrameEnd& a, const FrameEnd& b) {
    std::ostringstream t;
    for (int p = 0; p < kScreenPixels; ++p)
        if (a.screen[p] != b.screen[p]) {
            t << "pixel (" << p % kScreenWidth << ", " << p / kScreenWidth << ") is "
              << int{a.screen[p]} << " in plain runs, " << int{b.screen[p]} << " in full steps";
            return t.str();
        }
    for (int s = 0; s < kTrailSize; ++s)
        if (a.flight.trail[s].x != b.flight.trail[s].x ||
            a.flight.trail[s].y != b.flight.trail[s].y) {
            t << "trail slot " << s << " is " << a.flight.trail[s].x << ',' << a.flight.trail[s].y
              << " in plain runs, " << b.flight.trail[s].x << ',' << b.flight.trail[s].y
              << " in full steps";
            return t.str();
        }
    const std::string fa = Fields(a.flight), fb = Fields(b.flight);
    if (fa != fb) return "plain runs: " + fa + "\nfull steps: " + fb;
    if (std::memcmp(a.flight.stars, b.flight.stars, sizeof a.flight.stars) != 0)
        return "the catalogue differs";
    const std::string ea = Events(a), eb = Events(b);
    if (ea != eb) return "speaker, plain runs: " + ea + "\nspeaker, full steps: " + eb;
    if (a.colour != b.colour || a.random != b.random || a.keyWaiting != b.keyWaiting ||
        a.goesOn != b.goesOn) {
        t << "colour " << a.colour << '/' << b.colour << ", random " << a.random << '/'
          << b.random << ", key waiting " << a.keyWaiting << '/' << b.keyWaiting
          << ", goes on " << a.goesOn << '/' << b.goesOn << " (plain runs/full steps)";
        return t.str();
    }
    return {};
}

// A flight: the star count on the command line and a script (keys and Shift by frame, the
// common keys after the flight's own lines), flown until `after` frames past the wrap to the
// start of the catalogue.
struct Flight {
    const char* name;
    const char* count;
    const char* speed;  // slowed, so that the star followed stays ahead, and faster again
    uint32_t after;
    bool steersFirst;
    int16_t adapter = kAdapterVGA;
};
void PrintTo(const Flight& flight_, std::ostream* out) { *out << flight_.name; }

// What a flight went through, to see that it flew what it is meant to test.
struct Seen {
    bool tone = false, following = false, autoSteer = false, streaks = false, zone = false,
         wrap = false, countChanged = false;
    bool steersFirst = false;  // the view steered at the frame's first star
};

// A star picked and followed (F7) with the view steering after it, the marked star let go (F3),
// steering by hand and home again (F1), Shift held right, left and both, another star picked
// (F4), the tone (F2), warp streaks (F6), zoom, the panel hidden, the count changed.
const char* const kKeys =
    "240 key F7\n"
    "1300 key F3\n1301 key Left\n1302 key Left\n1303 key Left\n1304 key Left\n1305 key Left\n"
    "1306 key Left\n1307 key Left\n1308 key Left\n1309 key Left\n1310 key Left\n1311 key Left\n"
    "1312 key PgUp\n1313 key End\n1314 key Up\n1315 key Home\n1316 key PgDn\n1317 key Down\n"
    "1318 key Right\n1331 key F1\n"
    "1360 shift right\n1364 shift left\n1367 shift both\n1370 shift none\n"
    "1380 key F4\n1440 key F2\n1460 key F2\n1500 key F6\n1530 key F6\n"
    "1540 key CtrlRight\n1542 key CtrlRight\n1544 key CtrlLeft\n1550 key F10\n1552 key F10\n"
    "1560 key F9\n1562 key F8\n1564 key F8\n";

// Shift changes the speed by one a star step. At 185 stars the flight also stops (F5) while its
// first star is 350, one that steers, and the view steers home from there. On the CGA's two
// colours every depth but the last is stored white.
const char* const kSlow185 =
    "232 key F5\n233 shift right\n235 shift none\n"
    "1394 key F5\n1396 key Left\n1397 key Left\n1398 key Left\n1399 key Left\n1400 key Left\n"
    "1401 key Left\n1402 key Left\n1403 key Left\n1404 key Left\n1405 key Left\n1406 key F1\n"
    "1412 shift right\n1418 shift none\n1600 shift both\n1640 shift none\n";
const Flight kFlights[] = {
    {"185 stars", "185", kSlow185, 40, true},
    {"2900 stars", "2900", "232 key F5\n233 shift right\n234 shift none\n1600 shift both\n"
                           "1603 shift none\n", 40, false},
    {"5 stars", "5", "", 40, false},
    {"185 stars on the CGA", "185", kSlow185, 40, true, kAdapterCGA},
};

class PlainRunsTest : public ::testing::TestWithParam<Flight> {
protected:
    void TearDown() override {
        SetPlainRuns(true);
        ResetToPowerOn();
    }
};

// Flies the flight, each frame first in plain runs and then again from the same moment in full
// steps; stops at the first frame that differs.
void FlyBothWays(const Flight& flight_, Seen& seen) {
    Script script;
    std::string error;
    ASSERT_TRUE(ParseScript(std::string(flight_.speed) + kKeys, flight_.name, script, &error))
        << error;
    ResetToPowerOn();
    SetInstalledAdapter(flight_.adapter);
    SetHost(nullptr);
    SetFrameEndHandler(nullptr);
    SetCommandTail(flight_.count);
    StartGraphics();
    SetUpFlight();
    EndFrame();  // frame 0
    ClearSpeakerEvents();

    const FlightState& f = flight;
    const int16_t count = f.starCount;
    auto before = std::make_unique<SavedMoment>();
    auto plain = std::make_unique<FrameEnd>();
    const uint64_t plainBefore = PlainStepCount();
    uint64_t steps = 0;
    uint32_t wrappedAt = 0;
    int16_t firstStar = f.firstStar;
    for (uint32_t frame = FrameNumber(); frame < 8000; frame = FrameNumber()) {
        if (const ScriptFrame* keys = script.Find(frame)) {
            for (const ScriptKey& key : keys->keys)
                key.extended ? PushExtendedKey(key.code) : PushKey(key.code);
            if (keys->shift >= 0) SetShiftFlags(static_cast<uint8_t>(keys->shift));
        }
        const bool streaks = f.warp, steers = f.autoSteer;
        const int16_t viewX = f.viewX, viewY = f.viewY;
        SaveMoment(*before);
        SetPlainRuns(true);
        Take(*plain, FlyFrame());
        RestoreMoment(*before);
        SetPlainRuns(false);
        const bool goesOn = FlyFrame();
        SetPlainRuns(true);
        FrameEnd full;
        Take(full, goesOn);
        const std::string difference = Difference(*plain, full);
        ASSERT_EQ(difference, "") << "frame " << frame;
        steps += StarSteps();
        ClearSpeakerEvents();

        seen.tone = seen.tone || !full.events.empty();
        seen.following = seen.following || f.following;
        seen.autoSteer = seen.autoSteer || f.autoSteer;
        seen.streaks = seen.streaks || (streaks && f.firstStar < 6800 - f.starCount);
        seen.zone = seen.zone || f.firstStar >= 6800 - f.starCount;
        seen.countChanged = seen.countChanged || f.starCount != count;
        seen.steersFirst = seen.steersFirst || (steers && f.firstStar % 50 == 0 &&
                                                (f.viewX != viewX || f.viewY != viewY));
        if (f.firstStar < firstStar && wrappedAt == 0) wrappedAt = frame;
        firstStar = f.firstStar;
        if (wrappedAt > 0 && frame == wrappedAt + flight_.after) break;
    }
    seen.wrap = wrappedAt > 0;
    // Most steps of a flight are plain: the comparison is of the runs, not of the full steps.
    EXPECT_GT(PlainStepCount() - plainBefore, steps / 2);
    // And the plain steps counted are steps flown: the flights flew each frame once plainly.
    EXPECT_LE(PlainStepCount() - plainBefore, steps);
}

TEST_P(PlainRunsTest, FlyEveryFrameAsTheFullStepsDo) {
    const Flight& flight_ = GetParam();
    Seen seen;
    FlyBothWays(flight_, seen);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(seen.tone && seen.following && seen.autoSteer && seen.streaks && seen.zone &&
                seen.wrap && seen.countChanged && (seen.steersFirst || !flight_.steersFirst))
        << "tone " << seen.tone << " following " << seen.following << " autoSteer "
        << seen.autoSteer << " streaks " << seen.streaks << " zone " << seen.zone << " wrap "
        << seen.wrap << " count changed " << seen.countChanged << " steers at the first star "
        << seen.steersFirst;
}

INSTANTIATE_TEST_SUITE_P(Flights, PlainRunsTest, ::testing::ValuesIn(kFlights),
                         [](const ::testing::TestParamInfo<Flight>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name))
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

}  // namespace
