// SPDX-License-Identifier: GPL-2.0-or-later
// Golden flights: every flight of tests/golden/flights.txt flown by the real program, its trace
// and snapshots compared with the recorded ones, frame by frame, field by field, pixel by pixel.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/golden_files.h"
#include "tests/run_program.h"

namespace {

namespace fs = std::filesystem;
using namespace golden;
using scenario::ParseTraceLine;
using scenario::ReadTextFile;

// One line of the manifest.
struct Flight {
    // Must be unique and made of letters, digits and underscores, because it names the Google Test
    // case and begins the names of the recorded files in expected/.
    std::string name;
    std::string script;  // in scripts/, or empty for none
    int frames = 0;      // the last frame of the run
    // FlyHeadless returns its pictures in this order, so the two lists are matched by index.
    std::vector<int> snaps;
    int exitCode = 0;
    std::vector<std::string> arguments;  // after --headless, --script and --trace
};

// Test names and failure messages show a flight by its name.
void PrintTo(const Flight& flight, std::ostream* out) {
    *out << flight.name;
}

// The manifest is read while tests are still being registered, when nothing can fail yet, so
// problems are kept as text and reported later by the GoldenManifest test.
struct Manifest {
    std::vector<Flight> flights;
    std::vector<std::string> errors;  // one "flights.txt:LINE: why" each
};

// Takes digits alone: no sign, no spaces. The limit of nine digits keeps the result at or below
// 999999999, so the multiplication cannot overflow an int. On a stray character value holds the
// digits read so far ("12x" leaves 12); an empty or overlong word leaves it untouched.
bool ReadWholeNumber(const std::string& word, int& value) {
    if (word.empty() || word.size() > 9) return false;
    value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

Manifest ReadManifest() {
    Manifest manifest;
    std::istringstream in(ReadTextFile(GoldenDir() + "/flights.txt"));
    std::string line;
    int number = 0;
    std::set<std::string> names;
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so that the number in an error is
        // the line's real place in the file.
        ++number;
        const std::vector<std::string> w = scenario::Words(line);
        if (w.empty() || w[0][0] == '#') continue;
        auto fail = [&](const std::string& why) {
            manifest.errors.push_back("flights.txt:" + std::to_string(number) + ": " + why);
        };
        Flight flight;
        // The five fixed fields are indexed directly below, so a shorter line has to be dropped
        // here.
        if (w.size() < 5) {
            fail("needs name, script, frames, snaps and exit code");
            continue;
        }
        flight.name = w[0];
        // insert() gives false in .second when an earlier line already used the name.
        bool ok = names.insert(flight.name).second;
        // The cast matters: std::isalnum is undefined for a negative char, which a non-ASCII byte
        // may be.
        for (char c : flight.name)
            ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
        if (!ok) fail("the name '" + flight.name + "' is repeated or not letters, digits and _");
        if (w[1] != "-") flight.script = w[1];
        if (!ReadWholeNumber(w[2], flight.frames) || flight.frames < 1) fail("bad frame count");
        if (w[3] != "-") {
            std::istringstream list(w[3]);
            for (std::string item; std::getline(list, item, ',');) {
                int frame = 0;
                // Frame 0 and the last frame itself are both allowed. An empty item, as between
                // the commas of "1,,3", fails in ReadWholeNumber.
                if (!ReadWholeNumber(item, frame) || frame > flight.frames)
                    fail("bad snapshot frame '" + item + "'");
                flight.snaps.push_back(frame);
            }
        }
        if (!ReadWholeNumber(w[4], flight.exitCode)) fail("bad exit code");
        // A word of just two quote characters stands for an empty argument; other words pass
        // unchanged, quotes included.
        for (size_t i = 5; i < w.size(); ++i)
            flight.arguments.push_back(w[i] == "\"\"" ? std::string() : w[i]);
        manifest.flights.push_back(std::move(flight));
    }
    return manifest;
}

// Reads the file on the first call and keeps the result for the whole process, so the registered
// flights and the GoldenManifest test work from the same list.
const Manifest& TheManifest() {
    static const Manifest manifest = ReadManifest();
    return manifest;
}

// --- the comparisons -------------------------------------------------------------------------

// Empty when the traces agree; else the first frame and field that differ, with both values.
std::string CompareTraces(const std::vector<std::string>& expected,
                          const std::vector<std::string>& actual) {
    // Compares the lines both traces have. The count goes up for each differing pair, and its old
    // value of 0 marks the first. Since a trace starts with frame 0, the index of a line is also
    // its frame number.
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < std::min(expected.size(), actual.size()); ++i)
        if (expected[i] != actual[i] && differing++ == 0) first = i;
    std::string report;
    if (differing > 0) {
        const auto want = ParseTraceLine(expected[first]), got = ParseTraceLine(actual[first]);
        std::string where = "frame " + std::to_string(first);
        // Stays as the message when the lines differ as text but their parsed fields do not.
        std::string what =
            "the line differs: expected " + expected[first] + ", actual " + actual[first];
        // Runs to the longer field list, so a field that one line lacks shows up as "(none)"
        // instead of being passed over.
        for (size_t k = 0; k < std::max(want.size(), got.size()); ++k) {
            const std::string wantName = k < want.size() ? want[k].first : "(none)";
            const std::string gotName = k < got.size() ? got[k].first : "(none)";
            // Names come before values: a mismatch here, a missing field included, leaves the loop
            // before want[k] and got[k] are read below, where both must exist.
            if (wantName != gotName) {
                what = "field " + std::to_string(k) + " is " + gotName + ", expected " + wantName;
                break;
            }
            if (want[k].second != got[k].second) {
                what = "field " + wantName + ": expected " + want[k].second + ", actual " +
                       got[k].second;
                break;
            }
        }
        report =
            where + ", " + what + " (" + std::to_string(differing) + " differing frames in all)";
    }
    // A difference in length is reported as well as a differing line, since the loop above stops
    // at the end of the shorter trace.
    if (expected.size() != actual.size()) {
        if (!report.empty()) report += "; ";
        report += std::to_string(actual.size()) + " trace lines, expected " +
                  std::to_string(expected.size());
    }
    return report;
}

// Empty when the pictures hold the same pixels; else the first pixel that differs.
std::string ComparePictures(const Picture& expected, const Picture& actual) {
    // Has to come first: the loop below takes its bounds from the expected picture and reads the
    // actual one at the same offsets.
    if (expected.width != actual.width || expected.height != actual.height)
        return std::to_string(actual.width) + " x " + std::to_string(actual.height) +
               " pixels, expected " + std::to_string(expected.width) + " x " +
               std::to_string(expected.height);
    size_t differing = 0, first = 0;
    for (size_t p = 0; p < expected.rgb.size() / 3; ++p)
        if (!std::equal(&expected.rgb[3 * p], &expected.rgb[3 * p + 3], &actual.rgb[3 * p]) &&
            differing++ == 0)
            first = p;
    if (differing == 0) return "";
    // Pixels are stored row by row, so the remainder is the column and the quotient the row: in a
    // picture 640 wide, pixel 1285 is (5, 2).
    const int x = static_cast<int>(first % static_cast<size_t>(expected.width));
    const int y = static_cast<int>(first / static_cast<size_t>(expected.width));
    return "first differing pixel (" + std::to_string(x) + ", " + std::to_string(y) +
           "): expected colour " + ColourName(&expected.rgb[3 * first]) + ", actual " +
           ColourName(&actual.rgb[3 * first]) + " (" + std::to_string(differing) +
           " differing pixels in all)";
}

// --- the flights -----------------------------------------------------------------------------

class GoldenFlight : public ::testing::TestWithParam<Flight> {};

// Flies the manifest's script and arguments, then checks exit code, trace and snapshots in turn.
// Checks that later steps depend on are ASSERTs and end the test; the others are EXPECTs or
// ADD_FAILUREs, so one run can report a wrong exit code, a differing trace and several differing
// pictures together.
TEST_P(GoldenFlight, MatchesTheRecordedFlight) {
    const Flight& flight = GetParam();
    const std::string expected = GoldenDir() + "/expected/" + flight.name;
    std::string script;
    if (!flight.script.empty()) {
        ASSERT_TRUE(fs::is_regular_file(GoldenDir() + "/scripts/" + flight.script))
            << "flight " << flight.name << ": no script " << flight.script;
        script = GoldenScript(flight.script);
    }
    const Flown flown = FlyHeadless(script, flight.snaps, flight.arguments);
    EXPECT_EQ(flown.result.exitCode, flight.exitCode)
        << "flight " << flight.name << ": exit code; standard error:\n"
        << flown.result.err;

    std::vector<std::string> want;
    std::string error;
    ASSERT_TRUE(ReadGzipLines(expected + ".trace.gz", want, error))
        << "flight " << flight.name << ": " << error;
    // One line more than the frame count, because frame 0 has a line too: 100 frames make 101
    // lines. This checks the recording against the manifest, the next one the new flight.
    EXPECT_EQ(want.size(), static_cast<size_t>(flight.frames) + 1)
        << "flight " << flight.name << ": the recorded trace does not cover the manifest's "
        << flight.frames << " frames";
    EXPECT_EQ(flown.trace.size(), static_cast<size_t>(flight.frames) + 1)
        << "flight " << flight.name << ": trace lines (frames 0.." << flight.frames << ")";
    const std::string traceReport = CompareTraces(want, flown.trace);
    if (!traceReport.empty())
        ADD_FAILURE() << "flight " << flight.name << ": trace: " << traceReport;

    for (size_t k = 0; k < flight.snaps.size(); ++k) {
        const std::string frame = std::to_string(flight.snaps[k]);
        const Picture wantPicture = ReadPicture(expected + "-" + frame + ".png");
        const Picture& gotPicture = flown.snapshots[k];
        // An unreadable picture ends the test here, before its pixels are compared.
        ASSERT_EQ(wantPicture.error, "") << "flight " << flight.name;
        ASSERT_EQ(gotPicture.error, "") << "flight " << flight.name << ": snapshot " << frame;
        const std::string report = ComparePictures(wantPicture, gotPicture);
        if (!report.empty())
            ADD_FAILURE() << "flight " << flight.name << ": snapshot after frame " << frame << ": "
                          << report;
    }
}

// Gives each case its flight's name in place of a number, so that a single flight can be picked
// with a test filter.
std::string FlightName(const ::testing::TestParamInfo<Flight>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Flights, GoldenFlight, ::testing::ValuesIn(TheManifest().flights),
                         FlightName);

// The manifest reads, and the recorded files are exactly those its flights name.
TEST(GoldenManifest, ListsEveryRecordedFileAndNoOther) {
    const Manifest& manifest = TheManifest();
    for (const std::string& error : manifest.errors) ADD_FAILURE() << error;
    // Without flights the comparison tests would have nothing to run and nothing to fail.
    EXPECT_FALSE(manifest.flights.empty());
    std::set<std::string> named;
    for (const Flight& flight : manifest.flights) {
        // These names must be built just as MatchesTheRecordedFlight builds the paths it opens.
        named.insert(flight.name + ".trace.gz");
        for (int frame : flight.snaps)
            named.insert(flight.name + "-" + std::to_string(frame) + ".png");
    }
    std::set<std::string> present;
    for (const auto& entry : fs::directory_iterator(GoldenDir() + "/expected"))
        present.insert(entry.path().filename().string());
    // The two loops check both directions: a file that a flight needs but is absent, then a
    // leftover that no flight names.
    for (const std::string& file : named)
        EXPECT_TRUE(present.count(file)) << "expected/" << file << " is missing";
    for (const std::string& file : present)
        EXPECT_TRUE(named.count(file)) << "expected/" << file << " belongs to no flight";
}

// The comparisons themselves name what differs, on small made-up cases.
TEST(GoldenComparison, NamesTheFirstDifferingFrameFieldAndPixel) {
    const std::vector<std::string> want = {R"({"frame":0,"viewX":0,"screen":"00000001"})",
                                           R"({"frame":1,"viewX":3,"screen":"00000002"})",
                                           R"({"frame":2,"viewX":6,"screen":"00000003"})"};
    EXPECT_EQ(CompareTraces(want, want), "");
    // Frame 1 differs in screen and frame 2 in viewX; the report must describe frame 1 alone yet
    // count both.
    std::vector<std::string> got = want;
    got[1] = R"({"frame":1,"viewX":3,"screen":"0000000f"})";
    got[2] = R"({"frame":2,"viewX":5,"screen":"00000003"})";
    EXPECT_EQ(
        CompareTraces(want, got),
        R"(frame 1, field screen: expected "00000002", actual "0000000f" (2 differing frames in all))");
    got = want;
    // The two remaining lines agree, so the report holds the length part by itself, without a
    // leading "; ".
    got.pop_back();
    EXPECT_EQ(CompareTraces(want, got), "2 trace lines, expected 3");

    Picture a;
    a.width = 3;
    a.height = 2;
    // 3 x 2 pixels of 3 bytes each make 18.
    a.rgb.assign(18, 0);
    Picture b = a;
    EXPECT_EQ(ComparePictures(a, b), "");
    // Pixel 4 in a picture 3 wide: 4 % 3 = 1 is the column and 4 / 3 = 1 the row.
    b.rgb[3 * 4] = b.rgb[3 * 4 + 1] = b.rgb[3 * 4 + 2] = 0xFF;  // (1, 1)
    EXPECT_EQ(ComparePictures(a, b),
              "first differing pixel (1, 1): expected colour 0 (000000), actual 15 (ffffff) (1 "
              "differing pixels in all)");
}

}  // namespace
