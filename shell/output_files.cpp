// The run's output files: the check before any is opened, line files, whole files.
#include "shell/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/process.h"

namespace {

// The starting size only; Append enlarges the buffer when one piece of text is longer.
constexpr size_t kLineBuffer = 64 * 1024;
constexpr long long kFlushAfterNs = 100'000'000;  // a reader following a line file lags 0.1 s
constexpr int kMaxLinks = 40;                     // as the kernel follows at most

std::string Describe(const std::string& what, const std::string& path, int error) {
    return "cannot write " + what + " " + path + ": " + std::strerror(error);
}

// Taken from the steady clock, so setting the system time neither delays a flush nor brings one
// forward.
long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// "run.txt" gives ".", "/run.txt" gives "/" and "out/run.txt" gives "out", so the result can
// always be passed to stat or have "/name" added to it.
std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name that does not exist may be a link to a file not made yet: writing it makes that file,
// so the links are followed by their text to the path that would be made.
std::string FollowDanglingLinks(std::string path) {
    // The bound ends the walk when links form a ring; the path reached by then is returned.
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st;
        // lstat looks at the link itself, where stat would follow it. The walk stops at the first
        // name that is not a link, whether it exists or not.
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        char link[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
        if (n <= 0) return path;
        const std::string text(link, static_cast<size_t>(n));
        // A relative link counts from the folder that holds it: out/a pointing to "../b" becomes
        // "out/../b".
        path = text[0] == '/' ? text : Folder(path) + "/" + text;
    }
    return path;
}

// What a path names: an existing file by device and inode, or a file still to be made by its
// folder's device and inode and its name.
struct Identity {
    bool exists = false;
    bool characterDevice = false;  // terminals, /dev/null: shared freely
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;  // for a file still to be made

    // Comparing exists keeps a folder's inode, used for a file still to be made, from matching
    // that of an existing file. Hard links to one file match, and so do "a" and "./a" before
    // either is made: same folder, same name.
    bool SameFile(const Identity& other) const {
        return exists == other.exists && device == other.device && inode == other.inode &&
               name == other.name;
    }
};

// The identity of an output, with the checks that it can be written; false with the errno.
bool OutputIdentity(const std::string& path, OutputKind kind, Identity& id, int& error) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error = EISDIR;
            return false;
        }
        // Permission is asked about without opening, so the check neither creates nor empties a
        // file.
        if (access(path.c_str(), W_OK) != 0) {
            error = errno;
            return false;
        }
        // A line file is rewritten in place and needs only its own permission. A whole file also
        // needs its folder, for the temporary and the rename.
        if (kind == OutputKind::kWhole && S_ISREG(st.st_mode)) {
            // The new contents are made beside the file and renamed over it.
            char* real = realpath(path.c_str(), nullptr);
            // The folder of the resolved path is the one that matters: for a link, the temporary
            // goes beside the file it points to.
            const std::string folder = real ? Folder(real) : Folder(path);
            std::free(real);
            if (access(folder.c_str(), W_OK | X_OK) != 0) {
                error = errno;
                return false;
            }
        }
        id.exists = true;
        id.characterDevice = S_ISCHR(st.st_mode);
        id.device = st.st_dev;
        id.inode = st.st_ino;
        return true;
    }
    // ENOENT means the file is still to be made, or that a folder on the way is missing; the stat
    // of the folder below tells these apart.
    if (errno != ENOENT) {
        error = errno;
        return false;
    }
    if (path.empty() || path.back() == '/') {
        error = EISDIR;
        return false;
    }
    // Links are followed before the name is taken, so a dangling link and the file it points to,
    // both given as outputs, get one identity.
    const std::string made = FollowDanglingLinks(path);
    const std::string folder = Folder(made);
    struct stat dir;
    if (stat(folder.c_str(), &dir) != 0) {
        error = errno;
        return false;
    }
    if (!S_ISDIR(dir.st_mode)) {
        error = ENOTDIR;
        return false;
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        error = errno;
        return false;
    }
    id.device = dir.st_dev;
    id.inode = dir.st_ino;
    id.name = BaseName(made);
    return true;
}

// The files open for writing, closed (line files) or removed (unfinished whole files) at exit.
// Never destroyed, so that files that are themselves static objects can leave them at any time.
std::vector<LineFile*>& OpenLineFiles() {
    static auto* files = new std::vector<LineFile*>;
    return *files;
}
std::vector<WholeFile*>& OpenWholeFiles() {
    static auto* files = new std::vector<WholeFile*>;
    return *files;
}

// Does nothing when the file is not in the list, which lets Close and Abandon run more than once.
template <typename T>
void Forget(std::vector<T*>& files, T* file) {
    files.erase(std::remove(files.begin(), files.end(), file), files.end());
}

void CloseAtExit(int& code) {
    // A copy, because Close takes the file out of the list this loop would otherwise be walking.
    const std::vector<LineFile*> lines = OpenLineFiles();
    for (LineFile* file : lines) {
        std::string error;
        if (!file->Close(&error)) {
            std::fprintf(stderr, "warpfield: %s\n", error.c_str());
            // A failed close raises 0 or 1 to 2, but leaves a higher code such as 255 as it is.
            if (code < 2) code = 2;
        }
    }
    const std::vector<WholeFile*> wholes = OpenWholeFiles();
    for (WholeFile* file : wholes) file->FinishAtExitNow(code);
}

void HookExit() {
    static bool hooked = false;
    if (!hooked) {
        AddExitHook(CloseAtExit);
        hooked = true;
    }
}

// The permissions a new file gets from open(..., 0666).
mode_t NewFileMode() {
    static const mode_t mode = [] {
        // The mask can only be read by setting it, so a passing value goes in and the old one is
        // put back at once. With a mask of 027 the mode is 0640.
        const mode_t mask = umask(022);
        umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

// Goes on after short writes until all is out. On failure done still tells how many bytes were
// written, which LineFile::WriteOut needs to find the last whole line.
bool WriteAll(int fd, const char* data, size_t size, size_t& done, int& error) {
    done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        // A write of nothing sets no errno; without this the loop could spin forever.
        if (n == 0) {
            error = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// --- the check -------------------------------------------------------------------------------

void OutputPlan::AddInput(const std::string& path, const std::string& what) {
    // The kind given here is a filler: Check settles a clash with an input before it looks at
    // kinds.
    entries_.push_back({path, what, OutputKind::kWhole, true});
}

void OutputPlan::AddOutput(const std::string& path, const std::string& what, OutputKind kind) {
    entries_.push_back({path, what, kind, false});
}

// Finds an identity for each entry, then compares them in pairs. Nothing is opened, so a refused
// run leaves its files as they were.
bool OutputPlan::Check(std::string* error) const {
    std::vector<Identity> ids(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        if (e.input) {
            struct stat st;
            if (stat(e.path.c_str(), &st) == 0) {
                ids[i].exists = true;
                ids[i].characterDevice = S_ISCHR(st.st_mode);
                ids[i].device = st.st_dev;
                ids[i].inode = st.st_ino;
            }
            continue;
        }
        int errorNumber = 0;
        if (!OutputIdentity(e.path, e.kind, ids[i], errorNumber)) {
            if (error) *error = Describe(e.what, e.path, errorNumber);
            return false;
        }
    }
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& a = entries_[i];
        if (a.input || ids[i].characterDevice) continue;
        // Starts at 0, not i + 1: inputs are skipped as a, so an input listed before the output is
        // only met here as b.
        for (size_t j = 0; j < entries_.size(); ++j) {
            const Entry& b = entries_[j];
            if (j == i || !ids[i].SameFile(ids[j])) continue;
            if (b.input) {
                if (error)
                    *error = "an output is also an input: " + a.what + " " + a.path + " is the " +
                             b.what + " " + b.path;
                return false;
            }
            // Whole files of the same sort may share a name, as each replaces the one before.
            // Other pairs of outputs would destroy each other's contents; j > i judges each such
            // pair once.
            const bool sameWhole =
                a.kind == OutputKind::kWhole && b.kind == OutputKind::kWhole && a.what == b.what;
            if (j > i && !sameWhole) {
                if (error)
                    *error = "two outputs are one file: " + a.what + " " + a.path + " and " +
                             b.what + " " + b.path;
                return false;
            }
        }
    }
    return true;
}

// --- line files ------------------------------------------------------------------------------

LineFile::~LineFile() {
    // An error at this point is dropped; an owner that wants to hear of it calls Close first.
    Close(nullptr);
}

bool LineFile::Open(const std::string& path, const std::string& what, std::string* error) {
    Close(nullptr);
    path_ = path;
    what_ = what;
    // The old contents are lost as soon as the file opens, unlike with WholeFile, which keeps them
    // until Commit.
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        if (error) *error = Error(errno);
        return false;
    }
    struct stat st;
    regular_ = fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    buffer_.resize(kLineBuffer);
    used_ = 0;
    written_ = 0;
    lastWrite_ = NowNs();
    OpenLineFiles().push_back(this);
    HookExit();
    return true;
}

void LineFile::Append(std::string_view lines) {
    if (fd_ < 0) return;
    // With 65000 bytes waiting, 1000 more would pass 65536, so the buffer is flushed and the new
    // text starts at its beginning. The buffer grows only for text longer than all of it. Text
    // should end with a line end, since WriteOut cuts back to the last one when a write fails.
    if (used_ + lines.size() > buffer_.size()) {
        Flush();
        if (lines.size() > buffer_.size()) buffer_.resize(lines.size());
    }
    std::memcpy(buffer_.data() + used_, lines.data(), lines.size());
    used_ += lines.size();
}

void LineFile::Flush() {
    if (fd_ < 0 || used_ == 0) return;
    int error = 0;
    if (!WriteOut(error)) EndRun(error);
}

// There is no timer: waiting lines go out only when this is called again, the buffer fills, or the
// file is flushed or closed.
void LineFile::FlushIfDue() {
    if (fd_ < 0 || used_ == 0) return;
    if (NowNs() - lastWrite_ >= kFlushAfterNs) Flush();
}

bool LineFile::Close(std::string* error) {
    if (fd_ < 0) return true;
    int errorNumber = 0;
    bool ok = used_ == 0 || WriteOut(errorNumber);
    // The descriptor is closed even after a failed write, and the first error is the one reported.
    if (close(fd_) != 0 && ok) {
        errorNumber = errno;
        ok = false;
    }
    fd_ = -1;
    Forget(OpenLineFiles(), this);
    // EPIPE counts as success: the reader of a pipe has gone, and the lines left over have nowhere
    // to go.
    if (ok || errorNumber == EPIPE) return true;
    if (error) *error = Error(errorNumber);
    return false;
}

bool LineFile::WriteOut(int& error) {
    size_t done = 0;
    const bool ok = WriteAll(fd_, buffer_.data(), used_, done, error);
    if (!ok) {
        // Keep the lines that went out whole; the piece of a line after them goes.
        size_t keep = done;
        while (keep > 0 && buffer_[keep - 1] != '\n') --keep;
        // With 100 bytes written before and "ab\ncd\n" waiting, a write that stops after 4 bytes
        // gives keep = 3, and the file is cut to 103 bytes. Pipes and devices cannot be cut.
        if (regular_ && keep != done) {
            while (ftruncate(fd_, static_cast<off_t>(written_ + static_cast<long long>(keep))) != 0 &&
                   errno == EINTR) {
            }
        }
        done = keep;
    }
    written_ += static_cast<long long>(done);
    used_ = 0;
    lastWrite_ = NowNs();
    return ok;
}

void LineFile::EndRun(int error) {
    const std::string line = Error(error);
    // Closed and forgotten before Exit, whose hook would otherwise try to close this file again.
    close(fd_);
    fd_ = -1;
    Forget(OpenLineFiles(), this);
    if (error == EPIPE) Exit(0);  // the reader has all it wanted
    std::fprintf(stderr, "warpfield: %s\n", line.c_str());
    Exit(2);
}

std::string LineFile::Error(int error) const {
    return Describe(what_, path_, error);
}

// --- whole files -----------------------------------------------------------------------------

WholeFile::~WholeFile() {
    // A file that was not committed leaves no trace, so early returns need no clean-up of their
    // own.
    Abandon();
}

bool WholeFile::Open(const std::string& path, const std::string& what, std::string* error) {
    Abandon();  // and forgets any finish
    path_ = path;
    what_ = what;
    struct stat st;
    const bool exists = stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        if (error) *error = Error(EISDIR);
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe takes the bytes as they come; there is nothing to rename.
        direct_ = true;
        target_ = writePath_ = path;
        fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            if (error) *error = Error(errno);
            return false;
        }
    } else {
        direct_ = false;
        if (exists) {
            char* real = realpath(path.c_str(), nullptr);
            target_ = real ? real : path;
            std::free(real);
        } else {
            target_ = FollowDanglingLinks(path);
        }
        // The temporary is made in the target's own folder because rename cannot cross file
        // systems: "out/run.png" gets "out/.run.png.XXXXXX". Cutting the name at 200 bytes leaves
        // room for the 8 added characters within the usual limit of 255.
        writePath_ = Folder(target_) + "/." + BaseName(target_).substr(0, 200) + ".XXXXXX";
        // mkostemp writes the chosen letters over the X's in writePath_ and creates the file with
        // mode 0600, hence the fchmod below.
        fd_ = mkostemp(writePath_.data(), O_CLOEXEC);
        if (fd_ < 0) {
            if (error) *error = Error(errno);
            return false;
        }
        // The file renamed over the old one keeps its permissions; a new one gets the usual.
        fchmod(fd_, exists ? (st.st_mode & 07777) : NewFileMode());
    }
    // Kept apart from fd_: after ReleaseDescriptor there is no descriptor, yet the file still
    // awaits Commit or Abandon.
    open_ = true;
    OpenWholeFiles().push_back(this);
    HookExit();
    return true;
}

bool WholeFile::Write(const void* data, size_t size, std::string* error) {
    if (!open_ || fd_ < 0) {
        if (error) *error = Error(EBADF);
        return false;
    }
    size_t done = 0;
    int errorNumber = 0;
    if (!WriteAll(fd_, static_cast<const char*>(data), size, done, errorNumber)) {
        if (error) *error = Error(errorNumber);
        // One failed write gives up the whole file; a later Write or Commit then fails with EBADF.
        Abandon();
        return false;
    }
    return true;
}

bool WholeFile::WriteAt(unsigned long long offset, const void* data, size_t size,
                        std::string* error) {
    if (!open_ || fd_ < 0) {
        if (error) *error = Error(EBADF);
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    for (size_t done = 0; done < size;) {
        // pwrite leaves the file position alone, so earlier bytes can be filled in and Write still
        // carries on where it was. A pipe cannot do this and fails.
        const ssize_t n = pwrite(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (error) *error = Error(n < 0 ? errno : EIO);
            Abandon();
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// To be called after Open, which clears any earlier finish; Commit and Abandon clear it too.
void WholeFile::FinishAtExit(std::function<void(WholeFile& file, int& code)> finish) {
    finish_ = std::move(finish);
}

void WholeFile::FinishAtExitNow(int& code) {
    if (open_ && finish_) {
        // Moved to a local because the finish may destroy this object, and a function must not be
        // destroyed while it runs.
        const auto finish = std::move(finish_);
        finish_ = nullptr;
        finish(*this, code);
        // The finish may have committed the file, abandoned it, or destroyed its owner and it
        // with it (the WAV capture does): then it has left the open files, and is not touched.
        const std::vector<WholeFile*>& open = OpenWholeFiles();
        if (std::find(open.begin(), open.end(), this) == open.end()) return;
    }
    Abandon();
}

bool WholeFile::Commit(std::string* error) {
    if (!open_) {
        if (error) *error = Error(EBADF);
        return false;
    }
    int errorNumber = 0;
    if (fd_ >= 0) {
        const int fd = fd_;
        fd_ = -1;
        // Some file systems report a failed write only at close, so the close comes before the
        // rename and its error keeps the old file in place.
        if (close(fd) != 0) errorNumber = errno;
    }
    // The rename swaps the file in one step: others see the old contents or the new, not a part.
    if (errorNumber == 0 && !direct_ && rename(writePath_.c_str(), target_.c_str()) != 0)
        errorNumber = errno;
    if (errorNumber != 0) {
        if (error) *error = Error(errorNumber);
        Abandon();
        return false;
    }
    open_ = false;
    finish_ = nullptr;
    Forget(OpenWholeFiles(), this);
    return true;
}

void WholeFile::Abandon() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    // After a Commit open_ is false, so the finished file is not removed. A device or pipe is
    // written under its own name and must stay.
    if (open_ && !direct_) unlink(writePath_.c_str());
    open_ = false;
    finish_ = nullptr;
    Forget(OpenWholeFiles(), this);
}

// For a writer that opens the temporary by its path; the file remains to be committed.
void WholeFile::ReleaseDescriptor() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

std::string WholeFile::Error(int error) const {
    return Describe(what_, path_, error);
}

bool WriteWholeFile(const std::string& path, const std::string& what, const void* data,
                    size_t size, std::string* error) {
    WholeFile file;
    // Each step runs only if the one before succeeded; otherwise the destructor removes what was
    // made.
    return file.Open(path, what, error) && file.Write(data, size, error) && file.Commit(error);
}

bool WriteWholeFileVia(const std::string& path, const std::string& what,
                       const std::function<bool(const std::string& path, std::string* error)>& write,
                       std::string* error) {
    WholeFile file;
    if (!file.Open(path, what, error)) return false;
    file.ReleaseDescriptor();
    std::string line;
    if (!write(file.WritePath(), &line)) {
        // The writer names the file it was handed; the user knows the target.
        const std::string& temporary = file.WritePath();
        // The search goes on behind the inserted path, so the replaced text is not searched again.
        for (size_t at = line.find(temporary); at != std::string::npos;
             at = line.find(temporary, at + path.size()))
            line.replace(at, temporary.size(), path);
        file.Abandon();
        if (error) *error = line;
        return false;
    }
    return file.Commit(error);
}

// --- standard output -------------------------------------------------------------------------

bool WriteStandardOutput(std::string_view text, const std::string& what, bool* readerGone,
                         std::string* error) {
    if (readerGone) *readerGone = false;
    // Cleared so that an old error is not reported for this write. If none is set by the end, EIO
    // stands in.
    errno = 0;
    bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    int errorNumber = errno;
    // Short text may sit in the buffer until now, so a full disk can show up only at the flush.
    if (std::fflush(stdout) != 0) {
        written = false;
        errorNumber = errno;
    }
    if (!written) {
        std::clearerr(stdout);
        // Reached only where SIGPIPE is ignored or handled; by default that signal ends the
        // process at the write. The result is true, and only readerGone tells the caller.
        if (errorNumber == EPIPE) {
            if (readerGone) *readerGone = true;
            return true;
        }
        if (error)
            *error = "cannot write the " + what + " to standard output: " +
                     std::strerror(errorNumber != 0 ? errorNumber : EIO);
        return false;
    }
    return true;
}
