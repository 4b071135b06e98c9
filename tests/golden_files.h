// SPDX-License-Identifier: GPL-2.0-or-later
// The golden flights' files: where they are, their gzip-compressed traces, their snapshots
// decoded by libpng (not by the program's own writer).
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/png_reader.h"
#include "tests/run_program.h"

namespace golden {

inline std::string GoldenDir() {
    return std::string(WARPFIELD_SOURCE_DIR) + "/tests/golden";
}

// The lines of a gzip-compressed text file, without their line ends.
inline bool ReadGzipLines(const std::string& path, std::vector<std::string>& lines,
                          std::string& error) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    std::string pending;
    char buffer[1 << 16];
    int n;
    while ((n = gzread(file, buffer, sizeof buffer)) > 0) {
        pending.append(buffer, static_cast<size_t>(n));
        size_t start = 0, end;
        while ((end = pending.find('\n', start)) != std::string::npos) {
            lines.push_back(pending.substr(start, end - start));
            start = end + 1;
        }
        pending.erase(0, start);
    }
    int code = Z_OK;
    const char* message = gzerror(file, &code);
    const bool ok = n == 0 && code == Z_OK;
    if (!ok) error = path + ": " + message;
    gzclose(file);
    if (ok && !pending.empty()) lines.push_back(pending);
    return ok;
}

inline std::vector<std::string> ReadTextLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(scenario::ReadTextFile(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A PNG decoded by the tests' one reader to 8-bit RGB, whatever its own format.
using Picture = scenario::Picture;

inline Picture ReadPicture(const std::string& path) {
    return scenario::ReadPng(path);
}

// "15 (ffffff)": the colour's number among the 16 standard ones, or "?", and its RGB.
inline std::string ColourName(const uint8_t* rgb) {
    std::string index = "?";
    for (int c = 0; c < 16; ++c)
        if (std::equal(rgb, rgb + 3, scenario::kStandardColours[c])) index = std::to_string(c);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return index + " (" + hex + ")";
}

// A headless flight run in a scratch directory: the script's text with a snapshot after each
// of the frames given, then the arguments.
struct Flown {
    scenario::ProgramResult result;
    std::vector<std::string> trace;  // the trace's lines
    std::vector<Picture> snapshots;  // in the order of the frames given
};

inline Flown FlyHeadless(std::string script, const std::vector<int>& snapFrames,
                         const std::vector<std::string>& arguments) {
    scenario::ScratchDir dir;
    if (!script.empty() && script.back() != '\n') script += '\n';
    for (int frame : snapFrames)
        script +=
            std::to_string(frame) + " snap " + dir.Path(std::to_string(frame) + ".png") + "\n";
    scenario::WriteTextFile(dir.Path("script"), script);
    std::vector<std::string> all = {"--headless", "--script", dir.Path("script"), "--trace",
                                    dir.Path("trace")};
    all.insert(all.end(), arguments.begin(), arguments.end());
    Flown flown;
    flown.result = scenario::RunProgram(all);
    flown.trace = ReadTextLines(dir.Path("trace"));
    for (int frame : snapFrames)
        flown.snapshots.push_back(ReadPicture(dir.Path(std::to_string(frame) + ".png")));
    return flown;
}

// The text of a golden flight's script.
inline std::string GoldenScript(const std::string& name) {
    return scenario::ReadTextFile(GoldenDir() + "/scripts/" + name);
}

// The colour index (0..15) of pixel (x, y), or -1 when it is none of the 16 standard colours.
inline int ColourAt(const Picture& picture, int x, int y) {
    const uint8_t* rgb =
        &picture.rgb[3 * (static_cast<size_t>(y) * static_cast<size_t>(picture.width) +
                          static_cast<size_t>(x))];
    for (int c = 0; c < 16; ++c)
        if (std::equal(rgb, rgb + 3, scenario::kStandardColours[c])) return c;
    return -1;
}

}  // namespace golden
