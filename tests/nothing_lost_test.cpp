// SPDX-License-Identifier: GPL-2.0-or-later
// Nothing lost, against the real program: refused runs touch no file, no output overwrites an
// input or another output, and whatever ends a run (a full disk, a size limit, a closed reader,
// a hang-up) leaves whole files and whole lines behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/checks.h"
#include "tests/run_program.h"

namespace {

using scenario::IsRefusal;
using scenario::IsWholeTrace;
using scenario::ReadTextFile;
using scenario::ScratchDir;
using scenario::Stream;
using scenario::Untouched;
using scenario::WriteTextFile;
namespace fs = std::filesystem;

// How the run is driven beyond its command line.
enum class Drive {
    kToTheEnd,     // started and waited for
    kHangUp,       // SIGHUP once the trace "t" holds two lines
    kCloseReader,  // standard output is a pipe, closed after its first line
    kFeedForever,  // standard input is a pipe fed comment lines until the program stops reading
};

size_t LineCount(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

struct Case {
    const char* shown = "";                          // the case as the user met it
    std::map<std::string, std::string> files = {};  // made before the run; "-> x": a link to x
    std::vector<std::string> args = {};
    int exitCode = 0;
    std::string err = "";  // the one line on standard error holds this; empty: nothing there
    bool changesNothing = false;  // the folder is as it was after the run (and a refusal's is)
    Drive drive = Drive::kToTheEnd;
    long long fileSizeLimit = -1;
    std::string stdoutPath = "";  // instead of a file of the test's
    // What else must hold of the folder afterwards.
    std::function<void(const ScratchDir&, const std::string& shown)> check = nullptr;
};

std::string Repeat(const std::string& line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += line;
    return text;
}

std::string KeyEveryFrame(int frames) {
    std::string text;
    for (int f = 1; f <= frames; ++f) text += std::to_string(f) + " key Up\n";
    return text;
}

// No temporary file is left beside the outputs.
void ExpectNoStrays(const ScratchDir& dir, const std::string& shown) {
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_NE(entry.path().filename().string()[0], '.')
            << shown << ": left behind: " << entry.path();
}

TEST(NothingLost, EveryWayOfEndingKeepsTheFilesWhole) {
    const std::string old = "old contents\n";
    const Case cases[] = {
        // 1. Refused with no end in sight: the outputs named are not touched.
        {.shown = "1: no --frames, no script",
         .files = {{"k1", old}, {"k2", old}},
         .args = {"--headless", "--trace", "k1", "--record", "k2"},
         .exitCode = 2,
         .err = "it would never end",
         .changesNothing = true},
        // 2. The graphics start fails before any frame.
        {.shown = "2: --adapter none",
         .files = {{"k3", old}},
         .args = {"--headless", "--adapter", "none", "--frames", "3", "--trace", "k3"},
         .exitCode = 1,
         .err = "BGI Error: Graphics not initialized (use InitGraph)",
         .changesNothing = true},
        // 3. A value left out is not taken from the next option; after = it is a value.
        {.shown = "3: --trace --frames 5",
         .args = {"--headless", "--trace", "--frames", "5"},
         .exitCode = 2,
         .err = "--trace needs a value, not the option '--frames'",
         .changesNothing = true},
        {.shown = "3: --trace=--frames",
         .args = {"--headless", "--trace=--frames", "--frames", "2"},
         .exitCode = 0,
         .check =
             [](const ScratchDir& dir, const std::string& shown) {
                 EXPECT_TRUE(IsWholeTrace(dir.Path("--frames"), 3)) << shown;
             }},
        // 4, 5. An output that is the script: by its name, through a link, by a way round.
        {.shown = "4: --trace is the script",
         .files = {{"s.txt", "3 end\n"}},
         .args = {"--headless", "--script", "s.txt", "--trace", "s.txt"},
         .exitCode = 2,
         .err = "an output is also an input",
         .changesNothing = true},
        {.shown = "5: --record through a link",
         .files = {{"s.txt", "3 end\n"}, {"alias.txt", "-> s.txt"}},
         .args = {"--headless", "--script", "s.txt", "--record", "alias.txt"},
         .exitCode = 2,
         .err = "an output is also an input",
         .changesNothing = true},
        {.shown = "5: --trace by ..",
         .files = {{"s.txt", "3 end\n"}, {"sub/x", ""}},
         .args = {"--headless", "--script", "s.txt", "--trace", "sub/../s.txt"},
         .exitCode = 2,
         .err = "an output is also an input",
         .changesNothing = true},
        {.shown = "5: a snapshot onto its own script",
         .files = {{"s.txt", "3 snap s.txt\n4 end\n"}},
         .args = {"--headless", "--script", "s.txt"},
         .exitCode = 2,
         .err = "an output is also an input",
         .changesNothing = true},
        // 6. Two outputs that are one file, also one not made yet.
        {.shown = "6: --trace m --record ./m",
         .args = {"--headless", "--frames", "5", "--trace", "m", "--record", "./m"},
         .exitCode = 2,
         .err = "two outputs are one file",
         .changesNothing = true},
        {.shown = "6: a snapshot onto the trace",
         .files = {{"s.txt", "3 snap t\n5 end\n"}, {"t", old}},
         .args = {"--headless", "--script", "s.txt", "--trace", "t"},
         .exitCode = 2,
         .err = "two outputs are one file",
         .changesNothing = true},
        // 7. The disk fills under a line file: it ends on its last whole line.
        {.shown = "7: trace past a size limit",
         .args = {"--headless", "--frames", "4000000000", "--trace", "t"},
         .exitCode = 2,
         .err = "t: File too large",
         .fileSizeLimit = 20000,
         .check =
             [](const ScratchDir& dir, const std::string& shown) {
                 EXPECT_TRUE(IsWholeTrace(dir.Path("t"), 10)) << shown;
             }},
        {.shown = "7: trace onto a full disk",
         .args = {"--headless", "--frames", "4000000000", "--trace", "/dev/full"},
         .exitCode = 2,
         .err = "/dev/full: No space left on device",
         .changesNothing = true},
        {.shown = "7: record past a size limit",
         .files = {{"s.txt", KeyEveryFrame(3000)}},
         .args = {"--headless", "--frames", "3000", "--script", "s.txt", "--record", "r"},
         .exitCode = 2,
         .err = "r: File too large",
         .fileSizeLimit = 20000,
         .check =
             [](const ScratchDir& dir, const std::string& shown) {
                 // The heading, then "1 key Up", "2 key Up", ... each whole, up to the limit.
                 std::ifstream in(dir.Path("r"));
                 std::string line;
                 ASSERT_TRUE(std::getline(in, line)) << shown;
                 EXPECT_EQ(line[0], '#') << shown;
                 int frame = 0;
                 while (std::getline(in, line)) {
                     ++frame;
                     ASSERT_EQ(line, std::to_string(frame) + " key Up") << shown;
                 }
                 EXPECT_GT(frame, 1000) << shown;
                 EXPECT_LT(frame, 3000) << shown;
                 EXPECT_EQ(ReadTextFile(dir.Path("r")).back(), '\n') << shown;
             }},
        // 8. A snapshot that does not fit: the old picture stays, and no piece of the new.
        {.shown = "8: snapshot past a size limit",
         .files = {{"s.txt", "3 snap shot.png\n"}, {"shot.png", old}},
         .args = {"--headless", "--frames", "5", "--script", "s.txt"},
         .exitCode = 2,
         .err = "shot.png: File too large",
         .fileSizeLimit = 1000,
         .check =
             [old](const ScratchDir& dir, const std::string& shown) {
                 EXPECT_EQ(ReadTextFile(dir.Path("shot.png")), old) << shown;
                 ExpectNoStrays(dir, shown);
             }},
        {.shown = "8: a WAV past a size limit",
         .files = {{"w.wav", old}},
         .args = {"--headless", "--frames", "4000000000", "--wav", "w.wav"},
         .exitCode = 2,
         .err = "w.wav: File too large",
         .fileSizeLimit = 100000,
         .check =
             [old](const ScratchDir& dir, const std::string& shown) {
                 EXPECT_EQ(ReadTextFile(dir.Path("w.wav")), old) << shown;
                 ExpectNoStrays(dir, shown);
             }},
        {.shown = "8: a video past a size limit",
         .files = {{"v.mp4", old}},
         .args = {"--headless", "--frames", "4000000000", "--video", "v.mp4"},
         .exitCode = 2,
         .err = "v.mp4: File too large",
         .fileSizeLimit = 300000,
         .check =
             [old](const ScratchDir& dir, const std::string& shown) {
                 EXPECT_EQ(ReadTextFile(dir.Path("v.mp4")), old) << shown;
                 ExpectNoStrays(dir, shown);
             }},
        {.shown = "4: a video onto the script",
         .files = {{"s.gif", "3 end\n"}},
         .args = {"--headless", "--script", "s.gif", "--video", "s.gif"},
         .exitCode = 2,
         .err = "an output is also an input",
         .changesNothing = true},
        {.shown = "4: a WAV onto the script",
         .files = {{"s.txt", "3 end\n"}},
         .args = {"--headless", "--script", "s.txt", "--wav", "s.txt"},
         .exitCode = 2,
         .err = "an output is also an input",
         .changesNothing = true},
        {.shown = "8: snapshot through a link",
         .files = {{"s.txt", "3 snap link.png\n"}, {"shot.png", old}, {"link.png", "-> shot.png"}},
         .args = {"--headless", "--frames", "5", "--script", "s.txt"},
         .exitCode = 0,
         .check =
             [](const ScratchDir& dir, const std::string& shown) {
                 EXPECT_TRUE(fs::is_symlink(dir.Path("link.png"))) << shown;
                 const scenario::Snapshot shot = scenario::ReadSnapshot(dir.Path("shot.png"));
                 EXPECT_EQ(shot.error, "") << shown;
                 EXPECT_EQ(shot.width, 640) << shown;
                 EXPECT_EQ(shot.height, 200) << shown;
                 ExpectNoStrays(dir, shown);
             }},
        // 9. The terminal closes: the run ends after its frame, as with SIGTERM.
        {.shown = "9: SIGHUP",
         .args = {"--headless", "--frames", "4000000000", "--trace", "t", "2900"},
         .exitCode = 0,
         .drive = Drive::kHangUp,
         .check =
             [](const ScratchDir& dir, const std::string& shown) {
                 EXPECT_TRUE(IsWholeTrace(dir.Path("t"), 2)) << shown;
             }},
        // 10. The reader of standard output goes: a quiet end, not a kill.
        {.shown = "10: --trace /dev/stdout | head -n 1",
         .args = {"--headless", "--frames", "4000000000", "--trace", "/dev/stdout"},
         .exitCode = 0,
         .changesNothing = true,
         .drive = Drive::kCloseReader},
        // 11. Scripts without end: one line, at once.
        {.shown = "11: --script /dev/zero",
         .args = {"--headless", "--script", "/dev/zero"},
         .exitCode = 2,
         .err = "/dev/zero:1: a script line is at most 65536 bytes long",
         .changesNothing = true},
        {.shown = "11: an endless pipe of comments",
         .args = {"--headless", "--script", "/dev/stdin"},
         .exitCode = 2,
         .err = "/dev/stdin: a script is at most 16777216 bytes long",
         .changesNothing = true,
         .drive = Drive::kFeedForever},
        // 12. An Esc behind another key of its frame is discarded: the run could never end.
        {.shown = "12: 1 key Space Esc",
         .files = {{"s.txt", "1 key Space Esc\n"}, {"t", old}},
         .args = {"--headless", "--script", "s.txt", "--trace", "t"},
         .exitCode = 2,
         .err = "it would never end",
         .changesNothing = true},
        {.shown = "12: Esc first in frame 2",
         .files = {{"s.txt", "1 key Space Esc\n2 key Esc Space\n"}},
         .args = {"--headless", "--script", "s.txt", "--trace", "t"},
         .exitCode = 0,
         .check =
             [](const ScratchDir& dir, const std::string& shown) {
                 EXPECT_TRUE(IsWholeTrace(dir.Path("t"), 3)) << shown;
                 EXPECT_EQ(scenario::ReadTrace(dir.Path("t")).size(), 3u) << shown;
             }},
        // 13, 14. What other editors put in a text file.
        {.shown = "13: a byte-order mark",
         .files = {{"s.txt",
                    "\xEF\xBB\xBF"
                    "3 end\n"}},
         .args = {"--headless", "--script", "s.txt", "--trace", "t"},
         .exitCode = 0,
         .check =
             [](const ScratchDir& dir, const std::string& shown) {
                 EXPECT_EQ(scenario::ReadTrace(dir.Path("t")).size(), 4u) << shown;
             }},
        {.shown = "14: Ctrl-Z at the end",
         .files = {{"s.txt", "2 key Up\r\n3 end\r\n\x1A"}},
         .args = {"--headless", "--script", "s.txt", "--trace", "t"},
         .exitCode = 0,
         .check =
             [](const ScratchDir& dir, const std::string& shown) {
                 EXPECT_EQ(scenario::ReadTrace(dir.Path("t")).size(), 4u) << shown;
             }},
        {.shown = "14: a NUL byte",
         .files = {{"s.txt", std::string("1 key Up\n3 e\0nd\n", 16)}},
         .args = {"--headless", "--script", "s.txt", "--trace", "t"},
         .exitCode = 2,
         .err = "s.txt:2: control byte 0x00 at column 4",
         .changesNothing = true},
        {.shown = "14: Ctrl-Z before more text",
         .files = {{"s.txt",
                    "3 end\x1A"
                    "4 key Up\n"}},
         .args = {"--headless", "--script", "s.txt"},
         .exitCode = 2,
         .err = "s.txt:1: control byte 0x1A at column 6",
         .changesNothing = true},
        // 15. Help and version onto a full disk are no success.
        {.shown = "15: --help > /dev/full",
         .args = {"--help"},
         .exitCode = 2,
         .err = "cannot write the help text to standard output: No space left on device",
         .changesNothing = true,
         .stdoutPath = "/dev/full"},
        {.shown = "15: --version > /dev/full",
         .args = {"--version"},
         .exitCode = 2,
         .err = "cannot write the version line to standard output: No space left on device",
         .changesNothing = true,
         .stdoutPath = "/dev/full"},
    };

    // The test process itself must outlive a pipe whose reader has gone.
    struct sigaction ignore = {}, before = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);

    for (const Case& c : cases) {
        ScratchDir dir;
        for (const auto& [name, text] : c.files) {
            fs::create_directories(fs::path(dir.Path(name)).parent_path());
            if (text.rfind("-> ", 0) == 0)
                fs::create_symlink(text.substr(3), dir.Path(name));
            else
                WriteTextFile(dir.Path(name), text);
        }
        const Untouched folder({dir.Path()});

        scenario::Launch launch{.args = c.args, .directory = dir.Path()};
        if (!c.stdoutPath.empty()) launch.out = Stream::File(c.stdoutPath);
        if (c.fileSizeLimit >= 0)
            launch.limits = {{RLIMIT_FSIZE, static_cast<rlim_t>(c.fileSizeLimit)}};
        launch.timeout = std::chrono::seconds(60);
        int pipeEnds[2] = {-1, -1};
        if (c.drive == Drive::kCloseReader || c.drive == Drive::kFeedForever) {
            ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);  // the child keeps only its own end
        }
        if (c.drive == Drive::kCloseReader) launch.out = Stream::Descriptor(pipeEnds[1]);
        if (c.drive == Drive::kFeedForever) launch.in = Stream::Descriptor(pipeEnds[0]);
        scenario::Process run(launch);
        ASSERT_TRUE(run.Started()) << c.shown;
        if (c.drive == Drive::kCloseReader) {
            close(pipeEnds[1]);
            std::string line;
            char byte = 0;
            while (byte != '\n' && read(pipeEnds[0], &byte, 1) == 1) line += byte;
            EXPECT_TRUE(scenario::IsWholeTraceText(line, 1, c.shown));  // the first line whole
            close(pipeEnds[0]);
        } else if (c.drive == Drive::kFeedForever) {
            close(pipeEnds[0]);
            const std::string comments = Repeat("# more\n", 4096);
            // Fed until the program stops reading; a limit of 64 MB stops a reader that never does.
            for (size_t fed = 0; fed < (64u << 20); fed += comments.size())
                if (write(pipeEnds[1], comments.data(), comments.size()) < 0) break;
            close(pipeEnds[1]);
        } else if (c.drive == Drive::kHangUp) {
            EXPECT_TRUE(scenario::WaitForLines(dir.Path("t"), 2)) << c.shown;
            run.Signal(SIGHUP);
        }
        const scenario::ProgramResult r = run.Wait();
        EXPECT_FALSE(r.timedOut) << c.shown << ": still running after a minute";

        if (c.exitCode == 2) {
            EXPECT_TRUE(IsRefusal(r, c.err, c.changesNothing ? folder : Untouched())) << c.shown;
        } else {
            EXPECT_EQ(r.exitCode, c.exitCode) << c.shown << " gave: " << r.err;
            if (c.err.empty()) {
                EXPECT_EQ(r.err, "") << c.shown;
            } else {
                EXPECT_NE(r.err.find(c.err), std::string::npos) << c.shown << " gave: " << r.err;
                EXPECT_EQ(LineCount(r.err), 1u) << c.shown << " gave: " << r.err;
                EXPECT_EQ(r.err.back(), '\n') << c.shown;
            }
            if (c.changesNothing) {
                EXPECT_EQ(folder.Changes(), "") << c.shown;
            }
        }
        if (c.check) c.check(dir, c.shown);
    }
    sigaction(SIGPIPE, &before, nullptr);
}

}  // namespace
