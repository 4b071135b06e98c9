// SPDX-License-Identifier: GPL-2.0-or-later
// The window host and the video capture as plug-ins: a headless run maps none of their libraries,
// and a plug-in that is missing or broken ends the run with one line, before any file is written.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/checks.h"
#include "tests/run_program.h"

#if defined(WARPFIELD_BINARY) && defined(WARPFIELD_BUILD_DIR) && !defined(_WIN32)

namespace {

namespace fs = std::filesystem;
using scenario::ProgramResult;
using scenario::ReadTextFile;
using scenario::ScratchDir;
using scenario::Untouched;
using scenario::WriteTextFile;

using Environment = std::map<std::string, std::string>;

// The program (the built one unless given) run in directory with the environment given and
// the words of arguments.
ProgramResult RunIn(const std::string& directory, const Environment& environment,
                    const std::string& arguments, const std::string& program = WARPFIELD_BINARY) {
    return scenario::RunProcess({.program = program,
                                 .args = scenario::Words(arguments),
                                 .env = environment,
                                 .directory = directory});
}

// The sanitizer build's leak check would count what SDL's drivers keep past SDL_Quit; the
// offscreen driver needs no display, the dummy one no sound card.
Environment OffscreenWindow() {
    Environment environment = scenario::OffscreenWindow();
    environment["ASAN_OPTIONS"] = "detect_leaks=0";
    return environment;
}

// The environment with the dynamic loader's log of the libraries it loads, at logPrefix.
Environment WithLoaderLog(Environment environment, const std::string& logPrefix) {
    environment["LD_DEBUG"] = "libs";
    environment["LD_DEBUG_OUTPUT"] = logPrefix;
    return environment;
}

// The file names of every object the dynamic loader brought in, from its own log.
std::set<std::string> LoadedObjects(const std::string& logPrefix) {
    std::set<std::string> names;
    const fs::path folder = fs::path(logPrefix).parent_path();
    const std::string stem = fs::path(logPrefix).filename().string() + ".";
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind(stem, 0) != 0) continue;
        std::istringstream log(ReadTextFile(entry.path().string()));
        std::string line;
        // "find library=NAME [0]; searching" for each needed library, "calling init: PATH" for
        // each object started, the plug-ins too (opened by path, they are not searched for).
        while (std::getline(log, line)) {
            const size_t find = line.find("find library="), init = line.find("calling init: ");
            if (find != std::string::npos)
                names.insert(line.substr(find + 13, line.find(" [", find) - find - 13));
            else if (init != std::string::npos)
                names.insert(fs::path(line.substr(init + 14)).filename().string());
        }
    }
    return names;
}

bool IsOneOf(const std::string& name, const std::vector<std::string>& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const std::string& p) { return name.rfind(p, 0) == 0; });
}

// What a headless run may load: the C and C++ runtimes, libpng, zlib and inih, and the
// sanitizers' runtimes in that build. Nothing of SDL, X11, Wayland, sound servers or FFmpeg.
const std::vector<std::string> kHeadlessLibraries = {
    "libc.so", "libm.so", "libstdc++.so", "libgcc_s.so", "ld-linux", "libpng16.so", "libz.so",
    "libinih.so", "libasan.so", "libubsan.so", "libdl.so", "libpthread.so", "librt.so"};

TEST(PluginsTest, HeadlessRunLoadsOnlyTheRuntimeAndItsFileLibraries) {
    ScratchDir dir;
    WriteTextFile(dir.Path("s.txt"), "1 key F2\n2 snap s.png\n");
    const ProgramResult r = RunIn(dir.Path(), WithLoaderLog({}, dir.Path("ld")),
                                  "--headless --frames 3 --script s.txt --trace t --wav w.wav 185");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::set<std::string> loaded = LoadedObjects(dir.Path("ld"));
    ASSERT_TRUE(loaded.count("libpng16.so.16")) << "the loader's log was not read";
    for (const std::string& name : loaded)
        EXPECT_TRUE(IsOneOf(name, kHeadlessLibraries)) << name << " was loaded";
}

// The same log sees the plug-ins and their libraries where they are wanted, so the check above
// would see them too.
TEST(PluginsTest, VideoAndWindowLoadTheirPlugins) {
    struct Case {
        Environment environment;
        std::string arguments, plugin, library;
    };
    std::vector<Case> cases = {
        {{}, "--headless --frames 3 --video v.gif", "warpfield-video.so", "libavformat.so"},
    };
#ifdef WARPFIELD_HAVE_SDL
    cases.push_back({OffscreenWindow(), "--fps 0 --frames 3", "warpfield-window.so", "libSDL2"});
#endif
    for (const Case& c : cases) {
        ScratchDir dir;
        const ProgramResult r =
            RunIn(dir.Path(), WithLoaderLog(c.environment, dir.Path("ld")), c.arguments);
        ASSERT_EQ(r.exitCode, 0) << c.arguments << ": " << r.err;
        const std::set<std::string> loaded = LoadedObjects(dir.Path("ld"));
        EXPECT_TRUE(loaded.count(c.plugin)) << c.arguments;
        EXPECT_TRUE(std::any_of(loaded.begin(), loaded.end(), [&](const std::string& name) {
            return name.rfind(c.library, 0) == 0;
        })) << c.arguments;
    }
}

// A plug-in that cannot load ends the run in one line on standard error, nothing on standard
// output and no file written: a refusal (exit code 2) where a capture cannot start, the failed
// graphics start's exit code 1 where the window cannot open.
void ExpectOneLineEnd(const ProgramResult& r, int exitCode, const Untouched& folder,
                      const std::string& shown) {
    if (exitCode == 2) {
        EXPECT_TRUE(scenario::IsRefusal(r, "", folder)) << shown;
        return;
    }
    EXPECT_EQ(r.exitCode, exitCode) << shown << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_EQ(folder.Changes(), "") << shown;
}

// A copy of the program in a folder of its own, with what plug-ins it is given beside it.
class LonelyProgram : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(WARPFIELD_BINARY, bin_.Path("warpfield"));
    }
    std::string Program() const { return bin_.Path("warpfield"); }

    ScratchDir bin_, work_;
};

// The plug-in is not there: the run asked for it ends with the reason, as a window that cannot
// open (exit 1) or a capture that cannot start (exit 2) ends it, and no file is written.
// Neither the current folder nor the loader's search path is where it is looked for: both
// hold working plug-ins here.
TEST_F(LonelyProgram, MissingPluginIsOneLineAndNoFile) {
    struct Case {
        Environment environment;
        std::string arguments, what;
        int exitCode;
    };
    ScratchDir decoy;
    std::set<std::string> plugins;
    for (const char* name : {"warpfield-video.so", "warpfield-window.so"}) {
        const fs::path built = fs::path(WARPFIELD_BUILD_DIR) / name;
        if (!fs::exists(built)) continue;
        fs::copy_file(built, decoy.Path(name));
        plugins.insert(name);
    }
    ASSERT_TRUE(plugins.count("warpfield-video.so"));
    const Environment path = {{"LD_LIBRARY_PATH", decoy.Path()}};
    std::vector<Case> cases = {
        {{}, "--headless --frames 3 --video v.mp4 --trace t --wav w.wav", "video capture", 2},
        {path, "--headless --frames 3 --video v.mp4 --trace t", "video capture", 2},
    };
#ifdef WARPFIELD_HAVE_SDL
    Environment windowAndPath = OffscreenWindow();
    windowAndPath.insert(path.begin(), path.end());
    cases.push_back(
        {OffscreenWindow(), "--fps 0 --frames 3 --trace t --wav w.wav", "window host", 1});
    cases.push_back({windowAndPath, "--fps 0 --frames 3 --trace t", "window host", 1});
#endif
    for (const bool inDecoy : {false, true}) {
        for (const Case& c : cases) {
            const std::string where = inDecoy ? decoy.Path() : work_.Path();
            const std::string shown =
                c.arguments +
                (c.environment.count("LD_LIBRARY_PATH") ? " on the loader's path" : "") + " in " +
                where;
            const Untouched folder({where});
            const ProgramResult r = RunIn(where, c.environment, c.arguments, Program());
            ExpectOneLineEnd(r, c.exitCode, folder, shown);
            const std::string file = c.what == "window host" ? "warpfield-window.so"
                                                             : "warpfield-video.so";
            EXPECT_EQ(r.err.rfind("warpfield: cannot load the " + c.what + ": ", 0), 0u) << shown;
            EXPECT_NE(r.err.find(file + ": cannot open shared object file"), std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find("; nor is there one beside the program, in " + bin_.Path()),
                      std::string::npos)
                << r.err;
        }
    }
    // A headless run without a video never needs either.
    const ProgramResult headless =
        RunIn(work_.Path(), {}, "--headless --frames 3 --trace t", Program());
    EXPECT_EQ(headless.exitCode, 0) << headless.err;
    EXPECT_EQ(headless.err, "");
}

// A file beside the program by the plug-in's name that the loader cannot take: its path and
// the loader's reason, the same exit codes, no file.
TEST_F(LonelyProgram, BrokenPluginNamesTheFileAndTheLoadersReason) {
    struct Case {
        std::string file;
        Environment environment;
        std::string arguments;
        int exitCode;
    };
    std::vector<Case> cases = {
        {"warpfield-video.so", {}, "--headless --frames 3 --video v.gif --trace t", 2},
    };
#ifdef WARPFIELD_HAVE_SDL
    cases.push_back({"warpfield-window.so", OffscreenWindow(), "--fps 0 --frames 3 --trace t", 1});
#endif
    for (const Case& c : cases) {
        WriteTextFile(bin_.Path(c.file), "not a shared object\n");
        const Untouched folder({work_.Path()});
        const ProgramResult r = RunIn(work_.Path(), c.environment, c.arguments, Program());
        ExpectOneLineEnd(r, c.exitCode, folder, c.arguments);
        const std::string path = bin_.Path(c.file);
        EXPECT_EQ(r.err.rfind("warpfield: cannot load the ", 0), 0u) << r.err;
        const size_t at = r.err.find(path + ": ");
        ASSERT_NE(at, std::string::npos) << r.err;
        EXPECT_GT(r.err.size(), at + path.size() + 3) << "no reason: " << r.err;
        fs::remove(bin_.Path(c.file));
    }
}

// A plug-in of another version, or one without the entry its name promises, is refused with
// one line naming the file and why, before anything runs in it: the version it gives and the
// program's own, or the loader's reason for the missing entry.
TEST_F(LonelyProgram, APluginOfAnotherVersionOrWithoutItsEntryIsRefused) {
    const std::string version = WARPFIELD_VERSION;
    std::string other = version;
    other[0] = other[0] == '9' ? '8' : '9';
    // The build's plug-in copied beside the program as file, its version text (ended by a zero
    // byte; the linker may have made it the tail of a longer string) made to.
    auto install = [&](const std::string& from, const std::string& file, const std::string& to) {
        std::string bytes = ReadTextFile((fs::path(WARPFIELD_BUILD_DIR) / from).string());
        const std::string text = version + '\0';
        int changed = 0;
        for (size_t at = 0; (at = bytes.find(text, at)) != std::string::npos; at += text.size()) {
            bytes.replace(at, version.size(), to);
            ++changed;
        }
        EXPECT_GE(changed, 1) << from << " holds no version text";
        WriteTextFile(bin_.Path(file), bytes);
    };
    struct Case {
        std::string file, from;  // the plug-in installed as file, from the build's plug-in
        bool otherVersion;
        Environment environment;
        std::string arguments;
        int exitCode;
        std::string reason;
    };
    const std::string video = "--headless --frames 3 --video v.gif --trace t";
    const std::string otherReason = "it is from warpfield " + other + ", not " + version;
    // A refused plug-in stays loaded until the exit: the sanitizer build's leak check would
    // count what its libraries keep.
    const Environment noLeakCheck = {{"ASAN_OPTIONS", "detect_leaks=0"}};
    std::vector<Case> cases = {
        {"warpfield-video.so", "warpfield-video.so", true, noLeakCheck, video, 2, otherReason},
    };
#ifdef WARPFIELD_HAVE_SDL
    cases.push_back({"warpfield-window.so", "warpfield-window.so", true, OffscreenWindow(),
                     "--fps 0 --frames 3 --trace t", 1, otherReason});
    cases.push_back({"warpfield-video.so", "warpfield-window.so", false, {}, video, 2,
                     "undefined symbol: warpfield_video_plugin"});
#endif
    for (const Case& c : cases) {
        install(c.from, c.file, c.otherVersion ? other : version);
        const Untouched folder({work_.Path()});
        const ProgramResult r = RunIn(work_.Path(), c.environment, c.arguments, Program());
        ExpectOneLineEnd(r, c.exitCode, folder, c.arguments);
        const std::string what = c.file == "warpfield-window.so" ? "window host" : "video capture";
        const std::string start = "warpfield: cannot load the " + what + " " + bin_.Path(c.file);
        EXPECT_EQ(r.err.rfind(start + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.reason + "\n"), std::string::npos) << r.err;
        fs::remove(bin_.Path(c.file));
    }
}

// Where the plug-in's loaded segments end in its file, read with the system's own ELF
// definitions: the least a copy must hold to be loaded.
uint64_t SegmentsEnd(const std::string& image) {
    Elf64_Ehdr header;
    std::memcpy(&header, image.data(), sizeof header);
    uint64_t end = 0;
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        std::memcpy(&segment, image.data() + header.e_phoff + i * header.e_phentsize,
                    sizeof segment);
        if (segment.p_type == PT_LOAD)
            end = std::max<uint64_t>(end, segment.p_offset + segment.p_filesz);
    }
    return end;
}

// A plug-in cut short, as a copy broken off or a full disk leaves it: mapped as it is, the
// first touch of a page past its end would kill the program (SIGBUS). Each cut is refused
// with the one line and the exit code of a plug-in that cannot be loaded, and no file; a copy
// that holds every segment (but not the section headers after them) still loads.
TEST_F(LonelyProgram, PluginCutShortIsOneLineNeverASignal) {
    struct Case {
        std::string file;
        Environment environment;
        std::string arguments, what;
        int exitCode;
    };
    std::vector<Case> cases = {
        {"warpfield-video.so", {}, "--headless --frames 3 --video v.gif --trace t",
         "video capture", 2},
    };
#ifdef WARPFIELD_HAVE_SDL
    cases.push_back({"warpfield-window.so", OffscreenWindow(), "--fps 0 --frames 3 --trace t",
                     "window host", 1});
#endif
    for (const Case& c : cases) {
        const std::string image = ReadTextFile((fs::path(WARPFIELD_BUILD_DIR) / c.file).string());
        ASSERT_GT(image.size(), 64u) << c.file;
        ASSERT_EQ(image.compare(0, 4, "\x7f" "ELF"), 0) << c.file;
        const uint64_t end = SegmentsEnd(image);
        ASSERT_GT(end, 40u * 1024) << c.file;
        ASSERT_LT(end, image.size()) << c.file;
        // Inside the ELF header, inside the program headers, in the segments, one byte short.
        for (const uint64_t cut : {uint64_t{10}, uint64_t{100}, uint64_t{1024}, uint64_t{4096},
                                   uint64_t{40 * 1024}, end - 1, end}) {
            const std::string shown = c.file + " cut at " + std::to_string(cut);
            WriteTextFile(bin_.Path(c.file), image.substr(0, cut));
            const Untouched folder({work_.Path()});
            const ProgramResult r = RunIn(work_.Path(), c.environment, c.arguments, Program());
            if (cut == end) {
                EXPECT_EQ(r.exitCode, 0) << shown << ": " << r.err;
                fs::remove(work_.Path("t"));
                fs::remove(work_.Path("v.gif"));
                continue;
            }
            ExpectOneLineEnd(r, c.exitCode, folder, shown);
            EXPECT_EQ(r.err.rfind("warpfield: cannot load the " + c.what + " " + bin_.Path(c.file) +
                                      ": it is cut short: " + std::to_string(cut) + " bytes",
                                  0),
                      0u)
                << shown << ": " << r.err;
        }
        fs::remove(bin_.Path(c.file));
    }
}

// The options that need no plug-in do not load one, even where none could be loaded.
TEST_F(LonelyProgram, HelpVersionAndSettingsNeedNoPlugin) {
    for (const std::string arguments : {"--help", "--version", "--print-config --headless"}) {
        const ProgramResult r = RunIn(work_.Path(), {}, arguments, Program());
        EXPECT_EQ(r.exitCode, 0) << arguments << ": " << r.err;
        EXPECT_EQ(r.err, "") << arguments;
        EXPECT_NE(r.out, "") << arguments;
    }
}

}  // namespace

#endif
