// SPDX-License-Identifier: GPL-2.0-or-later
// The operating system's seam for files, where its own calls fail: nothing retried but an
// interrupted call, so that a failure can never hold the run.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "system/files.h"
#include "tests/run_program.h"

using scenario::ReadTextFile;
using scenario::ScratchDir;
using scenario::WriteTextFile;

// A descriptor open only for reading cannot be cut: TruncateTo returns at once (in a child of
// the test, given 5 s) and the file stays as it was.
TEST(SystemFiles, ATruncateThatFailsIsNotRetried) {
    ScratchDir dir;
    WriteTextFile(dir.Path("f"), "0123456789\n");
    const int fd = open(dir.Path("f").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::TruncateTo(fd, 3);
        _exit(0);
    }
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 500 && !ended; ++i) {
        ended = waitpid(child, &status, WNOHANG) == child;
        if (!ended) usleep(10000);
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    close(fd);
    EXPECT_TRUE(ended) << "TruncateTo is still retrying after 5 s";
    EXPECT_EQ(ReadTextFile(dir.Path("f")), "0123456789\n");
}

#endif  // _WIN32
