// SPDX-License-Identifier: GPL-2.0-or-later
// The window's pacing: how evenly frames follow each other in each presentation, flown in SDL's
// offscreen window with the display's refresh rate given (its blank kept by the timer).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Measures pacing by running the real program as a child process and reading back the report it
// writes to standard error. Fly prepares the environment and arguments, waits for the child to
// end, then parses its report into a Pacing, whose ok flag tells whether the figures may be used.
// BM_Pacing turns a failed flight into a skipped benchmark and a good one into counters.
extern char** environ;

namespace {

struct Pacing {
    double fps = 0, mean = 0, spread = 0, longest = 0;
    bool ok = false;
};

// One flight of frames: the program's own report of the time between frames shown.
Pacing Fly(const char* presentation, const char* refreshHz, int frames) {
    // A writable array, because mkstemp puts the chosen name in place of the X's; the name is
    // needed again to read and remove the file.
    char errPath[] = "/tmp/warpfield-pacing-XXXXXX";
    const int err = mkstemp(errPath);
    Pacing pacing;
    if (err < 0) return pacing;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const char* set :
         {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "SDL_RENDER_DRIVER=software",
          "SDL_FRAMEBUFFER_ACCELERATION=0", "WARPFIELD_WINDOW_STATE=", "WARPFIELD_PACING=1"})
        env.emplace_back(set);
    env.push_back(std::string("WARPFIELD_REFRESH_HZ=") + refreshHz);
    std::vector<std::string> args = {WARPFIELD_BINARY, "--presentation",       presentation,
                                     "--frames",       std::to_string(frames), "--mute"};
    // These hold pointers into the strings of args and env, so neither vector may change until the
    // spawn is done.
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    pid_t pid = 0;
    int status = 0;
    // The order matters: waitpid needs the pid of a successful spawn, and status means something
    // only after the wait. A child ended by a signal counts as failed.
    const bool ran = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0 &&
                     waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                     WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(err);
    // Opened anew by name to read from the start: err shares its file offset with the child's
    // standard error, which has moved it on by writing.
    std::ifstream in(errPath);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find("presentation ");
        if (at == std::string::npos) continue;
        unsigned long long count = 0;
        char mode[16] = {};
        // Six conversions are stored: mode, fps, count, mean, spread and longest. The skipped
        // %*[^;] is not counted, so a report cut short gives less than 6 and leaves ok false.
        pacing.ok = ran && std::sscanf(line.c_str() + at,
                                       "presentation %15[a-z], %lf frames a second %*[^;]; %llu "
                                       "intervals between frames of %lf ms on average, spread "
                                       "(standard deviation) %lf ms, at most %lf ms",
                                       mode, &pacing.fps, &count, &pacing.mean, &pacing.spread,
                                       &pacing.longest) == 6;
    }
    std::remove(errPath);
    return pacing;
}

// Two seconds of flight at each presentation and display rate; the figures are milliseconds.
void BM_Pacing(benchmark::State& state, const char* presentation, const char* refreshHz) {
    Pacing last;
    for (auto _ : state) {
        last = Fly(presentation, refreshHz, 140);
        if (!last.ok) {
            state.SkipWithError("the window flight did not run or report its pacing");
            return;
        }
    }
    state.counters["fps"] = last.fps;
    state.counters["interval_ms"] = last.mean;
    state.counters["spread_ms"] = last.spread;
    state.counters["longest_ms"] = last.longest;
}

// One iteration is a whole flight, so the count is fixed rather than left to the library's minimum
// time.
BENCHMARK_CAPTURE(BM_Pacing, exact_60Hz, "exact", "60")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Pacing, smooth_60Hz, "smooth", "60")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Pacing, smooth_144Hz, "smooth", "144")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Pacing, smooth_165Hz, "smooth", "165")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Pacing, exact_140Hz, "exact", "140")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
