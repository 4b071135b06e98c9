// SPDX-License-Identifier: GPL-2.0-or-later
// The trace's number text: the C-library way gives std::to_chars's bytes on many kinds of double.
#include "output/number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Library(double value) {
    char text[kNumberTextMax];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string ByRoundTrip(double value) {
    char text[kNumberTextMax];
    return std::string(text, RoundTripText(value, text));
}

// Counts the doubles whose texts differ, showing the first few.
int Mismatches(const std::vector<double>& values) {
    int bad = 0;
    for (double v : values) {
        const std::string want = Library(v), got = ByRoundTrip(v);
        if (want != got && ++bad <= 5)
            ADD_FAILURE() << "to_chars gives " << want << ", the round trip " << got;
    }
    return bad;
}

double FromBits(uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

TEST(NumberText, PowersOfTwoAndTheirNeighbours) {
    // At a power of two the doubles below are twice as dense as above: the shortest text may
    // lie above the value where the nearest one at that length does not read back.
    std::vector<double> values;
    for (int e = -1074; e <= 1023; ++e) {
        const double p = std::ldexp(1.0, e);
        for (double v : {p, std::nextafter(p, 0.0), std::nextafter(p, INFINITY)}) {
            values.push_back(v);
            values.push_back(-v);
        }
    }
    EXPECT_EQ(Mismatches(values), 0) << values.size() << " values";
}

TEST(NumberText, PowersOfTenAndTheirNeighbours) {
    std::vector<double> values;
    for (int e = -323; e <= 308; ++e) {
        const double p = std::pow(10.0, e);
        for (double v : {p, std::nextafter(p, 0.0), std::nextafter(p, INFINITY), 2.5 * p, 9.5 * p})
            values.push_back(v);
    }
    EXPECT_EQ(Mismatches(values), 0) << values.size() << " values";
}

TEST(NumberText, RandomBitPatterns) {
    std::mt19937_64 bits(20240601);
    std::vector<double> values;
    while (values.size() < 100000) {
        const double v = FromBits(bits());
        if (std::isfinite(v)) values.push_back(v);
    }
    EXPECT_EQ(Mismatches(values), 0) << values.size() << " values";
}

TEST(NumberText, TraceLikeValuesWholeNumbersAndEdges) {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::epsilon(),
                                  1e22,
                                  1e23,
                                  9007199254740993.0,
                                  123456789012345678901.0,
                                  0.1,
                                  0.3,
                                  1.0 / 3};
    // Positions as the flight sums them: steps of hundredths, far along.
    double position = 0;
    std::mt19937 steps(7);
    for (int i = 0; i < 50000; ++i) {
        position += static_cast<double>(steps() % 2000) / 100;
        values.push_back(position);
    }
    // Whole numbers of every size, where fixed and scientific texts come near in length.
    std::mt19937_64 whole(99);
    for (int digits = 1; digits <= 25; ++digits)
        for (int i = 0; i < 400; ++i)
            values.push_back(std::floor(std::ldexp(static_cast<double>(whole() >> 11), -53) *
                                        std::pow(10.0, digits)));
    EXPECT_EQ(Mismatches(values), 0) << values.size() << " values";
}

// The values no random finite pattern gives, and the negative ones nearest zero, as the trace
// shows them (JSON has no word for a NaN or an infinity: these are to_chars's).
TEST(NumberText, InfinitiesNansAndNegativesNearZero) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {INFINITY, "inf"},
        {-INFINITY, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {std::copysign(std::numeric_limits<double>::quiet_NaN(), -1.0), "-nan"},
        {-0.0, "-0"},
        {-0.5, "-0.5"},
        {-1.0, "-1"},
        {-0.001, "-0.001"},
        {-1e-300, "-1e-300"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ByRoundTrip(c.value), c.text);
        EXPECT_EQ(Library(c.value), c.text);
    }
}

}  // namespace
