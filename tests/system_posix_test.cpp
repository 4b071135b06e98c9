// SPDX-License-Identifier: GPL-2.0-or-later
// The POSIX seam for files and the process, each call against what the system itself reports:
// paths, what a path names, writes through pipes and files, temporaries, the user's folders,
// signals, standard descriptors and the memory figure.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "system/files.h"
#include "system/process.h"
#include "tests/run_program.h"

namespace {

using scenario::ReadTextFile;
using scenario::ScopedEnv;
using scenario::ScratchDir;
using scenario::WriteTextFile;

// Runs body in a child process (given 10 s) and returns its exit code; -1 when it was killed.
int InChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) _exit(body());
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 1000 && !ended; ++i) {
        ended = waitpid(child, &status, WNOHANG) == child;
        if (!ended) usleep(10000);
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct stat Stat(const std::string& path) {
    struct stat st = {};
    lstat(path.c_str(), &st);
    return st;
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
}

void NoOp(int) {}

// A handler for sig that interrupts the calls it comes in (no SA_RESTART).
void Interrupting(int sig) {
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = NoOp;
    sigaction(sig, &action, nullptr);
}

// SIGALRM after ms milliseconds, then every 50 ms: one comes while the call waits, however
// late it starts.
void AlarmIn(int ms) {
    itimerval timer = {};
    timer.it_value.tv_usec = ms * 1000;
    timer.it_interval.tv_usec = 50000;
    setitimer(ITIMER_REAL, &timer, nullptr);
}

}  // namespace

// --- paths -----------------------------------------------------------------------------------

TEST(SystemPosix, PathsSplitAndJoinAtSlashes) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        bool endsInSeparator;
    };
    const Case cases[] = {
        {"name", ".", "name", false},         {"/name", "/", "name", false},
        {"/a/b/name", "/a/b", "name", false}, {"a/b/", "a/b", "", true},
        {"", ".", "", false},                 {"a\\b", ".", "a\\b", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::FolderOf(c.path), c.folder) << c.path;
        EXPECT_EQ(platform::NameOf(c.path), c.name) << c.path;
        EXPECT_EQ(platform::EndsInSeparator(c.path), c.endsInSeparator) << c.path;
    }
    EXPECT_EQ(platform::JoinPath("", "n"), "n");
    EXPECT_EQ(platform::JoinPath("d", "n"), "d/n");
    EXPECT_EQ(platform::JoinPath("d/", "n"), "d/n");
    EXPECT_EQ(platform::JoinPath("/", "n"), "/n");
    // Names differ by their case here.
    EXPECT_TRUE(platform::SameName("Name", "Name"));
    EXPECT_FALSE(platform::SameName("Name", "name"));
    EXPECT_EQ(platform::FoldName("MiXed"), "MiXed");
}

// What a path names, as stat tells it; ENOENT for nothing there.
TEST(SystemPosix, StatusOfNamesTheKindPermissionsOwnerAndIdentity) {
    ScratchDir dir;
    const std::string file = dir.Path("f"), link = dir.Path("link"), other = dir.Path("g");
    WriteTextFile(file, "x");
    WriteTextFile(other, "y");
    ASSERT_EQ(chmod(file.c_str(), 04751), 0);
    ASSERT_EQ(symlink("f", link.c_str()), 0);
    // An owner that is not the default 0: someone else's where the test may give files away.
    const unsigned owner = geteuid() == 0 ? 4321u : static_cast<unsigned>(geteuid());
    if (geteuid() == 0) {
        ASSERT_EQ(chown(file.c_str(), owner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(chmod(file.c_str(), 04751), 0);  // the change of owner dropped set-user-id
    }

    platform::FileStatus status;
    int error = 0;
    ASSERT_TRUE(platform::StatusOf(link, status, error));  // followed to the file
    EXPECT_TRUE(status.regular);
    EXPECT_FALSE(status.directory);
    EXPECT_FALSE(status.characterDevice);
    EXPECT_EQ(status.mode, 04751u);
    EXPECT_EQ(status.owner, owner);
    const struct stat st = Stat(file);
    EXPECT_EQ(status.device, static_cast<unsigned long long>(st.st_dev));
    EXPECT_EQ(status.index, static_cast<unsigned long long>(st.st_ino));
    platform::FileStatus second;
    ASSERT_TRUE(platform::StatusOf(other, second, error));
    EXPECT_EQ(second.device, status.device);
    EXPECT_NE(second.index, status.index);

    platform::FileStatus folder;
    ASSERT_TRUE(platform::StatusOf(dir.Path(), folder, error));
    EXPECT_TRUE(folder.directory);
    EXPECT_FALSE(folder.regular);
    platform::FileStatus null;
    ASSERT_TRUE(platform::StatusOf("/dev/null", null, error));
    EXPECT_TRUE(null.characterDevice);
    EXPECT_FALSE(null.regular);

    error = 0;
    EXPECT_FALSE(platform::StatusOf(dir.Path("missing"), status, error));
    EXPECT_EQ(error, ENOENT);
}

// A dangling link leads to the path that writing it would make, through any chain of links;
// a loop of links ends after 40 steps (an even number: back where it started).
TEST(SystemPosix, DanglingLinksAreFollowedByTheirText) {
    ScratchDir dir;
    const std::string d = dir.Path();
    ASSERT_EQ(mkdir(dir.Path("sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("sub/next", dir.Path("first").c_str()), 0);
    ASSERT_EQ(symlink((d + "/made").c_str(), dir.Path("sub/next").c_str()), 0);
    ASSERT_EQ(symlink("b", dir.Path("a").c_str()), 0);
    ASSERT_EQ(symlink("a", dir.Path("b").c_str()), 0);
    ASSERT_EQ(symlink("z", dir.Path("short").c_str()), 0);
    WriteTextFile(dir.Path("plain"), "");
    EXPECT_EQ(platform::FollowDanglingLinks(dir.Path("first")), d + "/made");
    EXPECT_EQ(platform::FollowDanglingLinks(dir.Path("plain")), dir.Path("plain"));
    EXPECT_EQ(platform::FollowDanglingLinks(dir.Path("none")), dir.Path("none"));
    EXPECT_EQ(platform::FollowDanglingLinks(dir.Path("a")), dir.Path("a"));
    EXPECT_EQ(platform::FollowDanglingLinks(dir.Path("short")), dir.Path("z"));

    char real[4096];
    ASSERT_NE(realpath(d.c_str(), real), nullptr);
    EXPECT_EQ(platform::RealPath(dir.Path("sub/../plain")), std::string(real) + "/plain");
    EXPECT_EQ(platform::RealPath(dir.Path("none/x")), dir.Path("none/x"));
}

// Only the file's owner, the folder's or the superuser may rename over a file in a sticky
// folder; anyone permitted to write the folder may elsewhere.
TEST(SystemPosix, AStickyFolderKeepsItsFilesForTheirOwners) {
    struct Case {
        unsigned folderMode, folderOwner, fileOwner, user;
        bool lets;
    };
    const Case cases[] = {
        {0777, 1, 2, 3, true},    {01777, 1, 2, 3, false}, {01777, 1, 2, 2, true},
        {01777, 1, 2, 1, true},   {01777, 1, 2, 0, true},  {041777, 1, 2, 3, false},
        {02777, 1, 2, 3, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::StickyFolderLetsReplace(c.folderMode, c.folderOwner, c.fileOwner,
                                                    c.user),
                  c.lets)
            << std::oct << c.folderMode << std::dec << " " << c.user;
    EXPECT_EQ(platform::CurrentUser(), static_cast<unsigned>(geteuid()));
}

// Who may write, replace and create, asked as another user where the test can become one:
// a file of root's is not theirs to write, nor, in a sticky folder, to replace.
TEST(SystemPosix, WritingReplacingAndCreatingAskTheSystemsRights) {
    ScratchDir dir;
    int error = 0;
    EXPECT_FALSE(platform::CanWrite(dir.Path("none"), error));
    EXPECT_EQ(error, ENOENT);
    WriteTextFile(dir.Path("file"), "");
    error = 0;
    EXPECT_FALSE(platform::CanCreateIn(dir.Path("file/sub"), error));
    EXPECT_EQ(error, ENOTDIR);
    EXPECT_TRUE(platform::CanCreateIn(dir.Path(), error));
    EXPECT_TRUE(platform::CanWrite(dir.Path("file"), error));
    EXPECT_TRUE(platform::CanReplace(dir.Path("file"), error));
    error = 0;
    EXPECT_FALSE(platform::CanReplace(dir.Path("none/file"), error));
    EXPECT_EQ(error, ENOENT);
    if (geteuid() != 0) GTEST_SKIP() << "not run as root: no other user to become";

    const std::string sticky = dir.Path("sticky"), open = dir.Path("open");
    for (const std::string& folder : {sticky, open}) {
        ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
        ASSERT_EQ(chmod(folder.c_str(), folder == sticky ? 01777 : 0777), 0);
        WriteTextFile(folder + "/root's", "");
        WriteTextFile(folder + "/theirs", "");
        ASSERT_EQ(chmod((folder + "/root's").c_str(), 0644), 0);
        ASSERT_EQ(chown((folder + "/theirs").c_str(), 4321, 4321), 0);
    }
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const int code = InChild([&] {
        if (setgid(4321) != 0 || setuid(4321) != 0) return 10;
        if (platform::CurrentUser() != 4321) return 11;
        int e = 0;
        if (platform::CanWrite(sticky + "/root's", e) || e != EACCES) return 12;
        if (!platform::CanWrite(sticky + "/theirs", e)) return 13;
        e = 0;
        if (platform::CanReplace(sticky + "/root's", e) || e != EPERM) return 14;
        if (!platform::CanReplace(sticky + "/theirs", e)) return 15;
        if (!platform::CanReplace(open + "/root's", e)) return 16;
        e = 0;
        if (platform::CanCreateIn(dir.Path(), e) || e != EACCES) return 17;
        e = 0;
        if (platform::CanReplace(dir.Path("file"), e) || e != EACCES) return 18;
        return 0;
    });
    EXPECT_EQ(code, 0) << "the check that failed, by its number";
}

// --- writing ---------------------------------------------------------------------------------

// A file opened for writing is made or emptied; one opened kept keeps its bytes, and says
// which file the open made (where a dangling link led).
TEST(SystemPosix, OpeningForWritingMakesEmptiesOrKeeps) {
    ScratchDir dir;
    const std::string file = dir.Path("file");
    WriteTextFile(file, "old contents");
    int error = 0;
    platform::FileHandle handle = platform::OpenForWriting(file, error);
    ASSERT_NE(handle, platform::kNoFile);
    size_t done = 0;
    EXPECT_TRUE(platform::WriteAll(handle, "new", 3, done, error));
    EXPECT_EQ(done, 3u);
    EXPECT_TRUE(platform::IsRegularFile(handle));
    EXPECT_TRUE(platform::CloseFile(handle, error));
    EXPECT_EQ(ReadTextFile(file), "new");
    EXPECT_FALSE(platform::CloseFile(999999, error));
    EXPECT_EQ(error, EBADF);

    std::string made = "stale";
    handle = platform::OpenForWritingKept(file, made, error);
    ASSERT_NE(handle, platform::kNoFile);
    EXPECT_EQ(made, "");
    EXPECT_TRUE(platform::WriteAll(handle, "N", 1, done, error));
    platform::CloseFile(handle, error);
    EXPECT_EQ(ReadTextFile(file), "New");

    ASSERT_EQ(symlink("target", dir.Path("link").c_str()), 0);
    handle = platform::OpenForWritingKept(dir.Path("link"), made, error);
    ASSERT_NE(handle, platform::kNoFile);
    EXPECT_EQ(made, dir.Path("target"));
    platform::CloseFile(handle, error);
    handle = platform::OpenForWritingKept(dir.Path("fresh"), made, error);
    ASSERT_NE(handle, platform::kNoFile);
    EXPECT_EQ(made, dir.Path("fresh"));
    platform::CloseFile(handle, error);
    EXPECT_EQ(Stat(dir.Path("fresh")).st_size, 0);
    // Made with the permissions a new file gets; every handle is closed on exec.
    const mode_t mask = umask(022);
    umask(mask);
    const unsigned modeMade = 0666u & ~static_cast<unsigned>(mask);
    EXPECT_EQ(Stat(dir.Path("fresh")).st_mode & 07777, modeMade);
    EXPECT_EQ(Stat(dir.Path("target")).st_mode & 07777, modeMade);
    handle = platform::OpenForWriting(dir.Path("new"), error);
    EXPECT_EQ(fcntl(static_cast<int>(handle), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    platform::CloseFile(handle, error);
    EXPECT_EQ(Stat(dir.Path("new")).st_mode & 07777, modeMade);
    handle = platform::OpenForWritingKept(dir.Path("new"), made, error);
    EXPECT_EQ(fcntl(static_cast<int>(handle), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    platform::CloseFile(handle, error);

    for (const bool kept : {false, true}) {
        error = 0;
        handle = kept ? platform::OpenForWritingKept(dir.Path("none/f"), made, error)
                      : platform::OpenForWriting(dir.Path("none/f"), error);
        EXPECT_EQ(handle, platform::kNoFile) << kept;
        EXPECT_EQ(error, ENOENT) << kept;
        error = 0;
        handle = kept ? platform::OpenForWritingKept(dir.Path(), made, error)
                      : platform::OpenForWriting(dir.Path(), error);
        EXPECT_EQ(handle, platform::kNoFile) << kept;
        EXPECT_EQ(error, EISDIR) << kept;
    }
}

// The program's own descriptors by name: a copy (numbered 3 or more, closed on exec) of the one
// named, also for a socket that cannot be opened again by its name; ENXIO for any other name.
TEST(SystemPosix, OwnDescriptorsAreCopiedByTheirNames) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // A number of two digits, each read.
    const int high = fcntl(pair[0], F_DUPFD_CLOEXEC, 23);
    ASSERT_GE(high, 23);
    close(pair[0]);
    pair[0] = high;
    const std::string number = std::to_string(pair[0]);
    struct Case {
        std::string path;
        int fd;  // the descriptor copied; -1 for none
        int error;
    };
    const Case cases[] = {
        {"/dev/fd/0", 0, 0},
        {"/dev/fd/" + number, pair[0], 0},
        {"/proc/self/fd/" + number, pair[0], 0},
        {"/dev/fd/00" + number, pair[0], 0},
        {"/dev/stdin", -1, ENXIO},
        {"/dev/fd/", -1, ENXIO},
        {"/dev/fd/1x", -1, ENXIO},
        {"/dev/fd/-1", -1, ENXIO},
        {"/dev/fd/0123456789", -1, ENXIO},
        {"/dev/fdx/1", -1, ENXIO},
        {"/dev/fd/999999", -1, EBADF},
        {"/dev/fd/000000001", 1, 0},
    };
    for (const Case& c : cases) {
        int error = 0;
        const platform::FileHandle copy = platform::CopyNamedDescriptor(c.path, error);
        if (c.fd < 0) {
            EXPECT_EQ(copy, platform::kNoFile) << c.path;
            EXPECT_EQ(error, c.error) << c.path;
            continue;
        }
        ASSERT_NE(copy, platform::kNoFile) << c.path;
        struct stat a, b;
        fstat(static_cast<int>(copy), &a);
        fstat(c.fd, &b);
        EXPECT_EQ(a.st_ino, b.st_ino) << c.path;
        EXPECT_GE(copy, 3) << c.path;
        EXPECT_EQ(fcntl(static_cast<int>(copy), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << c.path;
        close(static_cast<int>(copy));
    }

    // A socket by its name: the open refuses it (ENXIO), and the copy writes to it.
    for (const bool kept : {false, true}) {
        int error = 0;
        std::string made;
        const std::string path = "/dev/fd/" + number;
        const platform::FileHandle handle = kept ? platform::OpenForWritingKept(path, made, error)
                                                 : platform::OpenForWriting(path, error);
        ASSERT_NE(handle, platform::kNoFile) << kept;
        size_t done = 0;
        EXPECT_TRUE(platform::WriteAll(handle, "hi\n", 3, done, error));
        EXPECT_FALSE(platform::IsRegularFile(handle));
        platform::CloseFile(handle, error);
        char got[4] = {};
        EXPECT_EQ(read(pair[1], got, 3), 3);
        EXPECT_STREQ(got, "hi\n");
    }
    close(pair[0]);
    close(pair[1]);

    // Standard output and error by their names, each to its own file; the copy takes the
    // lowest free number from 3 on.
    ScratchDir dir;
    const std::string out = dir.Path("out"), err = dir.Path("err");
    const int code = InChild([&] {
        for (const auto& [path, fd] : {std::pair{out, 1}, std::pair{err, 2}}) {
            const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(file, fd);
            close(file);
        }
        close(3);
        int error = 0;
        for (const auto& [path, text] : {std::pair{"/dev/stdout", "1"}, std::pair{"/dev/stderr", "2"}}) {
            const platform::FileHandle copy = platform::CopyNamedDescriptor(path, error);
            if (copy != 3) return 10;
            if (write(3, text, 1) != 1) return 11;
            close(3);
        }
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadTextFile(out), "1");
    EXPECT_EQ(ReadTextFile(err), "2");
}

// Writes to a pipe go in pieces of at most PIPE_BUF bytes, each ending after its last line end
// where one falls in it: on a pipe with room for one page, what is in when the writer must wait
// is whole lines. A reader gone is EPIPE.
TEST(SystemPosix, WritesToAPipeGoInWholeLines) {
    std::signal(SIGPIPE, SIG_IGN);
    auto lines = [](std::vector<size_t> ends, size_t size) {
        std::string text(size, 'x');
        for (size_t end : ends) text[end - 1] = '\n';
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        size_t done;  // what the pipe takes before the writer would wait
    };
    const Case cases[] = {
        {"lines of 3000", lines({3000, 6000, 9000}, 9000), 3000},
        {"a line end at the piece's last byte", lines({4096, 8000}, 8000), 4096},
        {"a line end just past it", lines({1, 4097, 8000}, 8000), 1},
        {"a line end at the first byte", lines({1, 8000}, 8000), 1},
        {"no line end", lines({}, 5000), 4096},
        {"a short write", lines({100}, 100), 100},
        {"a short write of exactly PIPE_BUF", lines({}, 4096), 4096},
    };
    for (const Case& c : cases) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(fcntl(fds[1], F_SETPIPE_SZ, 4096), 4096);
        fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
        size_t done = 77;  // set afresh by the write
        int error = 0;
        const bool whole = platform::WriteAll(fds[1], c.text.data(), c.text.size(), done, error);
        EXPECT_EQ(done, c.done) << c.name;
        EXPECT_EQ(whole, c.done == c.text.size()) << c.name;
        if (!whole) {
            EXPECT_EQ(error, EAGAIN) << c.name;
        }
        close(fds[1]);
        EXPECT_EQ(ReadAll(fds[0]), c.text.substr(0, c.done)) << c.name;
        close(fds[0]);
    }

    // A regular file takes it all at once, with no pieces.
    ScratchDir dir;
    int error = 0;
    const platform::FileHandle file = platform::OpenForWriting(dir.Path("f"), error);
    const std::string text = lines({3000, 9000}, 9000);
    size_t done = 0;
    EXPECT_TRUE(platform::WriteAll(file, text.data(), text.size(), done, error));
    EXPECT_EQ(done, text.size());
    platform::CloseFile(file, error);
    EXPECT_EQ(ReadTextFile(dir.Path("f")), text);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_TRUE(platform::WriteAll(fds[1], "x", 1, done, error));
    EXPECT_EQ(fcntl(fds[1], F_GETFL) & O_NONBLOCK, 0) << "a write before any end waits as asked";
    close(fds[0]);
    error = 0;
    EXPECT_FALSE(platform::WriteAll(fds[1], "x", 1, done, error));
    EXPECT_EQ(error, EPIPE);
    EXPECT_FALSE(platform::IsRegularFile(fds[1]));
    close(fds[1]);
}

// A signal that is not the run's end interrupts an open waiting for a pipe's reader, a write
// waiting for room and the wait for a reader after the end: each is taken up again. After the
// end's signal the open gives up (EINTR).
TEST(SystemPosix, AnInterruptedOpenOrWriteIsTakenUpAgain) {
    ScratchDir dir;
    const std::string fifo = dir.Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    enum class Wait { kOpen, kOpenKept, kWrite, kReaderAfterEnd };
    for (const Wait wait : {Wait::kOpen, Wait::kOpenKept, Wait::kWrite, Wait::kReaderAfterEnd}) {
        const bool opens = wait == Wait::kOpen || wait == Wait::kOpenKept;
        SCOPED_TRACE(static_cast<int>(wait));
        int fds[2] = {-1, -1};
        if (!opens) {
            ASSERT_EQ(pipe(fds), 0);
            ASSERT_EQ(fcntl(fds[1], F_SETPIPE_SZ, 4096), 4096);
        }
        const pid_t reader = fork();
        ASSERT_GE(reader, 0);
        if (reader == 0) {  // reads after 300 ms, when the writer waits and its alarm came
            if (fds[1] >= 0) close(fds[1]);
            usleep(300000);
            const int in = opens ? open(fifo.c_str(), O_RDONLY) : fds[0];
            const std::string got = ReadAll(in);
            _exit(got.size() == 6000 ? 0 : 1);
        }
        if (fds[0] >= 0) close(fds[0]);
        const int code = InChild([&] {
            std::signal(SIGPIPE, SIG_IGN);
            if (wait == Wait::kReaderAfterEnd) {
                platform::CatchSignals(NoOp, NoOp);
                raise(SIGTERM);  // the run is ending: the write waits for a reader in polls
            }
            Interrupting(SIGALRM);
            AlarmIn(100);
            int error = 0;
            std::string made;
            const platform::FileHandle out =
                wait == Wait::kOpen       ? platform::OpenForWriting(fifo, error)
                : wait == Wait::kOpenKept ? platform::OpenForWritingKept(fifo, made, error)
                                          : fds[1];
            if (out == platform::kNoFile) return 10 + error % 50;
            const std::string text(6000, 'y');
            size_t done = 0;
            if (!platform::WriteAll(out, text.data(), text.size(), done, error))
                return 60 + error % 50;
            return 0;
        });
        if (fds[1] >= 0) close(fds[1]);
        int status = 0;
        waitpid(reader, &status, 0);
        EXPECT_EQ(code, 0) << "10 + errno: the open failed; 60 + errno: the write";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader's 6000 bytes";
    }

    // Ctrl-C or the end's signal while the open waits: it gives up with EINTR.
    for (const int sig : {SIGINT, SIGHUP}) {
        for (const bool kept : {false, true}) {
            const int code = InChild([&] {
                platform::CatchSignals(NoOp, NoOp);
                const pid_t self = getpid();
                if (fork() == 0) {  // the signal from 100 ms into the open, while it waits
                    for (int i = 0; i < 100 && getppid() == self; ++i) {
                        usleep(100000);
                        kill(self, sig);
                    }
                    _exit(0);
                }
                int error = 0;
                std::string made;
                const platform::FileHandle out = kept
                                                     ? platform::OpenForWritingKept(fifo, made, error)
                                                     : platform::OpenForWriting(fifo, error);
                return out == platform::kNoFile && error == EINTR ? 0 : 1;
            });
            EXPECT_EQ(code, 0) << sig << (kept ? " kept" : "");
        }
    }
}

// Writes at an offset leave the position where it was; a cut leaves the first bytes; a pipe
// has no offsets.
TEST(SystemPosix, WritesAtAnOffsetAndCutsLeaveTheRest) {
    ScratchDir dir;
    int error = 0;
    const platform::FileHandle file = platform::OpenForWriting(dir.Path("f"), error);
    size_t done = 0;
    ASSERT_TRUE(platform::WriteAll(file, "hello", 5, done, error));
    EXPECT_TRUE(platform::WriteAt(file, 1, "EL", 2, error));
    EXPECT_TRUE(platform::WriteAt(file, 7, "!", 1, error));
    ASSERT_TRUE(platform::WriteAll(file, "o", 1, done, error));
    EXPECT_EQ(ReadTextFile(dir.Path("f")), std::string("hELloo\0!", 8));
    platform::TruncateTo(file, 3);
    EXPECT_EQ(ReadTextFile(dir.Path("f")), "hEL");
    platform::CloseFile(file, error);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    error = 0;
    EXPECT_FALSE(platform::WriteAt(fds[1], 0, "x", 1, error));
    EXPECT_EQ(error, ESPIPE);
    close(fds[0]);
    close(fds[1]);
}

// A rename over a file replaces it; a rename to a new name never does.
TEST(SystemPosix, RenamesReplaceOrRefuseAsAsked) {
    ScratchDir dir;
    const std::string a = dir.Path("a"), b = dir.Path("b"), c = dir.Path("c");
    WriteTextFile(a, "A");
    WriteTextFile(b, "B");
    int error = 0;
    EXPECT_FALSE(platform::RenameNew(a, b, error));
    EXPECT_EQ(error, EEXIST);
    EXPECT_EQ(ReadTextFile(a), "A");
    EXPECT_EQ(ReadTextFile(b), "B");
    EXPECT_TRUE(platform::RenameNew(a, c, error));
    EXPECT_EQ(ReadTextFile(c), "A");
    EXPECT_NE(access(a.c_str(), F_OK), 0);
    EXPECT_TRUE(platform::RenameOver(c, b, error));
    EXPECT_EQ(ReadTextFile(b), "A");
    error = 0;
    EXPECT_FALSE(platform::RenameOver(c, b, error));
    EXPECT_EQ(error, ENOENT);
    error = 0;
    EXPECT_FALSE(platform::RenameNew(c, a, error));
    EXPECT_EQ(error, ENOENT);
    platform::RemoveFile(b);
    EXPECT_NE(access(b.c_str(), F_OK), 0);
}

// --- temporaries -----------------------------------------------------------------------------

// A temporary is hidden beside its target, named from its first 200 characters, with the mode
// asked for, locked while its writer lives.
TEST(SystemPosix, TemporariesAreHiddenBesideTheirTargetAndLocked) {
    ScratchDir dir;
    const std::string longName(230, 'n');
    for (const std::string& name : {std::string("out.png"), longName}) {
        const std::string target = dir.Path(name);
        std::string made;
        int error = 0;
        const platform::FileHandle temp = platform::CreateBeside(target, 0640, made, error);
        ASSERT_NE(temp, platform::kNoFile) << name;
        std::string start = dir.Path(".");
        start.append(name, 0, 200);
        start += ".warpfield-";
        ASSERT_EQ(made.size(), start.size() + 6) << made;
        EXPECT_EQ(made.substr(0, start.size()), start);
        EXPECT_EQ(Stat(made).st_mode & 07777, 0640u);
        EXPECT_EQ(fcntl(static_cast<int>(temp), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        const int other = open(made.c_str(), O_RDONLY);
        EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), -1) << "not locked";
        close(other);
        platform::CloseFile(temp, error);
        platform::RemoveFile(made);
    }
    std::string made;
    int error = 0;
    EXPECT_EQ(platform::CreateBeside(dir.Path("none/out"), 0600, made, error), platform::kNoFile);
    EXPECT_EQ(error, ENOENT);

    // Read from the process's mask, which stays as it was. (Worked out once a process: a child
    // of a process that has asked already gets the parent's answer.)
    unsigned mode = 0;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int code = InChild([&] {
        umask(002);
        const unsigned got = platform::NewFileMode();
        const mode_t after = umask(0);
        return write(fds[1], &got, sizeof got) == sizeof got && after == 002 ? 0 : 10;
    });
    EXPECT_EQ(code, 0) << "the mask is changed";
    EXPECT_EQ(read(fds[0], &mode, sizeof mode), static_cast<ssize_t>(sizeof mode));
    close(fds[0]);
    close(fds[1]);
    if (mode != 0664u) {
        EXPECT_EQ(mode, platform::NewFileMode()) << std::oct << mode;
    }
    EXPECT_EQ(platform::HoldTemporary(999999), platform::kNoFile);
}

// Temporaries whose writers have gone are removed; those still held, a fresh empty one, and
// anything that only looks like one are kept.
TEST(SystemPosix, AbandonedTemporariesAreRemovedAndNothingElse) {
    ScratchDir dir;
    const std::string target = dir.Path("out.wav");
    const std::string start = dir.Path(".out.wav.warpfield-");
    auto make = [&](bool write, platform::FileHandle* keep = nullptr) {
        std::string made;
        int error = 0;
        const platform::FileHandle temp = platform::CreateBeside(target, 0644, made, error);
        size_t done = 0;
        if (write) platform::WriteAll(temp, "d", 1, done, error);  // one byte is something
        if (keep) *keep = platform::HoldTemporary(temp);
        platform::CloseFile(temp, error);
        return made;
    };
    const std::string gone = make(true);
    platform::FileHandle held = platform::kNoFile;
    const std::string kept = make(true, &held);
    ASSERT_NE(held, platform::kNoFile);
    EXPECT_GE(held, 3);
    const std::string fresh = make(false);
    // An empty one is taken for one whose writer has yet to lock it for 5 s: kept 5 s old,
    // removed 6 s old.
    const std::string old = make(false);
    std::string young = make(false);
    auto aged = [](const std::string& path, time_t seconds) {
        const time_t at = std::time(nullptr) - seconds;
        const timeval times[2] = {{at, 0}, {at, 0}};
        return utimes(path.c_str(), times) == 0;
    };
    const std::string longer = start + "abcdefg", shorter = start + "abcde";
    const std::string link = start + "linkzz";
    const std::string other = dir.Path(".out.wav.warpfield~abcdef");
    for (const std::string& path : {longer, shorter, other}) WriteTextFile(path, "data");
    ASSERT_EQ(mkdir((start + "dirzzz").c_str(), 0755), 0);
    ASSERT_EQ(symlink(gone.c_str(), link.c_str()), 0);
    std::string someone;
    if (geteuid() == 0) {
        someone = make(true);
        ASSERT_EQ(chown(someone.c_str(), 4321, 4321), 0);
    }

    for (int attempt = 0; attempt < 3; ++attempt) {  // again if a second began meanwhile
        const time_t before = std::time(nullptr);
        if (access(young.c_str(), F_OK) != 0) young = make(false);
        ASSERT_TRUE(aged(old, 6) && aged(young, 5));
        platform::RemoveAbandonedTemporaries(target);
        if (std::time(nullptr) == before) break;
    }
    EXPECT_EQ(access(young.c_str(), F_OK), 0) << "an empty one 5 s old is removed";
    EXPECT_NE(access(gone.c_str(), F_OK), 0) << "an abandoned one is kept";
    EXPECT_NE(access(old.c_str(), F_OK), 0) << "an empty one 6 s old is kept";
    for (const std::string& path :
         {kept, fresh, longer, shorter, other, start + "dirzzz", someone})
        if (!path.empty()) {
            EXPECT_EQ(access(path.c_str(), F_OK), 0) << path << " is removed";
        }
    EXPECT_EQ(Stat(link).st_mode & S_IFMT, static_cast<unsigned>(S_IFLNK)) << "the link went";
    int error = 0;
    platform::CloseFile(held, error);
    platform::RemoveAbandonedTemporaries(dir.Path("none/out.wav"));  // no folder: nothing
}

// --- the user's places -----------------------------------------------------------------------

TEST(SystemPosix, TheUsersPlacesComeFromTheEnvironmentThenTheHome) {
    ScopedEnv home("HOME", "/home/pilot");
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg/config");
        ScopedEnv state("XDG_STATE_HOME", "/xdg/state");
        ScopedEnv given("WARPFIELD_WINDOW_STATE", nullptr);
        EXPECT_EQ(platform::SettingsFile(), "/xdg/config/warpfield/warpfield.conf");
        EXPECT_EQ(platform::WindowStateFile(), "/xdg/state/warpfield/window");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative/config");
        ScopedEnv state("XDG_STATE_HOME", "relative/state");
        ScopedEnv given("WARPFIELD_WINDOW_STATE", nullptr);
        EXPECT_EQ(platform::HomeFolder(), "/home/pilot");
        EXPECT_EQ(platform::SettingsFile(), "/home/pilot/.config/warpfield/warpfield.conf");
        EXPECT_EQ(platform::WindowStateFile(), "/home/pilot/.local/state/warpfield/window");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        ScopedEnv state("XDG_STATE_HOME", nullptr);
        ScopedEnv given("WARPFIELD_WINDOW_STATE", "");
        EXPECT_EQ(platform::SettingsFile(), "/home/pilot/.config/warpfield/warpfield.conf");
        EXPECT_EQ(platform::WindowStateFile(), "");
        ScopedEnv named("WARPFIELD_WINDOW_STATE", "/elsewhere/w");
        EXPECT_EQ(platform::WindowStateFile(), "/elsewhere/w");
    }
    ScopedEnv empty("HOME", "");
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(platform::HomeFolder(), user->pw_dir);
    EXPECT_EQ(platform::UserFolder(platform::UserFolderKind::kPictures), "");
    EXPECT_EQ(platform::ErrorText(ENOENT), "No such file or directory");
}

// The folders on the way to a file are made (for the user alone); a file in the way fails.
TEST(SystemPosix, TheFoldersOnTheWayAreMade) {
    ScratchDir dir;
    const mode_t mask = umask(0);
    EXPECT_TRUE(platform::MakeFoldersFor(dir.Path("a/b/file")));
    umask(mask);
    EXPECT_EQ(Stat(dir.Path("a")).st_mode & 07777, 0700u);
    EXPECT_TRUE(S_ISDIR(Stat(dir.Path("a/b")).st_mode));
    EXPECT_NE(access(dir.Path("a/b/file").c_str(), F_OK), 0);
    EXPECT_TRUE(platform::MakeFoldersFor(dir.Path("a/b/file")));  // there already
    WriteTextFile(dir.Path("f"), "");
    errno = 0;
    EXPECT_FALSE(platform::MakeFoldersFor(dir.Path("f/c/file")));
    EXPECT_EQ(errno, ENOTDIR);
}

// --- the process -----------------------------------------------------------------------------

// Started with its standard descriptors closed, the process gets the null device on each, for
// reading on 0 and writing on 1 and 2; a reader gone and a size limit are errors, not deaths.
TEST(SystemPosix, AStartWithClosedStandardDescriptorsHoldsThemOpen) {
    const int code = InChild([] {
        close(0);
        close(1);
        close(2);
        platform::StartProcess();
        char byte = 0;
        if (read(0, &byte, 1) != 0) return 10;
        if (write(1, "x", 1) != 1 || write(2, "x", 1) != 1) return 11;
        if ((fcntl(0, F_GETFL) & O_ACCMODE) != O_RDONLY) return 12;
        if ((fcntl(1, F_GETFL) & O_ACCMODE) != O_WRONLY) return 13;
        if ((fcntl(2, F_GETFL) & O_ACCMODE) != O_WRONLY) return 14;
        struct sigaction action = {};
        sigaction(SIGPIPE, nullptr, &action);
        if (action.sa_handler != SIG_IGN) return 15;
        sigaction(SIGXFSZ, nullptr, &action);
        if (action.sa_handler != SIG_IGN) return 16;
        return 0;
    });
    EXPECT_EQ(code, 0) << "the check that failed, by its number";

    // Open ones are left as they are.
    const int kept = InChild([] {
        const int fd = open("/dev/null", O_RDWR);
        dup2(fd, 0);
        close(fd);
        platform::StartProcess();
        return (fcntl(0, F_GETFL) & O_ACCMODE) == O_RDWR ? 0 : 1;
    });
    EXPECT_EQ(kept, 0);
}

// Ctrl-C goes to the break handler; SIGTERM and SIGHUP to the end's; none restarts the call it
// comes in.
TEST(SystemPosix, TheEndingSignalsReachTheirHandlers) {
    static volatile sig_atomic_t breaks = 0, ends = 0;
    const int code = InChild([] {
        platform::CatchSignals([](int) { breaks = breaks + 1; }, [](int) { ends = ends + 1; });
        raise(SIGINT);
        if (breaks != 1 || ends != 0) return 10;
        raise(SIGTERM);
        raise(SIGHUP);
        if (breaks != 1 || ends != 2) return 11;
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction action = {};
            sigaction(sig, nullptr, &action);
            if (action.sa_flags & SA_RESTART) return 12;
        }
        return 0;
    });
    EXPECT_EQ(code, 0);
}

// The memory figure follows the anonymous memory the process touches.
TEST(SystemPosix, TheMemoryInUseGrowsWithWhatIsTouched) {
    const long before = platform::MemoryInUseKb();
    EXPECT_GT(before, 0);
    std::vector<char> block(64 << 20);
    for (size_t i = 0; i < block.size(); i += 4096) block[i] = 1;
    const long after = platform::MemoryInUseKb();
    EXPECT_GE(after - before, 60000) << before << " KB, then " << after << " KB";
    EXPECT_LT(after - before, 80000) << before << " KB, then " << after << " KB";
}

// Standard error set aside writes nowhere, and comes back to where it went.
TEST(SystemPosix, StandardErrorSetAsideComesBack) {
    ScratchDir dir;
    const std::string path = dir.Path("err");
    const int code = InChild([&] {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        close(fd);
        std::fprintf(stderr, "before\n");
        const int token = platform::SetStandardErrorAside();
        if (token < 3) return 10;
        std::fprintf(stderr, "hidden\n");
        platform::RestoreStandardError(token);
        std::fprintf(stderr, "after\n");
        platform::RestoreStandardError(-1);  // nothing set aside: nothing done
        std::fprintf(stderr, "still\n");
        if (fcntl(token, F_GETFD) >= 0) return 11;  // the token is closed
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadTextFile(path), "before\nafter\nstill\n");
}

#endif  // _WIN32
