// SPDX-License-Identifier: GPL-2.0-or-later
// The trace's CRC-32, both ways of taking it, held to zlib's crc32 and to the CRC's check value.
#include "output/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

uint32_t Zlib(const uint8_t* data, size_t length, uint32_t crc = 0) {
    return static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(length)));
}

using CrcFunction = uint32_t (*)(const uint8_t*, size_t, uint32_t);
struct Way {
    const char* name;
    CrcFunction crc;
};
constexpr Way kWays[] = {{"Crc32", Crc32}, {"Crc32Tables", Crc32Tables}};

// Random bytes with room for every start from 0 to 15 past a 64-byte boundary.
struct Bytes {
    explicit Bytes(size_t length) : storage(length + 64 + 16) {
        std::mt19937 random(static_cast<uint32_t>(length) * 2654435761u + 1);
        for (uint8_t& b : storage) b = static_cast<uint8_t>(random());
    }
    const uint8_t* At(size_t offset) const {
        const auto base = reinterpret_cast<uintptr_t>(storage.data());
        return storage.data() + ((64 - base % 64) % 64) + offset;
    }
    std::vector<uint8_t> storage;
};

TEST(Crc32Test, GivesTheCheckValueAndZeroForNothing) {
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        EXPECT_EQ(way.crc(check, sizeof check, 0), 0xCBF43926u);
        EXPECT_EQ(way.crc(nullptr, 0, 0), 0u);
        EXPECT_EQ(way.crc(nullptr, 0, 0x12345678u), 0x12345678u);
    }
}

// Every length about the 8-, 16-, 64- and 256-byte steps, and the screen's, at aligned and
// unaligned starts: the folding path's tail and lane ends are where a slip would show.
TEST(Crc32Test, MatchesZlibOverLengthsAndStarts) {
    const size_t lengths[] = {0,  1,   7,   8,   15,  16,  17,  63,  64,   65,    79,
                              80, 127, 128, 129, 255, 256, 271, 560, 1000, 128000};
    const size_t starts[] = {0, 1, 3, 8, 13};
    for (size_t length : lengths) {
        const Bytes bytes(length);
        for (size_t start : starts) {
            const uint8_t* data = bytes.At(start);
            const uint32_t want = Zlib(data, length);
            for (const Way& way : kWays)
                EXPECT_EQ(way.crc(data, length, 0), want)
                    << way.name << ", " << length << " bytes from " << start;
        }
    }
}

// A screen of one colour (every bit set, and a blank one), and a CRC carried on from a
// first part at splits that leave the second part each kind of length.
TEST(Crc32Test, ContinuesARunningCrcAndTakesUniformScreens) {
    for (uint8_t fill : {uint8_t{0}, uint8_t{0xFF}, uint8_t{0x0F}}) {
        const std::vector<uint8_t> screen(128000, fill);
        for (const Way& way : kWays)
            EXPECT_EQ(way.crc(screen.data(), screen.size(), 0), Zlib(screen.data(), screen.size()))
                << way.name << ", every byte " << int{fill};
    }
    const Bytes bytes(5000);
    const uint8_t* data = bytes.At(5);
    const uint32_t whole = Zlib(data, 5000);
    for (size_t split : {size_t{1}, size_t{9}, size_t{64}, size_t{100}, size_t{4936}, size_t{4999}})
        for (const Way& way : kWays)
            EXPECT_EQ(way.crc(data + split, 5000 - split, way.crc(data, split, 0)), whole)
                << way.name << ", split at " << split;
}

}  // namespace
