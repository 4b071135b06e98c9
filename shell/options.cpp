// Reading the port's options out of the command line, and the --help and --version texts.
#include "shell/options.h"

#include <string_view>

#include "shell/printable.h"

#ifndef WARPFIELD_VERSION
// A build that defines no WARPFIELD_VERSION still compiles, and --version then prints "warpfield
// unknown".
#define WARPFIELD_VERSION "unknown"
#endif

namespace {

// The names, ranges and defaults in this text are typed by hand. The ranges are enforced in
// ApplyValue and the defaults come from Options, so a change there (0 to 1000 for --fps, 1 to 16
// for --scale) has to be repeated here.
constexpr const char kHelp[] =
    "Usage: warpfield [options] [COUNT]\n"
    "\n"
    "A flight through 7000 stars. COUNT is the number of stars drawn per frame\n"
    "(default 185, at most 2900).\n"
    "\n"
    "Options (as --option VALUE or --option=VALUE; anything else, and everything\n"
    "after a lone --, is the flight's own command line):\n"
    "  --headless           no window and no sound; frames run as fast as they can\n"
    "  --frames N           end the run after frame N (N >= 1), as after Esc\n"
    "  --adapter NAME       the adapter to find: vga (default), ega, cga or none\n"
    "  --script FILE        keys, Shift state, snapshots and the end, frame by frame\n"
    "  --trace FILE         write the flight's state at each frame end (JSON lines)\n"
    "  --record FILE        write the keys and Shift changes as a script that\n"
    "                       replays the run exactly (with --script FILE)\n"
    "  --fps N              window frame rate, 0 to 1000 (default 70; 0 unpaced)\n"
    "  --fullscreen         start the window in full screen\n"
    "  --aspect 4:3|square  show the screen at 4:3 (default) or with square pixels\n"
    "  --scale N            window size N x 640 x 480, 1 to 16 (default: the largest\n"
    "                       that fits)\n"
    "  --mute               no sound in the window\n"
    "  --help               show this text\n"
    "  --version            show the version\n"
    "A headless run needs --frames, or a script with an Esc key or an end.\n"
    "\n"
    "Script lines (# starts a comment; frames count from 1, frame 0 is the set-up):\n"
    "  F key NAME...        these keys wait when frame F begins: Esc, Space,\n"
    "                       F1..F10, Up, Down, Left, Right, Home, End, PgUp, PgDn,\n"
    "                       CtrlLeft, CtrlRight, Insert, Delete, char:N (1-255),\n"
    "                       scan:N (0-255)\n"
    "  F shift none|left|right|both   the Shift keys held from frame F on\n"
    "  F snap FILE          after frame F, write the screen as a 640 x 200 PNG\n"
    "  F end                the run ends after frame F\n"
    "\n"
    "Keys:\n"
    "  Esc                  quit\n"
    "  Right Shift (held)   faster          Left Shift (held)   slower\n"
    "  Up Down Left Right   steer the view; Home, End, PgUp, PgDn steer diagonally\n"
    "  Ctrl-Left            zoom out        Ctrl-Right          zoom in\n"
    "  Space                clear the star field\n"
    "  F1                   drop the star and steer back to the centre\n"
    "  F2                   flight sound on or off\n"
    "  F3                   marker on the picked star on or off\n"
    "  F4                   pick a star with the selection box\n"
    "  F5                   stop\n"
    "  F6                   warp streaks on or off\n"
    "  F7                   follow the picked star (picks one first if none)\n"
    "  F8                   10 more stars       F9   10 fewer stars\n"
    "  F10                  panel numbers frozen or updated\n"
    "  Ctrl-C               break (Ctrl-Break)\n"
    "\n"
    "Exit codes:\n"
    "  0    after Esc or the end of a run\n"
    "  1    the graphics could not be started\n"
    "  2    a bad option or script line, or a file that cannot be read or written\n"
    "  255  Ctrl-Break\n";

// How the value of an option is read. kFlag takes no value and the others require one; kPath
// serves several options, which ApplyValue tells apart by name.
enum class Kind { kFlag, kFrames, kAdapter, kPath, kFps, kAspect, kScale };

struct OptionInfo {
    std::string_view name;
    Kind kind;
};

// Names stand without their dashes. A row alone is not enough for a new option: a flag also needs
// its branch in SetFlag, whose false result ParseOptions does not look at, and a path needs one in
// ApplyValue, or it lands in recordPath.
constexpr OptionInfo kOptions[] = {
    {"headless", Kind::kFlag}, {"frames", Kind::kFrames},   {"adapter", Kind::kAdapter},
    {"script", Kind::kPath},   {"trace", Kind::kPath},      {"record", Kind::kPath},
    {"fps", Kind::kFps},       {"fullscreen", Kind::kFlag}, {"aspect", Kind::kAspect},
    {"scale", Kind::kScale},   {"mute", Kind::kFlag},       {"help", Kind::kFlag},
    {"version", Kind::kFlag},
};

// Whole decimal numbers only, within min..max; leading zeros count for nothing.
bool ParseInRange(std::string_view text, uint64_t min, uint64_t max, uint64_t& value) {
    while (text.size() > 1 && text[0] == '0') text.remove_prefix(1);
    // The length is checked after the leading zeros are gone, so "0070" counts as two digits and
    // "000" as the single digit 0. Twelve digits stay below 10^12, so the sum below cannot
    // overflow 64 bits, and the largest maximum asked for, 2^32 - 1, has only ten.
    if (text.empty() || text.size() > 12) return false;
    value = 0;
    for (char c : text) {
        // Signs, spaces and decimal points fail here too: "+5" and "1.5" are refused.
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    // On a false return value may already hold the number that was out of range (1001 for --fps
    // 1001), so callers use it only after true.
    return value >= min && value <= max;
}

bool SetFlag(std::string_view name, Options& options) {
    if (name == "headless")
        options.headless = true;
    else if (name == "fullscreen")
        options.fullscreen = true;
    else if (name == "mute")
        options.mute = true;
    else if (name == "help")
        options.help = true;
    else if (name == "version")
        options.version = true;
    else
        return false;
    return true;
}

// One option with its value; false with the reason in *error.
bool ApplyValue(const OptionInfo& option, std::string_view value, Options& options,
                std::string* error) {
    const std::string shown = "--" + std::string(option.name);
    // Returns false in every case, so a refusal can be written as one return statement. The value
    // is the user's own text and goes through Printable before it is shown.
    auto bad = [&](const char* wanted) {
        if (error) *error = "bad value '" + Printable(value) + "' for " + shown + ": " + wanted;
        return false;
    };
    uint64_t n = 0;
    switch (option.kind) {
        case Kind::kFlag:
            // ParseOptions sets flags itself and does not come here with one; the case makes the
            // switch cover every Kind.
            return SetFlag(option.name, options);
        case Kind::kFrames:
            if (!ParseFrameNumber(value, options.frames))
                return bad("a whole number of frames, 1 or more");
            return true;
        // The match is exact and case-sensitive: "VGA" is refused.
        case Kind::kAdapter:
            if (value == "vga")
                options.adapter = 9;
            else if (value == "ega")
                options.adapter = 3;
            else if (value == "cga")
                options.adapter = 1;
            else if (value == "none")
                options.adapter = -2;
            else
                return bad("vga, ega, cga or none");
            return true;
        case Kind::kPath:
            // "--trace=" arrives here with an empty value. Stored, it would look the same as an
            // option that was not given, since an empty path means that in Options.
            if (value.empty()) return bad("a file name");
            if (option.name == "script")
                options.scriptPath = value;
            else if (option.name == "trace")
                options.tracePath = value;
            else
                options.recordPath = value;
            return true;
        case Kind::kFps:
            if (!ParseInRange(value, 0, 1000, n)) return bad("a whole number from 0 to 1000");
            options.fps = static_cast<int>(n);
            return true;
        case Kind::kAspect:
            if (value == "4:3")
                options.squarePixels = false;
            else if (value == "square")
                options.squarePixels = true;
            else
                return bad("4:3 or square");
            return true;
        case Kind::kScale:
            // The minimum is 1 because 0 in options.scale already means the largest size that
            // fits.
            if (!ParseInRange(value, 1, 16, n)) return bad("a whole number from 1 to 16");
            options.scale = static_cast<int>(n);
            return true;
    }
    return false;
}

}  // namespace

// On failure frame keeps its old value, so a caller that set it to 0 for "not given" still has 0.
// 4294967296 has few enough digits to be read, but fails the range.
bool ParseFrameNumber(std::string_view text, uint32_t& frame) {
    uint64_t n = 0;
    if (!ParseInRange(text, 1, 0xFFFFFFFFu, n)) return false;
    frame = static_cast<uint32_t>(n);
    return true;
}

// Stops at the first bad argument, leaving in options whatever was read before it. An option given
// twice keeps its last value.
bool ParseOptions(const std::vector<std::string>& arguments, Options& options, std::string* error) {
    options = Options{};
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        if (arg == "--") {
            // Appended unread behind what was already collected, so the order holds: "100 --
            // --fps" gives the arguments "100" and "--fps".
            options.arguments.insert(options.arguments.end(),
                                     arguments.begin() + static_cast<long>(i) + 1, arguments.end());
            break;
        }
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test. A single dash does not count: "-5" is passed on.
        if (arg.rfind("--", 0) != 0) {
            options.arguments.push_back(arg);
            continue;
        }
        // The first equals sign splits, so a value may contain more of them: "--trace=a=b" is the
        // option trace with the value "a=b". The prefix test above puts equals at 2 or later, so
        // equals - 2 cannot wrap; "--=x" gives an empty name, which is unknown.
        const size_t equals = arg.find('=');
        const std::string_view name = std::string_view(arg).substr(
            2, equals == std::string::npos ? std::string::npos : equals - 2);
        const OptionInfo* option = nullptr;
        // Only full names match; "--head" is not short for --headless.
        for (const OptionInfo& known : kOptions)
            if (known.name == name) option = &known;
        if (!option) {
            if (error) *error = "unknown option --" + Printable(name) + " (see --help)";
            return false;
        }
        if (option->kind == Kind::kFlag) {
            // The sign alone is enough to refuse: "--mute=" fails as "--mute=1" does.
            if (equals != std::string::npos) {
                if (error) *error = "--" + std::string(name) + " takes no value";
                return false;
            }
            SetFlag(option->name, options);
            continue;
        }
        std::string_view value;
        if (equals != std::string::npos) {
            value = std::string_view(arg).substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument is taken as the value whatever it looks like, and the increment
            // keeps the loop from reading it again. "--trace --mute" therefore names a trace file
            // "--mute".
            value = arguments[++i];
        } else {
            if (error) *error = "--" + std::string(name) + " needs a value (see --help)";
            return false;
        }
        if (!ApplyValue(*option, value, options, error)) return false;
    }
    return true;
}

const char* HelpText() {
    return kHelp;
}

std::string VersionText() {
    return std::string("warpfield ") + WARPFIELD_VERSION + "\n";
}
