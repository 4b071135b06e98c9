// SPDX-License-Identifier: GPL-2.0-or-later
// Expectations worked out by hand from the described flight, not recorded from the program:
// star pixels, the credits' rows, the frames in which follow mode's steering arrives and lost
// stars are dropped. Each is checked on a fresh run of the program and on the recorded golden
// flight, which they guard. The arithmetic is in tests/derived_expectations.py.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/golden_files.h"
#include "tests/run_program.h"

namespace {

using namespace golden;

// What a check looks at: a picture or a trace, with the name of where it came from.
struct PictureSource {
    std::string label;
    Picture picture;
};

// The recorded snapshot of a golden flight and the same frame flown again now.
std::vector<PictureSource> BothPictures(const std::string& flight, const std::string& script,
                                        int frame, std::vector<std::string> arguments) {
    std::vector<PictureSource> sources;
    const std::string recorded =
        GoldenDir() + "/expected/" + flight + "-" + std::to_string(frame) + ".png";
    sources.push_back(
        {"recorded " + flight + "-" + std::to_string(frame) + ".png", ReadPicture(recorded)});
    arguments.insert(arguments.begin(), {"--frames", std::to_string(frame)});
    Flown flown = FlyHeadless(script.empty() ? "" : GoldenScript(script), {frame}, arguments);
    sources.push_back({"the program's " + flight + " at frame " + std::to_string(frame),
                       std::move(flown.snapshots.at(0))});
    return sources;
}

// --- star pixels -----------------------------------------------------------------------------

// A star drawn alone on its pixel in the frame, away from the credits. Its pixel: position
// after n frames = 1 + the sum of speed x 0.001 over them (100, 140, ... by 40, 9300 after the
// credits; back to 1.0 at the wrap), factor = 8 / ((z - position) + 1), offset =
// trunc(x * factor), screen pixel (offset x + 300, offset y + 100 + 20); colour by depth band
// (star - firstStar) div (count div 5): white, light cyan, cyan, light blue, blue, black.
struct StarPixel {
    int star;
    int x, y;
    int colour;
};

struct StarFrame {
    const char* flight;  // the golden flight whose snapshot it is
    const char* script;
    int frame;
    std::vector<std::string> arguments;
    std::vector<StarPixel> stars;
};

const std::vector<StarFrame>& StarFrames() {
    static const std::vector<StarFrame> frames = {
        // Frame 100 of the default flight: position 209.0, firstStar 49, bands of 37 slots.
        // Star 63 (z 265, x 1347, y 174): factor 8 / 57, offset (189, 24), slot 14, white.
        // Star 234 (z 1015, x -11864, y -5): offset (-117, 0), slot 185 in band 5, black.
        {"long_185",
         "long_185.txt",
         100,
         {},
         {{63, 489, 144, 15},
          {102, 485, 97, 11},
          {127, 361, 73, 3},
          {161, 129, 120, 9},
          {211, 377, 128, 1},
          {234, 183, 120, 0}}},
        // The frame after the first wrap (at frame 3363): position 1.0 + 9.3, firstStar 4.
        {"long_185",
         "long_185.txt",
         3364,
         {},
         {{20, 486, 129, 15},
          {41, 383, 118, 11},
          {78, 533, 150, 3},
          {117, 350, 104, 9},
          {152, 386, 137, 1}}},
        // 2900 stars, the frame after the first wrap (at 2063): bands of 580 slots. By then
        // F1 has brought the view home and enlarge is 8 again.
        {"long_2900",
         "long_2900.txt",
         2064,
         {"2900"},
         {{100, 373, 154, 15},
          {1000, 294, 139, 11},
          {1164, 303, 110, 3},
          {1773, 276, 117, 9},
          {2336, 315, 116, 1}}},
    };
    return frames;
}

TEST(DerivedStarPixels, EachStarIsOnItsProjectedPixelInItsDepthColour) {
    for (const StarFrame& f : StarFrames()) {
        for (const PictureSource& source : BothPictures(f.flight, f.script, f.frame, f.arguments)) {
            ASSERT_EQ(source.picture.error, "") << source.label;
            ASSERT_EQ(source.picture.width, 640) << source.label;
            ASSERT_EQ(source.picture.height, 200) << source.label;
            for (const StarPixel& s : f.stars)
                EXPECT_EQ(ColourAt(source.picture, s.x, s.y), s.colour)
                    << source.label << ": star " << s.star << " at (" << s.x << ", " << s.y << ")";
        }
    }
}

// --- the credits -----------------------------------------------------------------------------

// Step n of the credits draws with creditsY = 221 - n; the line with offset o is white at pen
// row creditsY - o - 1 of the star field (screen row + 20) and fills that row and the four
// below; it starts at x 250 and a line of k characters ends at 250 + 7k - 3 (7-pixel cells,
// 5-pixel glyphs).
struct CreditsLine {
    int offset;
    int characters;
};
constexpr CreditsLine kCreditsLines[] = {{30, 7}, {20, 12}, {10, 12}, {0, 9}};

int TopRow(int frame, int offset) {
    return (221 - frame) - offset - 1 + 20;
}

// White pixels of a row between two columns (inclusive), and the outermost of them.
struct RowWhite {
    int count = 0, left = 640, right = -1;
};
RowWhite WhiteIn(const Picture& picture, int y, int x1, int x2) {
    RowWhite row;
    for (int x = x1; x <= x2; ++x) {
        if (ColourAt(picture, x, y) != 15) continue;
        ++row.count;
        row.left = std::min(row.left, x);
        row.right = std::max(row.right, x);
    }
    return row;
}

TEST(DerivedCredits, TheLinesLieOnTheirRowsAndLeaveNothingBehind) {
    // Frame 100: all four lines inside the star field, each on exactly its five rows; a stray
    // white star may share a neighbouring row, a line of text cannot.
    constexpr int kFrame = 100;
    for (const PictureSource& source : BothPictures("long_185", "", kFrame, {})) {
        ASSERT_EQ(source.picture.error, "") << source.label;
        for (const CreditsLine& line : kCreditsLines) {
            const int top = TopRow(kFrame, line.offset);
            const int right = 250 + 7 * line.characters - 3;
            int left = 640, far = -1;
            for (int y = top; y < top + 5; ++y) {
                const RowWhite row = WhiteIn(source.picture, y, 240, 350);
                EXPECT_GE(row.count, 5) << source.label << ": row " << y << " of the line at "
                                        << "offset " << line.offset;
                left = std::min(left, row.left);
                far = std::max(far, row.right);
            }
            EXPECT_EQ(left, 250) << source.label << ": offset " << line.offset;
            EXPECT_EQ(far, right) << source.label << ": offset " << line.offset;
            for (int y : {top - 1, top + 5})
                EXPECT_LE(WhiteIn(source.picture, y, 250, right).count, 2)
                    << source.label << ": row " << y << " next to the line at offset "
                    << line.offset;
        }
    }
    // Frame 30: line 1 has just reached the bottom row of the star field (screen row 180).
    for (const PictureSource& source : BothPictures("long_185", "", 30, {})) {
        ASSERT_EQ(TopRow(30, 30), 180);
        EXPECT_GE(WhiteIn(source.picture, 180, 250, 296).count, 5) << source.label;
        EXPECT_LE(WhiteIn(source.picture, 179, 250, 296).count, 2) << source.label;
    }
    // Frame 226: the black pass of step 225 took the last row of line 4; no text is left.
    for (const PictureSource& source : BothPictures("long_185", "", 226, {})) {
        for (int y = 20; y <= 180; ++y)
            EXPECT_LE(WhiteIn(source.picture, y, 250, 331).count, 2)
                << source.label << ": row " << y;
    }
}

// --- follow mode, its steering's arrival, and the lost-star test at the bounds ---------------

struct FrameField {
    int frame;
    const char* field;
    const char* value;
};

struct TraceExpectations {
    const char* flight;  // a golden flight: its script and its recorded trace
    int frames;
    std::vector<FrameField> fields;
};

// follow_arrive: speed 1488 (F5 after the credits, then right Shift for 8 frames of 186 star
// steps), F7 at frame 287 with the view at home. Star 364 (z 1608, x 17, y -80) is the first
// inside the box and is picked in that frame. Each frame it is drawn outside the dead zone
// lowers enlarge by 1: frames 501, 506, 510, 515, 520, 525 and 530. At enlarge 1 it is next
// drawn, at (2, -12), in frame 535: |sy| 12 > 1488 div 500 + 1, so targetY becomes 12 (sx 2 is
// below its threshold of 6); the next steering step raises viewY to 1, and the arrival test
// (|0| <= 3 + 0, |1| <= 1 + 12) puts the view on the target (0, 12) in the same frame. F1 at
// frame 560 steers home from (-9, 42), arriving in frame 570.
//
// bounds: the view 90 to the left; left Shift from frame 560 to 608 brings the speed from 9300
// to 186, and star 1000 (z 4471, x -3782, y 10653) creeps left under a pixel a frame: offset
// (-299, 1097) in frame 717, drawn since |sx| < 300; (-300, 1100) in frame 718, not drawn, and
// lost downwards (sy > 100), so the view steers home from 90 (74 at that frame's end). Then F4
// at 740 picks star 1042, F5 stops, 110 Right keys carry it to x offset -331 and Up keys lower
// it a row each: at (-331, 100) in frame 966 it is no longer drawn (its marker stays at y 99)
// but not lost (100 is not > 100); at (-331, 101) in frame 967 it is lost and dropped.
const std::vector<TraceExpectations>& TraceTables() {
    static const std::vector<TraceExpectations> tables = {
        {"follow_arrive",
         600,
         {{286, "trackedStar", "1000"}, {287, "trackedStar", "364"}, {287, "starMarked", "true"},
          {287, "following", "true"},   {287, "selecting", "false"}, {287, "speed", "1488"},
          {500, "enlarge", "8"},        {501, "enlarge", "7"},       {506, "enlarge", "6"},
          {510, "enlarge", "5"},        {515, "enlarge", "4"},       {520, "enlarge", "3"},
          {525, "enlarge", "2"},        {530, "enlarge", "1"},       {534, "viewY", "0"},
          {534, "targetY", "0"},        {535, "markX", "2"},         {535, "markY", "-12"},
          {535, "targetX", "0"},        {535, "targetY", "12"},      {535, "viewX", "0"},
          {535, "viewY", "12"},         {535, "autoSteer", "false"}, {569, "autoSteer", "true"},
          {570, "viewX", "0"},          {570, "viewY", "0"},         {570, "autoSteer", "false"}}},
        {"bounds",
         1000,
         {{609, "speed", "186"},
          {717, "viewX", "90"},
          {717, "autoSteer", "false"},
          {718, "autoSteer", "true"},
          {718, "targetX", "0"},
          {718, "viewX", "74"},
          {740, "trackedStar", "1042"},
          {740, "starMarked", "true"},
          {966, "starMarked", "true"},
          {966, "markX", "-331"},
          {966, "markY", "99"},
          {966, "viewY", "97"},
          {967, "starMarked", "false"},
          {967, "autoSteer", "true"}}},
    };
    return tables;
}

// Each trace line as field -> value (strings keep their quotes), indexed by frame.
std::vector<std::map<std::string, std::string>> Frames(const std::vector<std::string>& lines) {
    std::vector<std::map<std::string, std::string>> frames;
    for (const std::string& line : lines) {
        std::map<std::string, std::string> frame;
        for (auto& [name, value] : scenario::ParseTraceLine(line)) frame[name] = value;
        frames.push_back(std::move(frame));
    }
    return frames;
}

TEST(DerivedTracking, PicksArrivalsAndDropsComeInTheirFrames) {
    for (const TraceExpectations& table : TraceTables()) {
        std::vector<std::string> recorded;
        std::string error;
        ASSERT_TRUE(ReadGzipLines(
            GoldenDir() + "/expected/" + std::string(table.flight) + ".trace.gz", recorded, error))
            << error;
        const Flown flown = FlyHeadless(GoldenScript(std::string(table.flight) + ".txt"), {},
                                        {"--frames", std::to_string(table.frames)});
        ASSERT_EQ(flown.result.exitCode, 0) << flown.result.err;
        const std::pair<std::string, std::vector<std::string>> traces[] = {
            {"recorded " + std::string(table.flight), recorded},
            {"the program's " + std::string(table.flight), flown.trace}};
        for (const auto& [label, lines] : traces) {
            const auto frames = Frames(lines);
            ASSERT_GT(frames.size(), static_cast<size_t>(table.frames)) << label;
            for (const FrameField& f : table.fields)
                EXPECT_EQ(frames[static_cast<size_t>(f.frame)].at(f.field), f.value)
                    << label << ": frame " << f.frame << ", " << f.field;
        }
    }
}

TEST(DerivedTracking, TheFollowedStarsSteeringArrivesFirstInFrame535) {
    std::vector<std::string> recorded;
    std::string error;
    ASSERT_TRUE(ReadGzipLines(GoldenDir() + "/expected/follow_arrive.trace.gz", recorded, error))
        << error;
    const Flown flown = FlyHeadless(GoldenScript("follow_arrive.txt"), {}, {"--frames", "600"});
    const std::pair<const char*, std::vector<std::string>> traces[] = {
        {"recorded follow_arrive", recorded}, {"the program's follow_arrive", flown.trace}};
    for (const auto& [label, lines] : traces) {
        const auto frames = Frames(lines);
        ASSERT_GT(frames.size(), 600u) << label;
        // The first frame after the pick whose view is not (0, 0) is the arrival.
        int first = -1;
        for (size_t n = 287; n <= 600 && first < 0; ++n)
            if (frames[n].at("viewX") != "0" || frames[n].at("viewY") != "0")
                first = static_cast<int>(n);
        EXPECT_EQ(first, 535) << label;
    }
}

}  // namespace
