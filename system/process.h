// SPDX-License-Identifier: GPL-2.0-or-later
// What the program's process needs from the operating system, one implementation for POSIX
// systems and one for Windows: its start, the signals that end it, the memory it holds.
#pragma once

namespace platform {

// First thing in main. POSIX: standard input, output and error held open (on /dev/null when
// closed), so that no file the run opens takes their numbers; a reader that has gone and a file size limit come back as write
// errors (EPIPE, EFBIG) instead of killing the process. Windows: the program is a window
// program, so that Explorer opens no console for it; started from a console, its standard
// output and error go to that console (unless redirected), in UTF-8.
void StartProcess();

// onBreak for Ctrl-C (SIGINT; on Windows also Ctrl-Break in the console), onEnd for SIGTERM and
// SIGHUP where the system has them. The handlers may only set a flag. POSIX: once one of them
// has come, an open waiting for a pipe's reader gives up (EINTR), and a write waits for a
// reader at most a second at a time, then fails with EPIPE as for a reader gone, so that the
// run ends.
void CatchSignals(void (*onBreak)(int), void (*onEnd)(int));

// The memory in use in KB, for the soak: the resident anonymous memory (heap, stacks, anonymous
// maps) where the system tells it, else the peak resident size; on Windows the private bytes.
// Code pages, faulted in the first time a path runs, are left out.
long MemoryInUseKb();

// --- standard error set aside -------------------------------------------------------------------

// Standard error pointed at the null device while a library that writes there on its own starts
// (the display and sound libraries, finding no display or no device), and given back after. The
// token is what RestoreStandardError needs; -1 when nothing was set aside (on Windows, whose
// window program has no console of its own, nothing is).
int SetStandardErrorAside();
void RestoreStandardError(int token);

// The pair for one scope.
class QuietStandardError {
public:
    QuietStandardError() : token_(SetStandardErrorAside()) {}
    ~QuietStandardError() { RestoreStandardError(token_); }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int token_;
};

}  // namespace platform
