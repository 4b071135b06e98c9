// SPDX-License-Identifier: GPL-2.0-or-later
// Names in the output: text shown on one line, and the numbered capture names up to the last.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "output/free_name.h"
#include "output/printable.h"
#include "output/screenshot.h"
#include "tests/run_program.h"

namespace {

// Every byte below a space and DEL as \xHH, in lower case; the space, the rest of ASCII and
// the bytes of UTF-8 as they stand.
TEST(PrintableTest, ControlBytesAreEscapedAndTheRestStands) {
    struct Case {
        std::string text, shown;
    };
    const Case cases[] = {
        {"a b~", "a b~"},
        {std::string("\x00", 1), "\\x00"},
        {"\x01\t\n\x1b\x1f", "\\x01\\x09\\x0a\\x1b\\x1f"},
        {"x\x7fy", "x\\x7fy"},
        {"caf\xc3\xa9 \x80\xff", "caf\xc3\xa9 \x80\xff"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Printable(c.text), c.shown) << c.shown;
}

// The numbers run from 0001 to 9999; with all of them taken there is no name, and a screenshot
// says so in one line naming the folder.
TEST(FreeNameTest, NumbersEndAt9999) {
    scenario::ScratchDir dir;
    char name[32];
    for (int n = 1; n <= 9998; ++n) {
        std::snprintf(name, sizeof name, "warpfield-%04d.png", n);
        scenario::WriteTextFile(dir.Path(name), "");
    }
    EXPECT_EQ(NextFreeName(dir.Path(), "png"), "warpfield-9999.png");
    EXPECT_EQ(NextFreeName(dir.Path(), "mp4"), "warpfield-0001.mp4");
    scenario::WriteTextFile(dir.Path("warpfield-9999.png"), "");
    EXPECT_EQ(NextFreeName(dir.Path(), "png"), "");

    const std::vector<uint8_t> rgb(3 * 4 * 2, 0x55);
    std::string shot = "unchanged", error;
    EXPECT_FALSE(SaveScreenshot(dir.Path(), rgb.data(), 4, 2, &shot, &error));
    EXPECT_EQ(error, "no free screenshot name left in " + dir.Path());
    EXPECT_EQ(shot, "unchanged");
}

}  // namespace
