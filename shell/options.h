// The port's own command-line options (those beginning with "--"), read before anything runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

struct Options {
    bool headless = false;
    uint32_t frames = 0;  // --frames N: the run ends after frame N; 0 when not given
    int16_t adapter = kAdapterNames[0].adapter;  // --adapter: the default is the first named
    std::string scriptPath, tracePath, recordPath;  // empty when not given
    int fps = 70;
    bool fullscreen = false;
    bool squarePixels = false;
    int scale = 0;  // 0: the largest that fits
    bool mute = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> arguments;  // what is left: the program's own command line
};

// Takes the "--" options, with their values, out of arguments (argv without the program
// name); the rest, in order, goes to options.arguments. A lone "--" ends the options.
// On an unknown option or a bad or missing value returns false with one line in *error.
bool ParseOptions(const std::vector<std::string>& arguments, Options& options, std::string* error);

// A frame number as --frames takes it: whole decimal digits, 1 to 2^32 - 1.
bool ParseFrameNumber(std::string_view text, uint32_t& frame);

// The --help and --version texts, each ending with a line end.
const char* HelpText();
std::string VersionText();
