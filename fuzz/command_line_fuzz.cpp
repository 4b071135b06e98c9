// Fuzzing the command line: the first-argument rule and the text-to-integer conversion.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dos/console.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void Check(bool holds, const char* what) {
    if (!holds) Fail(what);
}

bool Blank(unsigned char c) { return c <= ' '; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The conversion written the long way from its rule: leading blanks, a sign, decimal digits
// below 2^31 or $ and hexadecimal digits within 32 bits, nothing else. Gives the position
// (1-based) of the first character no number can go on with, or 0 and the value.
int ExpectedCode(std::string_view text, int64_t& value) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const bool hex = i < text.size() && text[i] == '$';
    if (hex) ++i;
    const uint64_t limit = hex ? 0xFFFFFFFFull : 0x7FFFFFFFull;
    uint64_t magnitude = 0;
    size_t digits = 0;
    for (; i < text.size(); ++i, ++digits) {
        const int d = hex ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (d < 0) break;
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(d);
        if (magnitude > limit) break;  // this digit is one too many
    }
    if (i < text.size() || digits == 0) return static_cast<int>(i) + 1;
    const uint32_t bits = static_cast<uint32_t>(magnitude);
    value = static_cast<int32_t>(negative ? 0u - bits : bits);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Text to integer, against the rule.
    int code = -1;
    const int32_t value = TextToInteger(text, code);
    int64_t expected = 0;
    const int expectedCode = ExpectedCode(text, expected);
    Check(code == expectedCode, "TextToInteger code");
    if (code == 0) Check(value == expected, "TextToInteger value");
    Check(code >= 0 && static_cast<size_t>(code) <= size + 1, "code within the text");

    // The first argument: the first run of characters above blank in the tail.
    SetCommandTail(text);
    const std::string first = FirstArgument();
    const int count = ArgumentCount();
    size_t start = 0;
    while (start < size && Blank(data[start])) ++start;
    size_t end = start;
    while (end < size && !Blank(data[end])) ++end;
    Check(first == text.substr(start, end - start), "FirstArgument");
    Check((count == 0) == first.empty(), "ArgumentCount against FirstArgument");
    int runs = 0;
    for (size_t i = 0; i < size; ++i)
        if (!Blank(data[i]) && (i == 0 || Blank(data[i - 1]))) ++runs;
    Check(count == runs, "ArgumentCount");

    // Joining arguments with blanks, as the shell hands them over, keeps the first one when
    // it has no blank of its own.
    SetCommandLine({first, text});
    Check(FirstArgument() == first, "SetCommandLine keeps the first argument");
    return 0;
}
