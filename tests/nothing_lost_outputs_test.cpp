// SPDX-License-Identifier: GPL-2.0-or-later
// Nothing lost among the run's outputs: the settings file is an input, refused runs empty no
// line file, new names are never taken over (another run's file, the run's own outputs), a
// sticky folder is asked before the capture, a socket as standard output, abandoned temporaries.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "output/free_name.h"
#include "output/output_files.h"
#include "output/screenshot.h"
#include "output/video/video.h"
#include "tests/checks.h"
#include "tests/run_program.h"

namespace {

using scenario::IsRefusal;
using scenario::ProgramResult;
using scenario::ReadTextFile;
using scenario::RunningProgram;
using scenario::ScopedEnv;
using scenario::ScratchDir;
using scenario::Stream;
using scenario::Untouched;
using scenario::WriteTextFile;
namespace fs = std::filesystem;

const std::string kOld = "old contents\n";

// The hidden temporaries in dir.
std::vector<std::string> Temporaries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string()[0] == '.')
            names.push_back(entry.path().filename().string());
    return names;
}

// A Unix socket at path, as a service leaves one in a folder.
int MakeSocketFile(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    return fd;
}

// The settings file is read by every window run: no output may replace it, by its name or a
// link, whatever writes it.
TEST(NothingLostOutputs, TheSettingsFileIsAnInput) {
    ScratchDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir.Path("config").c_str());
    fs::create_directories(dir.Path("config/warpfield"));
    const std::string settings = dir.Path("config/warpfield/warpfield.conf");
    const std::string text = "stars = 900\n";
    WriteTextFile(settings, text);
    fs::create_symlink(settings, dir.Path("conf-link"));
    WriteTextFile(dir.Path("snap.txt"), "1 snap " + settings + "\n2 end\n");
    const std::vector<std::string> cases[] = {
        {"--trace", settings},
        {"--record", dir.Path("conf-link")},
        {"--wav", settings},
        {"--script", dir.Path("snap.txt")},
    };
    for (const auto& outputs : cases) {
        std::vector<std::string> args = {"--headless", "--frames", "3"};
        args.insert(args.end(), outputs.begin(), outputs.end());
        const Untouched files({dir.Path()});
        RunningProgram program(args, dir.Path());
        const auto result = program.Wait();
        EXPECT_TRUE(IsRefusal(result, "is the settings file " + settings, files)) << outputs[0];
        EXPECT_NE(result.err.find("an output is also an input"), std::string::npos) << result.err;
        EXPECT_EQ(ReadTextFile(settings), text) << outputs[0];
        EXPECT_TRUE(fs::is_symlink(dir.Path("conf-link")));
    }
}

// An open that fails (a socket in the folder is no file to write) after another output's open
// leaves the line files as they were: none emptied, none made.
TEST(NothingLostOutputs, ARunRefusedAtItsOpensEmptiesNoLineFile) {
    const std::vector<std::string> cases[] = {
        {"--trace", "t", "--record", "r", "--wav", "sock"},
        {"--trace", "t", "--record", "r", "--video", "sock.mp4"},
        {"--trace", "t", "--record", "sock"},
        {"--trace", "new", "--record", "sock"},
        {"--trace", "dangling", "--record", "sock"},  // the file the link leads to is not made
    };
    for (const auto& outputs : cases) {
        ScratchDir dir;
        WriteTextFile(dir.Path("t"), kOld);
        WriteTextFile(dir.Path("r"), kOld);
        const int socketFd = MakeSocketFile(dir.Path("sock"));
        fs::create_symlink("sock", dir.Path("sock.mp4"));
        fs::create_symlink("made-by-trace", dir.Path("dangling"));
        const Untouched before({dir.Path()});
        std::vector<std::string> args = {"--headless", "--frames", "3"};
        args.insert(args.end(), outputs.begin(), outputs.end());
        RunningProgram program(args, dir.Path());
        const auto result = program.Wait();
        EXPECT_TRUE(IsRefusal(result, "No such device or address", before))
            << outputs.back() << " after " << outputs[1];
        close(socketFd);
    }
    // Not refused, the trace through that link makes the file it leads to.
    ScratchDir dir;
    fs::create_symlink("made-by-trace", dir.Path("dangling"));
    RunningProgram program({"--headless", "--frames", "2", "--trace", "dangling"}, dir.Path());
    const auto result = program.Wait();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(scenario::ReadTrace(dir.Path("made-by-trace")).size(), 3u);
    EXPECT_TRUE(fs::is_symlink(dir.Path("dangling")));
}

// A parent that reads the program through a socket (a pipe in Node or Python, the journal):
// the trace goes to the descriptor itself.
TEST(NothingLostOutputs, TheTraceGoesToAStandardOutputThatIsASocket) {
    for (const char* path : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        ScratchDir dir;
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        std::string text;
        std::thread reader([&] {
            char buffer[4096];
            for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
                text.append(buffer, static_cast<size_t>(n));
        });
        const ProgramResult ended =
            scenario::RunProcess({.args = {"--headless", "--frames", "3", "--trace", path},
                                  .directory = dir.Path(),
                                  .out = Stream::Descriptor(ends[1])});
        close(ends[1]);
        reader.join();
        close(ends[0]);
        EXPECT_EQ(ended.exitCode, 0) << path << ": " << ended.err;
        EXPECT_EQ(ended.err, "") << path;
        EXPECT_TRUE(scenario::IsWholeTraceText(text, 4, path));
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << path << ": " << text;
    }
}

// Two runs write one new file: the one that ends first has it, the other's rename refuses to
// replace it, and says so. The first run's open leaves the live writer's temporary alone; a
// temporary whose writer was killed outright goes with the next run of the target.
TEST(NothingLostOutputs, ANewNameIsNeverTakenOverAndAbandonedTemporariesGo) {
    ScratchDir dir;
    RunningProgram first({"--headless", "--frames", "4000000000", "--wav", "w.wav"}, dir.Path());
    ASSERT_TRUE(scenario::WaitUntil([&] { return !Temporaries(dir.Path()).empty(); }));
    RunningProgram second({"--headless", "--frames", "2", "--wav", "w.wav"}, dir.Path());
    const auto secondEnd = second.Wait();
    EXPECT_EQ(secondEnd.exitCode, 0) << secondEnd.err;
    const std::string secondWav = ReadTextFile(dir.Path("w.wav"));
    ASSERT_FALSE(secondWav.empty());
    EXPECT_EQ(Temporaries(dir.Path()).size(), 1u);  // the first run's, still being written
    const Untouched secondsWav({dir.Path("w.wav")});
    first.Signal(SIGTERM);
    const auto firstEnd = first.Wait();
    // Its flight flown, the first run ends as a refusal does: one line, exit 2, w.wav kept.
    EXPECT_TRUE(IsRefusal(firstEnd, "cannot write WAV w.wav: File exists", secondsWav));
    EXPECT_EQ(ReadTextFile(dir.Path("w.wav")), secondWav);
    EXPECT_TRUE(Temporaries(dir.Path()).empty());

    RunningProgram killed({"--headless", "--frames", "4000000000", "--wav", "k.wav"}, dir.Path());
    ASSERT_TRUE(scenario::WaitUntil([&] { return !Temporaries(dir.Path()).empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a few frames in it
    killed.Signal(SIGKILL);
    EXPECT_EQ(killed.Wait().exitCode, -SIGKILL);
    ASSERT_EQ(Temporaries(dir.Path()).size(), 1u);
    RunningProgram next({"--headless", "--frames", "2", "--wav", "k.wav"}, dir.Path());
    EXPECT_EQ(next.Wait().exitCode, 0);
    EXPECT_TRUE(Temporaries(dir.Path()).empty());
    EXPECT_TRUE(fs::exists(dir.Path("k.wav")));
}

// A whole file whose new name another program takes meanwhile: kept; the commit fails, or takes
// the next name it is given. An old target is replaced as ever.
TEST(NothingLostOutputs, AWholeFileNeverReplacesAFileMadeMeanwhile) {
    struct Case {
        bool existed, taken, next;
        std::string kept, error;  // a's contents afterwards; the line of a failed commit
        bool madeB;               // the new contents went to b
    };
    const Case cases[] = {
        {false, false, false, "new", "", false},
        {false, true, false, "stranger", "File exists", false},
        {false, true, true, "stranger", "", true},
        {true, false, false, "new", "", false},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string a = dir.Path("a"), b = dir.Path("b");
        if (c.existed) WriteTextFile(a, kOld);
        WholeFile file;
        std::string error;
        ASSERT_TRUE(file.Open(a, "video", &error)) << error;
        if (c.next) file.TakeNextNameOnClash([b] { return fs::exists(b) ? "" : b; });
        ASSERT_TRUE(file.Write("new", 3, &error));
        if (c.taken) WriteTextFile(a, "stranger");
        EXPECT_EQ(file.Commit(&error), c.error.empty()) << error;
        if (!c.error.empty()) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
        EXPECT_EQ(ReadTextFile(a), c.kept);
        EXPECT_EQ(fs::exists(b), c.madeB);
        if (c.madeB) {
            EXPECT_EQ(ReadTextFile(b), "new");
            EXPECT_EQ(file.Target(), b);
        }
        EXPECT_TRUE(Temporaries(dir.Path()).empty());
    }
}

// A free name the window picks (F12, Ctrl+F12) is never one the run writes itself.
TEST(NothingLostOutputs, FreeNamesPassOverTheRunsOutputs) {
    ScratchDir dir;
    WriteTextFile(dir.Path("warpfield-0001.png"), kOld);
    OutputPlan plan;
    plan.AddOutput(dir.Path("warpfield-0001.mp4"), "video", OutputKind::kWhole);
    plan.AddOutput(dir.Path("warpfield-0002.png"), "snapshot", OutputKind::kWhole);
    plan.AddOutput(dir.Path("sub/../warpfield-0003.png"), "trace", OutputKind::kLines);
    fs::create_directory(dir.Path("sub"));
    std::string error;
    ASSERT_TRUE(plan.Check(&error)) << error;
    plan.Reserve();
    EXPECT_EQ(NextFreeName(dir.Path(), "mp4"), "warpfield-0002.mp4");
    EXPECT_EQ(NextFreeName(dir.Path(), "png"), "warpfield-0004.png");
}

// In a sticky folder (as /tmp) only a file's owner may rename over it: a capture onto another
// user's file there is refused before the flight, not after it. Run as the user nobody, which
// needs root to start.
TEST(NothingLostOutputs, AStickyFolderIsAskedBeforeTheCapture) {
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to run as another user";
    ScratchDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string shared = dir.Path("shared");
    fs::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string wav = shared + "/w.wav";
    WriteTextFile(wav, kOld);
    ASSERT_EQ(chmod(wav.c_str(), 0666), 0);  // writable by all, but another user's
    ASSERT_EQ(chown(wav.c_str(), 12345, 12345), 0);
    const Untouched folder({shared});
    const ProgramResult ended = scenario::RunProcess(
        {.program = "/usr/bin/setpriv",
         .args = {"--reuid=65534", "--regid=65534", "--clear-groups", "--", scenario::ProgramPath(),
                  "--headless", "--frames", "20", "--wav", wav, "--trace", shared + "/t"},
         .directory = shared});
    EXPECT_TRUE(
        IsRefusal(ended, "cannot write sound " + wav + ": Operation not permitted", folder));
    EXPECT_EQ(ReadTextFile(wav), kOld);
    EXPECT_FALSE(fs::exists(shared + "/t"));  // refused at once: the flight never flew
    EXPECT_TRUE(Temporaries(shared).empty());
}

}  // namespace
