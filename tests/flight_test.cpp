// SPDX-License-Identifier: GPL-2.0-or-later
// The flight frame by frame: credits, warp zone and wrap, Esc, F5, Space, the tone, Shift keys.
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "flight/catalogue.h"
#include "flight/keys.h"
#include "flight/star_count.h"
#include "dos/console.h"
#include "tests/flight_fixture.h"

namespace {

struct FrameRecord {
    FlightState state;  // copied at the frame end
    uint32_t screenSum;
    std::vector<SpeakerEvent> speaker;
    uint32_t steps;  // star steps the frame ran, by the speaker's work clock
    uint32_t seed;
    int markerCorner;  // the colour at the marker frame's top-left corner, -1 off the screen
};

// What the next frame gets: keys (extended keys as 0x100 | scan) and Shift flags.
std::map<uint32_t, std::vector<int>> keysAt;
std::map<uint32_t, uint8_t> shiftFrom;
std::vector<FrameRecord>* records = nullptr;

uint32_t ScreenSum() {
    uint32_t sum = 0;
    for (int i = 0; i < kScreenPixels; ++i) sum = sum * 31 + ScreenPixels()[i];
    return sum;
}

bool RecordFrame(uint32_t frame) {
    if (records) {
        const int cornerX = flight.markX + 297, cornerY = flight.markY + 98 + 20;
        const bool onScreen = cornerX >= 0 && cornerX < 601 && cornerY >= 20 && cornerY <= 180;
        records->push_back({flight, ScreenSum(),
                            {SpeakerEvents(), SpeakerEvents() + SpeakerEventCount()},
                            StarSteps(),
                            randomSeed,
                            onScreen ? ScreenAt(cornerX, cornerY) : -1});
    }
    ClearSpeakerEvents();
    for (int key : keysAt[frame + 1]) {
        if (key & 0x100)
            PushExtendedKey(static_cast<uint8_t>(key));
        else
            PushKey(static_cast<uint8_t>(key));
    }
    if (shiftFrom.count(frame + 1)) SetShiftFlags(shiftFrom[frame + 1]);
    return false;
}

class FlightTest : public FlightFixture {
protected:
    void SetUp() override {
        FlightFixture::SetUp();
        keysAt.clear();
        shiftFrom.clear();
        frames.clear();
        frames.reserve(8000);
        records = &frames;
        SetFrameEndHandler(RecordFrame);
    }
    void TearDown() override { records = nullptr; }
    // Sets up with the argument, then flies until frame `last` or the end of the flight.
    void Fly(const std::vector<std::string>& arguments, uint32_t last) {
        SetCommandLine(arguments);
        SetUpFlight();
        EndFrame();  // frame 0
        for (uint32_t f = 1; f <= last; ++f)
            if (!FlyFrame()) break;
    }
    std::vector<FrameRecord> frames;  // frames[F] is frame F's end
};

}  // namespace

TEST_F(FlightTest, CreditsAccelerateTo9300In230Frames) {
    Fly({}, 232);
    EXPECT_EQ(frames[0].state.speed, 100);
    EXPECT_EQ(frames[1].state.speed, 140);
    EXPECT_EQ(frames[230].state.speed, 9300);
    EXPECT_EQ(frames[230].state.creditsY, -10);
    EXPECT_EQ(frames[232].state.speed, 9300);
    EXPECT_EQ(frames[229].state.creditsY, -9);
}

TEST_F(FlightTest, WarpZoneFrom6615AndWrapAt6715) {
    Fly({}, 4000);
    ASSERT_EQ(frames.size(), 4001u);
    int warpFrame = -1, wrapFrame = -1;
    for (size_t f = 1; f < frames.size(); ++f) {
        const FlightState& s = frames[f].state;
        if (warpFrame < 0 && s.warp) warpFrame = static_cast<int>(f);
        if (wrapFrame < 0 && frames[f - 1].state.firstStar > 1 && s.firstStar == 1)
            wrapFrame = static_cast<int>(f);
    }
    ASSERT_GT(warpFrame, 230);
    ASSERT_GT(wrapFrame, warpFrame);
    EXPECT_GE(frames[warpFrame].state.firstStar, 6615);
    EXPECT_LT(frames[warpFrame - 1].state.firstStar, 6615);
    // The wrap: back to the first star at 1.0, warp off, the star field cleared.
    EXPECT_EQ(frames[wrapFrame].state.position, 1.0);
    EXPECT_FALSE(frames[wrapFrame].state.warp);
    EXPECT_LT(frames[wrapFrame - 1].state.firstStar, 6715);
    EXPECT_EQ(frames[wrapFrame + 1].state.position, 1.0 + 9300 * 0.001);
    EXPECT_EQ(frames[wrapFrame + 1].state.creditsY, -10) << "the credits do not run again";
}

// The zone and the wrap begin on the frame whose first star is exactly at their bound (185
// stars: 6615 and 6715), not one star later: flown slowly, one star passing a frame.
TEST_F(FlightTest, WarpZoneAndWrapStartExactlyAtTheirFirstStar) {
    struct Case {
        int16_t firstStarBefore;
        bool warpAfter, wrapped;
    };
    for (Case c : {Case{6613, false, false}, Case{6614, true, false}, Case{6713, true, false},
                   Case{6714, false, true}}) {
        SetUp();
        SetUpFlight();
        FlightState& f = flight;
        f.creditsY = -10;  // no credits step: the speed stays
        f.speed = 1;
        f.warp = false;
        f.firstStar = c.firstStarBefore;
        // One thousandth short of the first star: this frame's step passes it, and only it.
        f.position = f.stars[c.firstStarBefore].z - 0.0005;
        FlyFrame();
        EXPECT_EQ(f.firstStar, c.wrapped ? 1 : c.firstStarBefore + 1) << c.firstStarBefore;
        EXPECT_EQ(f.warp, c.warpAfter) << c.firstStarBefore;
        EXPECT_EQ(f.position == 1.0, c.wrapped) << c.firstStarBefore;
    }
}

TEST_F(FlightTest, EscFinishesItsFrame) {
    keysAt[5] = {kKeyEsc};
    Fly({}, 100);
    ASSERT_EQ(frames.size(), 6u) << "the flight ends after frame 5";
    const FlightState& s = frames[5].state;
    EXPECT_TRUE(s.quitRequested);
    EXPECT_EQ(s.creditsY, 220 - 5) << "the credits step of the Esc frame ran";
    EXPECT_EQ(s.speed, 100 + 5 * 40);
}

TEST_F(FlightTest, F5StandsStillWithoutAPixelChanging) {
    keysAt[300] = {0x100 | kScanF5};
    Fly({}, 310);
    EXPECT_EQ(frames[300].state.speed, 0);
    for (int f = 302; f <= 310; ++f) {
        EXPECT_EQ(frames[f].screenSum, frames[301].screenSum) << f;
        EXPECT_EQ(frames[f].state.position, frames[300].state.position);
    }
}

TEST_F(FlightTest, SpaceAtSpeedZeroLeavesTheFieldEmpty) {
    keysAt[300] = {0x100 | kScanF5};
    keysAt[302] = {kKeySpace};
    Fly({}, 305);
    for (int y = 20; y <= 180; ++y)
        for (int x = 0; x <= 600; ++x) ASSERT_EQ(ScreenAt(x, y), 0) << x << "," << y;
    int panelPixels = 0;
    for (int y = 1; y <= 6; ++y)
        for (int x = 0; x < kScreenWidth; ++x) panelPixels += ScreenAt(x, y) != 0;
    EXPECT_GT(panelPixels, 100) << "the panel stays";
}

TEST_F(FlightTest, StarCountFromTheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        int16_t count;
    };
    const Case cases[] = {{{}, 185},       {{""}, 185},       {{"abc"}, 185},   {{"100x"}, 185},
                          {{"3000"}, 2900}, {{"100000"}, 2900}, {{"2900"}, 2900}, {{"$64"}, 100},
                          {{"+50"}, 50},    {{"-3"}, 5},        {{"0"}, 5},       {{"4"}, 5},
                          {{"12", "99"}, 12}};
    for (const Case& c : cases) {
        ResetFlight();
        ResetFrames();
        frames.clear();
        Fly(c.args, 1);
        EXPECT_EQ(frames[0].state.starCount, c.count) << (c.args.empty() ? "-" : c.args[0]);
        EXPECT_EQ(frames[0].state.bandSize, c.count / 5);
    }
}

// The count a whole command tail gives, as --print-config predicts it before the flight runs:
// the first word only, after any blanks (control characters count as blanks, as DOS had them).
TEST(StarCountTest, FromACommandTail) {
    using Case = std::pair<std::string_view, int16_t>;
    const Case cases[] = {{"", 185},       {"   ", 185},    {"  $64 x", 100},
                          {"\t7", 7},      {"-3 900", 5},   {"9000 1", 2900},
                          {"12x 50", 185}, {"+2900", 2900}, {"\r\n+42", 42}};
    for (const auto& [tail, count] : cases)
        EXPECT_EQ(StarCountFromTail(tail), count) << '"' << tail << '"';
}

TEST_F(FlightTest, ToneReadsTheSlotLeftByThePreviousStar) {
    keysAt[240] = {0x100 | kScanF2};
    Fly({"184"}, 241);  // the last slot, 184, gives a pitch of its own: 184 / 8 = 23
    const int base = 9300 / 4 + 200;
    const std::vector<SpeakerEvent>& events = frames[241].speaker;
    ASSERT_GE(events.size(), 4u);
    // The first star of frame 241 sounds with slot 184 from the end of frame 240,
    // falls silent at its own slot 0 and starts again with slot 0's pitch.
    EXPECT_EQ(events[0].hz, base + 23);
    EXPECT_EQ(events[1].hz, 0);
    EXPECT_EQ(events[2].hz, base);
    // The pitch steps up through the frame; the last break comes at slot 180.
    EXPECT_EQ(events[events.size() - 2].hz, 0);
    EXPECT_EQ(events.back().hz, base + 180 / 8);
    EXPECT_EQ(frames[241].state.slot, 184);
}

// Each change of the speaker carries the star step it was made in (counted from 1), which
// places it in the frame's sound. A frame runs starCount + 1 star steps, by every path of the
// loop: silent and plain, sounding, with a Shift key held, after F8.
TEST_F(FlightTest, SpeakerChangesCarryTheirStarStep) {
    keysAt[240] = {0x100 | kScanF2};
    shiftFrom[300] = kRightShift;
    shiftFrom[302] = 0;
    keysAt[303] = {0x100 | kScanF2};
    keysAt[320] = {0x100 | kScanF8};
    Fly({}, 330);
    EXPECT_EQ(frames[0].steps, 0u) << "the set-up runs no star step";
    for (const int f : {1, 100, 239, 240, 241, 300, 301, 310, 320})
        EXPECT_EQ(frames[f].steps, 186u) << "frame " << f;
    EXPECT_EQ(frames[321].steps, 196u) << "F8: ten stars more from the next frame";
    EXPECT_TRUE(frames[100].speaker.empty());

    // Frame 241: the first star keeps the last one's tone and breaks at its slot 0; then a
    // break after every sixth star (slots 6, 12, ...: steps 7, 13, ...), the tone back at the
    // next step.
    const std::vector<SpeakerEvent>& events = frames[241].speaker;
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[0].hz, 0);
    EXPECT_EQ(events[0].step, 1u);
    EXPECT_EQ(events[1].step, 2u);
    int breaks = 0;
    uint32_t last = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_GE(events[i].step, last) << i;
        last = events[i].step;
        if (events[i].hz == 0) {
            EXPECT_EQ(events[i].step % 6, 1u) << i;
            ++breaks;
            if (i + 1 < events.size()) {
                EXPECT_EQ(events[i + 1].step, events[i].step + 1) << i;
            }
        }
    }
    EXPECT_EQ(breaks, 31) << "slots 0, 6, ..., 180";
    EXPECT_LE(events.back().step, 186u);
}

TEST_F(FlightTest, ShiftKeysChangeTheSpeedByOneAStar) {
    shiftFrom[240] = kLeftShift;
    shiftFrom[241] = kLeftShift | kRightShift;
    shiftFrom[242] = 0;
    Fly({}, 242);
    EXPECT_EQ(frames[240].state.speed, 9300 - 186);
    EXPECT_EQ(frames[241].state.speed, 9300) << "right Shift wins over left";

    ResetFlight();
    ResetFrames();
    frames.clear();
    flight.speed = 19990;
    shiftFrom.clear();
    shiftFrom[1] = kRightShift;
    keysAt.clear();
    Fly({}, 1);
    EXPECT_EQ(frames[1].state.speed, 19999 + 40) << "stops at 19999; the credits add 40";
}

TEST_F(FlightTest, F4PicksAStarThatThenCarriesTheMarker) {
    keysAt[240] = {0x100 | kScanF4};
    Fly({}, 400);
    int pickFrame = -1;
    for (int f = 240; f <= 400 && pickFrame < 0; ++f)
        if (frames[f].state.starMarked) pickFrame = f;
    ASSERT_GT(pickFrame, 0) << "a star near the centre is picked within a few frames";
    const FlightState& picked = frames[pickFrame].state;
    EXPECT_FALSE(picked.selecting);
    EXPECT_GE(picked.trackedStar, picked.firstStar);
    EXPECT_LE(picked.trackedStar, picked.firstStar + picked.starCount);
    // The first marker frame takes the first draw after the catalogue: colour 2.
    int firstMarker = -1;
    for (int f = pickFrame; f <= 400 && firstMarker < 0; ++f)
        if (frames[f].seed != 0xE0FFDE18u) firstMarker = f;
    ASSERT_GT(firstMarker, 0);
    EXPECT_EQ(frames[firstMarker].markerCorner, 2);
    // Every later frame that draws the star redraws the frame in a colour from 1 to 10.
    for (int f = firstMarker + 1; f <= 400; ++f) {
        if (!frames[f].state.starMarked || frames[f].seed == frames[f - 1].seed) continue;
        if (frames[f].markerCorner < 0) continue;
        EXPECT_GE(frames[f].markerCorner, 1) << f;
        EXPECT_LE(frames[f].markerCorner, 10) << f;
    }
}
