// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the port's options out of the command line, and the --help and --version texts.
#include "program/options.h"

#include <cstdint>
#include <iterator>
#include <string_view>
#include <utility>

#include "flight/star_count.h"
#include "host/clock.h"
#include "host/host.h"
#include "program/key_help.h"
#include "system/files.h"
#include "output/printable.h"
#include "program/script.h"
#include "output/video/video_format.h"

#ifndef WARPFIELD_VERSION
// The fallback when the build defines no version. VersionText joins the macro to a std::string, so
// a definition from the build has to be a quoted string as well.
#define WARPFIELD_VERSION "unknown"
#endif

namespace {

// --help, in parts: the key names, the adapters and the keys come from their tables.
constexpr const char kHelpOptions[] =
    "Usage: warpfield [options] [COUNT]\n"
    "\n"
    "A flight through 7000 stars. COUNT is the number of stars drawn per frame\n"
    "(default @COUNT@, at most @MAXCOUNT@).\n"
    "@LACKS@"
    "\n"
    "Options (as --option VALUE or --option=VALUE; anything else, and everything\n"
    "after a lone --, is the flight's own command line):\n"
    "  --headless           no window and no sound; frames run as fast as they can\n"
    "  --frames N           end the run after frame N (N >= 1), as after Esc\n"
    "  --adapter NAME       the adapter to find: @ADAPTERS@\n"
    "  --script FILE        keys, Shift state, snapshots and the end, frame by frame\n"
    "  --trace FILE         write the flight's state at each frame end (JSON lines)\n"
    "  --record FILE        write the keys and Shift changes as a script that\n"
    "                       replays the run exactly (with --script FILE)\n"
    "  --fps N|display      window frame rate, 0 to 1000 (default @TICK@; 0 unpaced;\n"
    "                       display: the display's own, where it runs near @TICK@ Hz)\n"
    "  --presentation auto|exact|smooth\n"
    "                       how frames meet the display: exact, @TICK@ frames a second,\n"
    "                       on its refresh where that is @TICK@, 140 or 210 Hz, else by\n"
    "                       the timer; smooth: elsewhere at a whole fraction of the\n"
    "                       refresh, each frame shown evenly (60 Hz: the flight 14%\n"
    "                       slower); auto (default): exact\n"
    "  --fullscreen[=no]    start the window in full screen\n"
    "  --aspect 4:3|square  show the screen at 4:3 (default) or with square pixels\n"
    "  --scale N|auto       window size N x 640 x 480, or N x 640 x 200 with square\n"
    "                       pixels; 1 to 16 (default auto: the largest that fits)\n"
    "  --mute[=no]          no sound in the window\n"
    "  --volume N           the speaker's level, 0 to 100 (default 75)\n"
    "  --speaker-filter on|off\n"
    "                       on (default): the small paper cone's sound, high-pass\n"
    "                       at 150 Hz and low-pass at 6 kHz; off: the plain square\n"
    "  --wav FILE           write the flight's sound as a WAV file (48 kHz, mono,\n"
    "                       16-bit), the same in either host\n"
    "  --video FILE         write the flight as a video, @TICK@ frames a second with\n"
    "                       its sound: FILE.mp4 (H.264, AAC), FILE.webm (VP9,\n"
    "                       Opus) or FILE.gif (the 16 colours, looping, silent)\n"
    "  --video-scale N      the video N x 640 x 480, 1 to 8 (default 2)\n"
    "  --video-fps 70|60    pictures a second in a video: @TICK@ (default), or 60 with\n"
    "                       one frame in 7 left out (the sound whole)\n"
    "  --video-format mp4|webm|gif\n"
    "                       what Ctrl+F12 records in the window (default mp4)\n"
    "  --capture-folder DIR\n"
    "                       where F12 and Ctrl+F12 save; by default a warpfield\n"
    "                       folder in the pictures and in the videos folder:\n"
    "                       @CAPTURES@\n"
    "  --screensaver        the screen saver: full screen, no pointer, the autopilot\n"
    "                       flying, no sound unless --mute=no; a key, a mouse button\n"
    "                       or the pointer moved by more than a few pixels ends it\n"
    "  --root, -root        as an XScreenSaver hack: drawn on the root window, or in\n"
    "                       the window XSCREENSAVER_WINDOW names\n"
    "  --window-id ID, -window-id ID\n"
    "                       drawn in the X window ID (decimal, or hex after 0x)\n"
    "  --print-config       show the settings in effect and where each came from\n"
    "  --autopilot[=SEED]   the flight flies itself on its own keys, a plan drawn\n"
    "                       from SEED (0 to 2^64 - 1; none: a new one each run);\n"
    "                       in a window a key of yours takes the flight back\n"
    "  --print-autopilot=SEED\n"
    "                       write the autopilot's plan for --frames N as a script\n"
    "  --verbose            say on stderr what the run chose (the autopilot's seed)\n"
    "  --help, -h           show this text\n"
    "  --version            show the version\n"
    "A headless run needs --frames, or a script with an end or with Esc as the first\n"
    "key of a frame (the keys behind a frame's first are discarded).\n"
    "Window runs first read @SETTINGS@ (key = value lines,\n"
    "the keys as the options above), the command line over them. The keys:\n"
    "scale, aspect, fullscreen, fps, presentation, mute, volume, speaker-filter,\n"
    "count, video-scale, video-fps, video-format, capture-folder, autopilot.\n"
    "The window's size and place at exit are kept in\n"
    "@STATE@ and restored where they still fit\n"
    "(--scale gives a size instead).\n"
    "\n"
    "Script lines (# starts a comment; frames count from 1, frame 0 is the set-up):\n";

// BuildHelp puts this after the generated "F key" line, so the heading that ends kHelpOptions
// covers both. It closes with the "Keys:" heading that KeyHelpText's lines go under.
constexpr const char kHelpScript[] =
    "  F shift none|left|right|both   the Shift keys held from frame F on\n"
    "  F snap FILE          after frame F, write the screen as a 640 x 200 PNG\n"
    "  F end                the run ends after frame F\n"
    "\n"
    "Keys:\n";

// Kept by hand in step with main.cpp, where Fail exits with 2, BreakAtExit turns a broken-off run
// into 255 and a finished flight exits with 0.
constexpr const char kHelpExitCodes[] =
    "\n"
    "Exit codes:\n"
    "  0    after Esc or the end of a run\n"
    "  1    the graphics could not be started\n"
    "  2    a bad option or script line, or a file that cannot be read or written\n"
    "  255  Ctrl-Break\n";

// "vga (default), ega, cga or none", or with marks = false "vga, ega, cga or none".
std::string AdapterList(bool marks) {
    // The table's first entry is the one called the default, so reordering kAdapterNames changes
    // what the help claims.
    std::string list;
    const size_t count = std::size(kAdapterNames);
    for (size_t i = 0; i < count; ++i) {
        // The separator goes in front of a name, and the last name gets " or ". With four names, i
        // = 1 and 2 add ", " and i = 3 adds " or ".
        if (i > 0) list += i + 1 == count ? " or " : ", ";
        list += kAdapterNames[i].name;
        if (marks && i == 0) list += " (default)";
    }
    return list;
}

// Fills the @MARKER@ places of kHelpOptions, wraps the script key names into a line of their own,
// then joins the parts in reading order: options, script lines, keys, gamepad, exit codes. The
// numbers and names come from the constants and tables the program itself uses, so a changed limit
// shows up here without an edit.
std::string BuildHelp() {
    std::string help = kHelpOptions;
    const std::pair<std::string_view, int> facts[] = {
        {"@TICK@", kTickRate}, {"@COUNT@", kDefaultStarCount}, {"@MAXCOUNT@", kMaxStarCount}};
    // Searches again after each replacement, because a marker such as @TICK@ stands in several
    // places. The loop ends because the digits put in can't form a marker again.
    for (const auto& [marker, value] : facts)
        for (size_t at; (at = help.find(marker)) != std::string::npos;)
            help.replace(at, marker.size(), std::to_string(value));
    // From here on a marker is replaced once, with its length written out as a number (10 for
    // "@ADAPTERS@"). Each has to be in the text: for a missing one find returns npos, and replace
    // then throws std::out_of_range. Renaming a marker means changing its length here too.
    help.replace(help.find("@ADAPTERS@"), 10, AdapterList(true));
    // The settings file as the system writes its place (%APPDATA% on Windows).
    help.replace(help.find("@SETTINGS@"), 10, platform::kSettingsFileShown);
    help.replace(help.find("@CAPTURES@"), 10, platform::kCaptureFoldersShown);
#ifdef WARPFIELD_NO_VIDEO_CAPTURE
    // The marker sits directly before the blank line above "Options", without a newline of its
    // own, so this text brings its line ends along.
    help.replace(help.find("@LACKS@"), 7,
                 "This build has no video capture (no FFmpeg): no --video and no Ctrl+F12\n"
                 "recording in the window.\n");
#else
    // The empty text takes the marker out and leaves no gap, since no newline belongs to it.
    help.replace(help.find("@LACKS@"), 7, "");
#endif
    help.replace(help.find("@STATE@"), 7, platform::kWindowStateFileShown);
    // The key line wraps its names under the second column, as the other lines do.
    std::string keyLine = "  F key NAME...        these keys wait when frame F begins:";
    // The column reached so far, counted in characters. The fixed start of the line is 59 long.
    size_t at = keyLine.size();
    const std::string names = ScriptKeyNames() + ", char:N (1-255), scan:N (0-255)";
    size_t pos = 0;
    while (pos < names.size()) {
        size_t end = names.find(", ", pos);
        // With a comma found, end points just past it, and the space behind it is skipped when pos
        // moves on. Splitting at ", " rather than at spaces keeps "char:N (1-255)," in one piece.
        end = end == std::string::npos ? names.size() : end + 1;  // the comma stays with its word
        const std::string word = names.substr(pos, end - pos);
        pos = end == names.size() ? end : end + 1;
        // The 1 is the space put before the word. At column 59 a word of 18 characters still fits,
        // as 59 + 1 + 18 is 78; one of 19 starts a new line.
        if (at + 1 + word.size() > 78) {
            // 22 spaces, and the space added below makes 23, the column where the second column's
            // text starts. The counter must be set to the same 22, or the later lines would wrap
            // at the wrong width.
            keyLine += "\n                      ";
            at = 22;
        }
        keyLine += ' ' + word;
        at += 1 + word.size();
    }
    return help + keyLine + "\n" + kHelpScript + KeyHelpText() +
           "\nGamepad (window, page: the keys each button stands for):\n" + PadHelpText() +
           kHelpExitCodes;
}

// kSwitch: a flag that also takes =yes or =no, so that the command line can undo a setting.
enum class Kind {
    // The kind decides how ApplyValue reads a value, and for kFlag, kSwitch and kAutopilot whether
    // ParseOptions wants one at all. kOnOff differs from kSwitch in that it can't stand without a
    // value and takes just the words on and off. kVideo is a path whose ending is checked, and
    // kFolder is a path that may be empty. A new kind needs its own case in ApplyValue.
    kFlag, kSwitch, kFrames, kAdapter, kPath, kFps, kAspect, kScale, kVolume, kOnOff, kVideo,
    kVideoScale, kVideoFps, kVideoFormat, kFolder, kWindowId, kAutopilot, kSeed, kPresentation
};

// One row of the option table; the name is written without its dashes, as ParseOptions cuts it out
// of the argument.
struct OptionInfo {
    std::string_view name;
    Kind kind;
};

// A name here isn't enough for a new option of a shared kind, since SetFlag and ApplyValue tell
// those apart by name. A kPath they don't know would land in recordPath, a kSwitch given with a
// value in fullscreen, and a kFlag would be accepted and do nothing.
constexpr OptionInfo kOptions[] = {
    {"headless", Kind::kFlag}, {"frames", Kind::kFrames},   {"adapter", Kind::kAdapter},
    {"script", Kind::kPath},   {"trace", Kind::kPath},      {"record", Kind::kPath},
    {"fps", Kind::kFps},       {"fullscreen", Kind::kSwitch}, {"aspect", Kind::kAspect},
    {"scale", Kind::kScale},   {"mute", Kind::kSwitch},       {"help", Kind::kFlag},
    {"version", Kind::kFlag},  {"print-config", Kind::kFlag}, {"volume", Kind::kVolume},
    {"speaker-filter", Kind::kOnOff}, {"wav", Kind::kPath},
    {"video", Kind::kVideo},   {"video-scale", Kind::kVideoScale},
    {"video-fps", Kind::kVideoFps}, {"video-format", Kind::kVideoFormat},
    {"capture-folder", Kind::kFolder},
    {"screensaver", Kind::kFlag}, {"root", Kind::kFlag}, {"window-id", Kind::kWindowId},
    {"autopilot", Kind::kAutopilot}, {"print-autopilot", Kind::kSeed}, {"verbose", Kind::kFlag},
    {"presentation", Kind::kPresentation},
};

// The words a switch takes after "=".
bool ParseSwitch(std::string_view text, bool& on) {
    // The words are matched exactly, in lower case. On any other word the caller's variable keeps
    // what it had.
    if (text == "yes" || text == "true" || text == "on")
        on = true;
    else if (text == "no" || text == "false" || text == "off")
        on = false;
    else
        return false;
    return true;
}

// Whole decimal numbers only, within min..max; leading zeros count for nothing.
bool ParseInRange(std::string_view text, uint64_t min, uint64_t max, uint64_t& value) {
    while (text.size() > 1 && text[0] == '0') text.remove_prefix(1);
    // Twelve digits are far below what 64 bits hold, so the sum below can't overflow and needs no
    // check of its own. The zeros are gone by now: "0070" counts as two digits, and "000" has
    // become "0".
    if (text.empty() || text.size() > 12) return false;
    value = 0;
    for (char c : text) {
        // Signs, spaces and decimal points fail here too, so "-1", "+5" and "1.5" are refused
        // rather than read in part. The output may then hold a partial number; callers go by the
        // result.
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value >= min && value <= max;
}

// Turns on what a name without a value stands for: the plain flags, and also fullscreen, mute and
// autopilot when they come without "=". Turning one of those three off goes through ApplyValue.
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
    else if (name == "print-config")
        options.printConfig = true;
    else if (name == "screensaver")
        options.screensaver = true;
    else if (name == "root")
        options.saverRoot = true;
    else if (name == "verbose")
        options.verbose = true;
    else if (name == "autopilot")
        options.autopilot = true;
    else
        return false;
    return true;
}

// One option with its value; false with the reason in *error.
bool ApplyValue(const OptionInfo& option, std::string_view value, Options& options,
                std::string* error) {
    const std::string shown = "--" + std::string(option.name);
    // Always returns false, so that a case can refuse and leave in one statement. The value comes
    // from the user and goes through Printable before it is put into a message.
    auto bad = [&](const char* wanted) {
        if (error) *error = "bad value '" + Printable(value) + "' for " + shown + ": " + wanted;
        return false;
    };
    uint64_t n = 0;
    switch (option.kind) {
        case Kind::kFlag:
            return SetFlag(option.name, options);
        case Kind::kSwitch: {
            bool on = false;
            // Parsed into a local first, so a bad word leaves the option as it was. Any switch not
            // named mute sets fullscreen.
            if (!ParseSwitch(value, on)) return bad("yes or no, true or false, on or off");
            (option.name == "mute" ? options.mute : options.fullscreen) = on;
            return true;
        }
        case Kind::kFrames:
            // Zero is refused because a frame count of 0 means that no limit was given: main.cpp
            // tests for it before it lets a headless run start.
            if (!ParseFrameNumber(value, options.frames))
                return bad("a whole number of frames, 1 or more");
            return true;
        case Kind::kAdapter:
            for (const AdapterName& known : kAdapterNames) {
                if (value == known.name) {
                    options.adapter = known.adapter;
                    return true;
                }
            }
            return bad(AdapterList(false).c_str());
        case Kind::kPath:
            if (value.empty()) return bad("a file name");
            if (option.name == "script")
                options.scriptPath = value;
            else if (option.name == "trace")
                options.tracePath = value;
            else if (option.name == "wav")
                options.wavPath = value;
            else
                options.recordPath = value;
            return true;
        case Kind::kFps:
            // The word is stored as kFpsDisplay, a value main.cpp swaps for the host's
            // kDisplayFps. It has to be tried before the number, which would refuse it.
            if (value == "display") {
                options.fps = kFpsDisplay;
                return true;
            }
            if (!ParseInRange(value, 0, 1000, n))
                return bad("a whole number from 0 to 1000, or display");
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
            if (value == "auto") {
                // 0 stands for auto, which is why the numbers start at 1. In main.cpp it is also
                // what lets the window come back at its kept size and place.
                options.scale = 0;
                return true;
            }
            if (!ParseInRange(value, 1, 16, n)) return bad("a whole number from 1 to 16, or auto");
            options.scale = static_cast<int>(n);
            return true;
        case Kind::kVolume:
            if (!ParseInRange(value, 0, 100, n)) return bad("a whole number from 0 to 100");
            options.volume = static_cast<int>(n);
            return true;
        case Kind::kVideo: {
            // Filled just to learn whether the file name's ending is a known one. The format isn't
            // stored: options.videoFormat belongs to --video-format and stays as it is.
            VideoFormat format;
            if (!VideoFormatFor(value, format))
                return bad("a file name ending in .mp4, .webm or .gif");
            options.videoPath = value;
            return true;
        }
        case Kind::kVideoScale:
            if (!ParseInRange(value, 1, 8, n)) return bad("a whole number from 1 to 8");
            options.videoScale = static_cast<int>(n);
            return true;
        case Kind::kVideoFps:
            if (value == "70" || value == "60") {
                // "70" is stored as kTickRate, the flight's own rate, rather than as a number
                // typed here a second time.
                options.videoFps = value == "70" ? kTickRate : 60;
                return true;
            }
            return bad("70 or 60");
        case Kind::kVideoFormat:
            if (value == "mp4")
                options.videoFormat = VideoFormat::kMp4;
            else if (value == "webm")
                options.videoFormat = VideoFormat::kWebm;
            else if (value == "gif")
                options.videoFormat = VideoFormat::kGif;
            else
                return bad("mp4, webm or gif");
            return true;
        case Kind::kFolder:
            // Empty: the user's own folders, as when not given.
            options.captureFolder = value;
            return true;
        case Kind::kWindowId:
            if (!ParseWindowNumber(value, options.saverWindow))
                return bad("a window number, decimal or hexadecimal after 0x");
            return true;
        case Kind::kAutopilot: {
            bool on = false;
            uint64_t seed = 0;
            // The seed is tried first. The two forms can't be confused, as a seed is digits alone
            // and the switch words are letters, so "--autopilot=0" means seed 0 and not off.
            if (ParseSeed(value, seed)) {
                options.autopilot = true;
                options.autopilotSeed = seed;
            } else if (ParseSwitch(value, on)) {
                options.autopilot = on;
                // Drops a seed from an earlier --autopilot=SEED, so the last one given decides.
                // With no seed set, main.cpp draws a new one for the run.
                options.autopilotSeed.reset();
            } else {
                return bad("a seed from 0 to 18446744073709551615, or yes or no");
            }
            return true;
        }
        case Kind::kSeed: {
            uint64_t seed = 0;
            if (!ParseSeed(value, seed)) return bad("a seed from 0 to 18446744073709551615");
            // Kept as an optional, so that seed 0 still counts as asked for when main.cpp tests
            // whether there is a plan to print.
            options.printAutopilot = seed;
            return true;
        }
        case Kind::kPresentation:
            for (size_t i = 0; i < std::size(kPresentationNames); ++i)
                if (value == kPresentationNames[i]) {
                    // The place in the name table becomes the enumerator's value, so
                    // kPresentationNames must list its words in the order of Presentation.
                    options.presentation = static_cast<Presentation>(i);
                    return true;
                }
            return bad("auto, exact or smooth");
        case Kind::kOnOff:
            if (value == "on")
                options.speakerFilter = true;
            else if (value == "off")
                options.speakerFilter = false;
            else
                return bad("on or off");
            return true;
    }
    // Each kind above returns from its own case. This is reached only by a value outside the enum,
    // and it leaves *error unset.
    return false;
}

}  // namespace

// The top is the largest 32-bit number, 4294967295, so the cast below loses nothing. The caller's
// frame is written on success alone. Main.cpp reads WARPFIELD_MEMORY_AT with it as well.
bool ParseFrameNumber(std::string_view text, uint32_t& frame) {
    uint64_t n = 0;
    if (!ParseInRange(text, 1, 0xFFFFFFFFu, n)) return false;
    frame = static_cast<uint32_t>(n);
    return true;
}

// Takes the full 64-bit range, which ParseInRange with its twelve digits can't. Leading zeros
// count towards the 20 characters here. On failure seed may hold a partial number, so callers pass
// a local.
bool ParseSeed(std::string_view text, uint64_t& seed) {
    if (text.empty() || text.size() > 20) return false;
    seed = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, since an overflow would wrap round unnoticed. For
        // 18446744073709551615 the last step has seed 1844674407370955161 and digit 5: the bound
        // is the same number, and it passes. With a last digit of 6 the bound is one lower, and it
        // is refused.
        if (seed > (UINT64_MAX - digit) / 10) return false;
        seed = seed * 10 + digit;
    }
    return true;
}

// Walks the arguments once, from left to right, so a repeated option takes its last value. What
// isn't an option is kept in order in options.arguments, which main.cpp hands to the flight as its
// command line. The names of the options used go to options.given, repeats included. On false,
// options holds what was read up to the bad argument.
bool ParseOptions(const std::vector<std::string>& arguments, Options& options, std::string* error) {
    options = Options{};
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        if (arg == "--") {
            // Everything behind the lone "--" goes to the flight unread, even words that look like
            // options; the "--" itself is dropped.
            options.arguments.insert(options.arguments.end(),
                                     arguments.begin() + static_cast<long>(i) + 1, arguments.end());
            break;
        }
        if (arg == "-h") {  // the usual short form, which no star count reads as a number
            options.help = true;
            options.given.emplace_back("help");
            continue;
        }
        // XScreenSaver's hacks take their options with one dash: -root and -window-id ID.
        const bool xScreenSaverWay = arg == "-root" || arg == "-window-id";
        // rfind from position 0 asks whether the argument starts with "--". A word with a single
        // dash, such as "-5", is left to the flight, except for -h and the two XScreenSaver forms,
        // which match as whole words.
        if (arg.rfind("--", 0) != 0 && !xScreenSaverWay) {
            options.arguments.push_back(arg);
            continue;
        }
        const size_t equals = arg.find('=');
        const size_t dashes = xScreenSaverWay ? 1 : 2;
        // For "--fps=60" the "=" is at 5, so 5 - 2 = 3 characters from position 2 give "fps".
        // Without "=" the rest of the argument is the name.
        const std::string_view name = std::string_view(arg).substr(
            dashes, equals == std::string::npos ? std::string::npos : equals - dashes);
        const OptionInfo* option = nullptr;
        for (const OptionInfo& known : kOptions)
            if (known.name == name) option = &known;
        if (!option) {
            if (error) *error = "unknown option --" + Printable(name) + " (see --help)";
            return false;
        }
        // The autopilot's seed is given with "=" only: a word after it is the star count.
        const bool bare = (option->kind == Kind::kSwitch || option->kind == Kind::kAutopilot) &&
                          equals == std::string::npos;
        if (option->kind == Kind::kFlag || bare) {
            // Only a plain flag gets in here: a switch or the autopilot counts as bare just when
            // it has no "=".
            if (equals != std::string::npos) {
                if (error) *error = "--" + std::string(name) + " takes no value";
                return false;
            }
            SetFlag(option->name, options);
            if (option->kind == Kind::kAutopilot) options.autopilotSeed.reset();
            options.given.emplace_back(option->name);
            continue;
        }
        std::string_view value;
        if (equals != std::string::npos) {
            // May be empty, as in "--wav=". ApplyValue decides: a file name is refused, while an
            // empty capture folder is accepted.
            value = std::string_view(arg).substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // Moves the loop on past the value, so it isn't read again as an argument of its own.
            value = arguments[++i];
            // Most likely the value was left out and this is the next option: taking it as a
            // file name would make a file "--frames".
            if (value.rfind("--", 0) == 0) {
                if (error)
                    *error = "--" + std::string(name) + " needs a value, not the option '" +
                             Printable(value) + "' (write --" + std::string(name) + "=" +
                             Printable(value) + " if that is the value)";
                return false;
            }
        } else {
            if (error) *error = "--" + std::string(name) + " needs a value (see --help)";
            return false;
        }
        if (!ApplyValue(*option, value, options, error)) return false;
        options.given.emplace_back(option->name);
    }
    return true;
}

// Reads decimal, or hexadecimal after 0x or 0X: "0x1F" is 1 * 16 + 15 = 31. Zero is refused,
// because a saverWindow of 0 means no window. A bare "0x" is too short to count as hexadecimal and
// fails at its x.
bool ParseWindowNumber(std::string_view text, uint64_t& window) {
    uint64_t value = 0;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex) text.remove_prefix(2);
    // 16 hexadecimal digits are exactly 64 bits, and 19 decimal digits stay below 2^64, so the sum
    // can't overflow in either form. Leading zeros count towards the length.
    if (text.empty() || text.size() > (hex ? 16 : 19)) return false;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return false;
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    }
    window = value;
    return value != 0;
}

// Sets just the saver fields of a fresh Options. Main.cpp copies them over once the settings file
// has been applied, or shows the settings message and ends when saverSettings is set.
bool ParseScreenSaverArguments(const std::vector<std::string>& arguments, Options& options,
                               std::string* error) {
    options = Options{};
    const auto refuse = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (arguments.empty()) {
        options.saverSettings = true;
        return true;
    }
    // "/p:1234" or "/p" "1234"; the letter in either case.
    const std::string& first = arguments[0];
    // Setting bit 0x20 turns an ASCII capital into its small letter: 'S', 0x53, becomes 's', 0x73.
    // An argument that is too short or lacks the slash gives '\0', which the test below refuses.
    const char letter = first.size() >= 2 && first[0] == '/'
                            ? static_cast<char>(first[1] | 0x20)  // the lower case
                            : '\0';
    if ((letter != 's' && letter != 'p' && letter != 'c') ||
        (first.size() > 2 && first[2] != ':'))
        return refuse("unknown screen saver argument '" + Printable(first) +
                      "': /s, /p HWND or /c");
    std::string shown = "/";  // the argument as the messages name it
    shown += letter;
    std::string_view number;
    // Skips the slash, the letter and the colon: "/p:1234" leaves "1234".
    if (first.size() > 3) number = std::string_view(first).substr(3);
    size_t used = 1;
    // A colon with nothing behind it. Left to go on, its empty number would look like a plain
    // "/p", and the next argument would be taken for it.
    if (first.size() == 3) return refuse(shown + ": needs a window number");
    // /s is left out because it takes no number, so a word after it is reported as unexpected.
    if (number.empty() && arguments.size() > 1 && letter != 's') {
        number = arguments[1];
        used = 2;
    }
    if (arguments.size() > used)
        return refuse("unexpected screen saver argument '" + Printable(arguments[used]) + "'");
    uint64_t window = 0;
    // A number given with /c is checked as well, though nothing keeps it. "/s:5" is refused here
    // whatever its number.
    if (!number.empty() && (letter == 's' || !ParseWindowNumber(number, window)))
        return refuse("bad window number '" + Printable(number) + "' for " + shown);
    switch (letter) {
        case 's': options.screensaver = true; break;
        case 'p':
            // Reached when no number was given at all; a 0 has already been refused as a bad
            // window number.
            if (!window) return refuse("/p needs the number of the window to draw in");
            options.saverWindow = window;
            options.saverPreview = true;
            break;
        default: options.saverSettings = true; break;  // the window it names is only a parent
    }
    return true;
}

const char* HelpText() {
    // Built at the first call and kept for the rest of the run, so the pointer handed out stays
    // valid and later calls cost nothing.
    static const std::string help = BuildHelp();
    return help.c_str();
}

std::string VersionText() {
    return std::string("warpfield ") + WARPFIELD_VERSION +
           "\nLicence GPL-2.0-or-later: the GNU GPL version 2 or later; there is NO WARRANTY.\n";
}
