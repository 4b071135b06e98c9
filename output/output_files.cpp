// SPDX-License-Identifier: GPL-2.0-or-later
// The run's output files: the check before any is opened, line files, whole files.
#include "output/output_files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <tuple>

#include "dos/process.h"
#include "system/files.h"
#include "output/printable.h"

namespace {

constexpr size_t kLineBuffer = 64 * 1024;
constexpr long long kFlushAfterNs = 100'000'000;  // a reader following a line file lags 0.1 s

using platform::FileStatus;
using platform::kNoFile;

std::string Describe(const std::string& what, const std::string& path, int error) {
    return "cannot write " + what + " " + Printable(path) + ": " + platform::ErrorText(error);
}

long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What a path names: an existing file by device and inode, or a file still to be made by its
// folder's device and inode and its name.
struct Identity {
    bool exists = false;
    bool characterDevice = false;  // terminals, /dev/null: shared freely
    unsigned long long device = 0, inode = 0;
    std::string name;  // for a file still to be made
};

// The identity of an output, with the checks that it can be written; false with the errno.
bool OutputIdentity(const std::string& path, OutputKind kind, Identity& id, int& error) {
    FileStatus st;
    if (platform::StatusOf(path, st, error)) {
        if (st.directory) {
            error = EISDIR;
            return false;
        }
        if (!platform::CanWrite(path, error)) return false;
        // The new contents are made beside the file and renamed over it.
        if (kind == OutputKind::kWhole && st.regular && !platform::CanReplace(path, error))
            return false;
        id.exists = true;
        id.characterDevice = st.characterDevice;
        id.device = st.device;
        id.inode = st.index;
        return true;
    }
    if (error != ENOENT) return false;
    if (path.empty() || platform::EndsInSeparator(path)) {
        error = EISDIR;
        return false;
    }
    const std::string made = platform::FollowDanglingLinks(path);
    const std::string folder = platform::FolderOf(made);
    FileStatus dir;
    if (!platform::StatusOf(folder, dir, error)) return false;
    if (!dir.directory) {
        error = ENOTDIR;
        return false;
    }
    if (!platform::CanCreateIn(folder, error)) return false;
    id.device = dir.device;
    id.inode = dir.index;
    id.name = platform::NameOf(made);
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

template <typename T>
void Forget(std::vector<T*>& files, T* file) {
    files.erase(std::remove(files.begin(), files.end(), file), files.end());
}

void CloseAtExit(int& code) {
    const std::vector<LineFile*> lines = OpenLineFiles();
    for (LineFile* file : lines) {
        std::string error;
        if (!file->Close(&error)) {
            std::fprintf(stderr, "warpfield: %s\n", error.c_str());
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

}  // namespace

// --- the check -------------------------------------------------------------------------------

void OutputPlan::AddInput(const std::string& path, const std::string& what) {
    entries_.push_back({path, what, OutputKind::kWhole, true});
}

void OutputPlan::AddOutput(const std::string& path, const std::string& what, OutputKind kind) {
    entries_.push_back({path, what, kind, false});
}

bool OutputPlan::Check(std::string* error) const {
    std::vector<Identity> ids(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        if (e.input) {
            FileStatus st;
            int ignored = 0;
            if (platform::StatusOf(e.path, st, ignored)) {
                ids[i].exists = true;
                ids[i].characterDevice = st.characterDevice;
                ids[i].device = st.device;
                ids[i].inode = st.index;
            }
            continue;
        }
        int errorNumber = 0;
        if (!OutputIdentity(e.path, e.kind, ids[i], errorNumber)) {
            if (error) *error = Describe(e.what, e.path, errorNumber);
            return false;
        }
        ids[i].name = platform::FoldName(ids[i].name);
    }
    // The entries in order of what they name, so that each file's names stand together: a
    // sort, not a comparison of every pair (a script may take a hundred thousand snapshots).
    std::vector<size_t> order(entries_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto key = [&ids](size_t i) {
        const Identity& id = ids[i];
        return std::tie(id.device, id.inode, id.exists, id.name);
    };
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return key(a) != key(b) ? key(a) < key(b) : a < b;
    });
    // Of the files named more than once, the first whose first output clashes with a name
    // given after it (any input, another kind, another output of its kind unless both are
    // whole), as the user reads the command line and script.
    size_t clashAt = entries_.size(), clashWith = 0;
    for (size_t from = 0; from < order.size();) {
        size_t to = from + 1;
        while (to < order.size() && key(order[to]) == key(order[from])) ++to;
        const bool shared = ids[order[from]].characterDevice;
        size_t first = entries_.size();
        for (size_t k = from; k < to && first == entries_.size(); ++k)
            if (!entries_[order[k]].input) first = order[k];
        if (to - from > 1 && !shared && first < clashAt) {
            const Entry& a = entries_[first];
            for (size_t k = from; k < to; ++k) {
                const size_t j = order[k];
                const Entry& b = entries_[j];
                if (j == first) continue;
                const bool sameWhole = !b.input && a.kind == OutputKind::kWhole &&
                                       b.kind == OutputKind::kWhole && a.what == b.what;
                if (b.input || (j > first && !sameWhole)) {
                    clashAt = first;
                    clashWith = j;
                    break;
                }
            }
        }
        from = to;
    }
    if (clashAt == entries_.size()) {
        checked_.clear();
        for (size_t i = 0; i < entries_.size(); ++i)
            if (!entries_[i].input)
                checked_.push_back({ids[i].exists, ids[i].device, ids[i].inode, ids[i].name});
        return true;
    }
    if (error) {
        const Entry& a = entries_[clashAt];
        const Entry& b = entries_[clashWith];
        *error = b.input ? "an output is also an input: " + a.what + " " + Printable(a.path) +
                               " is the " + b.what + " " + Printable(b.path)
                         : "two outputs are one file: " + a.what + " " + Printable(a.path) +
                               " and " + b.what + " " + Printable(b.path);
    }
    return false;
}

namespace {

// The outputs of this run, as the check names them.
using RunOutput = std::tuple<bool, unsigned long long, unsigned long long, std::string>;
std::set<RunOutput>& RunOutputs() {
    static auto* reserved = new std::set<RunOutput>;
    return *reserved;
}

bool heldLineFiles = false;

}  // namespace

void OutputPlan::Reserve() const {
    for (const Named& n : checked_) RunOutputs().insert({n.exists, n.device, n.inode, n.name});
}

bool IsRunOutput(const std::string& path) {
    if (RunOutputs().empty()) return false;
    Identity id;
    int ignored = 0;
    if (!OutputIdentity(path, OutputKind::kLines, id, ignored)) return false;
    return RunOutputs().count({id.exists, id.device, id.inode, platform::FoldName(id.name)}) > 0;
}

// --- line files ------------------------------------------------------------------------------

LineFile::~LineFile() {
    Close(nullptr);
}

bool LineFile::Open(const std::string& path, const std::string& what, std::string* error) {
    Close(nullptr);
    path_ = path;
    what_ = what;
    int errorNumber = 0;
    fd_ = platform::OpenForWritingKept(path, made_, errorNumber);
    if (fd_ == kNoFile) {
        if (error) *error = Error(errorNumber);
        return false;
    }
    regular_ = platform::IsRegularFile(fd_);
    held_ = true;
    if (!heldLineFiles) Start();
    buffer_.resize(kLineBuffer);
    used_ = 0;
    written_ = 0;
    lastWrite_ = NowNs();
    OpenLineFiles().push_back(this);
    HookExit();
    return true;
}

void LineFile::Append(std::string_view lines) {
    if (fd_ == kNoFile) return;
    if (used_ + lines.size() > buffer_.size()) {
        Flush();
        // Held, the lines wait in the buffer.
        if (used_ + lines.size() > buffer_.size()) buffer_.resize(used_ + lines.size());
    }
    std::memcpy(buffer_.data() + used_, lines.data(), lines.size());
    used_ += lines.size();
}

void LineFile::Flush() {
    if (fd_ == kNoFile || used_ == 0 || held_) return;
    int error = 0;
    if (!WriteOut(error)) EndRun(error);
}

void LineFile::FlushIfDue() {
    if (fd_ == kNoFile || used_ == 0 || held_) return;
    if (NowNs() - lastWrite_ >= kFlushAfterNs) Flush();
}

void LineFile::Start() {
    if (held_ && regular_) platform::TruncateTo(fd_, 0);
    held_ = false;
}

void HoldLineFiles() {
    heldLineFiles = true;
}

void StartLineFiles() {
    heldLineFiles = false;
    for (LineFile* file : OpenLineFiles()) file->Start();
}

bool LineFile::Close(std::string* error) {
    if (fd_ == kNoFile) return true;
    if (held_) {
        // Never started: the file stays as it was, or goes again when the open made it.
        int ignored = 0;
        platform::CloseFile(fd_, ignored);
        fd_ = kNoFile;
        if (!made_.empty()) platform::RemoveFile(made_);
        Forget(OpenLineFiles(), this);
        return true;
    }
    int errorNumber = 0;
    bool ok = used_ == 0 || WriteOut(errorNumber);
    int closeError = 0;
    if (!platform::CloseFile(fd_, closeError) && ok) {
        errorNumber = closeError;
        ok = false;
    }
    fd_ = kNoFile;
    Forget(OpenLineFiles(), this);
    if (ok || errorNumber == EPIPE) return true;
    if (error) *error = Error(errorNumber);
    return false;
}

bool LineFile::WriteOut(int& error) {
    size_t done = 0;
    const bool ok = platform::WriteAll(fd_, buffer_.data(), used_, done, error);
    if (!ok) {
        // Keep the lines that went out whole; the piece of a line after them goes.
        size_t keep = done;
        while (keep > 0 && buffer_[keep - 1] != '\n') --keep;
        if (regular_ && keep != done)
            platform::TruncateTo(fd_, written_ + static_cast<long long>(keep));
        done = keep;
    }
    written_ += static_cast<long long>(done);
    used_ = 0;
    lastWrite_ = NowNs();
    return ok;
}

void LineFile::EndRun(int error) {
    const std::string line = Error(error);
    int ignored = 0;
    platform::CloseFile(fd_, ignored);
    fd_ = kNoFile;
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
    Abandon();
}

bool WholeFile::Open(const std::string& path, const std::string& what, std::string* error) {
    Abandon();  // and forgets any finish
    path_ = path;
    what_ = what;
    FileStatus st;
    int errorNumber = 0;
    const bool exists = platform::StatusOf(path, st, errorNumber);
    if (exists && st.directory) {
        if (error) *error = Error(EISDIR);
        return false;
    }
    if (exists && !st.regular) {
        // A device or a pipe takes the bytes as they come; there is nothing to rename.
        direct_ = true;
        target_ = writePath_ = path;
        fd_ = platform::OpenForWriting(path, errorNumber);
    } else {
        direct_ = false;
        existed_ = exists;
        target_ = exists ? platform::RealPath(path) : platform::FollowDanglingLinks(path);
        platform::RemoveAbandonedTemporaries(target_);
        // The file renamed over the old one keeps its permissions; a new one gets the usual.
        const unsigned mode = exists ? st.mode : platform::NewFileMode();
        fd_ = platform::CreateBeside(target_, mode, writePath_, errorNumber);
        if (fd_ != kNoFile) hold_ = platform::HoldTemporary(fd_);
    }
    if (fd_ == kNoFile) {
        if (error) *error = Error(errorNumber);
        return false;
    }
    open_ = true;
    OpenWholeFiles().push_back(this);
    HookExit();
    return true;
}

bool WholeFile::Write(const void* data, size_t size, std::string* error) {
    if (!open_ || fd_ == kNoFile) {
        if (error) *error = Error(EBADF);
        return false;
    }
    size_t done = 0;
    int errorNumber = 0;
    if (!platform::WriteAll(fd_, static_cast<const char*>(data), size, done, errorNumber)) {
        if (error) *error = Error(errorNumber);
        if (!keepOnFailure_) Abandon();
        return false;
    }
    return true;
}

bool WholeFile::WriteAt(unsigned long long offset, const void* data, size_t size,
                        std::string* error) {
    if (!open_ || fd_ == kNoFile) {
        if (error) *error = Error(EBADF);
        return false;
    }
    int errorNumber = 0;
    if (!platform::WriteAt(fd_, offset, static_cast<const char*>(data), size, errorNumber)) {
        if (error) *error = Error(errorNumber);
        if (!keepOnFailure_) Abandon();
        return false;
    }
    return true;
}

void WholeFile::FinishAtExit(std::function<void(WholeFile& file, int& code)> finish) {
    finish_ = std::move(finish);
}

void WholeFile::FinishAtExitNow(int& code) {
    if (open_ && finish_) {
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
    if (fd_ != kNoFile) {
        const platform::FileHandle fd = fd_;
        fd_ = kNoFile;
        platform::CloseFile(fd, errorNumber);
    }
    if (errorNumber == 0 && !direct_ && existed_)
        platform::RenameOver(writePath_, target_, errorNumber);
    // A new name stays whoever's it became meanwhile.
    while (errorNumber == 0 && !direct_ && !existed_ &&
           !platform::RenameNew(writePath_, target_, errorNumber) && errorNumber == EEXIST &&
           next_) {
        const std::string next = next_();
        if (next.empty()) break;
        target_ = path_ = next;
        errorNumber = 0;
    }
    if (errorNumber != 0) {
        if (error) *error = Error(errorNumber);
        Abandon();
        return false;
    }
    if (hold_ != kNoFile) platform::CloseFile(hold_, errorNumber);
    hold_ = kNoFile;
    open_ = false;
    finish_ = nullptr;
    next_ = nullptr;
    Forget(OpenWholeFiles(), this);
    return true;
}

void WholeFile::TakeNextNameOnClash(std::function<std::string()> next) {
    next_ = std::move(next);
}

void WholeFile::Abandon() {
    int ignored = 0;
    if (fd_ != kNoFile) platform::CloseFile(fd_, ignored);
    fd_ = kNoFile;
    if (open_ && !direct_) platform::RemoveFile(writePath_);
    if (hold_ != kNoFile) platform::CloseFile(hold_, ignored);
    hold_ = kNoFile;
    open_ = false;
    finish_ = nullptr;
    next_ = nullptr;
    Forget(OpenWholeFiles(), this);
}

void WholeFile::ReleaseDescriptor() {
    int ignored = 0;
    if (fd_ != kNoFile) platform::CloseFile(fd_, ignored);
    fd_ = kNoFile;
}

std::string WholeFile::Error(int error) const {
    return Describe(what_, path_, error);
}

bool WriteWholeFile(const std::string& path, const std::string& what, const void* data,
                    size_t size, std::string* error) {
    WholeFile file;
    return file.Open(path, what, error) && file.Write(data, size, error) && file.Commit(error);
}

bool WriteWholeFileVia(const std::string& path, const std::string& what,
                       const std::function<bool(const std::string& path, std::string* error)>& write,
                       std::string* error, std::function<std::string()> next, std::string* made) {
    WholeFile file;
    if (!file.Open(path, what, error)) return false;
    if (next) file.TakeNextNameOnClash(std::move(next));
    file.ReleaseDescriptor();
    std::string line;
    if (!write(file.WritePath(), &line)) {
        // The writer names the file it was handed; the user knows the target.
        const std::string& temporary = file.WritePath();
        for (size_t at = line.find(temporary); at != std::string::npos;
             at = line.find(temporary, at + path.size()))
            line.replace(at, temporary.size(), path);
        file.Abandon();
        if (error) *error = line;
        return false;
    }
    if (!file.Commit(error)) return false;
    if (made) *made = file.Target();
    return true;
}

// --- standard output -------------------------------------------------------------------------

bool WriteStandardOutput(std::string_view text, const std::string& what, bool* readerGone,
                         std::string* error) {
    if (readerGone) *readerGone = false;
    errno = 0;
    bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    int errorNumber = errno;
    if (std::fflush(stdout) != 0) {
        written = false;
        errorNumber = errno;
    }
    if (!written) {
        std::clearerr(stdout);
        if (errorNumber == EPIPE) {
            if (readerGone) *readerGone = true;
            return true;
        }
        if (error)
            *error = "cannot write the " + what + " to standard output: " +
                     platform::ErrorText(errorNumber != 0 ? errorNumber : EIO);
        return false;
    }
    return true;
}
