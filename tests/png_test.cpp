// Tests of the CRC-32 and of the palette PNG writer: known CRCs, decoded round trips, file errors.
#include "host/png.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/run_program.h"

namespace {

TEST(Crc32, MatchesKnownValuesAndContinues) {
    struct Case {
        const char* text;
        uint32_t crc;
    };
    const Case cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const Case& c : cases) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.text);
        const size_t n = std::strlen(c.text);
        EXPECT_EQ(Crc32(bytes, n), c.crc) << c.text;
        // A running CRC over any split gives the same result (splits inside the 8-byte steps too).
        for (size_t split = 0; split <= n; ++split)
            EXPECT_EQ(Crc32(bytes + split, n - split, Crc32(bytes, split)), c.crc)
                << c.text << " split at " << split;
    }
}

// Every byte value in a pseudo-random order, so a wrong fold cannot hide in zeros.
std::vector<uint8_t> CrcBytes(size_t n) {
    std::mt19937 bytes(2024);
    std::vector<uint8_t> block(n);
    for (uint8_t& b : block) b = static_cast<uint8_t>(bytes());
    return block;
}

// Each folding path gives the tables' value at every length around its steps (16, 128 and 256
// bytes), from any alignment, from any starting CRC, and split anywhere.
TEST(Crc32, FoldingMatchesTables) {
    const struct {
        const char* name;
        Crc32Function crc;
    } kPaths[] = {{"16-byte lanes", Crc32FoldingPath()}, {"32-byte lanes", Crc32WideFoldingPath()}};
    const size_t kLengths[] = {0,   1,   15,  16,  17,  63,  64,  65,   127,  128,    129,   143,
                               255, 256, 257, 271, 383, 511, 512, 1000, 4097, 128000, 128003};
    const size_t kOffsets[] = {0, 1, 3, 7, 8, 13, 31};
    const std::vector<uint8_t> bytes = CrcBytes(128003 + 32);
    const uint32_t screen = Crc32Tables(bytes.data(), 128000);
    EXPECT_EQ(Crc32(bytes.data(), 128000), screen);
    for (const auto& path : kPaths) {
        if (!path.crc) {
            std::printf("no %s on this build or CPU\n", path.name);
            continue;
        }
        for (size_t length : kLengths)
            for (size_t offset : kOffsets)
                for (uint32_t start : {0u, 0xFFFFFFFFu, 0x12345678u}) {
                    const uint8_t* p = bytes.data() + offset;
                    EXPECT_EQ(path.crc(p, length, start), Crc32Tables(p, length, start))
                        << path.name << ", length " << length << " at offset " << offset << " from "
                        << start;
                }
        EXPECT_EQ(path.crc(reinterpret_cast<const uint8_t*>("123456789"), 9, 0), 0xCBF43926u);
        // The screen's 128,000 bytes continued over splits on and off the steps.
        for (size_t split : {1, 15, 16, 63, 64, 65, 127, 255, 256, 4096, 64001, 127936, 127999})
            EXPECT_EQ(
                path.crc(bytes.data() + split, 128000 - split, path.crc(bytes.data(), split, 0)),
                screen)
                << path.name << ", split at " << split;
    }
}

struct ImageCase {
    const char* name;
    int width, height;
    std::function<uint8_t(int x, int y)> pixel;
};

class PalettePngRoundTrip : public ::testing::TestWithParam<ImageCase> {};

// What a decoder independent of the writer reads back is the image written, every pixel.
TEST_P(PalettePngRoundTrip, DecodesToTheSameIndices) {
    const ImageCase& c = GetParam();
    std::vector<uint8_t> indices(static_cast<size_t>(c.width) * static_cast<size_t>(c.height));
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            indices[static_cast<size_t>(y * c.width + x)] = c.pixel(x, y);
    scenario::ScratchDir dir;
    const std::string path = dir.Path("image.png");
    std::string error;
    ASSERT_TRUE(WritePalettePng(path, c.width, c.height, indices.data(), &error)) << error;

    const scenario::Snapshot shot = scenario::ReadSnapshot(path);
    ASSERT_TRUE(shot.error.empty()) << shot.error;
    EXPECT_EQ(shot.width, c.width);
    EXPECT_EQ(shot.height, c.height);
    EXPECT_EQ(shot.pixels, indices);
}

std::mt19937 noise(12345);
std::vector<uint8_t> NoiseBlock(size_t n) {
    std::vector<uint8_t> block(n);
    for (uint8_t& b : block) b = static_cast<uint8_t>(noise() & 15);
    return block;
}
const std::vector<uint8_t> kNoise = NoiseBlock(640 * 200);

INSTANTIATE_TEST_SUITE_P(
    Images, PalettePngRoundTrip,
    ::testing::Values(
        ImageCase{"Black", 640, 200, [](int, int) { return uint8_t{0}; }},
        ImageCase{"OnePixel", 1, 1, [](int, int) { return uint8_t{15}; }},
        ImageCase{"TinyOdd", 3, 2,
                  [](int x, int y) { return static_cast<uint8_t>(x + 3 * y + 9); }},
        ImageCase{"AllColoursStriped", 640, 200,
                  [](int x, int y) { return static_cast<uint8_t>((x / 7 + y) & 15); }},
        ImageCase{"SparseStars", 640, 200,
                  [](int x, int y) {
                      const uint8_t v = kNoise[static_cast<size_t>(y * 640 + x)];
                      return v < 2 ? static_cast<uint8_t>(v * 7 + 4) : uint8_t{0};
                  }},
        ImageCase{"Noise", 640, 200,
                  [](int x, int y) { return kNoise[static_cast<size_t>(y * 640 + x)]; }},
        // A noise block that comes again 25 rows later: matches from the far end of the window.
        ImageCase{"FarRepeats", 640, 200,
                  [](int x, int y) { return kNoise[static_cast<size_t>((y % 25) * 640 + x)]; }}),
    [](const ::testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.name); });

uint32_t BigEndian(const std::string& s, size_t at) {
    return uint32_t{static_cast<uint8_t>(s[at])} << 24 |
           uint32_t{static_cast<uint8_t>(s[at + 1])} << 16 |
           uint32_t{static_cast<uint8_t>(s[at + 2])} << 8 |
           uint32_t{static_cast<uint8_t>(s[at + 3])};
}

// The file is the snapshot format: IHDR, the 16 colours in index order, the data, IEND;
// and a black screen really is compressed.
TEST(PalettePng, WritesTheSixteenColourPaletteInOrder) {
    std::vector<uint8_t> black(640 * 200, 0);
    scenario::ScratchDir dir;
    const std::string path = dir.Path("black.png");
    ASSERT_TRUE(WritePalettePng(path, 640, 200, black.data(), nullptr));
    const std::string file = scenario::ReadTextFile(path);
    ASSERT_GT(file.size(), 8u + 25 + 60);

    std::vector<std::string> types;
    for (size_t p = 8; p + 8 <= file.size(); p += 12 + BigEndian(file, p))
        types.push_back(file.substr(p + 4, 4));
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));

    const std::string header = file.substr(16, 13);
    EXPECT_EQ(BigEndian(header, 0), 640u);
    EXPECT_EQ(BigEndian(header, 4), 200u);
    EXPECT_EQ(header.substr(8), std::string("\x08\x03\x00\x00\x00", 5));  // 8-bit palette

    const size_t plte = 8 + 25;
    ASSERT_EQ(BigEndian(file, plte), 48u);
    for (int c = 0; c < 16; ++c)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(static_cast<uint8_t>(file[plte + 8 + static_cast<size_t>(3 * c + k)]),
                      scenario::kStandardColours[c][k])
                << "colour " << c;
    EXPECT_LT(file.size(), 1000u);
}

TEST(PalettePng, ReportsFilesThatCannotBeWritten) {
    const uint8_t pixel = 0;
    for (const std::string path : {"/nonexistent-warpfield-dir/shot.png", "/dev/full"}) {
        std::string error;
        EXPECT_FALSE(WritePalettePng(path, 1, 1, &pixel, &error)) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

}  // namespace
