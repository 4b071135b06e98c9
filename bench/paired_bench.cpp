// Whole headless runs of the program beside the shared bare-loop yardstick, one after the other.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct RunTimes {
    double wall = 0;  // seconds from spawn to exit
    double cpu = 0;   // the child's user and system time
    bool ok = false;  // exit code 0
};

// Runs the command with standard output to /dev/null.
RunTimes Run(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    RunTimes times;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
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

}  // namespace

BENCHMARK(BM_StartupOverTrue)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ProgramOverYardstick)
    ->ArgNames({"count", "frames"})
    ->Args({2900, 20000})
    ->Args({1000, 20000})
    ->Args({185, 20000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
