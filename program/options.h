// The port's own command-line options (those beginning with "--"), read before anything runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/clock.h"
#include "host/host.h"
#include "output/video/video_format.h"

// --fps display: frames on the display's vertical blank where it runs near the tick rate.
constexpr int kFpsDisplay = -1;

struct Options {
    bool headless = false;
    uint32_t frames = 0;  // --frames N: the run ends after frame N; 0 when not given
    int16_t adapter = kAdapterNames[0].adapter;  // --adapter: the default is the first named
    std::string scriptPath, tracePath, recordPath;  // empty when not given
    int fps = kTickRate;  // kFpsDisplay: the display's own refresh when it is near kTickRate
    bool fullscreen = false;
    bool squarePixels = false;
    int scale = 0;  // 0: the largest that fits
    bool mute = false;
    int volume = 75;            // --volume 0..100
    bool speakerFilter = true;  // --speaker-filter on|off
    std::string wavPath;        // --wav FILE; empty when not given
    std::string videoPath;      // --video FILE (.mp4, .webm or .gif); empty when not given
    int videoScale = 2;         // --video-scale N: the video N x (640 x 480)
    // The window's captures: Ctrl+F12's format, the videos' pictures a second, the folder F12
    // and Ctrl+F12 save in (empty: the user's pictures and videos folders).
    VideoFormat videoFormat = VideoFormat::kMp4;  // --video-format mp4|webm|gif
    int videoFps = kTickRate;                     // --video-fps 70|60
    std::string captureFolder;                    // --capture-folder DIR
    bool help = false;
    bool version = false;
    bool printConfig = false;
    std::vector<std::string> given;      // the options named, in order, without "--"
    std::vector<std::string> arguments;  // what is left: the program's own command line
};

// Takes the "--" options, with their values, out of arguments (argv without the program
// name); the rest, in order, goes to options.arguments. A lone "--" ends the options.
// A value given as the next argument may not begin with "--" (that is taken for a missing
// value); --option=--value passes one. On an unknown option or a bad or missing value returns
// false with one line in *error.
bool ParseOptions(const std::vector<std::string>& arguments, Options& options, std::string* error);

// A frame number as --frames takes it: whole decimal digits, 1 to 2^32 - 1.
bool ParseFrameNumber(std::string_view text, uint32_t& frame);

// The --help and --version texts, each ending with a line end.
const char* HelpText();
std::string VersionText();
