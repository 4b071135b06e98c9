// SPDX-License-Identifier: GPL-2.0-or-later
// Tests of the palette PNG writer: decoded round trips, the palette, file errors.
#include "output/png.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/run_program.h"

namespace {

// Checks WritePalettePng in three ways: by decoding what it wrote, by reading the raw chunks of
// the file, and by giving it paths that cannot be written. Each image case pairs a size with a
// function from x and y to a colour index; the round-trip test fills a row-by-row buffer from it,
// writes the file and compares the decoded pixels with the buffer. Some cases read a shared noise
// block, made once at start-up from a fixed seed, so each run tests the same pictures.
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
    // The pixels are one flat list, so the size needs its own check: 3 x 2 and 2 x 3 images both
    // hold six values.
    EXPECT_EQ(shot.width, c.width);
    EXPECT_EQ(shot.height, c.height);
    EXPECT_EQ(shot.pixels, indices);
}

// Must stay defined above kNoise, whose initialiser draws from it; objects at namespace scope in
// one file are initialised in order of definition.
std::mt19937 noise(12345);
// The mask keeps values in 0 to 15, the palette's range. Each call moves the shared generator on,
// so a second block would differ from the first.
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
                      // Noise of 0 becomes colour 4 and 1 becomes 11; the other 14 values become
                      // black, leaving about one pixel in eight lit.
                      const uint8_t v = kNoise[static_cast<size_t>(y * 640 + x)];
                      return v < 2 ? static_cast<uint8_t>(v * 7 + 4) : uint8_t{0};
                  }},
        ImageCase{"Noise", 640, 200,
                  [](int x, int y) { return kNoise[static_cast<size_t>(y * 640 + x)]; }},
        // A noise block that comes again 25 rows later: matches from the far end of the window.
        ImageCase{"FarRepeats", 640, 200,
                  [](int x, int y) { return kNoise[static_cast<size_t>((y % 25) * 640 + x)]; }}),
    [](const ::testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.name); });

// Goes through uint8_t because char may be signed: the 0xC8 of a height of 200 would otherwise
// spread its sign over the higher bytes. The caller must make sure that four bytes exist from at
// onwards.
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
    // The signature takes 8 bytes, IHDR 12 + 13 = 25 and PLTE 12 + 48 = 60. Requiring more than
    // that keeps the fixed offsets below inside the string.
    ASSERT_GT(file.size(), 8u + 25 + 60);

    std::vector<std::string> types;
    // A chunk is length, type, data and checksum, so the next starts 12 bytes plus the data length
    // on: from 8, IHDR's 13 leads to 33.
    for (size_t p = 8; p + 8 <= file.size(); p += 12 + BigEndian(file, p))
        types.push_back(file.substr(p + 4, 4));
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));

    const std::string header = file.substr(16, 13);
    EXPECT_EQ(BigEndian(header, 0), 640u);
    EXPECT_EQ(BigEndian(header, 4), 200u);
    // The explicit length is needed because the text holds zero bytes, at which a plain literal
    // would end.
    EXPECT_EQ(header.substr(8), std::string("\x08\x03\x00\x00\x00", 5));  // 8-bit palette

    const size_t plte = 8 + 25;
    ASSERT_EQ(BigEndian(file, plte), 48u);
    for (int c = 0; c < 16; ++c)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(static_cast<uint8_t>(file[plte + 8 + static_cast<size_t>(3 * c + k)]),
                      scenario::kStandardColours[c][k])
                << "colour " << c;
    // The picture has 128000 pixels, so storing them uncompressed would go far past this limit.
    EXPECT_LT(file.size(), 1000u);
}

// Each failure is one line naming the file and why, and no file is left; libpng prints nothing.
TEST(PalettePng, ReportsFilesThatCannotBeWritten) {
    struct Case {
        std::string path;
        int width, height;  // a noise picture, larger than the C library's buffer if need be
        std::string why;
    };
    scenario::ScratchDir dir;
    const Case cases[] = {
        {"/nonexistent-warpfield-dir/shot.png", 1, 1, "No such file or directory"},
        {"/dev/full", 1, 1, "No space left on device"},      // fails at the close
        {"/dev/full", 640, 200, "No space left on device"},  // fails in the write
        {dir.Path("empty.png"), 0, 1, "the PNG could not be encoded"},
        {dir.Path("empty.png"), 1, 0, "the PNG could not be encoded"},
    };
    for (const Case& c : cases) {
        std::string error;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(WritePalettePng(c.path, c.width, c.height, kNoise.data(), &error)) << c.path;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.path;
        EXPECT_EQ(error, "cannot write " + c.path + ": " + c.why);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path("empty.png")));
}

}  // namespace
