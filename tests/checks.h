// SPDX-License-Identifier: GPL-2.0-or-later
// What the tests check of many runs, each in one place: a refusal, and a whole trace.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/run_program.h"

namespace scenario {

// What files and folders hold, taken before a run, to show after it which it created, changed
// or removed. A folder stands for everything in it.
class Untouched {
public:
    Untouched() = default;
    explicit Untouched(std::vector<std::string> paths) : paths_(std::move(paths)) {
        before_ = States();
    }

    // "created x, changed y", or empty when all is as it was.
    std::string Changes() const {
        const std::map<std::string, std::string> now = States();
        std::string changes;
        auto add = [&](const std::string& what, const std::string& path) {
            changes += (changes.empty() ? "" : ", ") + what + " " + path;
        };
        for (const auto& [path, state] : now) {
            const auto was = before_.find(path);
            if (was == before_.end())
                add("created", path);
            else if (was->second != state)
                add("changed", path);
        }
        for (const auto& [path, state] : before_)
            if (!now.count(path)) add("removed", path);
        return changes;
    }

private:
    // Each path that is there: a file's contents, where a link points, "(folder)" and each
    // thing in a folder, or "(device)".
    std::map<std::string, std::string> States() const {
        namespace fs = std::filesystem;
        std::map<std::string, std::string> states;
        auto state = [&](const fs::path& p) {
            std::error_code e;
            const fs::file_status s = fs::symlink_status(p, e);
            if (e || !fs::exists(s)) return;
            if (fs::is_symlink(s))
                states[p.string()] = "-> " + fs::read_symlink(p, e).string();
            else if (fs::is_directory(s))
                states[p.string()] = "(folder)";
            else if (fs::is_regular_file(s))
                states[p.string()] = ReadTextFile(p.string());
            else
                states[p.string()] = "(device)";
        };
        for (const std::string& path : paths_) {
            state(path);
            std::error_code e;
            if (!fs::is_directory(fs::symlink_status(path, e))) continue;
            for (const auto& entry : fs::recursive_directory_iterator(path, e)) state(entry.path());
        }
        return states;
    }

    std::vector<std::string> paths_;
    std::map<std::string, std::string> before_;
};

// A refusal: exit code 2, exactly one line on standard error beginning "warpfield: " and
// holding what, nothing on standard output, and none of the files given created or changed.
inline ::testing::AssertionResult IsRefusal(const ProgramResult& r, const std::string& what = "",
                                            const Untouched& files = Untouched()) {
    std::string problems;
    auto problem = [&](const std::string& p) { problems += "\n  " + p; };
    if (r.exitCode != 2) problem("exit code " + std::to_string(r.exitCode) + ", not 2");
    if (r.err.rfind("warpfield: ", 0) != 0) problem("the line does not begin \"warpfield: \"");
    if (std::count(r.err.begin(), r.err.end(), '\n') != 1 || r.err.back() != '\n')
        problem("not exactly one line");
    if (r.err.find(what) == std::string::npos) problem("the line does not hold \"" + what + "\"");
    if (!r.out.empty()) problem("standard output holds \"" + r.out + "\"");
    if (const std::string changes = files.Changes(); !changes.empty()) problem(changes);
    if (problems.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "no refusal:" << problems << "\n  standard error: \"" << r.err << "\"";
}

// A whole trace: at least atLeast lines, every one ending with a line end and parsing as a
// trace line, their frames 0, 1, 2, ... in order. shown names where the text came from.
inline ::testing::AssertionResult IsWholeTraceText(const std::string& text, size_t atLeast,
                                                   const std::string& shown) {
    if (text.empty()) return ::testing::AssertionFailure() << shown << ": no trace";
    if (text.back() != '\n')
        return ::testing::AssertionFailure() << shown << ": the last line is cut short";
    std::istringstream lines(text);
    size_t frame = 0;
    for (std::string line; std::getline(lines, line); ++frame) {
        const auto fields = ParseTraceLine(line);
        if (fields.empty() || fields[0].first != "frame")
            return ::testing::AssertionFailure()
                   << shown << ": line " << frame + 1 << " is not a trace line: " << line;
        if (fields[0].second != std::to_string(frame))
            return ::testing::AssertionFailure()
                   << shown << ": line " << frame + 1 << " is frame " << fields[0].second;
    }
    if (frame < atLeast)
        return ::testing::AssertionFailure()
               << shown << ": " << frame << " frames, fewer than " << atLeast;
    return ::testing::AssertionSuccess();
}

// The trace file at path, whole.
inline ::testing::AssertionResult IsWholeTrace(const std::string& path, size_t atLeast = 1) {
    return IsWholeTraceText(ReadTextFile(path), atLeast, path);
}

}  // namespace scenario
