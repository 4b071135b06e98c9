// SPDX-License-Identifier: GPL-2.0-or-later
// The settings file: window and sound options kept between runs, as "key = value" lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "program/options.h"

// What the settings file gave: the settings as the options they stand for ("--scale=2"),
// in the file's order, and the star count, with the line each came from.
struct SettingsFile {
    std::string path;  // "" when there is no file
    struct Entry {
        std::string key, value;
        int line = 0;
    };
    std::vector<Entry> entries;
    // Lines left out but not refused, each "path:line: why": a key this program does not know
    // (a newer release's, or a typing slip), so that the rest of the file still counts.
    std::vector<std::string> warnings;
};

// The file's place: $XDG_CONFIG_HOME/warpfield/warpfield.conf, else
// ~/.config/warpfield/warpfield.conf; "" when no home is known.
std::string SettingsPath();

// The most a settings file holds, in bytes.
constexpr size_t kSettingsSizeMax = 64 * 1024;

// Reads the settings at path, a regular file of at most kSettingsSizeMax bytes; a file that is
// not there holds no settings. A bad line, or a file that cannot be read (a pipe or a device
// among them), gives false with one line in *error: "path:line: why". A line with an unknown
// key is left out with a warning, and the rest is read.
bool ReadSettings(const std::string& path, SettingsFile& settings, std::string* error);

// The same for text in memory, named name in the messages.
bool ParseSettings(std::string_view text, const std::string& name, SettingsFile& settings,
                   std::string* error);

// The options in effect: the file's settings first, then the command line over them.
// commandLine is argv without the program name, and has been read once without error.
bool ApplySettings(const SettingsFile& settings, const std::vector<std::string>& commandLine,
                   Options& options, std::string* error);

// The settings in effect, in the file's own format, each line saying where its value came
// from (default, file, command line), so that the text can start a settings file.
std::string PrintSettings(const SettingsFile& settings, const Options& commandLine,
                          const Options& inEffect);
