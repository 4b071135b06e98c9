// The program's files and process on POSIX systems (Linux, and the page's WebAssembly runtime).
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "system/files.h"
#include "system/process.h"

namespace platform {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel follows at most
// Between a temporary's target name and its six random letters.
constexpr const char* kTemporaryMark = ".warpfield-";

// A temporary's path up to its six random letters: hidden, beside the target so that the
// rename stays on its file system.
std::string TemporaryStart(const std::string& target) {
    std::string start = FolderOf(target);
    start += "/.";
    start.append(NameOf(target), 0, 200);
    start += kTemporaryMark;
    return start;
}

int Fd(FileHandle file) {
    return static_cast<int>(file);
}

// Set by the signals that end the run: an open they interrupt gives up, and a write after them
// waits for a reader at most kStopWaitMs at a time.
volatile sig_atomic_t stopCaught = 0;
constexpr int kStopWaitMs = 1000;
void (*breakHandler)(int) = nullptr;
void (*endHandler)(int) = nullptr;

void OnBreakSignal(int signal) {
    stopCaught = 1;
    breakHandler(signal);
}
void OnEndSignal(int signal) {
    stopCaught = 1;
    endHandler(signal);
}

// Writes to a pipe of PIPE_BUF bytes or less go whole or not at all; a piece a write, ending
// after a line end where one falls in it, so that a signal stopping the write leaves no line
// cut short in the pipe.
size_t PieceFor(int fd, const char* data, size_t size) {
    struct stat st;
    if (size <= PIPE_BUF || fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return size;
    for (size_t end = PIPE_BUF; end > 0; --end)
        if (data[end - 1] == '\n') return end;
    return PIPE_BUF;
}

// The reader makes room within kStopWaitMs.
bool ReaderTakes(int fd) {
    pollfd waiting = {fd, POLLOUT, 0};
    int ready = 0;
    while ((ready = poll(&waiting, 1, kStopWaitMs)) < 0 && errno == EINTR) {
    }
    return ready > 0;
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
    status.owner = static_cast<unsigned>(st.st_uid);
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
    const std::string folder = FolderOf(RealPath(path));
    if (!CanCreateIn(folder, error)) return false;
    // The rename removes the old file's name, which a sticky folder keeps for its owners.
    FileStatus dir, file;
    if (StatusOf(folder, dir, error) && StatusOf(path, file, error) &&
        !StickyFolderLetsReplace(dir.mode, dir.owner, file.owner, CurrentUser())) {
        error = EPERM;
        return false;
    }
    return true;
}

bool CanCreateIn(const std::string& folder, int& error) {
    if (access(folder.c_str(), W_OK | X_OK) == 0) return true;
    error = errno;
    return false;
}

FileHandle OpenForWriting(const std::string& path, int& error) {
    int fd = -1;
    // A pipe without a reader holds the open until one comes, or a signal ends the run.
    while ((fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) < 0 &&
           errno == EINTR && !stopCaught) {
    }
    if (fd < 0 && errno == ENXIO) return CopyNamedDescriptor(path, error);
    if (fd < 0) error = errno;
    return fd < 0 ? kNoFile : fd;
}

FileHandle CreateBeside(const std::string& target, unsigned mode, std::string& made, int& error) {
    made = TemporaryStart(target) + "XXXXXX";
    const int fd = mkostemp(made.data(), O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return kNoFile;
    }
    // Locked while the writer lives: a later run that finds it unlocked knows it abandoned.
    flock(fd, LOCK_EX | LOCK_NB);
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
    bool waitsBounded = false;
    while (done < size) {
        if (stopCaught && !waitsBounded) {  // the run is ending: a reader gets a while, not ever
            const int flags = fcntl(Fd(file), F_GETFL);
            if (flags >= 0) fcntl(Fd(file), F_SETFL, flags | O_NONBLOCK);
            waitsBounded = true;
        }
        const ssize_t n =
            write(Fd(file), data + done, PieceFor(Fd(file), data + done, size - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN && waitsBounded && ReaderTakes(Fd(file))) continue;
            // A reader that stopped taking is as one gone: it has what it took.
            error = errno == EAGAIN && waitsBounded ? EPIPE : errno;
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

// --- new names only, kept files, a run's own descriptors -------------------------------------

std::string FoldName(const std::string& name) {
    return name;
}

bool RenameNew(const std::string& from, const std::string& to, int& error) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        error = errno;
        return false;
    }
#endif
    // A file system without that rename: a second name, made only where none is, then the
    // first name goes.
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return true;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS) {
        error = errno;
        return false;
    }
    // No links either (FAT): as near as such a file system allows.
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) {
        error = EEXIST;
        return false;
    }
    return RenameOver(from, to, error);
}

FileHandle OpenForWritingKept(const std::string& path, std::string& made, int& error) {
    made.clear();
    for (int attempt = 0; attempt < 10; ++attempt) {
        int fd = -1;
        // A pipe without a reader holds the open until one comes, or a signal ends the run.
        while ((fd = open(path.c_str(), O_WRONLY | O_CLOEXEC)) < 0 && errno == EINTR &&
               !stopCaught) {
        }
        if (fd >= 0) return fd;
        if (errno == ENXIO) return CopyNamedDescriptor(path, error);
        if (errno != ENOENT) break;
        // Made where a link that leads nowhere yet leads (O_EXCL does not follow it).
        const std::string target = FollowDanglingLinks(path);
        fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            made = target;
            return fd;
        }
        if (errno != EEXIST) break;  // made by someone else just now: opened as it is
    }
    error = errno;
    return kNoFile;
}

FileHandle CopyNamedDescriptor(const std::string& path, int& error) {
    int number = -1;
    if (path == "/dev/stdout") number = 1;
    else if (path == "/dev/stderr") number = 2;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const size_t n = std::strlen(prefix);
        if (path.compare(0, n, prefix) != 0 || path.size() == n || path.size() > n + 9) continue;
        number = 0;
        for (size_t i = n; i < path.size() && number >= 0; ++i)
            number = path[i] >= '0' && path[i] <= '9' ? number * 10 + (path[i] - '0') : -1;
    }
    if (number < 0) {
        error = ENXIO;
        return kNoFile;
    }
    const int fd = fcntl(number, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) {
        error = errno;
        return kNoFile;
    }
    return fd;
}

bool StickyFolderLetsReplace(unsigned folderMode, unsigned folderOwner, unsigned fileOwner,
                             unsigned user) {
    return (folderMode & S_ISVTX) == 0 || user == 0 || user == fileOwner || user == folderOwner;
}

unsigned CurrentUser() {
    return static_cast<unsigned>(geteuid());
}

FileHandle HoldTemporary(FileHandle temporary) {
    const int fd = fcntl(Fd(temporary), F_DUPFD_CLOEXEC, 3);
    return fd < 0 ? kNoFile : fd;
}

void RemoveAbandonedTemporaries(const std::string& target) {
    const std::string folder = FolderOf(target);
    const std::string start = NameOf(TemporaryStart(target));
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != start.size() + 6 || name.compare(0, start.size(), start) != 0) continue;
        const std::string path = folder + "/" + name;
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st;
        // Unlocked, the run's own, and not one just made whose writer is still to lock it.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            (st.st_size > 0 || st.st_mtime + 5 < std::time(nullptr)) &&
            flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlink(path.c_str());
        close(fd);
    }
    closedir(dir);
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
        const std::string home = HomeFolder();
        if (home.empty()) return "";
        base = home + "/.config";
    }
    return base + "/warpfield/warpfield.conf";
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* user = getpwuid(getuid());
        home = user ? user->pw_dir : nullptr;
    }
    return home && *home ? home : "";
}

const char* const kCaptureFoldersShown = "~/Pictures/warpfield, ~/Videos/warpfield";

std::string UserFolder(UserFolderKind /*kind*/) {
    return "";
}

// --- the process -----------------------------------------------------------------------------

void StartProcess() {
    // Started with a standard descriptor closed, the first file opened would take its number:
    // the trace would get the error lines.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF)
            open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);  // takes the lowest free number
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

void CatchSignals(void (*onBreak)(int), void (*onEnd)(int)) {
    breakHandler = onBreak;
    endHandler = onEnd;
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    // Not restarted: an open or a write waiting on a pipe returns, and the run can end.
    action.sa_flags = 0;
    action.sa_handler = OnBreakSignal;
    sigaction(SIGINT, &action, nullptr);
    action.sa_handler = OnEndSignal;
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
