// SPDX-License-Identifier: GPL-2.0-or-later
// The settings file as found on disk: none there (or no place for one) is no settings; a folder,
// a device, a link loop or a file past the size limit is refused in one line naming it.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <unistd.h>

#include <string>

#include "program/settings.h"
#include "tests/run_program.h"

using scenario::ScratchDir;
using scenario::WriteTextFile;

TEST(SettingsRead, WhatIsAtThePlaceDecidesBeforeAnythingIsRead) {
    ScratchDir dir;
    WriteTextFile(dir.Path("file"), "mute = yes\n");
    ASSERT_EQ(symlink("loop", dir.Path("loop").c_str()), 0);
    // A line of 24 bytes repeated to the limit exactly, then one byte past it.
    std::string full;
    while (full.size() + 24 <= kSettingsSizeMax) full += "# a comment of 24 bytes\n";
    full.append(kSettingsSizeMax - full.size() - 11, '#');
    full += "\nmute = yes";
    ASSERT_EQ(full.size(), kSettingsSizeMax);
    WriteTextFile(dir.Path("full"), full);
    WriteTextFile(dir.Path("over"), full + "\n");
    struct Case {
        std::string path;
        bool read;
        std::string error;  // with read false
        size_t entries;
    };
    const std::string refused = "cannot read settings ";
    const Case cases[] = {
        {"", true, "", 0},  // the system gives no place: no settings
        {dir.Path("none"), true, "", 0},
        {dir.Path("file/under"), true, "", 0},  // a file where a folder would be: none yet
        {dir.Path("file"), true, "", 1},
        {dir.Path("full"), true, "", 1},
        {dir.Path(), false, refused + dir.Path() + ": Is a directory", 0},
        {"/dev/null", false, refused + "/dev/null: not a regular file", 0},
        {dir.Path("loop"), false, refused + dir.Path("loop") + ": Too many levels of symbolic links",
         0},
        {dir.Path("over"), false,
         dir.Path("over") + ": a settings file is at most 65536 bytes long", 0},
    };
    for (const Case& c : cases) {
        SettingsFile settings;
        settings.entries.push_back({"mute", "no", 9});  // left from before: cleared
        std::string error;
        EXPECT_EQ(ReadSettings(c.path, settings, &error), c.read) << c.path << ": " << error;
        EXPECT_EQ(error, c.error) << c.path;
        EXPECT_EQ(settings.entries.size(), c.entries) << c.path;
        if (c.entries == 1) {
            EXPECT_EQ(settings.entries[0].key, "mute") << c.path;
            EXPECT_EQ(settings.entries[0].value, "yes") << c.path;
        }
    }
}

#endif  // _WIN32
