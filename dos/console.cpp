// SPDX-License-Identifier: GPL-2.0-or-later
// Console output, the command line and text-to-integer conversion.
#include "dos/console.h"

#include <cstdio>

#include "dos/process.h"
#include "dos/speaker.h"
#include "host/host.h"

namespace {
// Writes console text to standard error and keeps one command tail, from which arguments are cut
// afresh at each call. Setting the tail replaces it whole. Since arguments are joined by blanks,
// one that itself holds a blank counts as two. Number conversion shares none of this state.
std::string commandTail;

// The unsigned parameter keeps bytes above 127 from turning negative and passing as blanks.
bool IsBlank(unsigned char c) { return c <= ' '; }
}  // namespace

void WriteConsole(std::string_view text) {
    if (!Exiting()) CheckBreak();
    std::string out;
    for (char c : text) {
        if (c == 7) {
            CountBell();
            if (Host* host = CurrentHost()) host->Bell();
        } else {
            out += c;
        }
    }
    // The text goes out after the loop, so its bells sound before any of it is written.
    if (!out.empty()) std::fwrite(out.data(), 1, out.size(), stderr);
}

void WriteConsoleLine(std::string_view text) {
    WriteConsole(text);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void SetCommandTail(std::string tail) { commandTail = std::move(tail); }

void SetCommandLine(const std::vector<std::string>& arguments) {
    std::string tail;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i) tail += ' ';
        tail += arguments[i];
    }
    SetCommandTail(std::move(tail));
}

int ArgumentCount() {
    int count = 0;
    size_t i = 0;
    while (i < commandTail.size()) {
        while (i < commandTail.size() && IsBlank(commandTail[i])) ++i;
        // Without this, trailing blanks would count as one more argument.
        if (i == commandTail.size()) break;
        ++count;
        while (i < commandTail.size() && !IsBlank(commandTail[i])) ++i;
    }
    return count;
}

std::string FirstArgument() { return std::string(FirstArgumentOf(commandTail)); }

// The result points into tail and lives no longer than its characters; a tail of blanks gives an
// empty view.
std::string_view FirstArgumentOf(std::string_view tail) {
    size_t i = 0;
    while (i < tail.size() && IsBlank(tail[i])) ++i;
    size_t end = i;
    while (end < tail.size() && !IsBlank(tail[end])) ++end;
    return tail.substr(i, end - i);
}

int32_t TextToInteger(std::string_view text, int& code) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint64_t value = 0;
    size_t digits = 0;
    if (i < text.size() && text[i] == '$') {
        ++i;
        for (; i < text.size(); ++i, ++digits) {
            const char c = text[i];
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else break;
            value = value * 16 + static_cast<uint64_t>(d);
            if (value > 0xFFFFFFFFull) break;
        }
    } else {
        for (; i < text.size(); ++i, ++digits) {
            const char c = text[i];
            if (c < '0' || c > '9') break;
            value = value * 10 + static_cast<uint64_t>(c - '0');
            // Leaving before i moves on makes code point at the digit that went too far:
            // "2147483648" gives 10.
            if (value >= (1ull << 31)) break;
        }
    }
    // No digits at all, as in "" or "-", gives the position just past the text.
    if (i < text.size() || digits == 0) {
        code = static_cast<int>(i) + 1;
        return 0;
    }
    code = 0;
    // A hexadecimal value reads as the signed 32-bit number of its bits.
    const uint32_t bits = static_cast<uint32_t>(value);
    // Negating unsigned wraps without overflow: "-$FFFFFFFF" gives 1.
    const uint32_t result = negative ? 0u - bits : bits;
    return static_cast<int32_t>(result);
}
