// SPDX-License-Identifier: GPL-2.0-or-later
// The screen saver's start: its name on Windows, XScreenSaver's window, and its run's options.
#include "program/screen_saver.h"

#include <algorithm>
#include <cstdlib>

#include "output/printable.h"
#include "system/files.h"

// Decides whether a run is a screen saver's and fits its options to that. The file name is tested
// on its own; MakeScreenSaverRun then changes options in place, taking the window number from the
// environment before it asks SaverMode(), and leaves an ordinary run's other options alone. The
// settings message only builds text and reads no file.
bool NamedAsScreenSaver(const std::string& programPath) {
    const std::string name = platform::NameOf(programPath);
    // Without this, size() - 4 would wrap round for a shorter name and substr would throw.
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; });
    return end == ".scr";
}

bool MakeScreenSaverRun(const SettingsFile& settings, const Options& commandLine,
                        Options& options, std::string* error) {
    const char* named = std::getenv("XSCREENSAVER_WINDOW");
    // A window number already in options wins, and the variable is then not even parsed; unset or
    // empty counts as not given.
    if (!options.headless && named && *named && options.saverWindow == 0 &&
        !ParseWindowNumber(named, options.saverWindow)) {
        if (error)
            *error = "bad XSCREENSAVER_WINDOW '" + Printable(named) +
                     "': a window number, decimal or hexadecimal after 0x";
        return false;
    }
    if (!options.SaverMode()) return true;
    if (options.headless) {
        if (error) *error = "the screen saver needs a window, not --headless";
        return false;
    }
    if (options.screensaver && !options.saverWindow && !options.saverRoot)
        options.fullscreen = true;
    const auto& given = commandLine.given;
    // Only the naming of mute counts, not its value: "mute = no" in the settings file leaves
    // options.mute as it came, while no mention at all forces it to true.
    const bool soundAsked =
        std::find(given.begin(), given.end(), "mute") != given.end() ||
        std::any_of(settings.entries.begin(), settings.entries.end(),
                    [](const SettingsFile::Entry& e) { return e.key == "mute"; });
    if (!soundAsked) options.mute = true;
    // Flown by the autopilot (the settings file's seed, if any), unless a script gives the keys.
    if (options.scriptPath.empty()) options.autopilot = true;
    return true;
}

// An empty settingsPath shows platform::kSettingsFileShown in its place.
std::string ScreenSaverSettingsText(const std::string& settingsPath) {
    return "The screen saver flies the flight by its autopilot, with the settings in\n" +
           (settingsPath.empty() ? std::string(platform::kSettingsFileShown) : settingsPath) +
           "\n(a text file of \"key = value\" lines). The keys: count (the stars drawn, 5 to "
           "2900), autopilot (the seed of its flight: the same flight each time), volume, "
           "speaker-filter, aspect, fps; and mute = no for its sound, which is off unless "
           "asked for.";
}
