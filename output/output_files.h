// SPDX-License-Identifier: GPL-2.0-or-later
// The files a run writes: one check of them all before any is opened, line files written as the
// flight goes and always ending on a whole line, whole files written beside their target and
// renamed over it once complete.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "system/files.h"

enum class OutputKind {
    kLines,  // written as the run goes, one whole line at a time (trace, record)
    kWhole,  // all or nothing: written beside the target, renamed over it when complete
};

// The files of one run, checked together before any output is opened for writing.
class OutputPlan {
public:
    // A file the run reads: no output may be it.
    void AddInput(const std::string& path, const std::string& what);
    // A file the run writes; what names it in the error lines ("trace", "snapshot", ...).
    void AddOutput(const std::string& path, const std::string& what, OutputKind kind);

    // Every output can be written (its folder exists and takes new files, it is no folder
    // itself), none is an input, and no two are one file (the same whole file named again, as
    // a snapshot taken twice, is allowed). Files are compared by device and inode, through
    // symbolic links and "..". False with one line in *error.
    bool Check(std::string* error) const;

    // The outputs of a good check become the run's own: a free name the run picks later (a
    // screenshot, a recording) is none of them (IsRunOutput).
    void Reserve() const;

private:
    struct Entry {
        std::string path, what;
        OutputKind kind;
        bool input;
    };
    // What an output names, as the check found it: an existing file by its device and inode,
    // a file still to be made by its folder's and its name (folded as the system compares).
    struct Named {
        bool exists;
        unsigned long long device, inode;
        std::string name;
    };
    std::vector<Entry> entries_;
    mutable std::vector<Named> checked_;  // the outputs of the last good check, for Reserve
};

// A path that is one of the outputs reserved for this run (OutputPlan::Reserve), by what it
// names as the check compares them.
bool IsRunOutput(const std::string& path);

// While held, line files are opened as they are and emptied only by StartLineFiles: a run that
// another open still refuses leaves them unchanged (one the open made is removed again).
void HoldLineFiles();
void StartLineFiles();

// A line file: opened (truncated) when the flight starts, written in whole lines, flushed
// while the run goes so that a reader can follow it. A failed write cuts the file back to its
// last whole line (where it is a regular file) and ends the run with exit code 2 and one line
// naming the file; a reader that has gone (EPIPE) ends the run quietly with exit code 0. Open
// files are flushed and closed at exit, whatever ends the run.
class LineFile {
public:
    LineFile() = default;
    ~LineFile();
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    // False with one line in *error.
    bool Open(const std::string& path, const std::string& what, std::string* error);
    bool IsOpen() const { return fd_ != platform::kNoFile; }
    // Whole lines, each ending with its line end.
    void Append(std::string_view lines);
    // Writes out what is buffered.
    void Flush();
    // Flushes when the last write out is 100 ms old.
    void FlushIfDue();
    // Empties the file, ending a hold (StartLineFiles).
    void Start();
    // Flushes and closes; false with one line in *error (a reader that has gone is no error).
    bool Close(std::string* error);

private:
    // Writes the buffer; false with the errno when it could not all be written, the file then
    // cut back to its last whole line.
    bool WriteOut(int& error);
    [[noreturn]] void EndRun(int error);
    std::string Error(int error) const;

    platform::FileHandle fd_ = platform::kNoFile;
    bool regular_ = false;
    bool held_ = false;  // not emptied yet
    std::string path_, what_;
    std::string made_;  // the file the open made, "" when it was there
    std::vector<char> buffer_;
    size_t used_ = 0;
    long long written_ = 0;    // bytes in the file, all whole lines
    long long lastWrite_ = 0;  // steady clock, ns
};

// A whole file: the bytes go to a temporary file beside the target (.NAME.warpfield-XXXXXX),
// renamed over it by Commit, so that the target holds either its old contents or the complete
// new ones. On any failure, on Abandon, on destruction and at exit the temporary file is
// removed; one left by a run killed outright is removed by the next open of its target. A
// target that was not there at the open is never replaced by the rename: a file made there
// meanwhile stays, and the commit fails with EEXIST (or takes the next free name, see
// TakeNextNameOnClash). A target that exists and is not a regular file (a device, a pipe) is
// written directly.
class WholeFile {
public:
    WholeFile() = default;
    ~WholeFile();
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // False with one line in *error, and nothing left behind.
    bool Open(const std::string& path, const std::string& what, std::string* error);
    bool IsOpen() const { return open_; }
    // The file the bytes go to: the temporary one, or the target when it is written directly.
    const std::string& WritePath() const { return writePath_; }
    // False with one line in *error; the file is then abandoned (unless kept, below).
    bool Write(const void* data, size_t size, std::string* error);
    // Writes at an offset from the start, as a header filled in at the end (not on a pipe).
    // False with one line in *error; the file is then abandoned (unless kept, below).
    bool WriteAt(unsigned long long offset, const void* data, size_t size, std::string* error);
    // Closes and renames; false with one line in *error, the target as it was.
    bool Commit(std::string* error);
    void Abandon();
    // For a file written on a thread of its own (an encoder's): a failed write leaves it open,
    // its exit hook still set, for its owner to report and abandon on the thread that owns it.
    void KeepOpenOnFailure() { keepOnFailure_ = true; }

    // For a writer that opens the file by its path: closes this side's descriptor, so that
    // only the writer writes to WritePath() until Commit or Abandon.
    void ReleaseDescriptor();

    // A commit that finds its new name taken renames to next() instead, until one is free or
    // next gives "".
    void TakeNextNameOnClash(std::function<std::string()> next);
    // The name the file has, or will have: after a clash, the name taken instead.
    const std::string& Target() const { return target_; }

    // A file written through the whole run (a capture) is completed at exit rather than
    // removed: finish runs with the exit code, and should Commit (or Abandon); on a failure it
    // writes its one line and raises the code to 2. Whatever it leaves open is then removed.
    // finish may destroy the file (with what owns it).
    void FinishAtExit(std::function<void(WholeFile& file, int& code)> finish);
    void FinishAtExitNow(int& code);

private:
    std::string Error(int error) const;

    platform::FileHandle fd_ = platform::kNoFile;
    platform::FileHandle hold_ = platform::kNoFile;  // keeps the temporary marked as ours
    bool open_ = false;
    bool direct_ = false;
    bool existed_ = false;  // the target was there at the open
    bool keepOnFailure_ = false;
    std::string path_, what_, target_, writePath_;
    std::function<std::string()> next_;
    std::function<void(WholeFile& file, int& code)> finish_;
};

// The whole file from one buffer. False with one line in *error.
bool WriteWholeFile(const std::string& path, const std::string& what, const void* data,
                    size_t size, std::string* error);
// The whole file from a writer that opens a path itself (an encoder): it is handed the path to
// write, and the path in its error line is given back as the target's. With next, a new name
// taken meanwhile gives way to the next (see WholeFile::TakeNextNameOnClash); *made gets the
// path the file was given.
bool WriteWholeFileVia(const std::string& path, const std::string& what,
                       const std::function<bool(const std::string& path, std::string* error)>& write,
                       std::string* error, std::function<std::string()> next = nullptr,
                       std::string* made = nullptr);

// Text for standard output (help, version). False with one line in *error when it could not be
// written; a reader that has gone sets *readerGone and is no error.
bool WriteStandardOutput(std::string_view text, const std::string& what, bool* readerGone,
                         std::string* error);
