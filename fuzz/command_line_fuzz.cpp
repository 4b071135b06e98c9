// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzing the command line: the first-argument rule, the text-to-integer conversion, and the
// port's options (the input split at NUL bytes into arguments).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dos/console.h"
#include "program/options.h"

namespace {

// Aborting, instead of returning a failure, is what makes libFuzzer stop and keep the input that
// broke the rule.
[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void Check(bool holds, const char* what) {
    if (!holds) Fail(what);
}

// The parameter is unsigned so that bytes 128 to 255 compare above the space; as signed chars they
// would be negative and pass for blanks. Tabs, NULs and the other control bytes do count as blank
// here, unlike in ExpectedCode, which skips only spaces.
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
    // The increment consumes the sign whether it is plus or minus; only a minus sets the flag.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const bool hex = i < text.size() && text[i] == '$';
    if (hex) ++i;
    // The decimal limit holds for the magnitude before the sign is applied, so "-2147483648" is
    // refused at its last digit with code 11, though the value would fit in 32 bits.
    const uint64_t limit = hex ? 0xFFFFFFFFull : 0x7FFFFFFFull;
    uint64_t magnitude = 0;
    size_t digits = 0;
    for (; i < text.size(); ++i, ++digits) {
        const int d = hex ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (d < 0) break;
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(d);
        // Stopping at the first excess keeps i on the offending digit, which becomes the reported
        // position, and keeps magnitude far from overflowing 64 bits.
        if (magnitude > limit) break;  // this digit is one too many
    }
    // Running out of text without a digit is an error one past the end: "" gives 1 and "$" gives
    // 2, while "12x" gives 3 for the x. The value is left untouched on this path.
    if (i < text.size() || digits == 0) return static_cast<int>(i) + 1;
    const uint32_t bits = static_cast<uint32_t>(magnitude);
    // Negating as unsigned wraps without undefined behaviour, and the cast then reads the bits as
    // signed: "$FFFFFFFF" gives -1 and "-$FFFFFFFF" gives 1.
    value = static_cast<int32_t>(negative ? 0u - bits : bits);
    return 0;
}

// A whole number of decimal digits within min..max, by its rule: leading zeros count for
// nothing, and no length is too long.
bool ExpectedInRange(std::string_view text, uint64_t min, uint64_t max) {
    // Without this test an empty value would reach the all-zeros case below and pass wherever min
    // is 0.
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const size_t nonZero = text.find_first_not_of('0');
    if (nonZero == std::string_view::npos) return min == 0;
    text.remove_prefix(nonZero);
    // Nineteen digits fit in 64 bits, so stoull cannot throw; a longer number is beyond the
    // largest max passed in, 0xFFFFFFFF.
    if (text.size() > 19) return false;
    const uint64_t value = std::stoull(std::string(text));
    return value >= min && value <= max;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Compares field by field, so an option missing here or in Written escapes the round trip in
// CheckOptions.
bool SameOptions(const Options& a, const Options& b) {
    return a.headless == b.headless && a.frames == b.frames && a.adapter == b.adapter &&
           a.scriptPath == b.scriptPath && a.tracePath == b.tracePath &&
           a.recordPath == b.recordPath && a.fps == b.fps && a.fullscreen == b.fullscreen &&
           a.squarePixels == b.squarePixels && a.scale == b.scale && a.mute == b.mute &&
           a.volume == b.volume && a.speakerFilter == b.speakerFilter && a.wavPath == b.wavPath &&
           a.videoPath == b.videoPath && a.videoScale == b.videoScale && a.help == b.help &&
           a.version == b.version && a.printConfig == b.printConfig &&
           a.arguments == b.arguments;
}

// The options written back as arguments, each value after "=", the flight's own after "--".
std::vector<std::string> Written(const Options& o) {
    std::vector<std::string> args;
    if (o.headless) args.push_back("--headless");
    // Zero has no written form, since --frames takes 1 and up; leaving the option out has to read
    // back as 0.
    if (o.frames) args.push_back("--frames=" + std::to_string(o.frames));
    // The name "vga" also stands for any value not matched below, which is why CheckOptions checks
    // the adapter before it calls this.
    const char* adapter = "vga";
    if (o.adapter == 1) adapter = "cga";
    if (o.adapter == 3) adapter = "ega";
    if (o.adapter == -2) adapter = "none";
    args.push_back(std::string("--adapter=") + adapter);
    if (!o.scriptPath.empty()) args.push_back("--script=" + o.scriptPath);
    if (!o.tracePath.empty()) args.push_back("--trace=" + o.tracePath);
    if (!o.recordPath.empty()) args.push_back("--record=" + o.recordPath);
    args.push_back(o.fps == kFpsDisplay ? "--fps=display" : "--fps=" + std::to_string(o.fps));
    if (o.fullscreen) args.push_back("--fullscreen");
    // Two-way settings such as this one are written in either state, so reading them back does not
    // lean on the defaults.
    args.push_back(o.squarePixels ? "--aspect=square" : "--aspect=4:3");
    if (o.scale) args.push_back("--scale=" + std::to_string(o.scale));
    args.push_back(o.mute ? "--mute" : "--mute=no");
    args.push_back("--volume=" + std::to_string(o.volume));
    args.push_back(o.speakerFilter ? "--speaker-filter=on" : "--speaker-filter=off");
    if (!o.wavPath.empty()) args.push_back("--wav=" + o.wavPath);
    if (!o.videoPath.empty()) args.push_back("--video=" + o.videoPath);
    args.push_back("--video-scale=" + std::to_string(o.videoScale));
    if (o.help) args.push_back("--help");
    if (o.version) args.push_back("--version");
    if (o.printConfig) args.push_back("--print-config");
    // The separator keeps a flight argument that itself begins with "--" from being read as an
    // option.
    args.push_back("--");
    args.insert(args.end(), o.arguments.begin(), o.arguments.end());
    return args;
}

// Each number an option is given, alone: taken exactly when its rule takes it.
void CheckNumbers(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") break;
        if (!StartsWith(a, "--")) continue;
        const size_t equals = a.find('=');
        const std::string name = a.substr(0, equals);
        if (name == "--headless" || name == "--help" || name == "--version" ||
            name == "--print-config")
            continue;
        const bool isSwitch = name == "--fullscreen" || name == "--mute";
        // A bare switch must not consume the next word, which is an argument in its own right.
        if (isSwitch && equals == std::string::npos) continue;  // bare, it takes no value
        if (equals == std::string::npos && i + 1 == args.size()) break;
        // Without "=", the next word is the value and is skipped by the increment, even if it
        // looks like an option: "--fps 60" checks "60" and goes on after it.
        const std::string value = equals != std::string::npos ? a.substr(equals + 1) : args[++i];
        Options alone;
        // The value is parsed in a fresh Options, rejoined with "=", so that the verdict depends
        // on this one option and not on its neighbours.
        const bool taken = ParseOptions({name + "=" + value}, alone, nullptr);
        if (name == "--frames")
            Check(taken == ExpectedInRange(value, 1, 0xFFFFFFFFu), "--frames rule");
        if (name == "--fps")
            Check(taken == (value == "display" || ExpectedInRange(value, 0, 1000)), "--fps rule");
        if (name == "--scale")
            Check(taken == (value == "auto" || ExpectedInRange(value, 1, 16)), "--scale rule");
        if (name == "--volume") Check(taken == ExpectedInRange(value, 0, 100), "--volume rule");
        if (name == "--video-scale")
            Check(taken == ExpectedInRange(value, 1, 8), "--video-scale rule");
        if (isSwitch)
            Check(taken == (value == "yes" || value == "true" || value == "on" || value == "no" ||
                            value == "false" || value == "off"),
                  "switch rule");
    }
}

void CheckOptions(const std::vector<std::string>& args) {
    // Runs before the whole list is parsed, so that single values are checked even when another
    // argument gets the list refused.
    CheckNumbers(args);
    Options options;
    std::string error;
    if (!ParseOptions(args, options, &error)) {
        Check(!error.empty() && error.find('\n') == std::string::npos,
              "an option error is one line");
        Check(StartsWith(error, "unknown option --") || StartsWith(error, "bad value '") ||
                  (StartsWith(error, "--") && (error.find(" takes no value") != std::string::npos ||
                                               error.find(" needs a value") != std::string::npos)),
              "an option error says what is wrong");
        return;
    }
    Check(options.adapter == 9 || options.adapter == 3 || options.adapter == 1 ||
              options.adapter == -2,
          "an adapter the program knows");
    Check(options.fps == kFpsDisplay || (options.fps >= 0 && options.fps <= 1000),
          "fps 0 to 1000, or the display's");
    Check(options.scale >= 0 && options.scale <= 16, "scale 0 (fit) or 1 to 16");
    Check(options.volume >= 0 && options.volume <= 100, "volume 0 to 100");
    Check(options.videoScale >= 1 && options.videoScale <= 8, "video scale 1 to 8");
    Check(options.arguments.size() <= args.size(), "only given arguments are left");
    // A round trip: what was accepted is written out, parsed into fresh options and compared, so a
    // value that is accepted but changed on the way shows up.
    Options again;
    Check(ParseOptions(Written(options), again, &error), "written options read");
    Check(SameOptions(options, again), "written options read the same");
}

}  // namespace

// libFuzzer calls this once per input, and the same bytes serve three tests: as a number, as a
// command tail and as a list of options. The command tail outlives a call, so it is set anew
// before it is read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Text to integer, against the rule.
    int code = -1;
    const int32_t value = TextToInteger(text, code);
    int64_t expected = 0;
    const int expectedCode = ExpectedCode(text, expected);
    // The code is compared first because expected holds a value only when the code is 0.
    Check(code == expectedCode, "TextToInteger code");
    if (code == 0) Check(value == expected, "TextToInteger value");
    // The upper bound is size + 1 because text that ends too early is reported one past its last
    // character.
    Check(code >= 0 && static_cast<size_t>(code) <= size + 1, "code within the text");

    // The first argument: the first run of characters above blank in the tail.
    SetCommandTail(text);
    const std::string first = FirstArgument();
    const int count = ArgumentCount();
    size_t start = 0;
    while (start < size && Blank(data[start])) ++start;
    size_t end = start;
    while (end < size && !Blank(data[end])) ++end;
    // For a tail of blanks alone start equals size, where substr is still valid and gives the
    // empty string.
    Check(first == text.substr(start, end - start), "FirstArgument");
    Check((count == 0) == first.empty(), "ArgumentCount against FirstArgument");
    int runs = 0;
    // A run is counted at its first character, one with a blank or nothing before it: " a bc"
    // counts 2.
    for (size_t i = 0; i < size; ++i)
        if (!Blank(data[i]) && (i == 0 || Blank(data[i - 1]))) ++runs;
    Check(count == runs, "ArgumentCount");

    // Joining arguments with blanks, as the shell hands them over, keeps the first one when
    // it has no blank of its own.
    SetCommandLine({first, text});
    Check(FirstArgument() == first, "SetCommandLine keeps the first argument");

    // The port's options, from the input split at NUL bytes.
    std::vector<std::string> args;
    // The bound includes size so that a closing NUL yields a last, empty argument: "a" and a NUL
    // give "a" and "". With no NUL left, end is size and the next start ends the loop.
    for (size_t start = 0; start <= size;) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos) end = size;
        args.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // The loop turns empty input into one empty argument; clearing it lets the case of no
    // arguments be tested.
    if (size == 0) args.clear();
    CheckOptions(args);
    return 0;
}
