// SPDX-License-Identifier: GPL-2.0-or-later
// The projection's arithmetic at its edges, the batch projection, and the star field's pixel path.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "flight/catalogue.h"
#include "flight/projection.h"
#include "dos/console.h"
#include "tests/flight_fixture.h"

namespace {

using namespace projection;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Cut towards zero inside the 32-bit range; INT32_MIN for everything outside it, as the x86
// conversion gives it, on either path.
TEST(Truncation, TowardsZeroInsideTheRangeAndInt32MinOutside) {
    struct Case {
        double value;
        int32_t expected;
    };
    const Case cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {5e-324, 0},  // the smallest subnormal
        {0.9999999999999999, 0},
        {-0.9999999999999999, 0},
        {1.5, 1},
        {-1.5, -1},
        {45680627.9574566, 45680627},
        {-45680627.9574566, -45680627},
        {2147483647.0, 2147483647},
        {2147483647.9999998, 2147483647},
        {2147483648.0, INT32_MIN},
        // At the negative end the smallest int32 is both a result and the mark for outside.
        {-2147483648.0, -2147483647 - 1},
        {-2147483648.9999995, -2147483647 - 1},
        {-2147483649.0, INT32_MIN},
        {4503599627370497.0, INT32_MIN},
        {1e300, INT32_MIN},
        {-1e300, INT32_MIN},
        {kInf, INT32_MIN},
        {-kInf, INT32_MIN},
        {std::numeric_limits<double>::quiet_NaN(), INT32_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TruncateToInt32(c.value), c.expected) << c.value;
        EXPECT_EQ(TruncateToInt32Portable(c.value), c.expected) << c.value;
    }
}

// Offsets worked out by hand: the product cut to 32 bits, the view added, the low 16 bits kept.
TEST(Projection, CutThenViewThenLow16Bits) {
    struct Case {
        Star star;
        double position, enlarge;
        int viewX, viewY;
        int16_t x, y;
    };
    const double nearCamera = 1000 - std::ldexp(1.0, -30);
    const Case cases[] = {
        // factor 3 / 1.5 = 2: -58044 + 10 wraps to 7502, 33976 - 5 to -31565.
        {{100, -29022, 16988}, 99.5, 3, 10, -5, 7502, -31565},
        // 2^-30 ahead at the largest zoom: factor 1573.9999985..., products near 4.6e7.
        {{1000, 29022, -16988}, nearCamera, 1574, -1500, 1500, 535, 1077},
        // Far ahead: the offset rounds to the view.
        {{31533, 5, -5}, 1.0, 8, 3, -2, 3, -2},
        // One behind the camera, which no flight reaches: the divisor is 0, the products are
        // infinite or NaN, each cut gives INT32_MIN, whose low 16 bits are 0.
        {{5, 100, 0}, 6.0, 8, 7, -3, 7, -3},
        {{5, -100, 0}, 6.0, 8, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const TrailEntry p = ProjectStar(c.star, c.position, c.enlarge, c.viewX, c.viewY);
        EXPECT_EQ(p.x, c.x) << c.star.z << " " << c.star.x;
        EXPECT_EQ(p.y, c.y) << c.star.z << " " << c.star.y;
    }
}

class ProjectionTest : public FlightFixture {};

// Every product a flight forms lies inside the 32-bit range: the window's stars lie ahead of
// the camera, so the divisor is at least 1 and the factor at most the largest enlarge, 1574
// (Ctrl-Right from 1499), and no catalogue offset times 1574 reaches 2^31.
TEST_F(ProjectionTest, TheCatalogueAtTheLargestZoomStaysInsideTheRange) {
    BuildCatalogue();
    int largest = 0;
    for (int i = 1; i <= kCatalogueSize; ++i)
        largest = std::max({largest, std::abs(flight.stars[i].x), std::abs(flight.stars[i].y)});
    EXPECT_EQ(largest, 29022);
    EXPECT_LT(largest * 1574.0, 2147483648.0);
}

// The other half of the argument above: through flights at the highest speed, with the warp
// zone and many wraps, the first star of the window is ahead of the camera at every frame
// end (and so through the frame's star steps), and the window ends inside the catalogue.
TEST_F(ProjectionTest, TheWindowStaysAheadOfTheCameraAtFullSpeed) {
    for (const int count : {5, 2900}) {
        ResetToPowerOn();
        OpenTestScreen();
        SetCommandLine({std::to_string(count)});
        SetUpFlight();
        SetShiftFlags(kRightShift);
        int wraps = 0, fastest = 0, before = flight.firstStar;
        for (int frame = 1; frame <= 8000; ++frame) {
            FlyFrame();
            wraps += flight.firstStar < before;
            before = flight.firstStar;
            fastest = std::max<int>(fastest, flight.speed);
            ASSERT_GT(flight.stars[flight.firstStar].z, flight.position) << "frame " << frame;
            ASSERT_LT(flight.firstStar + flight.starCount, 7000) << "frame " << frame;
        }
        EXPECT_GE(wraps, 4) << count;
        EXPECT_GE(fastest, 19999) << count;
    }
}

// The batch gives ProjectStar's offsets to the bit, over the whole catalogue, for odd and even
// lengths, near and far, with large views that wrap; the last setting puts most stars behind
// the camera, some just behind it, so that the cut also meets products outside the range.
TEST_F(ProjectionTest, BatchMatchesOneStarAtATime) {
    BuildCatalogue();
    struct Setting {
        double position, enlarge;
        int viewX, viewY;
    };
    const Setting settings[] = {
        {1.0, 8, 0, 0}, {1.1, 1, -3, 2}, {15000.3, 1574, 1500, -1500}, {31532.999, 1500, 1, -1}};
    std::vector<TrailEntry> batch(kCatalogueSize);
    for (const Setting& s : settings) {
        for (const int n : {kCatalogueSize, kCatalogueSize - 1, 1}) {
            ProjectStars(flight.stars + 1, n, s.position, s.enlarge, s.viewX, s.viewY,
                         batch.data());
            for (int k = 0; k < n; ++k) {
                const TrailEntry one =
                    ProjectStar(flight.stars[k + 1], s.position, s.enlarge, s.viewX, s.viewY);
                ASSERT_EQ(batch[k].x, one.x) << "star " << k + 1 << " at " << s.position;
                ASSERT_EQ(batch[k].y, one.y) << "star " << k + 1 << " at " << s.position;
            }
        }
    }
}

class FieldPixelsTest : public FlightFixture {};

// The star field's corners are drawn, one pixel beyond them is not; offsets whose 16-bit sum
// with the centre wraps stay off the screen.
TEST_F(FieldPixelsTest, DrawsInsideTheStarFieldOnly) {
    StarField();
    FieldPixels pixels;
    ASSERT_TRUE(pixels.Load(flight));
    struct Case {
        TrailEntry offset;
        int screenX, screenY;  // -1: nothing drawn
    };
    const Case cases[] = {
        {{0, 0}, 300, 120},      {{-300, -100}, 0, 20},   {{300, 60}, 600, 180},
        {{-300, 60}, 0, 180},    {{300, -100}, 600, 20},  {{301, 0}, -1, -1},
        {{-301, 0}, -1, -1},     {{0, 61}, -1, -1},       {{0, -101}, -1, -1},
        {{32767, 0}, -1, -1},    {{0, 32767}, -1, -1},    {{-32768, -32768}, -1, -1},
    };
    for (const Case& c : cases) {
        ClearDevice();
        pixels.Plot(c.offset, 9);
        int drawn = 0;
        for (int i = 0; i < kScreenPixels; ++i) drawn += ScreenPixels()[i] != 0;
        if (c.screenX < 0) {
            EXPECT_EQ(drawn, 0) << c.offset.x << "," << c.offset.y;
        } else {
            EXPECT_EQ(drawn, 1) << c.offset.x << "," << c.offset.y;
            EXPECT_EQ(ScreenAt(c.screenX, c.screenY), 9) << c.offset.x << "," << c.offset.y;
        }
    }
}

// The colours as stored: the depth colours on VGA, and on the two-colour screen every colour but
// black as white; bands past 5 take band 5's colour.
TEST_F(FieldPixelsTest, StoresTheColoursTheScreenWouldStore) {
    StarField();
    FieldPixels pixels;
    ASSERT_TRUE(pixels.Load(flight));
    const uint8_t vga[] = {15, 11, 3, 9, 1, 0, 0};
    for (int band = 0; band <= 6; ++band) EXPECT_EQ(pixels.Depth(band), vga[band]) << band;
    EXPECT_EQ(pixels.Black(), 0);

    OpenTestScreen(kAdapterCGA);
    StarField();
    ASSERT_TRUE(pixels.Load(flight));
    const uint8_t cga[] = {15, 15, 15, 15, 15, 0, 0};
    for (int band = 0; band <= 6; ++band) EXPECT_EQ(pixels.Depth(band), cga[band]) << band;
}

// The erase bounds, |x| <= 300 and |y| <= 100, hold for every pixel the star field shows, not
// for every pixel of the whole screen: the steps skip that test only in the first case.
TEST_F(FieldPixelsTest, KnowsWhenTheClipLiesInsideTheEraseBounds) {
    FieldPixels pixels;
    StarField();
    ASSERT_TRUE(pixels.Load(flight));
    EXPECT_TRUE(pixels.VisibleWithinEraseBounds());
    SetViewPort(0, 0, 639, 199, true);
    ASSERT_TRUE(pixels.Load(flight));
    EXPECT_FALSE(pixels.VisibleWithinEraseBounds());
    SetViewPort(0, 20, 600, 180, false);  // the star field's origin, clipped to the screen
    ASSERT_TRUE(pixels.Load(flight));
    EXPECT_FALSE(pixels.VisibleWithinEraseBounds());
}

// With the graphics closed the pixel path is refused, so the steps fall back to PutPixel,
// which stops the program as the graphics service does.
TEST_F(FieldPixelsTest, RefusedWhileTheGraphicsAreClosed) {
    CloseGraph();
    FieldPixels pixels;
    EXPECT_FALSE(pixels.Load(flight));
}

}  // namespace
