// SPDX-License-Identifier: GPL-2.0-or-later
// The tests' launcher: vfork and exec, with every stream, descriptor and limit set up before.
#include "tests/launch.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

extern char** environ;

namespace scenario {

namespace {

// The tests' window runs keep no window state (the user's own, in their home, least of all)
// but where a test names one: set before any test starts, for the test and what it runs.
const bool kNoWindowState = setenv("WARPFIELD_WINDOW_STATE", "", 0) == 0;

// A descriptor closed when this goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(int fd) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
        return *this;
    }
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

bool IsRunnable(const std::string& path) {
    return access(path.c_str(), X_OK) == 0 && !std::filesystem::is_directory(path);
}

int OpenPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// The environment the process gets: the test's own, less what is removed, with what is set.
std::vector<std::string> Environment(const Launch& launch) {
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (launch.env.count(name) || std::find(launch.unsetEnv.begin(), launch.unsetEnv.end(),
                                                name) != launch.unsetEnv.end())
            continue;
        entries.push_back(entry);
    }
    for (const auto& [name, value] : launch.env) entries.push_back(name + "=" + value);
    return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// All the child needs, made before it starts: until it runs the program it shares the test's
// memory (vfork: no copy of a large test process to make), so it only reads this and makes
// system calls, none through a library that could keep state.
struct ChildPlan {
    const char* path;
    char* const* argv;
    char* const* envp;
    const char* directory;  // or nullptr
    int source[3];          // each standard descriptor's, or -1
    bool errToOut;          // standard error is standard output
    const int* kept;        // sorted
    size_t keptCount;
    const std::pair<int, rlimit>* limits;
    size_t limitCount;
};

// The child: the signals at their defaults and none blocked, its folder, its descriptors
// (every one from 3 up closed but those kept), its limits, then the program.
[[noreturn]] __attribute__((noinline, no_sanitize("address", "undefined"))) void RunChild(
    const ChildPlan& plan) {
    struct {
        void* handler = nullptr;  // SIG_DFL
        unsigned long flags = 0;
        void* restorer = nullptr;
        unsigned long mask = 0;
    } plain;
    for (int s = 1; s <= 64; ++s)
        if (s != SIGKILL && s != SIGSTOP)
            syscall(SYS_rt_sigaction, s, &plain, nullptr, sizeof plain.mask);
    const unsigned long none = 0;
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof none);
    if (plan.directory && syscall(SYS_chdir, plan.directory) != 0) syscall(SYS_exit_group, 120);
    for (int i = 0; i < 3; ++i) {
        const int from = plan.source[i] >= 0 ? plan.source[i] : i == 2 && plan.errToOut ? 1 : -1;
        if (from < 0 || syscall(SYS_dup3, from, i, 0) < 0) syscall(SYS_close, i);
    }
    unsigned from = 3;
    for (size_t k = 0; k < plan.keptCount; ++k) {
        const int fd = plan.kept[k];
        if (fd < static_cast<int>(from)) continue;
        if (static_cast<unsigned>(fd) > from) syscall(SYS_close_range, from, fd - 1u, 0u);
        from = static_cast<unsigned>(fd) + 1;
    }
    syscall(SYS_close_range, from, UINT_MAX, 0u);
    for (size_t l = 0; l < plan.limitCount; ++l)
        syscall(SYS_prlimit64, 0, plan.limits[l].first, &plan.limits[l].second, nullptr);
    syscall(SYS_execve, plan.path, plan.argv, plan.envp);
    syscall(SYS_exit_group, 127);
    __builtin_unreachable();
}

}  // namespace

std::string FindProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) return IsRunnable(name) ? name : "";
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (IsRunnable(candidate)) return candidate;
    }
    return "";
}

Process::Process(Launch launch) : launch_(std::move(launch)) {
    const std::string program = FindProgram(launch_.program);
    if (program.empty()) return;
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), launch_.args.begin(), launch_.args.end());
    std::vector<std::string> envp = Environment(launch_);
    std::vector<char*> argvPointers = Pointers(argv), envpPointers = Pointers(envp);

    // The terminal, when a stream is on it.
    Fd slave;
    const Stream* streams[3] = {&launch_.in, &launch_.out, &launch_.err};
    if (std::any_of(streams, streams + 3,
                    [](const Stream* s) { return s->kind == Stream::Kind::kTerminal; })) {
        Fd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
        char name[128];
        if (master.get() < 0 || grantpt(master.get()) != 0 || unlockpt(master.get()) != 0 ||
            ptsname_r(master.get(), name, sizeof name) != 0)
            return;
        slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave.get() < 0) return;
        terminal_ = master.release();
    }

    // Each stream's descriptor, all above 2 so that setting one up never undoes another.
    Fd sources[3];
    for (int i = 0; i < 3; ++i) {
        const Stream& s = *streams[i];
        const int flags = i == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
        int fd = -2;  // -2: nothing to set up
        switch (s.kind) {
            case Stream::Kind::kNull:
                fd = open("/dev/null", (i == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
                break;
            case Stream::Kind::kCaptured:
                fd = open(dir_.Path(i == 1 ? "stdout" : "stderr").c_str(), flags | O_CLOEXEC, 0644);
                break;
            case Stream::Kind::kFile:
                fd = open(s.text.c_str(), flags | O_CLOEXEC, 0644);
                break;
            case Stream::Kind::kBytes:
                WriteTextFile(dir_.Path("stdin"), s.text);
                fd = open(dir_.Path("stdin").c_str(), O_RDONLY | O_CLOEXEC);
                break;
            case Stream::Kind::kDescriptor:
                fd = s.fd;
                break;
            case Stream::Kind::kTerminal:
                fd = slave.get();
                break;
            case Stream::Kind::kClosed:
            case Stream::Kind::kStdout:
                break;
        }
        if (fd == -2) continue;
        if (fd < 0) return;
        sources[i] = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (s.kind == Stream::Kind::kNull || s.kind == Stream::Kind::kCaptured ||
            s.kind == Stream::Kind::kFile || s.kind == Stream::Kind::kBytes)
            close(fd);
        if (sources[i].get() < 0) return;
    }
    std::vector<int> kept = launch_.keep;
    std::sort(kept.begin(), kept.end());
    std::vector<std::pair<int, rlimit>> limits;
    for (const auto& [resource, value] : launch_.limits)
        limits.push_back({resource, {value, value}});
    const ChildPlan plan = {
        .path = argvPointers[0],
        .argv = argvPointers.data(),
        .envp = envpPointers.data(),
        .directory = launch_.directory.empty() ? nullptr : launch_.directory.c_str(),
        .source = {sources[0].get(), sources[1].get(), sources[2].get()},
        .errToOut = launch_.err.kind == Stream::Kind::kStdout,
        .kept = kept.data(),
        .keptCount = kept.size(),
        .limits = limits.data(),
        .limitCount = limits.size(),
    };

    // No handler of the test's may run in the child while it shares the test's memory.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    started_ = std::chrono::steady_clock::now();
    const pid_t pid = vfork();
    if (pid == 0) RunChild(plan);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (pid < 0) return;
    pid_ = pid;
    pidfd_ = OpenPidfd(pid_);
}

Process::~Process() {
    if (pid_ > 0 && !waited_) {
        Signal(SIGKILL);
        Wait();
    }
    if (pidfd_ >= 0) close(pidfd_);
    if (terminal_ >= 0) close(terminal_);
}

void Process::Signal(int signal) const {
    if (pid_ <= 0) return;
#ifdef SYS_pidfd_send_signal
    if (pidfd_ >= 0) {
        syscall(SYS_pidfd_send_signal, pidfd_, signal, nullptr, 0u);
        return;
    }
#endif
    if (!waited_) kill(pid_, signal);
}

ProgramResult Process::Wait() {
    if (pid_ <= 0 || waited_) return result_;
    using Clock = std::chrono::steady_clock;
    const bool timed = launch_.timeout.count() > 0;
    const Clock::time_point deadline = started_ + launch_.timeout;
    auto readTerminal = [&] {
        char buffer[4096];
        const ssize_t n = read(terminal_, buffer, sizeof buffer);
        if (n > 0) result_.terminal.append(buffer, static_cast<size_t>(n));
        return n > 0;
    };
    bool terminalOpen = terminal_ >= 0;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_ || (done < 0 && errno != EINTR)) break;
        int wait = -1;
        if (timed) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 && !result_.timedOut) {
                result_.timedOut = true;
                Signal(SIGKILL);
            }
            wait = result_.timedOut ? -1 : static_cast<int>(left.count()) + 1;
        }
        pollfd ready[2];
        nfds_t count = 0;
        if (pidfd_ >= 0) ready[count++] = {pidfd_, POLLIN, 0};
        if (terminalOpen) ready[count++] = {terminal_, POLLIN, 0};
        if (pidfd_ < 0) wait = 1;  // no way to be woken: look again soon
        if (poll(ready, count, wait) > 0 && terminalOpen &&
            (ready[count - 1].revents & (POLLIN | POLLHUP | POLLERR)))
            terminalOpen = readTerminal();
    }
    waited_ = true;
    if (terminal_ >= 0) {
        fcntl(terminal_, F_SETFL, fcntl(terminal_, F_GETFL) | O_NONBLOCK);
        while (readTerminal()) {
        }
    }
    if (WIFEXITED(status))
        result_.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result_.exitCode = -WTERMSIG(status);
    if (launch_.out.kind == Stream::Kind::kCaptured)
        result_.out = ReadTextFile(dir_.Path("stdout"));
    if (launch_.err.kind == Stream::Kind::kCaptured)
        result_.err = ReadTextFile(dir_.Path("stderr"));
    return result_;
}

ProgramResult RunProcess(Launch launch) {
    Process process(std::move(launch));
    return process.Wait();
}

}  // namespace scenario
