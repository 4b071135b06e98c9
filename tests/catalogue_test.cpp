// SPDX-License-Identifier: GPL-2.0-or-later
// The random source and the generated catalogue against known values.
#include "flight/catalogue.h"

#include "tests/flight_fixture.h"

class CatalogueTest : public FlightFixture {};

TEST_F(CatalogueTest, FirstDrawsFollowTheSequence) {
    EXPECT_EQ(NextRandom(1), 0);
    EXPECT_EQ(randomSeed, 1u);
    EXPECT_EQ(NextRandom(177), 109);
    EXPECT_EQ(randomSeed, 134775814u);
    // A zero bound gives 0 and still advances the seed.
    const uint32_t before = randomSeed;
    EXPECT_EQ(NextRandom(0), 0);
    EXPECT_NE(randomSeed, before);
}

TEST_F(CatalogueTest, BuildGivesTheKnownStars) {
    BuildCatalogue();
    struct Expected {
        int i, z, x, y;
    };
    const Expected table[] = {{1, 2, -2744, -7387},  {2, 4, -10998, -229}, {3, 7, 9730, -7318},
                              {4, 11, -11639, 7092}, {5, 13, 403, -1003},  {17, 78, 1307, -4662},
                              {7000, 31533, 908, -1465}};
    for (const Expected& e : table) {
        SCOPED_TRACE(e.i);
        EXPECT_EQ(flight.stars[e.i].z, e.z);
        EXPECT_EQ(flight.stars[e.i].x, e.x);
        EXPECT_EQ(flight.stars[e.i].y, e.y);
    }
    EXPECT_EQ(randomSeed, 0xE0FFDE18u);
    for (int i = 2; i <= kCatalogueSize; ++i) ASSERT_GT(flight.stars[i].z, flight.stars[i - 1].z);
    // The marker's first colour is the next draw.
    EXPECT_EQ(NextRandom(10), 1);
    EXPECT_EQ(BellCount(), 1u);
}

// The depths worked out without a catalogue (the autopilot's course) are the built ones, and
// working them out moves neither the seed nor the stars.
TEST_F(CatalogueTest, DepthWithoutBuildingIsTheBuiltDepth) {
    EXPECT_EQ(CatalogueDepth(1), 2);
    EXPECT_EQ(CatalogueDepth(17), 78);
    EXPECT_EQ(CatalogueDepth(7000), 31533);
    EXPECT_EQ(randomSeed, 0u);
    BuildCatalogue();
    const uint32_t seed = randomSeed;
    for (int i = 1; i <= kCatalogueSize; i += 37) {
        SCOPED_TRACE(i);
        ASSERT_EQ(CatalogueDepth(i), flight.stars[i].z);
    }
    EXPECT_EQ(randomSeed, seed);
}
