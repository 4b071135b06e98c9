// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers for scenario tests: run the warpfield binary, read its trace, decode its snapshots.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/launch.h"
#include "tests/png_reader.h"

namespace scenario {

// Sets an environment variable (or removes it, for nullptr) for the programs started while it
// lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// The program started with arguments (without the program name), its output captured,
// standard input /dev/null; in directory when one is given. Wait() collects the result.
class RunningProgram : public Process {
public:
    explicit RunningProgram(const std::vector<std::string>& arguments,
                            const std::string& directory = "")
        : Process(Launch{.args = arguments, .directory = directory}) {}
};

// Kills the program when it has not ended in time, so that a hang fails one test instead of
// stopping the suite.
class Watchdog {
public:
    Watchdog(const Process& program, std::chrono::seconds limit)
        : thread_([this, &program, limit] {
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, limit, [this] { return ended_; })) program.Signal(SIGKILL);
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        done_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool ended_ = false;
    std::thread thread_;
};

// The words of text, as a shell would split it without quotes: arguments or NAME=value lines.
inline std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Looks again every 5 ms until holds() is true; false when it is not within limit.
inline bool WaitUntil(const std::function<bool()>& holds,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (holds()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Waits until the file holds at least n whole lines.
inline bool WaitForLines(const std::string& path, size_t n,
                         std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return WaitUntil(
        [&] {
            const std::string text = ReadTextFile(path);
            return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= n;
        },
        limit);
}

// Runs the program to its end.
inline ProgramResult RunProgram(const std::vector<std::string>& arguments) {
    return RunProcess({.args = arguments});
}

// --- the trace ------------------------------------------------------------------------------

// One trace line's fields in their order, each with its JSON text as written (strings keep
// their quotes). Empty when the line is not a flat JSON object.
inline std::vector<std::pair<std::string, std::string>> ParseTraceLine(const std::string& line) {
    std::vector<std::pair<std::string, std::string>> fields;
    size_t i = 0;
    auto fail = [&] {
        fields.clear();
        return fields;
    };
    if (line.empty() || line[i++] != '{') return fail();
    while (i < line.size()) {
        if (line[i] != '"') return fail();
        const size_t close = line.find('"', i + 1);
        if (close == std::string::npos || close + 1 >= line.size() || line[close + 1] != ':')
            return fail();
        std::string name = line.substr(i + 1, close - i - 1);
        i = close + 2;
        size_t end = i;
        if (end < line.size() && line[end] == '"') {
            end = line.find('"', end + 1);
            if (end == std::string::npos) return fail();
            ++end;
        } else {
            while (end < line.size() && line[end] != ',' && line[end] != '}') ++end;
        }
        if (end == i || end >= line.size()) return fail();
        fields.emplace_back(std::move(name), line.substr(i, end - i));
        i = end;
        if (line[i] == '}') return i + 1 == line.size() ? fields : fail();
        if (line[i++] != ',') return fail();
    }
    return fail();
}

using TraceFrame = std::map<std::string, std::string>;  // field -> value, strings unquoted

// The trace file, one map a line (index = line number from 0, which is frame 0 in a whole run).
inline std::vector<TraceFrame> ReadTrace(const std::string& path) {
    std::vector<TraceFrame> frames;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        TraceFrame frame;
        for (auto& [name, value] : ParseTraceLine(line)) {
            if (value.size() >= 2 && value.front() == '"')
                value = value.substr(1, value.size() - 2);
            frame[name] = value;
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

// --- snapshots ------------------------------------------------------------------------------

namespace png_detail {

// CRC-32 bit by bit, the definition itself: the expected value of the trace's CRCs.
inline uint32_t Crc(const uint8_t* data, size_t n, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

}  // namespace png_detail

// The 16 standard colours, written out here so that snapshots are checked against the
// colours themselves rather than against the program's own table.
inline constexpr uint8_t kStandardColours[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

struct Snapshot {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // colour indices 0..15, row by row from the top left
    std::string error;            // empty when the file was read
    uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// Reads a PNG with the one reader: its colours must all be among the 16 standard ones, and each
// pixel becomes the index of its colour. Expected images made by other tools can be read too.
inline Snapshot ReadSnapshot(const std::string& path) {
    Snapshot shot;
    const Picture picture = ReadPng(path);
    if (!picture.error.empty()) {
        shot.error = picture.error;
        return shot;
    }
    shot.width = picture.width;
    shot.height = picture.height;
    shot.pixels.resize(static_cast<size_t>(shot.width) * static_cast<size_t>(shot.height));
    for (size_t i = 0; i < shot.pixels.size(); ++i) {
        int colour = -1;
        for (int c = 0; c < 16; ++c)
            if (std::equal(&picture.rgb[3 * i], &picture.rgb[3 * i] + 3, kStandardColours[c]))
                colour = c;
        if (colour < 0) {
            shot.pixels.clear();
            shot.error = path + ": a pixel that is none of the 16 colours";
            return shot;
        }
        shot.pixels[i] = static_cast<uint8_t>(colour);
    }
    return shot;
}

}  // namespace scenario
