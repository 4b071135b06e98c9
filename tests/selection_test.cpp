// SPDX-License-Identifier: GPL-2.0-or-later
// Star selection and tracking: the pick, the marker frame, follow mode and the drop tests.
#include "flight/selection.h"

#include "flight/catalogue.h"
#include "tests/flight_fixture.h"

// Sets the shared flight state by hand, passes a star's position to ProbeSelection, UpdateMarker
// or DropIfLost, and checks the state and the pixels that result. Positions count from the centre
// of the star field, which is (300, 100) there and (300, 120) on the screen. The table tests run
// all their cases on one flight, so each round first sets again the fields that the call may
// change.
class SelectionTest : public FlightFixture {
protected:
    void SetUp() override {
        FlightFixture::SetUp();
        StarField();
    }
};

TEST_F(SelectionTest, PicksOnlyStrictlyInsideTheBox) {
    struct Case {
        int16_t sx, sy;
        bool picked;
    };
    // The box reaches 10 to each side and 5 up and down, and its edge is outside: 9 and 4 are
    // picked, 10 or 5 is not.
    const Case cases[] = {{9, 4, true},   {-9, -4, true}, {0, 0, true}, {10, 0, false},
                          {0, 5, false},  {-10, 0, false}, {0, -5, false}};
    for (const Case& c : cases) {
        flight.selecting = true;
        flight.starMarked = false;
        flight.autoSteer = true;
        // 1000 differs from the star number 77, so a missed pick shows as an unchanged value.
        flight.trackedStar = 1000;
        ProbeSelection(77, c.sx, c.sy);
        EXPECT_EQ(flight.starMarked, c.picked) << c.sx << "," << c.sy;
        EXPECT_EQ(flight.selecting, !c.picked);
        EXPECT_EQ(flight.trackedStar, c.picked ? 77 : 1000);
        EXPECT_EQ(flight.autoSteer, !c.picked);
    }
}

TEST_F(SelectionTest, BoxFlashesAtMultiplesOfThirtyAndIsErasedAtThePick) {
    flight.selecting = true;
    // Star 60 is a multiple of 30, so the box is drawn in 15; at (100, 100) it is outside the box
    // and cannot be picked.
    ProbeSelection(60, 100, 100);
    // Box (290, 95)..(310, 105) in the star field: screen y + 20.
    EXPECT_EQ(ScreenAt(290, 115), 15);
    EXPECT_EQ(ScreenAt(310, 125), 15);
    EXPECT_EQ(GetColor(), 15);
    // 61 is no multiple of 30, but (1, 1) is inside, so the pick draws the box in colour 0.
    ProbeSelection(61, 1, 1);
    EXPECT_EQ(ScreenAt(290, 115), 0);
    EXPECT_EQ(GetColor(), 0);
}

TEST_F(SelectionTest, MarkerFrameMovesAndFlashes) {
    // The colour 2 expected below belongs to this place in the random sequence; another number of
    // draws may give another colour.
    for (int i = 0; i < 49000; ++i) NextRandom(1);  // as after the catalogue
    UpdateMarker(0, 0);
    // The frame of a star at (0, 0): (297, 98)..(303, 102); the first colour is 2.
    EXPECT_EQ(ScreenAt(297, 118), 2);
    EXPECT_EQ(ScreenAt(303, 122), 2);
    UpdateMarker(20, 0);
    EXPECT_EQ(ScreenAt(297, 118), 0) << "the previous frame is erased";
    // The frame has moved by 20, from x 297 to 317. Only a colour other than 0 is asked for.
    EXPECT_NE(ScreenAt(317, 118), 0);
    EXPECT_EQ(flight.markX, 20);
}

TEST_F(SelectionTest, FollowZoomsOutFirstThenSteers) {
    flight.following = true;
    flight.starMarked = true;
    flight.enlarge = 8;
    std::vector<int> seen;
    // The loop ends only because (30, 0) is outside the dead zone; a star inside it would leave
    // enlarge at 8 for ever.
    while (flight.enlarge > 1) {
        UpdateMarker(30, 0);
        seen.push_back(flight.enlarge);
    }
    EXPECT_EQ(seen, (std::vector<int>{7, 6, 5, 4, 3, 2, 1}));
    EXPECT_FALSE(flight.autoSteer) << "no steering while zooming out";
    EXPECT_EQ(flight.viewX, 0) << "the view is not rescaled";

    // 196 calls for 1499 steps of enlarge: large values fall by more than one a call, unlike the
    // run from 8.
    flight.enlarge = 1500;
    int frames = 0;
    while (flight.enlarge > 1) {
        UpdateMarker(30, 0);
        ++frames;
    }
    EXPECT_EQ(frames, 196);

    // Inside the dead zone nothing happens.
    flight.enlarge = 8;
    UpdateMarker(20, 10);
    EXPECT_EQ(flight.enlarge, 8);
}

TEST_F(SelectionTest, FollowSteersAfterTheStarAtEnlargeOne) {
    struct Case {
        int16_t speed, sx, sy;
        int16_t targetX, targetY;
        bool dropped;
    };
    // The target is the star's offset negated, on each axis only when the offset is above that
    // axis's threshold. At speed 1000, (5, 11) gives (0, -11) since 5 is not above 5, while 6
    // gives -6. Each case has x above 20 or y above 10, as the dead zone would otherwise stop the
    // steering.
    const Case cases[] = {
        {100, 30, 1, -30, 0, false},      // 1 is not above the threshold 1
        {1000, 5, 11, 0, -11, false},     // thresholds 5 and 3
        {1000, 6, 11, -6, -11, false},
        {1000, 30, 3, -30, 0, false},     // 3 is not above the threshold 3
        {1000, 30, 4, -30, -4, false},
        {100, 299, 0, 0, 0, true},        // dropped: the target goes home
        {100, 298, 98, -298, -98, false},
    };
    for (const Case& c : cases) {
        flight.following = true;
        flight.starMarked = true;
        flight.autoSteer = false;
        flight.enlarge = 1;
        flight.speed = c.speed;
        flight.targetX = flight.targetY = 0;
        UpdateMarker(c.sx, c.sy);
        // Steering is on after a drop as well, since it brings the view back to target (0, 0).
        EXPECT_TRUE(flight.autoSteer);
        EXPECT_EQ(flight.targetX, c.targetX) << c.sx;
        EXPECT_EQ(flight.targetY, c.targetY) << c.sy;
        EXPECT_EQ(flight.starMarked, !c.dropped) << c.sx;
        EXPECT_EQ(flight.following, !c.dropped) << c.sx;
    }
}

TEST_F(SelectionTest, DropIfLostUsesSignedTests) {
    struct Case {
        int16_t sx, sy;
        bool dropped;
    };
    // Only the positive sides have a limit: x above 300 or y above 100 drops the star, exactly 300
    // and 100 do not, and -400 stays marked.
    const Case cases[] = {{301, -150, true}, {0, 101, true},     {300, -150, false},
                          {-400, -150, false}, {300, 100, false}};
    for (const Case& c : cases) {
        flight.starMarked = true;
        flight.following = true;
        flight.autoSteer = false;
        // A target other than 0 lets the reset at a drop be seen.
        flight.targetX = 50;
        DropIfLost(c.sx, c.sy);
        EXPECT_EQ(flight.starMarked, !c.dropped) << c.sx << "," << c.sy;
        EXPECT_EQ(flight.autoSteer, c.dropped);
        EXPECT_EQ(flight.targetX, c.dropped ? 0 : 50);
    }
}
