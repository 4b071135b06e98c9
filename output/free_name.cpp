// SPDX-License-Identifier: GPL-2.0-or-later
// The first free warpfield-NNNN name in a folder, for screenshots and recordings alike.
#include "output/free_name.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "output/output_files.h"

std::string NextFreeName(const std::string& dir, std::string_view extension) {
    const std::string tail(extension);
    for (int n = 1; n <= 9999; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "warpfield-%04d.", n);
        const std::string name = number + tail;
        std::error_code ec;
        const std::filesystem::path path = std::filesystem::path(dir) / name;
        if (!std::filesystem::exists(path, ec) && !ec && !IsRunOutput(path.string())) return name;
    }
    return "";
}
