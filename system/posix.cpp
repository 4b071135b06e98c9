// The shell's files and process on POSIX systems (Linux, and the page's WebAssembly runtime).
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "system/files.h"
#include "system/process.h"

namespace platform {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel follows at most

int Fd(FileHandle file) {
    return static_cast<int>(file);
}

}  // namespace

bool StatusOf(const std::string& path, FileStatus& status, int& error) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        error = errno;
        return false;
    }
    status.directory = S_ISDIR(st.st_mode);
    status.regular = S_ISREG(st.st_mode);
    status.characterDevice = S_ISCHR(st.st_mode);
    status.device = static_cast<unsigned long long>(st.st_dev);
    status.index = static_cast<unsigned long long>(st.st_ino);
    status.mode = static_cast<unsigned>(st.st_mode & 07777);
    return true;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool EndsInSeparator(const std::string& path) {
    return !path.empty() && path.back() == '/';
}

bool SameName(const std::string& a, const std::string& b) {
    return a == b;
}

std::string FollowDanglingLinks(const std::string& start) {
    std::string path = start;
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        char link[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
        if (n <= 0) return path;
        const std::string text(link, static_cast<size_t>(n));
        path = text[0] == '/' ? text : FolderOf(path) + "/" + text;
    }
    return path;
}

std::string RealPath(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    const std::string resolved = real ? real : path;
    std::free(real);
    return resolved;
}

bool CanWrite(const std::string& path, int& error) {
    if (access(path.c_str(), W_OK) == 0) return true;
    error = errno;
    return false;
}

bool CanReplace(const std::string& path, int& error) {
    return CanCreateIn(FolderOf(RealPath(path)), error);
}

bool CanCreateIn(const std::string& folder, int& error) {
    if (access(folder.c_str(), W_OK | X_OK) == 0) return true;
    error = errno;
    return false;
}

FileHandle OpenForWriting(const std::string& path, int& error) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) error = errno;
    return fd < 0 ? kNoFile : fd;
}

FileHandle CreateBeside(const std::string& target, unsigned mode, std::string& made, int& error) {
    // Hidden, beside the target so that the rename stays on its file system.
    made = FolderOf(target) + "/." + NameOf(target).substr(0, 200) + ".XXXXXX";
    const int fd = mkostemp(made.data(), O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return kNoFile;
    }
    fchmod(fd, static_cast<mode_t>(mode));
    return fd;
}

unsigned NewFileMode() {
    static const unsigned mode = [] {
        const mode_t mask = umask(022);
        umask(mask);
        return static_cast<unsigned>(0666 & ~mask);
    }();
    return mode;
}

bool WriteAll(FileHandle file, const char* data, size_t size, size_t& done, int& error) {
    done = 0;
    while (done < size) {
        const ssize_t n = write(Fd(file), data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        if (n == 0) {
            error = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool WriteAt(FileHandle file, unsigned long long offset, const char* data, size_t size,
             int& error) {
    for (size_t done = 0; done < size;) {
        const ssize_t n =
            pwrite(Fd(file), data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void TruncateTo(FileHandle file, long long size) {
    while (ftruncate(Fd(file), static_cast<off_t>(size)) != 0 && errno == EINTR) {
    }
}

bool IsRegularFile(FileHandle file) {
    struct stat st;
    return fstat(Fd(file), &st) == 0 && S_ISREG(st.st_mode);
}

bool CloseFile(FileHandle file, int& error) {
    if (close(Fd(file)) == 0) return true;
    error = errno;
    return false;
}

bool RenameOver(const std::string& from, const std::string& to, int& error) {
    if (rename(from.c_str(), to.c_str()) == 0) return true;
    error = errno;
    return false;
}

void RemoveFile(const std::string& path) {
    unlink(path.c_str());
}

std::string ErrorText(int error) {
    return std::strerror(error);
}

const char* const kSettingsFileShown = "~/.config/warpfield/warpfield.conf";

std::string SettingsFile() {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {  // a relative one is to be ignored
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* user = getpwuid(getuid());
            home = user ? user->pw_dir : nullptr;
        }
        if (!home || !*home) return "";
        base = std::string(home) + "/.config";
    }
    return base + "/warpfield/warpfield.conf";
}

// --- the process -----------------------------------------------------------------------------

void StartProcess() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

void CatchSignals(void (*onBreak)(int), void (*onEnd)(int)) {
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    action.sa_handler = onBreak;
    sigaction(SIGINT, &action, nullptr);
    action.sa_handler = onEnd;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);  // the terminal closed: end as SIGTERM does
}

long MemoryInUseKb() {
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[128];
        long kb = -1;
        while (kb < 0 && std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "RssAnon: %ld kB", &kb) != 1) kb = -1;
        std::fclose(status);
        if (kb >= 0) return kb;
    }
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<long>(usage.ru_maxrss);
}

}  // namespace platform

// --- standard error set aside ------------------------------------------------------------------

namespace platform {

int SetStandardErrorAside() {
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    if (saved < 0) return -1;
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0) {
        close(saved);
        return -1;
    }
    dup2(null, STDERR_FILENO);
    close(null);
    return saved;
}

void RestoreStandardError(int token) {
    if (token < 0) return;
    dup2(token, STDERR_FILENO);
    close(token);
}

}  // namespace platform
