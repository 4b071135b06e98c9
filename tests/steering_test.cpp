// SPDX-License-Identifier: GPL-2.0-or-later
// View steering: manual steps with their wrap and autoSteer threshold, the automatic step.
#include "flight/steering.h"

#include "tests/flight_fixture.h"

class SteeringTest : public FlightFixture {
protected:
    void SetUp() override {
        FlightFixture::SetUp();
        StarField();
    }
};

TEST_F(SteeringTest, ManualStepsMoveWrapAndReleaseTheSteering) {
    struct Case {
        void (*step)();
        int16_t enlarge, before, after;
        bool autoSteerAfter;  // autoSteer starts true
    };
    const Case cases[] = {
        {SteerLeft, 8, 1499, 1502, true},
        {SteerLeft, 8, 1502, -1500, true},    // at or past the limit: wraps
        {SteerRight, 8, -1500, 1500, true},
        {SteerRight, 8, 0, -3, false},
        {SteerRight, 64, 0, -4, false},
        {SteerRight, 1500, 0, -26, false},
        {SteerLeft, 8, 196, 199, false},      // ends below 200: released
        {SteerLeft, 8, 197, 200, true},       // ends at 200: left on
        {SteerRight, 8, -196, -199, false},
        {SteerRight, 8, -197, -200, true},
        {SteerUp, 8, 78, 79, false},
        {SteerUp, 8, 79, 80, true},
        {SteerUp, 1500, 0, 24, false},
        {SteerDown, 8, -1500, 1500, true},
        {SteerDown, 8, 0, -1, false},
        {SteerDown, 8, -79, -80, true},       // ends at 80: left on
    };
    for (const Case& c : cases) {
        const bool horizontal = c.step == SteerLeft || c.step == SteerRight;
        flight.enlarge = c.enlarge;
        flight.autoSteer = true;
        (horizontal ? flight.viewX : flight.viewY) = c.before;
        c.step();
        EXPECT_EQ(horizontal ? flight.viewX : flight.viewY, c.after) << c.before;
        EXPECT_EQ(flight.autoSteer, c.autoSteerAfter) << c.before;
    }
}

TEST_F(SteeringTest, AutomaticStepAndItsArrivalTest) {
    struct Case {
        int16_t targetX, targetY, viewX, viewY;
        int16_t afterX, afterY;
        bool autoSteerAfter;
    };
    const Case cases[] = {
        {0, 0, 2, 0, 0, 0, false},             // over and back, then put on the target
        {0, 0, 1500, 300, 1476, 298, true},
        {1000, 0, 1010, 0, 1010, 0, true},     // never within target + step: stays
        {-100, 0, -98, 0, -98, 0, true},       // a negative target can never be reached
        {100, 0, -100, 0, 100, 0, false},      // magnitude within target + step: jumps
        {0, 0, -3, 1, 0, 0, false},
        {0, 0, -10, 0, -7, 0, true},
    };
    for (const Case& c : cases) {
        flight.targetX = c.targetX;
        flight.targetY = c.targetY;
        flight.viewX = c.viewX;
        flight.viewY = c.viewY;
        flight.autoSteer = true;
        SteerStep();
        EXPECT_EQ(flight.viewX, c.afterX) << c.viewX << " -> " << c.targetX;
        EXPECT_EQ(flight.viewY, c.afterY) << c.viewY << " -> " << c.targetY;
        EXPECT_EQ(flight.autoSteer, c.autoSteerAfter) << c.viewX;
    }
}

TEST_F(SteeringTest, StepsWrapTo16BitsFarOut) {
    flight.viewX = 32766;
    flight.targetX = 32767;
    flight.targetY = -5;  // out of reach, so the arrival test does not put the view anywhere
    flight.viewY = 0;
    SteerStep();  // 32766 + 3 + 468 = 33237, stored as -32299
    EXPECT_EQ(flight.viewX, -32299);
    EXPECT_EQ(flight.viewY, -1);
}

TEST_F(SteeringTest, SetTargetDrawsNothingAndLeavesTheSteering) {
    const std::vector<uint8_t> before(ScreenPixels(), ScreenPixels() + kScreenPixels);
    SetTarget(40, -7);
    EXPECT_EQ(flight.targetX, 40);
    EXPECT_EQ(flight.targetY, -7);
    EXPECT_FALSE(flight.autoSteer);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), ScreenPixels()));
}
