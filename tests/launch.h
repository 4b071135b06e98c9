// SPDX-License-Identifier: GPL-2.0-or-later
// The one way the tests start a process: the program or any other, its arguments, environment,
// folder, standard streams, descriptors, limits, a terminal, a time limit, and what it left.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace scenario {

// A fresh directory under the system's temporary one, removed with everything in it.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "warpfield-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string Path(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteTextFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The path of the built program.
inline std::string ProgramPath() {
#ifdef WARPFIELD_BINARY
    return WARPFIELD_BINARY;
#else
    return "warpfield";
#endif
}

// The program of that name on PATH (or the name itself when it holds a slash and can be run);
// empty when there is none.
std::string FindProgram(const std::string& name);

struct ProgramResult {
    int exitCode = -1;      // the exit code; minus the signal number when a signal ended it
    std::string out;        // standard output, when captured
    std::string err;        // standard error (the console), when captured
    std::string terminal;   // what was written to the terminal, when it had one
    bool timedOut = false;  // killed at the end of its time
};

// Where one standard stream of the started process comes from or goes to.
struct Stream {
    enum class Kind {
        kNull,        // /dev/null
        kCaptured,    // a file of the launcher's, read into the result (output only)
        kFile,        // the file at path: read from, or made empty and written
        kBytes,       // these bytes, then the end (input only)
        kDescriptor,  // a descriptor of the test's, which keeps its own
        kClosed,      // no descriptor at all
        kTerminal,    // the launcher's pseudo-terminal, read into the result
        kStdout,      // wherever standard output goes (standard error only)
    };
    Kind kind = Kind::kNull;
    std::string text;  // the path, or the bytes
    int fd = -1;

    static Stream Null() { return {}; }
    static Stream Captured() { return {Kind::kCaptured, "", -1}; }
    static Stream File(std::string path) { return {Kind::kFile, std::move(path), -1}; }
    static Stream Bytes(std::string bytes) { return {Kind::kBytes, std::move(bytes), -1}; }
    static Stream Descriptor(int fd) { return {Kind::kDescriptor, "", fd}; }
    static Stream Closed() { return {Kind::kClosed, "", -1}; }
    static Stream Terminal() { return {Kind::kTerminal, "", -1}; }
    static Stream Stdout() { return {Kind::kStdout, "", -1}; }
};

// What to start and how. Every field has the plain run's value: the built program, the test's
// environment and folder, no input, the output captured, no limits, no time limit.
struct Launch {
    std::string program = ProgramPath();          // a path, or a name looked up on PATH
    std::vector<std::string> args = {};           // without the program's name
    std::map<std::string, std::string> env = {};  // set for it, over the test's own
    std::vector<std::string> unsetEnv = {};       // removed for it
    std::string directory = "";                   // its working folder; empty: the test's
    Stream in = Stream::Null();
    Stream out = Stream::Captured();
    Stream err = Stream::Captured();
    std::vector<int> keep = {};  // more descriptors of the test's it holds, at their numbers
    std::vector<std::pair<int, rlim_t>> limits = {};  // resource (RLIMIT_...) and its limit
    // Killed when Wait() finds it running this long after its start; 0: it may take for ever.
    std::chrono::milliseconds timeout{0};
};

// SDL's drivers for a window with no display or sound card, drawing in software (GL drivers
// keep allocations past SDL_Quit that the sanitizer build's leak check would report as the
// program's; SDL's software renderer has none and takes the same paths).
// SDL's drivers for a window on the X server named display, drawing in software, with no
// sound card and the sanitizer build's leak check off (the X11 driver keeps what it allocates);
// more adds variables of the test's own.
inline std::map<std::string, std::string> WindowOn(const std::string& display,
                                                   std::map<std::string, std::string> more = {}) {
    more.insert({{"DISPLAY", display},
                 {"SDL_VIDEODRIVER", "x11"},
                 {"SDL_AUDIODRIVER", "dummy"},
                 {"ASAN_OPTIONS", "detect_leaks=0"},
                 {"SDL_RENDER_DRIVER", "software"},
                 {"SDL_FRAMEBUFFER_ACCELERATION", "0"}});
    return more;
}

inline std::map<std::string, std::string> OffscreenWindow() {
    return {{"SDL_VIDEODRIVER", "offscreen"},
            {"SDL_AUDIODRIVER", "dummy"},
            {"SDL_RENDER_DRIVER", "software"},
            {"SDL_FRAMEBUFFER_ACCELERATION", "0"}};
}

// A started process. Its signals are at their defaults and none blocked, whatever the test
// process set; it holds no descriptor of the test's but its streams and those kept. Wait()
// collects the result; a process not waited for is killed when this goes.
class Process {
public:
    explicit Process(Launch launch);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    void Signal(int signal) const;
    ProgramResult Wait();

private:
    Launch launch_;
    ScratchDir dir_;
    pid_t pid_ = -1;
    int pidfd_ = -1;     // the process, for waiting and signalling without a race
    int terminal_ = -1;  // the pseudo-terminal's master side
    bool waited_ = false;
    std::chrono::steady_clock::time_point started_;
    ProgramResult result_;
};

// Starts the process and waits for its end.
ProgramResult RunProcess(Launch launch);

}  // namespace scenario
