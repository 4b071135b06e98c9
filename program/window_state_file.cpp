// SPDX-License-Identifier: GPL-2.0-or-later
// Reading and writing the window state file, whose lines the window host makes and reads.
#include "program/window_state_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "output/output_files.h"
#include "output/printable.h"
#include "system/files.h"

namespace {

constexpr size_t kStateSizeMax = 4096;  // what this program writes is a tenth of that

void Warn(const std::string& path, const std::string& why) {
    std::fprintf(stderr, "warpfield: ignoring the window state file %s: %s\n",
                 Printable(path).c_str(), why.c_str());
}

}  // namespace

// A missing file, an empty one and a refused one all give "", so the caller cannot tell them
// apart; only stderr shows a refusal.
std::string ReadWindowState(const std::string& path) {
    if (path.empty()) return "";
    platform::FileStatus status;
    int error = 0;
    if (!platform::StatusOf(path, status, error)) {
        // No file yet, or no folder for it, is the ordinary first run and passes without a
        // warning.
        if (error != ENOENT && error != ENOTDIR) Warn(path, platform::ErrorText(error));
        return "";
    }
    // Tested before the open, since fopen on a pipe would wait for a writer and a device might
    // never end.
    if (!status.regular) {
        Warn(path, "not a regular file");
        return "";
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        Warn(path, std::strerror(errno));
        return "";
    }
    std::string text;
    char buffer[1024];
    size_t n = 0;
    // Goes on at exactly 4096 bytes, so one more read tells a full file from a longer one; text
    // never exceeds 4096 + 1024 bytes.
    while (text.size() <= kStateSizeMax && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    const bool failed = std::ferror(file) != 0;
    // Kept before fclose, which may change errno.
    const int saved = errno;
    std::fclose(file);
    if (failed) {
        Warn(path, std::strerror(saved));
        return "";
    }
    if (text.size() > kStateSizeMax) {
        Warn(path, "longer than " + std::to_string(kStateSizeMax) + " bytes");
        return "";
    }
    return text;
}

// Failures are only reported on stderr; the caller gets no result and carries on.
void WriteWindowState(const std::string& path, const std::string& text) {
    if (path.empty()) return;
    std::string error;
    if (!platform::MakeFoldersFor(path)) {
        std::fprintf(stderr, "warpfield: cannot keep the window's place in %s: %s\n",
                     Printable(path).c_str(), platform::ErrorText(errno).c_str());
        return;
    }
    if (!WriteWholeFile(path, "window state", text.data(), text.size(), &error))
        std::fprintf(stderr, "warpfield: cannot keep the window's place: %s\n", error.c_str());
}
