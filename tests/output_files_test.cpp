// SPDX-License-Identifier: GPL-2.0-or-later
// Tests of the output files' rule: the check of a run's files, whole files and line files.
#include "output/output_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/process.h"
#include "tests/run_program.h"

namespace {

using scenario::ReadTextFile;
using scenario::ScratchDir;
using scenario::WriteTextFile;
namespace fs = std::filesystem;

struct Output {
    std::string path, what;
    OutputKind kind;
};

// Each plan against a folder holding in.txt (the input), old.txt, a folder sub/, a link to
// in.txt and a link to a file not made yet.
TEST(OutputPlan, RefusesWhatWouldLoseAFile) {
    struct Case {
        std::vector<Output> outputs;
        std::string error;  // the line holds this; empty: the plan is good
    };
    const OutputKind lines = OutputKind::kLines, whole = OutputKind::kWhole;
    const Case cases[] = {
        {{{"t", "trace", lines}, {"r", "record", lines}, {"a.png", "snapshot", whole}}, ""},
        {{{"old.txt", "trace", lines}, {"sub/new.png", "snapshot", whole}}, ""},
        {{{"a.png", "snapshot", whole}, {"./a.png", "snapshot", whole}}, ""},   // taken again
        {{{"/dev/null", "trace", lines}, {"/dev/null", "record", lines}}, ""},  // shared freely
        {{{"sub", "trace", lines}}, "cannot write trace sub: Is a directory"},
        {{{"new/", "trace", lines}}, "cannot write trace new/: Is a directory"},
        {{{"none/t", "trace", lines}}, "cannot write trace none/t: No such file or directory"},
        {{{"old.txt/t", "record", lines}}, "cannot write record old.txt/t: Not a directory"},
        {{{"in.txt", "trace", lines}}, "an output is also an input: trace in.txt is the script"},
        {{{"link-in", "record", lines}}, "an output is also an input: record link-in"},
        {{{"sub/../in.txt", "snapshot", whole}}, "an output is also an input: snapshot"},
        {{{"t", "trace", lines}, {"sub/../t", "record", lines}},
         "two outputs are one file: trace t and record sub/../t"},
        {{{"old.txt", "trace", lines}, {"old.txt", "snapshot", whole}},
         "two outputs are one file: trace old.txt and snapshot old.txt"},
        {{{"link-new", "trace", lines}, {"made.txt", "sound", whole}},
         "two outputs are one file: trace link-new and sound made.txt"},
        {{{"a.wav", "sound", whole}, {"a.wav", "video", whole}}, "two outputs are one file"},
    };
    ScratchDir dir;
    WriteTextFile(dir.Path("in.txt"), "3 end\n");
    WriteTextFile(dir.Path("old.txt"), "old\n");
    fs::create_directory(dir.Path("sub"));
    fs::create_symlink("in.txt", dir.Path("link-in"));
    fs::create_symlink("made.txt", dir.Path("link-new"));
    const std::string cwd = fs::current_path().string();
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    for (const Case& c : cases) {
        OutputPlan plan;
        plan.AddInput("in.txt", "script");
        for (const Output& o : c.outputs) plan.AddOutput(o.path, o.what, o.kind);
        std::string error;
        const bool good = plan.Check(&error);
        EXPECT_EQ(good, c.error.empty()) << c.outputs[0].path << ": " << error;
        if (!c.error.empty()) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
    EXPECT_FALSE(fs::exists(dir.Path("made.txt")));  // checking makes nothing
    ASSERT_EQ(chdir(cwd.c_str()), 0);
}

// A whole file replaces the old one only once complete, keeping its permissions; abandoned or
// failed, it leaves the old one and nothing beside it.
TEST(WholeFile, ReplacesTheTargetOnlyWhenComplete) {
    ScratchDir dir;
    const std::string target = dir.Path("out.bin");
    WriteTextFile(target, "old");
    chmod(target.c_str(), 0640);
    auto strays = [&] {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            n += entry.path().filename().string()[0] == '.';
        return n;
    };

    WholeFile file;
    std::string error;
    ASSERT_TRUE(file.Open(target, "sound", &error)) << error;
    ASSERT_TRUE(file.Write("new ", 4, &error)) << error;
    ASSERT_TRUE(file.Write("contents", 8, &error)) << error;
    EXPECT_EQ(ReadTextFile(target), "old");  // not yet
    EXPECT_EQ(strays(), 1);
    ASSERT_TRUE(file.Commit(&error)) << error;
    EXPECT_EQ(ReadTextFile(target), "new contents");
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(strays(), 0);

    ASSERT_TRUE(file.Open(target, "sound", &error)) << error;
    ASSERT_TRUE(file.Write("half", 4, &error));
    file.Abandon();
    EXPECT_EQ(ReadTextFile(target), "new contents");
    EXPECT_EQ(strays(), 0);

    // A writer of its own that fails: its line names the target, not the temporary file.
    const bool written = WriteWholeFileVia(
        target, "snapshot",
        [](const std::string& path, std::string* why) {
            WriteTextFile(path, "partial");
            *why = "cannot write " + path + ": No space left on device";
            return false;
        },
        &error);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, "cannot write " + target + ": No space left on device");
    EXPECT_EQ(ReadTextFile(target), "new contents");
    EXPECT_EQ(strays(), 0);

    // Devices are written directly: nothing is made beside them, and their errors come back.
    EXPECT_TRUE(WriteWholeFile("/dev/null", "sound", "x", 1, &error)) << error;
    EXPECT_FALSE(WriteWholeFile("/dev/full", "video", "x", 1, &error));
    EXPECT_EQ(error, "cannot write video /dev/full: No space left on device");
    EXPECT_FALSE(WriteWholeFile(dir.Path("none/x"), "sound", "x", 1, &error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

// A capture of the whole run, and a file written beside it that nothing finishes; then the
// end of the run with Ctrl-Break's code.
[[noreturn]] void CaptureAndExit(const std::string& capture, const std::string& other) {
    static WholeFile file, unfinished;
    std::string error;
    if (!file.Open(capture, "sound", &error) || !file.Write("......body", 10, &error) ||
        !unfinished.Open(other, "video", &error) || !unfinished.Write("new", 3, &error))
        std::_Exit(9);
    file.FinishAtExit([](WholeFile& f, int& code) {
        std::string why;
        const std::string header = "HD" + std::to_string(code) + "!";
        if (!f.WriteAt(0, header.data(), header.size(), &why) || !f.Commit(&why)) code = 2;
    });
    Exit(255);
}

// A capture written through the run is completed at exit, whatever the code: its header is
// filled in last and the file renamed into place. One without a finish is removed.
TEST(WholeFile, CaptureIsCompletedAtExit) {
    ScratchDir dir;
    const std::string capture = dir.Path("run.wav"), other = dir.Path("other.bin");
    WriteTextFile(other, "old");
    EXPECT_EXIT(CaptureAndExit(capture, other), testing::ExitedWithCode(255), "");
    EXPECT_EQ(ReadTextFile(capture), "HD255!body");
    EXPECT_EQ(ReadTextFile(other), "old");
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir.Path())) files += entry.exists();
    EXPECT_EQ(files, 2);  // nothing beside them
}

// A capture whose finish ends its owner, as the WAV capture's does: committed, then the owner
// (and the file in it) freed before the exit goes on.
struct OwnedCapture {
    WholeFile file;
};
OwnedCapture* owned = nullptr;

[[noreturn]] void FinishFreesTheOwner(const std::string& capture) {
    owned = new OwnedCapture;
    std::string error;
    if (!owned->file.Open(capture, "sound", &error) || !owned->file.Write("body", 4, &error))
        std::_Exit(9);
    owned->file.FinishAtExit([](WholeFile& f, int& code) {
        std::string why;
        if (!f.Commit(&why)) code = 2;
        delete owned;
        owned = nullptr;
    });
    Exit(255);
}

TEST(WholeFile, FinishMayFreeTheFile) {
    ScratchDir dir;
    const std::string capture = dir.Path("run.wav");
    EXPECT_EXIT(FinishFreesTheOwner(capture), testing::ExitedWithCode(255), "");
    EXPECT_EQ(ReadTextFile(capture), "body");
}

// Closing a line file writes what is buffered; an error then is reported once, with the file's
// name; a reader that has gone is no error.
TEST(LineFile, CloseWritesTheRestAndReportsFailures) {
    ScratchDir dir;
    LineFile file;
    std::string error;
    ASSERT_TRUE(file.Open(dir.Path("t"), "trace", &error)) << error;
    file.Append("one\n");
    file.Append("two\n");
    EXPECT_EQ(ReadTextFile(dir.Path("t")), "");  // buffered
    file.Flush();
    EXPECT_EQ(ReadTextFile(dir.Path("t")), "one\ntwo\n");
    file.Append("three\n");
    EXPECT_TRUE(file.Close(&error)) << error;
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadTextFile(dir.Path("t")), "one\ntwo\nthree\n");

    ASSERT_TRUE(file.Open("/dev/full", "record", &error)) << error;
    file.Append("line\n");
    EXPECT_FALSE(file.Close(&error));
    EXPECT_EQ(error, "cannot write record /dev/full: No space left on device");

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    struct sigaction ignore = {}, before = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);
    ASSERT_TRUE(file.Open("/dev/fd/" + std::to_string(ends[1]), "trace", &error)) << error;
    file.Append("line\n");
    EXPECT_TRUE(file.Close(&error)) << error;
    sigaction(SIGPIPE, &before, nullptr);
    close(ends[1]);
}

// A whole file abandoned and opened again starts afresh: the finish and the next name given
// for the first opening do not carry over to the second.
[[noreturn]] void ReopenAfterAbandonAndExit(const std::string& first, const std::string& second,
                                            const std::string& fallback) {
    static WholeFile file;
    std::string error;
    if (!file.Open(first, "sound", &error)) std::_Exit(9);
    file.FinishAtExit([](WholeFile& f, int&) { f.Commit(nullptr); });
    file.TakeNextNameOnClash([fallback] { return fallback; });
    file.Abandon();
    if (!file.Open(second, "sound", &error) || !file.Write("new", 3, &error)) std::_Exit(9);
    WriteTextFile(second, "theirs");  // the name taken meanwhile
    if (file.Commit(&error) || error != "cannot write sound " + second + ": File exists")
        std::_Exit(8);
    if (!file.Open(second + ".2", "sound", &error) || !file.Write("new", 3, &error)) std::_Exit(9);
    Exit(0);  // no finish: the unfinished file goes
}

TEST(WholeFile, AReopenedFileForgetsTheFinishAndTheNextName) {
    ScratchDir dir;
    const std::string first = dir.Path("a.wav"), second = dir.Path("b.wav");
    const std::string fallback = dir.Path("c.wav");
    EXPECT_EXIT(ReopenAfterAbandonAndExit(first, second, fallback), testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadTextFile(second), "theirs");
    for (const std::string& gone : {first, fallback, second + ".2"})
        EXPECT_FALSE(fs::exists(gone)) << gone;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir.Path())) files += entry.exists();
    EXPECT_EQ(files, 1);  // nothing beside it
}

// Text written to standard output says each time whether the reader has gone.
TEST(StandardOutput, AWriteThatReachesTheReaderSaysItHasNotGone) {
    bool gone = true;
    std::string error = "unchanged";
    EXPECT_TRUE(WriteStandardOutput("", "help text", &gone, &error));
    EXPECT_FALSE(gone);
    EXPECT_EQ(error, "unchanged");
}

}  // namespace
