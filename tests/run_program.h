// Helpers for scenario tests: run the warpfield binary, read its trace, decode its snapshots.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace scenario {

// A fresh directory under the system's temporary one, removed with everything in it.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "warpfield-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string Path(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteTextFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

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

// The path of the built program.
inline std::string ProgramPath() {
#ifdef WARPFIELD_BINARY
    return WARPFIELD_BINARY;
#else
    return "warpfield";
#endif
}

struct ProgramResult {
    int exitCode = -1;  // the exit code; minus the signal number when a signal ended it
    std::string out;    // standard output
    std::string err;    // standard error (the console)
};

// The program started with arguments (without the program name), its output going to files in
// a scratch directory, standard input /dev/null; in directory when one is given. Wait()
// collects the result.
class RunningProgram {
public:
    explicit RunningProgram(const std::vector<std::string>& arguments,
                            const std::string& directory = "") {
        std::vector<std::string> argv = {ProgramPath()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> pointers;
        for (std::string& a : argv) pointers.push_back(a.data());
        pointers.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        const std::string out = dir_.Path("stdout"), err = dir_.Path("stderr");
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
        if (posix_spawn(&pid_, pointers[0], &actions, nullptr, pointers.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~RunningProgram() {
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            Wait();
        }
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool Started() const { return pid_ > 0; }
    void Signal(int signal) const {
        if (pid_ > 0 && !waited_) kill(pid_, signal);
    }
    ProgramResult Wait() {
        ProgramResult result;
        if (pid_ <= 0 || waited_) return result;
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        waited_ = true;
        if (WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            result.exitCode = -WTERMSIG(status);
        result.out = ReadTextFile(dir_.Path("stdout"));
        result.err = ReadTextFile(dir_.Path("stderr"));
        return result;
    }

private:
    ScratchDir dir_;
    pid_t pid_ = -1;
    bool waited_ = false;
};

// Kills the program when it has not ended in time, so that a hang fails one test instead of
// stopping the suite.
class Watchdog {
public:
    Watchdog(RunningProgram& program, std::chrono::seconds limit)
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

// Runs the program to its end.
inline ProgramResult RunProgram(const std::vector<std::string>& arguments) {
    RunningProgram program(arguments);
    return program.Wait();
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

inline uint32_t Crc(const uint8_t* data, size_t n, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

inline uint32_t BigEndian(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// A plain inflate after the well-known canonical-Huffman decoder: stored, fixed, dynamic.
class Inflater {
public:
    Inflater(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool Run(std::vector<uint8_t>& out) {
        int last = 0;
        do {
            last = Bits(1);
            const int type = Bits(2);
            bool ok = false;
            if (type == 0)
                ok = Stored(out);
            else if (type == 1)
                ok = Fixed(out);
            else if (type == 2)
                ok = Dynamic(out);
            if (!ok || failed_) return false;
        } while (!last);
        return true;
    }
    size_t BytesUsed() const { return pos_; }

private:
    struct Huffman {
        int16_t count[16];
        int16_t symbol[320];
    };

    int Bits(int need) {
        uint32_t value = buffer_;
        while (count_ < need) {
            if (pos_ >= size_) {
                failed_ = true;
                return 0;
            }
            value |= uint32_t{data_[pos_++]} << count_;
            count_ += 8;
        }
        buffer_ = value >> need;
        count_ -= need;
        return static_cast<int>(value & ((1u << need) - 1));
    }

    bool Stored(std::vector<uint8_t>& out) {
        buffer_ = 0;
        count_ = 0;
        if (pos_ + 4 > size_) return false;
        const unsigned len = data_[pos_] | data_[pos_ + 1] << 8;
        const unsigned nlen = data_[pos_ + 2] | data_[pos_ + 3] << 8;
        pos_ += 4;
        if (len != (~nlen & 0xFFFF) || pos_ + len > size_) return false;
        out.insert(out.end(), data_ + pos_, data_ + pos_ + len);
        pos_ += len;
        return true;
    }

    int Decode(const Huffman& h) {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= 15; ++len) {
            code |= Bits(1);
            const int count = h.count[len];
            if (code - count < first) return h.symbol[index + (code - first)];
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        return -1;
    }

    static int Construct(Huffman& h, const int16_t* length, int n) {
        for (int len = 0; len <= 15; ++len) h.count[len] = 0;
        for (int s = 0; s < n; ++s) h.count[length[s]]++;
        if (h.count[0] == n) return 0;
        int left = 1;
        for (int len = 1; len <= 15; ++len) {
            left <<= 1;
            left -= h.count[len];
            if (left < 0) return left;
        }
        int16_t offs[16];
        offs[1] = 0;
        for (int len = 1; len < 15; ++len)
            offs[len + 1] = static_cast<int16_t>(offs[len] + h.count[len]);
        for (int s = 0; s < n; ++s)
            if (length[s] != 0) h.symbol[offs[length[s]]++] = static_cast<int16_t>(s);
        return left;
    }

    bool Codes(std::vector<uint8_t>& out, const Huffman& lengths, const Huffman& distances) {
        static constexpr int16_t kLenBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                 15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static constexpr int16_t kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static constexpr int16_t kDistBase[30] = {
            1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
            193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static constexpr int16_t kDistExtra[30] = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                   4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                   9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            int symbol = Decode(lengths);
            if (symbol < 0 || failed_) return false;
            if (symbol < 256) {
                out.push_back(static_cast<uint8_t>(symbol));
            } else if (symbol == 256) {
                return true;
            } else {
                symbol -= 257;
                if (symbol >= 29) return false;
                const size_t len = static_cast<size_t>(kLenBase[symbol] + Bits(kLenExtra[symbol]));
                const int d = Decode(distances);
                if (d < 0 || d >= 30) return false;
                const size_t dist = static_cast<size_t>(kDistBase[d] + Bits(kDistExtra[d]));
                if (dist > out.size()) return false;
                for (size_t k = 0; k < len; ++k) out.push_back(out[out.size() - dist]);
            }
        }
    }

    bool Fixed(std::vector<uint8_t>& out) {
        int16_t length[288 + 30];
        for (int s = 0; s < 144; ++s) length[s] = 8;
        for (int s = 144; s < 256; ++s) length[s] = 9;
        for (int s = 256; s < 280; ++s) length[s] = 7;
        for (int s = 280; s < 288; ++s) length[s] = 8;
        Huffman lengths, distances;
        Construct(lengths, length, 288);
        for (int s = 0; s < 30; ++s) length[s] = 5;
        Construct(distances, length, 30);
        return Codes(out, lengths, distances);
    }

    bool Dynamic(std::vector<uint8_t>& out) {
        static constexpr int kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                           11, 4,  12, 3, 13, 2, 14, 1, 15};
        const int nlen = Bits(5) + 257, ndist = Bits(5) + 1, ncode = Bits(4) + 4;
        if (nlen > 286 || ndist > 30) return false;
        int16_t length[320] = {};
        for (int i = 0; i < ncode; ++i) length[kOrder[i]] = static_cast<int16_t>(Bits(3));
        Huffman code;
        if (Construct(code, length, 19) != 0) return false;
        int index = 0;
        while (index < nlen + ndist) {
            int symbol = Decode(code);
            if (symbol < 0 || failed_) return false;
            if (symbol < 16) {
                length[index++] = static_cast<int16_t>(symbol);
                continue;
            }
            int16_t repeat = 0;
            int times;
            if (symbol == 16) {
                if (index == 0) return false;
                repeat = length[index - 1];
                times = 3 + Bits(2);
            } else if (symbol == 17) {
                times = 3 + Bits(3);
            } else {
                times = 11 + Bits(7);
            }
            if (index + times > nlen + ndist) return false;
            while (times--) length[index++] = repeat;
        }
        if (length[256] == 0) return false;
        Huffman lengths, distances;
        const int l = Construct(lengths, length, nlen);
        if (l < 0 || (l > 0 && nlen - lengths.count[0] != 1)) return false;
        const int d = Construct(distances, length + nlen, ndist);
        if (d < 0 || (d > 0 && ndist - distances.count[0] != 1)) return false;
        return Codes(out, lengths, distances);
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    uint32_t buffer_ = 0;
    int count_ = 0;
    bool failed_ = false;
};

inline int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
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

// Reads a non-interlaced PNG (palette at 1, 2, 4 or 8 bits, or 8-bit RGB) whose colours are
// all among the 16 standard ones, checking every chunk CRC and the zlib Adler-32; each pixel
// becomes the index of its colour. Expected images made by other tools can be read too.
inline Snapshot ReadSnapshot(const std::string& path) {
    using namespace png_detail;
    Snapshot shot;
    auto fail = [&](const std::string& why) {
        shot.pixels.clear();
        shot.error = path + ": " + why;
        return shot;
    };
    const std::string file = ReadTextFile(path);
    const auto* d = reinterpret_cast<const uint8_t*>(file.data());
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || !std::equal(kSignature, kSignature + 8, d))
        return fail("no PNG signature");
    int depth = 0, colourType = 0;
    std::vector<int> paletteIndex;  // file palette entry -> standard colour, -1 if none
    std::vector<uint8_t> idat;
    bool sawHeader = false, sawEnd = false;
    size_t p = 8;
    while (p + 12 <= file.size() && !sawEnd) {
        const uint32_t n = BigEndian(d + p);
        if (n > file.size() - p - 12) return fail("chunk runs past the end");
        const std::string type(file, p + 4, 4);
        const uint8_t* body = d + p + 8;
        if (Crc(d + p + 4, n + 4) != BigEndian(body + n)) return fail("bad CRC in " + type);
        if (!sawHeader && type != "IHDR") return fail("IHDR is not first");
        if (type == "IHDR") {
            if (n != 13) return fail("IHDR length");
            shot.width = static_cast<int>(BigEndian(body));
            shot.height = static_cast<int>(BigEndian(body + 4));
            depth = body[8];
            colourType = body[9];
            if (body[10] != 0 || body[11] != 0 || body[12] != 0)
                return fail("unsupported compression, filter or interlace");
            if (!(colourType == 3 && (depth == 1 || depth == 2 || depth == 4 || depth == 8)) &&
                !(colourType == 2 && depth == 8))
                return fail("unsupported colour type or depth");
            sawHeader = true;
        } else if (type == "PLTE") {
            if (n % 3 != 0) return fail("PLTE length");
            for (uint32_t k = 0; k < n; k += 3) {
                int index = -1;
                for (int c = 0; c < 16; ++c)
                    if (std::equal(body + k, body + k + 3, kStandardColours[c])) index = c;
                paletteIndex.push_back(index);
            }
        } else if (type == "IDAT") {
            idat.insert(idat.end(), body, body + n);
        } else if (type == "IEND") {
            sawEnd = true;
        }
        p += 12 + n;
    }
    if (!sawHeader || !sawEnd) return fail("missing IHDR or IEND");
    if (colourType == 3 && paletteIndex.empty()) return fail("no PLTE");
    if (idat.size() < 6 || ((idat[0] << 8) | idat[1]) % 31 != 0 || (idat[0] & 15) != 8 ||
        (idat[1] & 0x20))
        return fail("bad zlib header");
    std::vector<uint8_t> raw;
    Inflater inflater(idat.data() + 2, idat.size() - 2);
    if (!inflater.Run(raw)) return fail("bad deflate data");
    const size_t adlerAt = 2 + inflater.BytesUsed();
    if (adlerAt + 4 > idat.size()) return fail("no Adler-32");
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    if (((b << 16) | a) != BigEndian(idat.data() + adlerAt)) return fail("bad Adler-32");

    const int channels = colourType == 2 ? 3 : 1;
    const size_t rowBytes =
        (static_cast<size_t>(shot.width) * static_cast<size_t>(channels * depth) + 7) / 8;
    const size_t bpp = static_cast<size_t>(channels);  // bytes per pixel for filtering, at least 1
    if (raw.size() != (rowBytes + 1) * static_cast<size_t>(shot.height))
        return fail("wrong data size");
    std::vector<uint8_t> previous(rowBytes, 0), row(rowBytes);
    shot.pixels.resize(static_cast<size_t>(shot.width) * static_cast<size_t>(shot.height));
    for (int y = 0; y < shot.height; ++y) {
        const uint8_t* src = raw.data() + static_cast<size_t>(y) * (rowBytes + 1);
        const int filter = src[0];
        for (size_t x = 0; x < rowBytes; ++x) {
            const int left = x >= bpp ? row[x - bpp] : 0, up = previous[x];
            const int upLeft = x >= bpp ? previous[x - bpp] : 0;
            int predictor = 0;
            switch (filter) {
                case 0:
                    predictor = 0;
                    break;
                case 1:
                    predictor = left;
                    break;
                case 2:
                    predictor = up;
                    break;
                case 3:
                    predictor = (left + up) / 2;
                    break;
                case 4:
                    predictor = Paeth(left, up, upLeft);
                    break;
                default:
                    return fail("bad filter type");
            }
            row[x] = static_cast<uint8_t>(src[1 + x] + predictor);
        }
        for (int x = 0; x < shot.width; ++x) {
            int colour = -1;
            if (colourType == 2) {
                const uint8_t* rgb = row.data() + 3 * x;
                for (int c = 0; c < 16; ++c)
                    if (std::equal(rgb, rgb + 3, kStandardColours[c])) colour = c;
            } else {
                const size_t bit = static_cast<size_t>(x) * static_cast<size_t>(depth);
                const int entry =
                    (row[bit / 8] >> (8 - depth - static_cast<int>(bit % 8))) & ((1 << depth) - 1);
                if (entry < static_cast<int>(paletteIndex.size()))
                    colour = paletteIndex[static_cast<size_t>(entry)];
            }
            if (colour < 0) return fail("a pixel that is none of the 16 colours");
            shot.pixels[static_cast<size_t>(y * shot.width + x)] = static_cast<uint8_t>(colour);
        }
        previous.swap(row);
    }
    return shot;
}

}  // namespace scenario
