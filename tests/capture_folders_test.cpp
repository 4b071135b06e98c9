// SPDX-License-Identifier: GPL-2.0-or-later
// Where the window's captures go: the user-dirs.dirs lines, the environment, the fallbacks, the
// folders made, and paths shown with the home as ~.
#include "output/capture_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/run_program.h"

namespace {

using scenario::ScopedEnv;
using scenario::ScratchDir;
using scenario::WriteTextFile;

// The lines xdg-user-dirs writes, and what else a hand-edited file may hold.
TEST(CaptureFoldersTest, ReadsTheUserDirsLines) {
    struct Case {
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "/home/u/Pictures"},
        {"# comment\nXDG_VIDEOS_DIR=\"$HOME/V\"\n  XDG_PICTURES_DIR=\"/srv/shots/\"\n",
         "/srv/shots"},
        {"XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\n", "/home/u/My \"Pics\""},
        {"XDG_PICTURES_DIR=\"$HOME\"\n", "/home/u"},  // the home itself, as xdg-user-dirs has it
        {"XDG_PICTURES_DIR=\"$HOME/A\"\nXDG_PICTURES_DIR=\"$HOME/B\"", "/home/u/B"},  // the last
        {"XDG_PICTURES_DIR=\"Pictures\"\n", ""},  // neither under $HOME nor absolute
        {"XDG_PICTURES_DIR=\"$HOMEX/Pictures\"\n", ""},
        {"XDG_PICTURES_DIR=\"$HOME/Pictures\n", ""},  // no closing quote
        {"XDG_PICTURES_DIR=$HOME/Pictures\n", ""},    // not quoted
        {"#XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", ""},
        {"XDG_PICTURES_DIRS=\"/x\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", ""},
        {"\t XDG_PICTURES_DIR=\"/tabbed\"\n", "/tabbed"},
        {"XDG_PICTURES_DIR=\"/\"\n", "/"},  // the root keeps its one slash
        {"XDG_PICTURES_DIR=\"//\"\n", "/"},
        {"XDG_PICTURES_DIR=\"\\/x\"\n", "/x"},  // an escape first
        {"XDG_PICTURES_DIR=\"$HOME/\"\n", "/home/u"},
        {"XDG_PICTURES_DIR=\"/a//\"\n", "/a"},
        {"XDG_PICTURES_DIR=\"/a\\\\b\"\n", "/a\\b"},  // an escaped backslash
        {"XDG_PICTURES_DIR=\"\"\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserDirFromFile(c.text, "XDG_PICTURES_DIR", "/home/u"), c.want) << c.text;
    // With no home known a $HOME line is passed over, and an absolute one before it stands.
    EXPECT_EQ(UserDirFromFile("XDG_PICTURES_DIR=\"$HOME/P\"\n", "XDG_PICTURES_DIR", ""), "");
    EXPECT_EQ(UserDirFromFile("XDG_PICTURES_DIR=\"/abs\"\nXDG_PICTURES_DIR=\"$HOME/P\"\n",
                              "XDG_PICTURES_DIR", ""),
              "/abs");
}

// The file is read from $XDG_CONFIG_HOME when that is absolute, else from ~/.config; a file
// longer than 64 KiB is no list of folders and is passed over whole.
TEST(CaptureFoldersTest, FindsTheFileAndPassesOverOneTooLong) {
    ScratchDir home;
    std::filesystem::create_directories(home.Path(".config"));
    WriteTextFile(home.Path(".config/user-dirs.dirs"), "XDG_PICTURES_DIR=\"/from-config\"\n");
    ScopedEnv homeVariable("HOME", home.Path().c_str());
    ScopedEnv pictures("XDG_PICTURES_DIR", nullptr);
    for (const char* config : {static_cast<const char*>(nullptr), "", "relative"}) {
        ScopedEnv configVariable("XDG_CONFIG_HOME", config);
        EXPECT_EQ(CaptureFolder(CaptureKind::kScreenshot, ""), "/from-config/warpfield")
            << (config ? config : "unset");
    }

    // The line first and comment lines after it to the size; or the line last, unended.
    const std::string line = "XDG_PICTURES_DIR=\"/listed\"";
    const auto padded = [&](size_t size, bool lineFirst) {
        const size_t fill = size - line.size() - 2;
        std::string comment(fill, 'x');
        comment.front() = '#';
        comment.back() = '\n';
        return lineFirst ? line + "\n" + comment + "#" : comment + "#\n" + line;
    };
    struct Case {
        size_t size;
        bool lineFirst;
        bool read;
    };
    const Case cases[] = {{64 * 1024, true, true},
                          {64 * 1024 + 1, true, false},
                          {4096 + 1, false, true},
                          {64 * 1024, false, true}};
    ScopedEnv configVariable("XDG_CONFIG_HOME", home.Path().c_str());
    for (const Case& c : cases) {
        const std::string text = padded(c.size, c.lineFirst);
        ASSERT_EQ(text.size(), c.size);
        WriteTextFile(home.Path("user-dirs.dirs"), text);
        EXPECT_EQ(CaptureFolder(CaptureKind::kScreenshot, ""),
                  c.read ? "/listed/warpfield" : home.Path("Pictures/warpfield"))
            << c.size << " bytes, the line " << (c.lineFirst ? "first" : "last");
    }
}

// The folder set wins; then the variable, the file, the home's Pictures or Videos: each with a
// warpfield folder in it.
TEST(CaptureFoldersTest, TheSettingThenTheEnvironmentThenTheFileThenTheHome) {
    ScratchDir home;
    WriteTextFile(home.Path("user-dirs.dirs"),
                  "XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_VIDEOS_DIR=\"/media/films\"\n");
    struct Case {
        const char* pictures;  // $XDG_PICTURES_DIR, or null
        bool file;             // $XDG_CONFIG_HOME holds the file
        const char* set;
        std::string shots, videos;
    };
    const Case cases[] = {
        {nullptr, false, "", home.Path("Pictures/warpfield"), home.Path("Videos/warpfield")},
        {nullptr, true, "", home.Path("Bilder/warpfield"), "/media/films/warpfield"},
        {"/srv/pics", true, "", "/srv/pics/warpfield", "/media/films/warpfield"},
        {"relative/pics", false, "", home.Path("Pictures/warpfield"),
         home.Path("Videos/warpfield")},
        {"/srv/pics", true, "/tmp/caps", "/tmp/caps", "/tmp/caps"},
    };
    ScopedEnv homeVariable("HOME", home.Path().c_str());
    for (const Case& c : cases) {
        ScopedEnv pictures("XDG_PICTURES_DIR", c.pictures);
        ScopedEnv videos("XDG_VIDEOS_DIR", nullptr);
        ScopedEnv config("XDG_CONFIG_HOME", c.file ? home.Path().c_str() : "/nonexistent");
        EXPECT_EQ(CaptureFolder(CaptureKind::kScreenshot, c.set), c.shots) << c.shots;
        EXPECT_EQ(CaptureFolder(CaptureKind::kRecording, c.set), c.videos) << c.videos;
    }
}

// Made with the folders above it, as mkdir -p makes them; one already there is taken as it is;
// a file in the way is one line naming the folder and why.
TEST(CaptureFoldersTest, MakesTheFolderAndSaysWhyNot) {
    ScratchDir dir;
    std::string error;
    ASSERT_TRUE(MakeCaptureFolder(dir.Path("a/b/warpfield"), &error)) << error;
    ASSERT_TRUE(MakeCaptureFolder(dir.Path("a/b/warpfield"), &error)) << error;
    struct stat made = {};
    ASSERT_EQ(stat(dir.Path("a/b/warpfield").c_str(), &made), 0);
    EXPECT_TRUE(S_ISDIR(made.st_mode));
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(made.st_mode & 0777, 0777 & ~mask);

    WriteTextFile(dir.Path("file"), "x");
    EXPECT_FALSE(MakeCaptureFolder(dir.Path("file"), &error));
    EXPECT_EQ(error, dir.Path("file") + ": Not a directory");
    EXPECT_FALSE(MakeCaptureFolder(dir.Path("file/warpfield"), &error));
    EXPECT_EQ(error, dir.Path("file/warpfield") + ": Not a directory");
}

// The home as ~ where a path begins with it, and nowhere else.
TEST(CaptureFoldersTest, ShowsTheHomeAsTilde) {
    ScopedEnv home("HOME", "/home/u/");
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"/home/u/Pictures/warpfield/warpfield-0001.png",
         "~/Pictures/warpfield/warpfield-0001.png"},
        {"/home/u: Permission denied", "~: Permission denied"},
        {"/home/user2/Pictures", "/home/user2/Pictures"},
        {"/srv/home/u/x", "/srv/home/u/x"},
        {"/home/u/a: cannot write /home/u/b", "~/a: cannot write ~/b"},
        {"/home/u", "~"},
        {"/home/u\\x", "~\\x"},
        {"in /home/u now", "in ~ now"},
        {"/home/uu /home/u", "/home/uu ~"},
    };
    for (const Case& c : cases) EXPECT_EQ(ShownWithHome(c.text), c.shown) << c.text;
    // A home that is the root, or only slashes, is shown as it is.
    for (const char* root : {"/", "//", "\\\\"}) {
        ScopedEnv rootHome("HOME", root);
        EXPECT_EQ(ShownWithHome("// and \\\\ : no"), "// and \\\\ : no") << root;
    }
    ScopedEnv backslashed("HOME", "/home/v\\");
    EXPECT_EQ(ShownWithHome("/home/v/p"), "~/p");
}

}  // namespace
