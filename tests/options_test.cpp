// SPDX-License-Identifier: GPL-2.0-or-later
// Tests of the port's options: values in both spellings, what is left for the flight, errors.
#include "program/options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// One command line that must parse, with the expectations on what comes out. A row names only the
// fields it cares about; whatever it leaves alone is pinned by the first row, the empty command
// line.
struct GoodCase {
    // The words as the parser gets them, without the program's own name: the first row passes no
    // words at all.
    std::vector<std::string> args;
    // Runs only after a successful parse. It is not told which row it belongs to, so a failure is
    // found by the line of the expectation inside the lambda.
    std::function<void(const Options&)> check;
};

// Each row is one whole command line, so rows can also show how options act on each other: a later
// value replaces an earlier one, and plain words may stand between options.
TEST(Options, ReadsValuesAndLeavesTheRestForTheFlight) {
    using Args = std::vector<std::string>;
    const GoodCase cases[] = {
        {{},
         [](const Options& o) {
             // The defaults, seen through a parse of nothing. Changing a default in the options
             // means changing it here too.
             EXPECT_FALSE(o.headless);
             // 0 stands for no frame count given. It cannot be mistaken for a user's number, since
             // "--frames 0" is refused in the test below; the largest count taken is 4294967295,
             // the top of 32 unsigned bits.
             EXPECT_EQ(o.frames, 0u);
             // The same number "--adapter vga" gives further down; cga gives 1, ega 3 and none -2.
             EXPECT_EQ(o.adapter, 9);
             EXPECT_EQ(o.fps, 70);
             EXPECT_EQ(o.presentation, Presentation::kAuto);
             // 0 is what "--scale auto" stores as well. As a typed number it is refused, the range
             // being 1 to 16.
             EXPECT_EQ(o.scale, 0);
             EXPECT_FALSE(o.squarePixels);
             EXPECT_EQ(o.volume, 75);
             EXPECT_TRUE(o.speakerFilter);
             EXPECT_TRUE(o.wavPath.empty());
             EXPECT_TRUE(o.videoPath.empty());
             EXPECT_EQ(o.videoScale, 2);
             EXPECT_EQ(o.videoFps, 70);
             EXPECT_EQ(o.videoFormat, VideoFormat::kMp4);
             EXPECT_TRUE(o.captureFolder.empty());
             EXPECT_TRUE(o.arguments.empty());
         }},
        {{"--headless", "--frames", "5"},
         [](const Options& o) {
             EXPECT_TRUE(o.headless);
             EXPECT_EQ(o.frames, 5u);
         }},
        {{"--frames=4294967295"}, [](const Options& o) { EXPECT_EQ(o.frames, 4294967295u); }},
        {{"100", "--headless", "x y", "--frames=2", "7"},
         [](const Options& o) {
             // Words that are not options keep their order wherever they stand, and "x y" stays
             // one argument: nothing is split again at spaces.
             EXPECT_EQ(o.arguments, (Args{"100", "x y", "7"}));
         }},
        {{"--headless", "--", "--frames", "9"},
         [](const Options& o) {
             // The lone "--" ends the options and is itself dropped, so "--frames" and "9" behind
             // it are plain words and the frame count keeps its default.
             EXPECT_EQ(o.frames, 0u);
             EXPECT_EQ(o.arguments, (Args{"--frames", "9"}));
         }},
        {{"--video-fps", "60", "--video-format=webm", "--capture-folder", "a b"},
         [](const Options& o) {
             EXPECT_EQ(o.videoFps, 60);
             EXPECT_EQ(o.videoFormat, VideoFormat::kWebm);
             EXPECT_EQ(o.captureFolder, "a b");
         }},
        // The command line undoes a setting's folder and rate.
        {{"--capture-folder=x", "--capture-folder=", "--video-fps=60", "--video-fps=70",
          "--video-format=gif"},
         [](const Options& o) {
             // An empty value is accepted here and clears the "x" given before it, whereas
             // "--wav=" and "--trace=" are refused for want of a file name.
             EXPECT_TRUE(o.captureFolder.empty());
             EXPECT_EQ(o.videoFps, 70);
             EXPECT_EQ(o.videoFormat, VideoFormat::kGif);
         }},
        {{"--adapter", "cga"}, [](const Options& o) { EXPECT_EQ(o.adapter, 1); }},
        {{"--adapter=ega"}, [](const Options& o) { EXPECT_EQ(o.adapter, 3); }},
        {{"--adapter", "none", "--adapter", "vga"},
         [](const Options& o) { EXPECT_EQ(o.adapter, 9); }},
        {{"--adapter", "none"}, [](const Options& o) { EXPECT_EQ(o.adapter, -2); }},
        {{"--script", "a b.txt", "--trace=t=1.jsonl", "--record=--r"},
         [](const Options& o) {
             EXPECT_EQ(o.scriptPath, "a b.txt");
             // Only the first "=" parts the name from the value, so a file name may hold further
             // ones.
             EXPECT_EQ(o.tracePath, "t=1.jsonl");
             EXPECT_EQ(o.recordPath, "--r");  // after "=", a value is taken as it stands
         }},
        {{"--fps", "0", "--scale=16", "--aspect", "square", "--fullscreen", "--mute"},
         [](const Options& o) {
             // 0 is a legal rate, unlike 0 for --frames or --scale. This row and the next take
             // both ends of each range: 0 and 1000 for the rate, 1 and 16 for the scale.
             EXPECT_EQ(o.fps, 0);
             EXPECT_EQ(o.scale, 16);
             EXPECT_TRUE(o.squarePixels);
             EXPECT_TRUE(o.fullscreen);
             EXPECT_TRUE(o.mute);
         }},
        {{"--fps=1000", "--scale", "1", "--aspect=4:3"},
         [](const Options& o) {
             EXPECT_EQ(o.fps, 1000);
             EXPECT_EQ(o.scale, 1);
             EXPECT_FALSE(o.squarePixels);
         }},
        {{"--fps", "display", "--scale", "auto", "--fullscreen=yes", "--mute=on"},
         [](const Options& o) {
             // The word gives a named constant instead of a number. It is matched by case:
             // "Display" is refused below.
             EXPECT_EQ(o.fps, kFpsDisplay);
             EXPECT_EQ(o.scale, 0);
             EXPECT_TRUE(o.fullscreen);
             EXPECT_TRUE(o.mute);
         }},
        // A switch takes its word only after "="; a word after it is the flight's.
        {{"--fullscreen", "--fullscreen=no", "--mute", "no", "--print-config"},
         [](const Options& o) {
             EXPECT_FALSE(o.fullscreen);
             EXPECT_TRUE(o.mute);
             EXPECT_TRUE(o.printConfig);
             EXPECT_EQ(o.arguments, (Args{"no"}));
             // The names of the options met, without dashes or values, in order and once per use:
             // "fullscreen" stands twice because it was given twice, though only its last value
             // counts.
             EXPECT_EQ(o.given, (Args{"fullscreen", "fullscreen", "mute", "print-config"}));
         }},
        {{"--volume", "0", "--speaker-filter=off", "--wav", "a.wav"},
         [](const Options& o) {
             EXPECT_EQ(o.volume, 0);
             EXPECT_FALSE(o.speakerFilter);
             EXPECT_EQ(o.wavPath, "a.wav");
         }},
        {{"--video", "a.GIF", "--video-scale=3"},
         [](const Options& o) {
             EXPECT_EQ(o.videoPath, "a.GIF");
             EXPECT_EQ(o.videoScale, 3);
         }},
        {{"--volume=100", "--speaker-filter", "on"},
         [](const Options& o) {
             EXPECT_EQ(o.volume, 100);
             EXPECT_TRUE(o.speakerFilter);
         }},
        {{"--presentation", "smooth"},
         [](const Options& o) { EXPECT_EQ(o.presentation, Presentation::kSmooth); }},
        {{"--presentation=smooth", "--presentation=exact"},
         [](const Options& o) { EXPECT_EQ(o.presentation, Presentation::kExact); }},
        {{"--version", "--help"},
         [](const Options& o) {
             // Neither option stops the parse: --help is still read after --version, and both
             // flags are set.
             EXPECT_TRUE(o.help);
             EXPECT_TRUE(o.version);
         }},
        // -h is --help; after a lone -- it is the flight's word like any other.
        {{"100", "-h", "--", "-h"},
         [](const Options& o) {
             // Set by the first "-h" alone; the second comes after "--" and lands in the
             // arguments.
             EXPECT_TRUE(o.help);
             EXPECT_EQ(o.arguments, (Args{"100", "-h"}));
         }},
        // Leading zeros count for nothing, however many.
        {{"--frames", "0000000000001", "--fps=00000000000000000", "--scale", "000000000000016"},
         [](const Options& o) {
             // The limit is on the value, not on the count of digits: thirteen digits that amount
             // to 1 pass. A choice such as --video-fps is stricter, and "060" is refused there.
             EXPECT_EQ(o.frames, 1u);
             EXPECT_EQ(o.fps, 0);
             EXPECT_EQ(o.scale, 16);
         }},
    };
    for (const GoodCase& c : cases) {
        // Fresh for each row, so that no value carries over from the row before.
        Options options;
        std::string error;
        // A refused row ends the whole test here, since its check would be reading options from a
        // failed parse.
        ASSERT_TRUE(ParseOptions(c.args, options, &error)) << error;
        c.check(options);
    }
}

TEST(Options, RejectsUnknownOptionsAndBadValuesInOneLine) {
    struct BadCase {
        std::vector<std::string> args;
        // Matched as a part of the message, so the wording around it may change freely.
        const char* what;  // the error holds this
    };
    // Many rows sit just past an edge that the test above accepts: 4294967296 frames, a rate of
    // 1001, scales of 0 and 17, a volume of 101.
    const BadCase cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--Headless"}, "unknown option --Headless"},
        {{"--frames"}, "--frames needs a value"},
        {{"--frames", "0"}, "'0' for --frames"},
        {{"--frames=-3"}, "'-3' for --frames"},
        {{"--frames", "12x"}, "'12x' for --frames"},
        {{"--frames", "4294967296"}, "'4294967296' for --frames"},
        {{"--frames="}, "'' for --frames"},
        {{"--adapter", "hercules"}, "vga, ega, cga or none"},
        {{"--fps", "1001"}, "0 to 1000"},
        {{"--scale", "0"}, "1 to 16"},
        {{"--scale=17"}, "1 to 16"},
        {{"--aspect", "16:9"}, "4:3 or square"},
        {{"--volume", "101"}, "0 to 100"},
        {{"--speaker-filter", "yes"}, "on or off"},
        {{"--video-fps", "30"}, "'30' for --video-fps: 70 or 60"},
        {{"--video-fps=060"}, "70 or 60"},
        {{"--video-format", "MP4"}, "mp4, webm or gif"},
        {{"--capture-folder"}, "--capture-folder needs a value"},
        {{"--wav="}, "a file name"},
        {{"--trace="}, "a file name"},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"--print-config=yes"}, "--print-config takes no value"},
        {{"--mute=maybe"}, "'maybe' for --mute: yes or no"},
        {{"--fullscreen="}, "'' for --fullscreen: yes or no"},
        {{"--fps", "Display"}, "0 to 1000, or display"},
        {{"--presentation", "vsync"}, "'vsync' for --presentation: auto, exact or smooth"},
        {{"--presentation="}, "'' for --presentation: auto, exact or smooth"},
        {{"--script"}, "--script needs a value"},
        // The next option is no value: the value was left out.
        {{"--trace", "--frames", "5"}, "--trace needs a value, not the option '--frames'"},
        {{"--record", "--"}, "--record needs a value, not the option '--'"},
        {{"--frames", "--5"}, "--frames needs a value"},
        // A line end in what is shown is written out, so that the error stays one line.
        {{"--x\ny"}, "unknown option --x\\x0ay"},
        {{"--frames", "1\n"}, "'1\\x0a' for --frames"},
        {{"--adapter=vga\r\n"}, "'vga\\x0d\\x0a' for --adapter"},
    };
    for (const BadCase& c : cases) {
        Options options;
        std::string error;
        // The first word labels the row in a failure, so a row needs at least one argument.
        EXPECT_FALSE(ParseOptions(c.args, options, &error)) << c.args[0];
        EXPECT_NE(error.find(c.what), std::string::npos) << c.args[0] << " gave: " << error;
        // Holds for each row, but bites on those with a line end in the argument: "1\n" must be
        // shown as a backslash followed by x0a.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(Options, HelpListsEveryOptionAndExitCode) {
    const std::string help = HelpText();
    // Searched as plain substrings, hence the value words: a bare "--video" would also be found
    // inside "--video-scale". The list is kept by hand, so a new option is looked for only once it
    // is added here.
    for (const char* item :
         {"--headless", "--frames N", "--adapter", "--script FILE", "--trace FILE", "--record FILE",
          "--fps N", "--fullscreen", "--aspect", "--scale N", "--mute", "--volume N",
          "--speaker-filter on|off", "--wav FILE", "--video FILE", "--video-scale N",
          "--video-fps 70|60", "--video-format mp4|webm|gif", "--capture-folder DIR",
          "--print-config", "--help", "--version",
          "Esc", "F10", "Ctrl-Left", "255"})
        EXPECT_NE(help.find(item), std::string::npos) << item;
    EXPECT_EQ(help.back(), '\n');
}

}  // namespace
