// SPDX-License-Identifier: GPL-2.0-or-later
// A headless capture's progress on a terminal counts out of the frames the run has at most: to
// --frames, or to a script's end where that comes first.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/run_program.h"

using scenario::ProgramResult;
using scenario::ScratchDir;
using scenario::Words;
using scenario::WriteTextFile;

TEST(VideoProgress, CountsToTheFramesOrTheScriptsEndWhicheverComesFirst) {
    struct Case {
        const char* frames;  // --frames, or none
        const char* script;  // the script's text, or none
        const char* shown;   // the last progress
    };
    const Case cases[] = {
        {"6", nullptr, "video frame 7 of 7,"},
        {nullptr, "2 key F2\n3 end\n", "video frame 4 of 4,"},
        {"6", "3 end\n", "video frame 4 of 4,"},
        {"3", "6 end\n", "video frame 4 of 4,"},
        {"1", "6 end\n", "video frame 2 of 2,"},
        {"4", "2 key F2\n", "video frame 5 of 5,"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        std::string args = "--headless --video " + dir.Path("v.gif");
        if (c.frames) args += std::string(" --frames ") + c.frames;
        if (c.script) {
            WriteTextFile(dir.Path("s"), c.script);
            args += " --script " + dir.Path("s");
        }
        const ProgramResult r = scenario::RunProcess({.args = Words(args),
                                                      .err = scenario::Stream::Terminal(),
                                                      .timeout = std::chrono::seconds(60)});
        EXPECT_EQ(r.exitCode, 0) << args << ": " << r.terminal;
        const size_t last = r.terminal.rfind("\rwarpfield: ");
        ASSERT_NE(last, std::string::npos) << args << ": " << r.terminal;
        EXPECT_EQ(r.terminal.compare(last + 12, std::string(c.shown).size(), c.shown), 0)
            << args << ": " << r.terminal;
    }
}
