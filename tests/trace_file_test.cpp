// SPDX-License-Identifier: GPL-2.0-or-later
// The trace file: emptied at the open, its lines out within a tenth of a second, all at the close.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "output/trace.h"
#include "tests/flight_fixture.h"
#include "tests/run_program.h"

namespace {

class TraceFileTest : public FlightFixture {};

std::string Line(uint32_t frame) {
    char line[kTraceLineMax];
    return std::string(line, FormatTraceLine(frame, line));
}

// A reader following the trace (tail -f) gets each frame's line a tenth of a second after the
// last write at the latest, not only when a buffer fills or the run ends.
TEST_F(TraceFileTest, AFollowerGetsTheLinesAsTheRunGoes) {
    scenario::ScratchDir dir;
    const std::string path = dir.Path("t");
    scenario::WriteTextFile(path, "an old trace\n");
    std::string error;
    EXPECT_FALSE(TraceOpen());
    WriteTraceLine(1);  // no trace: nothing happens
    ASSERT_TRUE(OpenTrace(path, &error)) << error;
    EXPECT_TRUE(TraceOpen());
    EXPECT_EQ(scenario::ReadTextFile(path), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    WriteTraceLine(1);
    EXPECT_EQ(scenario::ReadTextFile(path), Line(1));
    WriteTraceLine(2);  // right after a write: it waits
    EXPECT_EQ(scenario::ReadTextFile(path), Line(1));
    EXPECT_TRUE(CloseTrace(&error)) << error;
    EXPECT_FALSE(TraceOpen());
    EXPECT_EQ(scenario::ReadTextFile(path), Line(1) + Line(2));

    EXPECT_FALSE(OpenTrace(dir.Path("none/t"), &error));
    EXPECT_EQ(error, "cannot write trace " + dir.Path("none/t") + ": No such file or directory");
    EXPECT_FALSE(TraceOpen());
}

}  // namespace
