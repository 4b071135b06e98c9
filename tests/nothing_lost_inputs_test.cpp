// SPDX-License-Identifier: GPL-2.0-or-later
// Nothing lost on the way in and out, against the real program: a settings file that is no file,
// control bytes in it, closed standard descriptors, signals while an output waits for its
// reader, and a WAV written to a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "program/settings.h"
#include "tests/checks.h"
#include "tests/run_program.h"
#include "tests/wav_reader.h"

namespace {

using scenario::IsRefusal;
using scenario::IsWholeTraceText;
using scenario::ProgramResult;
using scenario::ReadTextFile;
using scenario::ScratchDir;
using scenario::Stream;
using scenario::Untouched;
using scenario::WriteTextFile;
namespace fs = std::filesystem;

// The program started in dir with args, its signals at their defaults, standard input
// /dev/null and the standard descriptors in closed none at all; killed after 20 s.
scenario::Launch InFolder(const ScratchDir& dir, std::vector<std::string> args,
                          const std::vector<int>& closed = {}) {
    scenario::Launch launch{
        .args = std::move(args), .directory = dir.Path(), .timeout = std::chrono::seconds(20)};
    Stream* streams[3] = {&launch.in, &launch.out, &launch.err};
    for (int fd : closed) *streams[fd] = Stream::Closed();
    return launch;
}

// Waits until the process has its own handler for signal (Linux tells it in /proc).
bool Catches(const scenario::Process& process, int signal) {
    return scenario::WaitUntil([&] {
        std::ifstream status("/proc/" + std::to_string(process.Pid()) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("SigCgt:", 0) == 0 &&
                (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1))
                return true;
        return false;
    });
}

// What a reader takes before it stops taking: nothing to stop at, a first line, a WAV's header.
enum class Stall { kNever, kAfterALine, kAfterAHeader };

// Everything a FIFO gives until its writer closes it, read on a thread; the reader can stop
// taking for a while, so that the writer is left waiting.
class FifoReader {
public:
    FifoReader(const std::string& path, Stall stall)
        : thread_([this, path, stall] {
              const int fd = open(path.c_str(), O_RDONLY);
              if (fd < 0) return;
              char buffer[4096];
              Stall waiting = stall;
              for (;;) {
                  const bool due = waiting == Stall::kAfterALine
                                       ? text_.find('\n') != std::string::npos
                                       : waiting == Stall::kAfterAHeader && text_.size() >= 44;
                  if (!stalled_ && due) {
                      stalled_ = true;
                      while (stalled_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                      waiting = Stall::kNever;
                  }
                  const ssize_t n = read(fd, buffer, waiting == Stall::kNever ? sizeof buffer : 1);
                  if (n <= 0) break;
                  text_.append(buffer, static_cast<size_t>(n));
              }
              close(fd);
          }) {}
    ~FifoReader() {
        stalled_ = false;
        if (thread_.joinable()) thread_.join();
    }
    // The reader has stopped taking.
    bool Stalled() const { return stalled_; }
    // Takes the rest, to the writer's end.
    std::string All() {
        stalled_ = false;
        thread_.join();
        return text_;
    }

private:
    std::string text_;
    std::atomic<bool> stalled_{false};
    std::thread thread_;
};

// The settings file as a user may have it: a link to a device, a pipe, a file too large, lines
// with control bytes, long comments. Each bad one is one line and exit 2, at once; an unknown
// key is a warning line, and the run goes on.
TEST(NothingLostInputs, TheSettingsFileIsARegularFileOfBoundedSizeAndItsMessagesArePrintable) {
    enum class Make { kText, kLinkToZero, kFifo };
    struct Case {
        const char* shown;
        Make make;
        std::string text;  // the file's text, for kText
        int exitCode;
        std::string expected;  // stderr with P for the path; or, on exit 0, a line of the output
        std::string warning = "";  // on exit 0, stderr with P for the path
    };
    const std::string comment = "# " + std::string(400, 'c') + "\n";
    const Case cases[] = {
        {"a link to /dev/zero", Make::kLinkToZero, "", 2,
         "warpfield: cannot read settings P: not a regular file\n"},
        {"a FIFO no one writes", Make::kFifo, "", 2,
         "warpfield: cannot read settings P: not a regular file\n"},
        {"past the size limit", Make::kText, "scale = 2\n" + std::string(kSettingsSizeMax, '#'), 2,
         "warpfield: P: a settings file is at most 65536 bytes long\n"},
        {"at the size limit", Make::kText,
         "scale = 2\n" + std::string(kSettingsSizeMax - 11, '#') + "\n", 0, "scale = 2 "},
        {"an unknown key of control bytes", Make::kText, "\x1b]0;owned\x07 = 1\nscale = 3\n", 0,
         "scale = 3 ",
         "warpfield: P:1: unknown setting '\\x1b]0;owned\\x07', left out (settings: scale, "
         "aspect, fullscreen, fps, presentation, mute, volume, speaker-filter, count, video-scale, video-fps, "
         "video-format, capture-folder, autopilot)\n"},
        {"a value with control bytes", Make::kText, "count = 9\x1b[2J\n", 2,
         "warpfield: P:1: bad value '9\\x1b[2J' for count: a whole number from 5 to 2900\n"},
        {"a switch's value with control bytes", Make::kText, "mute = \x1b[31myes\n", 2,
         "warpfield: P:1: bad value '\\x1b[31myes' for --mute: yes or no, true or false, on or "
         "off\n"},
        {"mute = on;x", Make::kText, "mute = on;x\n", 2,
         "warpfield: P:1: bad value 'on;x' for --mute: yes or no, true or false, on or off\n"},
        {"a long comment line", Make::kText, comment + "scale = 3\n", 0, "scale = 3 "},
        {"a long comment after a value", Make::kText,
         "scale = 4   " + comment + "  " + comment + "fps = 35\n", 0, "scale = 4 "},
        {"a long value with a short comment", Make::kText,
         "scale = " + std::string(300, '1') + " # short\n", 2,
         "warpfield: P:1: the line is longer than 197 characters\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        ASSERT_EQ(mkdir(dir.Path("warpfield").c_str(), 0755), 0);
        const std::string path = dir.Path("warpfield/warpfield.conf");
        if (c.make == Make::kLinkToZero) {
            ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
        }
        if (c.make == Make::kFifo) {
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        }
        if (c.make == Make::kText) WriteTextFile(path, c.text);
        scenario::Launch launch = InFolder(dir, {"--print-config"});
        launch.env["XDG_CONFIG_HOME"] = dir.Path();
        const Untouched folder({dir.Path()});
        const ProgramResult run = scenario::RunProcess(launch);
        const auto withPath = [&](const std::string& text) {
            const size_t p = text.find('P');
            return p == std::string::npos ? text : text.substr(0, p) + path + text.substr(p + 1);
        };
        if (c.exitCode == 0) {
            EXPECT_EQ(run.exitCode, 0) << c.shown << ": " << run.err;
            EXPECT_NE(run.out.find(c.expected), std::string::npos) << c.shown;
            EXPECT_EQ(run.err, withPath(c.warning)) << c.shown;
            continue;
        }
        const std::string expected = withPath(c.expected);
        EXPECT_TRUE(IsRefusal(run, expected, folder)) << c.shown;
        EXPECT_EQ(run.err, expected) << c.shown;
    }
}

// Started with standard input, output or error closed, the trace still holds trace lines only:
// the memory report on stderr goes to /dev/null, not into the trace.
TEST(NothingLostInputs, ClosedStandardDescriptorsAreNotTakenByTheRunsFiles) {
    struct Case {
        const char* shown;
        std::vector<int> closed;
    };
    const Case cases[] = {
        {"2>&-", {2}}, {">&- 2>&-", {1, 2}}, {"<&- >&- 2>&-", {0, 1, 2}}, {"<&-", {0}}};
    for (const auto& [shown, closed] : cases) {
        ScratchDir dir;
        scenario::Launch launch =
            InFolder(dir, {"--headless", "--frames", "3", "--trace", "t", "--record", "r"}, closed);
        launch.env["WARPFIELD_MEMORY_AT"] = "1";
        const ProgramResult run = scenario::RunProcess(launch);
        EXPECT_EQ(run.exitCode, 0) << shown;
        EXPECT_TRUE(IsWholeTraceText(ReadTextFile(dir.Path("t")), 4, shown));
        EXPECT_EQ(ReadTextFile(dir.Path("t")).find("memory"), std::string::npos) << shown;
        EXPECT_EQ(ReadTextFile(dir.Path("r")).find("memory"), std::string::npos) << shown;
    }
}

// A run held by an output that waits for its reader (a FIFO no one opens, a reader that stopped
// taking) ends on SIGTERM, SIGHUP and SIGINT as it does elsewhere: exit 0 with the lines the
// reader took whole, or Ctrl-Break's "^C" and 255.
TEST(NothingLostInputs, SignalsEndARunWaitingForAReader) {
    struct Case {
        int signal;
        int exitCode;
        const char* err;
    };
    const Case cases[] = {{SIGTERM, 0, ""}, {SIGHUP, 0, ""}, {SIGINT, 255, "^C\n"}};
    for (const Case& c : cases) {
        const std::string shown = strsignal(c.signal);
        {  // The trace's open waits for a reader that never comes.
            ScratchDir dir;
            ASSERT_EQ(mkfifo(dir.Path("t").c_str(), 0644), 0);
            scenario::Process child(InFolder(dir, {"--headless", "--frames", "5", "--trace", "t"}));
            ASSERT_TRUE(Catches(child, c.signal)) << shown;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));  // on to the open
            child.Signal(c.signal);
            const ProgramResult run = child.Wait();
            EXPECT_EQ(run.exitCode, c.exitCode) << shown << ", at the open";
            EXPECT_EQ(run.err, c.err) << shown << ", at the open";
        }
        // The reader takes a line of the trace, or the WAV's header, then no more: the writes
        // wait on a full pipe.
        for (const bool wav : {false, true}) {
            const std::string at = shown + (wav ? ", at a WAV write" : ", at a trace write");
            ScratchDir dir;
            ASSERT_EQ(mkfifo(dir.Path("p").c_str(), 0644), 0);
            FifoReader reader(dir.Path("p"), wav ? Stall::kAfterAHeader : Stall::kAfterALine);
            scenario::Process child(InFolder(
                dir, {"--headless", "--frames", "4000000", wav ? "--wav" : "--trace", "p"}));
            ASSERT_TRUE(scenario::WaitUntil([&] { return reader.Stalled(); })) << at;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the pipe fills
            child.Signal(c.signal);
            const ProgramResult run = child.Wait();
            EXPECT_EQ(run.exitCode, c.exitCode) << at;
            EXPECT_EQ(run.err, c.err) << at;
            const std::string taken = reader.All();
            if (wav)
                EXPECT_TRUE(taken.size() > 44 && taken.compare(0, 4, "RIFF") == 0) << at;
            else
                EXPECT_TRUE(IsWholeTraceText(taken, 100, at));
        }
    }
}

// A WAV to a pipe is a stream: its sizes say "as long as it goes" (0xFFFFFFFF), and its
// samples are those the same flight writes to a file.
TEST(NothingLostInputs, AWavToAPipeIsAStreamWithTheFlightsSamples) {
    ScratchDir dir;
    const std::vector<std::string> flight = {"--headless", "--frames", "140", "--wav"};
    std::vector<std::string> toFile = flight, toPipe = flight;
    toFile.push_back("file.wav");
    toPipe.push_back("pipe");
    ASSERT_EQ(scenario::RunProcess(InFolder(dir, toFile)).exitCode, 0);
    const std::string file = ReadTextFile(dir.Path("file.wav"));
    ASSERT_GT(file.size(), 44u);

    ASSERT_EQ(mkfifo(dir.Path("pipe").c_str(), 0644), 0);
    FifoReader reader(dir.Path("pipe"), Stall::kNever);
    const ProgramResult run = scenario::RunProcess(InFolder(dir, toPipe));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string stream = reader.All();
    ASSERT_EQ(stream.size(), file.size());
    const std::string all = "\xFF\xFF\xFF\xFF";
    EXPECT_EQ(stream.substr(0, 4), "RIFF");
    EXPECT_EQ(stream.substr(4, 4), all);
    EXPECT_EQ(stream.substr(8, 32), file.substr(8, 32));
    EXPECT_EQ(stream.substr(40, 4), all);
    // The file's own sizes are the samples it holds.
    EXPECT_EQ(scenario::wav_detail::Le32(file, 40), file.size() - 44);
    EXPECT_EQ(scenario::wav_detail::Le32(file, 4), file.size() - 8);
    EXPECT_TRUE(stream.compare(44, std::string::npos, file, 44) == 0) << "the samples differ";
}

}  // namespace
