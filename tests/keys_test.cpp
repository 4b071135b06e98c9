// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard commands: zoom and its rescaling, the star count limits, one command a call.
#include "flight/keys.h"

#include "panel/panel.h"
#include "tests/flight_fixture.h"

// Puts keys into the queue, lets HandleKey run one command, and checks what that did to the shared
// flight state and to the screen pixels. Every test starts with the star field as the current
// drawing area. The table tests run their rows in one loop over the same flight, so each row first
// sets the fields its command depends on.
class KeysTest : public FlightFixture {
protected:
    // The base set-up runs first. StarField comes after it, so drawing commands work from the star
    // field's origin and not from the screen's corner.
    void SetUp() override {
        FlightFixture::SetUp();
        StarField();
    }
    // For extended scan codes only; plain characters such as Esc and space go through PushKey
    // instead.
    static void Press(uint8_t scan) {
        PushExtendedKey(scan);
        HandleKey();
    }
};

TEST_F(KeysTest, ZoomChangesEnlargeAndRescalesTheView) {
    struct Case {
        uint8_t key;
        int16_t enlarge, prevEnlarge, viewX;
        int16_t enlargeAfter, viewXAfter;
    };
    // The view is scaled by new enlarge over prevEnlarge and cut towards zero: 100 * 9 / 8 = 112.5
    // gives 112, and -100 gives -112. The rescaling happens even where enlarge stays at its lower
    // limit: 100 * 1 / 2 = 50. In the last row the divisor is 8, not 9: 900 * 10 / 8 = 1125.
    const Case cases[] = {
        {kScanCtrlRight, 8, 8, 100, 9, 112},      {kScanCtrlRight, 8, 8, -100, 9, -112},
        {kScanCtrlLeft, 8, 8, 100, 7, 87},        {kScanCtrlLeft, 8, 8, -100, 7, -87},
        {kScanCtrlLeft, 1, 1, 100, 1, 100},       {kScanCtrlLeft, 1, 2, 100, 1, 50},
        {kScanCtrlRight, 1499, 1499, 0, 1574, 0}, {kScanCtrlRight, 1500, 1500, 77, 1500, 77},
        {kScanCtrlRight, 9, 8, 900, 10, 1125},    // the second zoom of a frame
    };
    for (const Case& c : cases) {
        flight.enlarge = c.enlarge;
        flight.prevEnlarge = c.prevEnlarge;
        flight.viewX = c.viewX;
        Press(c.key);
        EXPECT_EQ(flight.enlarge, c.enlargeAfter) << c.enlarge;
        EXPECT_EQ(flight.viewX, c.viewXAfter) << c.enlarge << " " << c.viewX;
    }
}

TEST_F(KeysTest, StarCountLimits) {
    struct Case {
        uint8_t key;
        int16_t before, after, bandAfter;
    };
    // The band is a fifth of the new count, 2905 / 5 = 581, and is set again even when a limit
    // leaves the count alone. F9 takes 10 off only where something remains, so 10 stays but 12
    // becomes 2.
    const Case cases[] = {
        {kScanF8, 2895, 2905, 581}, {kScanF8, 2905, 2905, 581}, {kScanF8, 185, 195, 39},
        {kScanF9, 15, 5, 1},        {kScanF9, 5, 5, 1},         {kScanF9, 10, 10, 2},
        {kScanF9, 12, 2, 1},        // a band is never 0 slots wide
    };
    for (const Case& c : cases) {
        flight.starCount = c.before;
        // Zero is no valid band size, so a command that left the field alone would fail the check.
        flight.bandSize = 0;
        Press(c.key);
        EXPECT_EQ(flight.starCount, c.after) << c.before;
        EXPECT_EQ(flight.bandSize, c.bandAfter) << c.before;
    }
}

TEST_F(KeysTest, OneCommandACallAndTheRestDiscarded) {
    PushExtendedKey(kScanF2);
    PushExtendedKey(kScanF2);
    PushKey(kKeyEsc);
    HandleKey();
    EXPECT_TRUE(flight.soundOn);
    EXPECT_FALSE(flight.quitRequested);
    EXPECT_FALSE(KeyPressed());
    // Keys without a command do nothing, and still clear the queue behind them.
    for (uint8_t scan : {0x52, 0x53, 0x54, 0x68, 0x00, 0xFF}) {
        PushExtendedKey(scan);
        PushKey(kKeyEsc);
        HandleKey();
        EXPECT_FALSE(flight.quitRequested) << int(scan);
        EXPECT_FALSE(KeyPressed());
    }
    // Esc at the head of the queue does quit, which gives the earlier checks for no quit their
    // meaning.
    PushKey('q');
    HandleKey();
    PushKey(kKeyEsc);
    HandleKey();
    EXPECT_TRUE(flight.quitRequested);
}

TEST_F(KeysTest, FlagCommands) {
    struct Case {
        uint8_t key;
        bool marked, following;           // before
        bool selecting, markedAfter, followingAfter;
    };
    // F7 starts a selection only when no star is marked, and unmarking with F3 also ends the
    // following.
    const Case cases[] = {
        {kScanF4, true, true, true, false, false},
        {kScanF7, false, false, true, false, true},
        {kScanF7, true, false, false, true, true},   // a marked star is followed at once
        {kScanF3, false, false, false, true, false}, // marks star 1000 before any pick
        {kScanF3, true, true, false, false, false},
        {kScanF1, true, true, false, false, false},
    };
    for (const Case& c : cases) {
        flight.selecting = false;
        flight.starMarked = c.marked;
        flight.following = c.following;
        Press(c.key);
        EXPECT_EQ(flight.selecting, c.selecting) << int(c.key);
        EXPECT_EQ(flight.starMarked, c.markedAfter) << int(c.key);
        EXPECT_EQ(flight.following, c.followingAfter) << int(c.key);
    }
    // Reads what the last row left behind, so the F1 row has to stay last.
    EXPECT_TRUE(flight.autoSteer) << "F1 steers home";
    Press(kScanF10);
    EXPECT_TRUE(panelHidden);
    Press(kScanF5);
    EXPECT_EQ(flight.speed, 0);
}

TEST_F(KeysTest, F4AndF7DrawTheFrameInTheCurrentColour) {
    // The mark is counted from the viewport's centre: (300, 100) plus (10, 5) is (310, 105), and
    // the frame reaches 3 columns and 2 rows either way.
    flight.markX = 10;
    flight.markY = 5;
    SetColor(6);
    Press(kScanF4);
    // Frame at viewport (307, 103)..(313, 107), star field origin (0, 20).
    EXPECT_EQ(ScreenAt(307, 123), 6);
    EXPECT_EQ(ScreenAt(313, 127), 6);
    EXPECT_EQ(ScreenAt(310, 125), 0) << "an outline only";
    SetColor(0);
    Press(kScanF3);  // erases at the same place
    EXPECT_EQ(ScreenAt(307, 123), 0);
}

TEST_F(KeysTest, CursorBlockSteers) {
    struct Case {
        uint8_t key;
        int16_t viewX, viewY;  // from (0, 0) at enlarge 8
    };
    // The view moves against the key, and a corner key adds up its two directions: Home is Left's
    // 3 and Up's 1.
    const Case cases[] = {{kScanRight, -3, 0}, {kScanLeft, 3, 0},  {kScanUp, 0, 1},
                          {kScanDown, 0, -1},  {kScanHome, 3, 1},  {kScanEnd, 3, -1},
                          {kScanPgUp, -3, 1},  {kScanPgDn, -3, -1}};
    for (const Case& c : cases) {
        flight.viewX = flight.viewY = 0;
        Press(c.key);
        EXPECT_EQ(flight.viewX, c.viewX) << int(c.key);
        EXPECT_EQ(flight.viewY, c.viewY) << int(c.key);
    }
}

TEST_F(KeysTest, SpaceClearsTheStarFieldOnly) {
    // The whole screen is the viewport while painting, so these coordinates equal the ones
    // ScreenAt reads.
    SetViewPort(0, 0, 639, 199, true);
    for (int16_t x = 0; x < 640; x += 7) {
        PutPixel(x, 3, 15);    // panel row
        PutPixel(x, 100, 15);  // star field
    }
    StarField();
    PushKey(kKeySpace);
    HandleKey();
    for (int x = 0; x < 600; x += 7) {
        EXPECT_EQ(ScreenAt(x, 3), 15);
        EXPECT_EQ(ScreenAt(x, 100), 0);
    }
    // 602 is 7 * 86, the first painted column beyond the 600 checked above; another step in the
    // painting loop would need another column here.
    EXPECT_EQ(ScreenAt(602, 100), 15) << "right of the star field";
}
