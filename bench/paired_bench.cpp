// SPDX-License-Identifier: GPL-2.0-or-later
// Whole runs of the program beside its yardsticks: the shared bare loop, /bin/true, the same
// flight untraced, and the window's CPU a second of flight on a private X server.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct RunTimes {
    double wall = 0;  // seconds from spawn to exit
    double cpu = 0;   // the child's user and system time
    bool ok = false;  // exit code 0
};

// Runs the command with standard output to /dev/null, in `env` (or this process's environment).
RunTimes Run(const std::vector<std::string>& command, char** env = environ) {
    std::vector<char*> argv;
    for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    RunTimes times;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env) == 0) {
        int status = 0;
        struct rusage usage = {};
        if (wait4(pid, &status, 0, &usage) == pid) {
            times.wall =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            times.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
            times.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return times;
}

// One pair per iteration: the yardstick, then the program, both flying `frames` frames with
// the count. The time is the program's; the counters give both runs and the ratio of the
// program to the yardstick, of wall times and of CPU times. Run under taskset to pin both to
// one core; with repetitions, the median of the ratios is the paired figure.
void BM_ProgramOverYardstick(benchmark::State& state) {
#if defined(WARPFIELD_YARDSTICK)
    const std::string count = std::to_string(state.range(0));
    const std::string frames = std::to_string(state.range(1));
    RunTimes program, yardstick;
    for (auto _ : state) {
        const RunTimes y = Run({WARPFIELD_YARDSTICK, frames, count});
        const RunTimes p = Run({WARPFIELD_BINARY, "--headless", "--frames", frames, count});
        if (!y.ok || !p.ok) {
            state.SkipWithError(y.ok ? "the program failed" : "the yardstick failed");
            return;
        }
        state.SetIterationTime(p.wall);
        program.wall += p.wall;
        program.cpu += p.cpu;
        yardstick.wall += y.wall;
        yardstick.cpu += y.cpu;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["program_ms"] = program.wall / n * 1e3;
    state.counters["yardstick_ms"] = yardstick.wall / n * 1e3;
    state.counters["ratio"] = program.wall / yardstick.wall;
    state.counters["cpu_ratio"] = program.cpu / yardstick.cpu;
#else
    state.SkipWithError("no yardstick: ../shared/yardsticks/bare_loop.cpp was not found at build");
#endif
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Start-up and exit: /bin/true, then a one-frame headless run, one pair an iteration. The
// counters are the medians of each (ms) and difference_ms, the program's median over true's,
// the figure the start-up is held to (3 ms); ratio is the one over the other.
void BM_StartupOverTrue(benchmark::State& state) {
    std::vector<double> program, reference;
    for (auto _ : state) {
        const RunTimes t = Run({"/bin/true"});
        const RunTimes p = Run({WARPFIELD_BINARY, "--headless", "--frames", "1"});
        if (!t.ok || !p.ok) {
            state.SkipWithError(t.ok ? "the program failed" : "/bin/true failed");
            return;
        }
        state.SetIterationTime(p.wall);
        program.push_back(p.wall * 1e3);
        reference.push_back(t.wall * 1e3);
    }
    const double p = Median(program), t = Median(reference);
    state.counters["program_ms"] = p;
    state.counters["true_ms"] = t;
    state.counters["difference_ms"] = p - t;
    state.counters["ratio"] = p / t;
}

// What the trace costs: the same headless flight untraced, then traced into a file in a fresh
// temporary directory, one pair an iteration. The counters are the medians of each (ms) and
// ratio, the median of the pairs' traced over untraced wall times, the figure held to 2;
// cpu_ratio is the same of CPU times.
void BM_TracedOverUntraced(benchmark::State& state) {
    char directory[] = "/tmp/warpfield-bench-XXXXXX";
    if (!mkdtemp(directory)) {
        state.SkipWithError("no temporary directory for the trace");
        return;
    }
    const std::string trace = std::string(directory) + "/flight.trace";
    const std::string count = std::to_string(state.range(0));
    const std::string frames = std::to_string(state.range(1));
    std::vector<double> untraced, traced, ratios, cpuRatios;
    for (auto _ : state) {
        const RunTimes u = Run({WARPFIELD_BINARY, "--headless", "--frames", frames, count});
        const RunTimes t = Run(
            {WARPFIELD_BINARY, "--headless", "--frames", frames, "--trace", trace, count});
        if (!u.ok || !t.ok) {
            state.SkipWithError(u.ok ? "the traced run failed" : "the untraced run failed");
            break;
        }
        state.SetIterationTime(t.wall);
        untraced.push_back(u.wall * 1e3);
        traced.push_back(t.wall * 1e3);
        ratios.push_back(t.wall / u.wall);
        cpuRatios.push_back(t.cpu / u.cpu);
    }
    std::remove(trace.c_str());
    rmdir(directory);
    if (ratios.empty()) return;
    state.counters["untraced_ms"] = Median(untraced);
    state.counters["traced_ms"] = Median(traced);
    state.counters["ratio"] = Median(ratios);
    state.counters["cpu_ratio"] = Median(cpuRatios);
}

// A private Xvfb for the window: the server picks a free display and writes its number.
class XServer {
public:
    XServer() {
        if (access("/usr/bin/Xvfb", X_OK) != 0) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {"/usr/bin/Xvfb", "-displayfd", "3", "-noreset", "-screen", "0",
                              "1920x1080x24", "-nolisten", "tcp", nullptr};
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        // The read end stays open as long as the server: it may write its number again.
        numberPipe_ = fds[0];
        struct pollfd ready = {fds[0], POLLIN, 0};
        char number[16] = {};
        if (pid_ && poll(&ready, 1, 5000) == 1 && read(fds[0], number, sizeof number - 1) > 0) {
            for (char* c = number; *c; ++c)
                if (*c == '\n') *c = '\0';
            display_ = std::string("DISPLAY=:") + number;
        }
    }
    ~XServer() {
        if (pid_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (numberPipe_ >= 0) close(numberPipe_);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& display() const { return display_; }  // "DISPLAY=:N", empty if none

private:
    pid_t pid_ = 0;
    int numberPipe_ = -1;
    std::string display_;
};

// The window at the count and 70 frames a second for `frames` frames (700: ten seconds), the
// CPU seconds the whole process takes per second of flight, start-up included; the figure the
// window is held to is 0.05. Needs /usr/bin/Xvfb; pin it with taskset like the others.
void BM_WindowCpuPerSecond(benchmark::State& state) {
    XServer server;
    if (server.display().empty()) {
        state.SkipWithError("no Xvfb to open the window on");
        return;
    }
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("DISPLAY=", 0) != 0) variables.emplace_back(*e);
    variables.push_back(server.display());
    std::vector<char*> env;
    for (std::string& v : variables) env.push_back(v.data());
    env.push_back(nullptr);
    const std::string count = std::to_string(state.range(0));
    const std::string frames = std::to_string(state.range(1));
    RunTimes total;
    for (auto _ : state) {
        const RunTimes p = Run({WARPFIELD_BINARY, "--mute", "--frames", frames, count}, env.data());
        if (!p.ok) {
            state.SkipWithError("the program failed in the window");
            return;
        }
        state.SetIterationTime(p.wall);
        total.wall += p.wall;
        total.cpu += p.cpu;
    }
    state.counters["cpu_s_per_s"] = total.cpu / total.wall;
    state.counters["fps"] = static_cast<double>(state.range(1)) * state.iterations() / total.wall;
}

}  // namespace

BENCHMARK(BM_WindowCpuPerSecond)
    ->ArgNames({"count", "frames"})
    ->Args({2900, 700})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_StartupOverTrue)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_TracedOverUntraced)
    ->ArgNames({"count", "frames"})
    ->Args({2900, 20000})
    ->Args({185, 20000})
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ProgramOverYardstick)
    ->ArgNames({"count", "frames"})
    ->Args({2900, 20000})
    ->Args({1000, 20000})
    ->Args({185, 20000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
