// SPDX-License-Identifier: GPL-2.0-or-later
// The settings file, read with inih: its place, its lines, and the options in effect.
#include "program/settings.h"

#include <ini.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/console.h"
#include "flight/star_count.h"
#include "output/printable.h"
#include "output/video/video_format.h"
#include "system/files.h"

namespace {

std::string Switch(bool on) {
    return on ? "true" : "false";
}

// The count the flight will read from its command line, by its own rule.
std::string StarCount(const Options& o) {
    std::string tail;
    for (const std::string& a : o.arguments) tail += (tail.empty() ? "" : " ") + a;
    return std::to_string(StarCountFromTail(tail));
}

struct Setting {
    const char* key;                       // the option's name; the value is what the option takes
    std::string (*shown)(const Options&);  // the value in effect, as the file writes it
};

// One line a setting. The count is the flight's own argument, not an option.
constexpr const char* kCountKey = "count";
const Setting kSettings[] = {
    {"scale", [](const Options& o) { return o.scale ? std::to_string(o.scale) : "auto"; }},
    {"aspect", [](const Options& o) { return std::string(o.squarePixels ? "square" : "4:3"); }},
    {"fullscreen", [](const Options& o) { return Switch(o.fullscreen); }},
    {"fps",
     [](const Options& o) { return o.fps == kFpsDisplay ? "display" : std::to_string(o.fps); }},
    {"presentation",
     [](const Options& o) {
         return std::string(kPresentationNames[static_cast<size_t>(o.presentation)]);
     }},
    {"mute", [](const Options& o) { return Switch(o.mute); }},
    {"volume", [](const Options& o) { return std::to_string(o.volume); }},
    {"speaker-filter", [](const Options& o) { return std::string(o.speakerFilter ? "on" : "off"); }},
    {kCountKey, StarCount},
    {"video-scale", [](const Options& o) { return std::to_string(o.videoScale); }},
    {"video-fps", [](const Options& o) { return std::to_string(o.videoFps); }},
    {"video-format",
     [](const Options& o) { return std::string(VideoFormatExtension(o.videoFormat)); }},
    {"capture-folder", [](const Options& o) { return o.captureFolder; }},
    {"autopilot",
     [](const Options& o) {
         if (!o.autopilot) return std::string("off");
         return o.autopilotSeed ? std::to_string(*o.autopilotSeed) : std::string("on");
     }},
};

const Setting* FindSetting(std::string_view key) {
    for (const Setting& s : kSettings)
        if (key == s.key) return &s;
    return nullptr;
}

std::string KnownKeys() {
    std::string keys;
    for (const Setting& s : kSettings) keys += (keys.empty() ? "" : ", ") + std::string(s.key);
    return keys;
}

// The file is a list of "key = value" lines with "#" comments, nothing else: no sections,
// no values carried on to indented lines.
void ConfigureInih() {
    static char comments[] = "#";
    ini_start_comment_prefixes = comments;
    ini_inline_comment_prefixes = comments;
    ini_allow_inline_comments = true;
    ini_allow_multiline = false;
    ini_allow_no_value = false;
    ini_stop_on_first_error = true;
}

// The text given to inih a line at a time, so that the line being read is always known, and
// so that what inih would take differently (sections, overlong lines) is refused by name.
struct Reading {
    std::string_view text;
    size_t at = 0;
    int line = 0;
    SettingsFile* settings;
    std::string why;  // the first refusal
    int whyLine = 0;

    bool Refuse(std::string reason) {
        if (why.empty()) {
            why = std::move(reason);
            whyLine = line;
        }
        return false;
    }
};

// Where a line's comment starts, as inih takes them: a '#' first on the line or after a blank;
// the line's length when it has none.
size_t CommentStart(std::string_view line) {
    const size_t first = line.find_first_not_of(" \t");
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == first || line[i - 1] == ' ' || line[i - 1] == '\t')) return i;
    return line.size();
}

char* NextLine(char* out, int size, void* stream) {
    Reading& r = *static_cast<Reading*>(stream);
    if (r.at >= r.text.size() || !r.why.empty()) return nullptr;
    size_t end = r.text.find('\n', r.at);
    end = end == std::string_view::npos ? r.text.size() : end + 1;
    std::string_view line = r.text.substr(r.at, end - r.at);
    r.at = end;
    ++r.line;
    // A comment says nothing, however long: it is left out before the length counts.
    if (line.size() + 1 > static_cast<size_t>(size)) line = line.substr(0, CommentStart(line));
    if (line.size() + 1 > static_cast<size_t>(size)) {
        r.Refuse("the line is longer than " + std::to_string(size - 3) + " characters");
        return nullptr;
    }
    if (line.find('\0') != std::string_view::npos) {
        r.Refuse("a NUL character");
        return nullptr;
    }
    const size_t first = line.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && line[first] == '[') {
        r.Refuse("sections are not used: write key = value lines");
        return nullptr;
    }
    line.copy(out, line.size());
    out[line.size()] = '\0';
    return out;
}

// A whole decimal number within the star count's bounds: the counts the flight flies with as
// given.
bool IsStarCount(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && text[0] != '-' &&
           value >= kMinStarCount && value <= kMaxStarCount;
}

int TakeEntry(void* user, const char* section, const char* name, const char* value) {
    Reading& r = *static_cast<Reading*>(user);
    if (section && *section) return r.Refuse("sections are not used: write key = value lines");
    const std::string key = name ? name : "";
    if (key.empty()) return r.Refuse("no key before '='");
    const Setting* setting = FindSetting(key);
    if (!setting) {
        r.settings->warnings.push_back(Printable(r.settings->path) + ":" + std::to_string(r.line) +
                                       ": unknown setting '" + Printable(key) +
                                       "', left out (settings: " + KnownKeys() + ")");
        return 1;
    }
    for (const SettingsFile::Entry& e : r.settings->entries)
        if (e.key == key)
            return r.Refuse(key + " is set twice (first on line " + std::to_string(e.line) + ")");
    const std::string text = value ? value : "";
    if (key == kCountKey) {
        if (!IsStarCount(text))
            return r.Refuse("bad value '" + Printable(text) + "' for count: a whole number from " +
                            std::to_string(kMinStarCount) + " to " + std::to_string(kMaxStarCount));
    } else {
        Options scratch;
        std::string error;
        if (!ParseOptions({"--" + key + "=" + text}, scratch, &error)) return r.Refuse(error);
    }
    r.settings->entries.push_back({key, text, r.line});
    return 1;
}

}  // namespace

std::string SettingsPath() {
    return platform::SettingsFile();
}

bool ParseSettings(std::string_view text, const std::string& name, SettingsFile& settings,
                   std::string* error) {
    settings = SettingsFile{};
    settings.path = name;
    ConfigureInih();
    Reading reading{text, 0, 0, &settings, "", 0};
    const int result = ini_parse_stream(NextLine, &reading, TakeEntry, &reading);
    if (reading.why.empty() && result == 0) return true;
    if (reading.why.empty()) {  // inih's own refusal: no '=' on the line
        reading.why = "not a 'key = value' line";
        reading.whyLine = result > 0 ? result : reading.line;
    }
    if (error)
        *error = Printable(name) + ":" + std::to_string(reading.whyLine) + ": " + reading.why;
    settings.entries.clear();
    settings.warnings.clear();
    return false;
}

bool ReadSettings(const std::string& path, SettingsFile& settings, std::string* error) {
    settings = SettingsFile{};
    if (path.empty()) return true;
    auto fail = [&](const std::string& why) {
        if (error) *error = "cannot read settings " + Printable(path) + ": " + why;
        return false;
    };
    // Looked at before it is opened: a pipe would hold the run until a writer came, a device
    // (a link to /dev/zero) would never end.
    platform::FileStatus status;
    int errorNumber = 0;
    if (!platform::StatusOf(path, status, errorNumber)) {
        if (errorNumber == ENOENT || errorNumber == ENOTDIR) return true;  // no settings kept yet
        return fail(platform::ErrorText(errorNumber));
    }
    if (status.directory) return fail(platform::ErrorText(EISDIR));
    if (!status.regular) return fail("not a regular file");
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return fail(std::strerror(errno));
    // Read by pieces up to the limit, so that a file grown past it is refused unread.
    std::string text;
    char buffer[4096];
    size_t n = 0;
    while (text.size() <= kSettingsSizeMax && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    const bool failed = std::ferror(file) != 0;
    const int saved = errno;
    std::fclose(file);
    if (failed) return fail(std::strerror(saved));
    if (text.size() > kSettingsSizeMax) {
        if (error)
            *error = Printable(path) + ": a settings file is at most " +
                     std::to_string(kSettingsSizeMax) + " bytes long";
        return false;
    }
    return ParseSettings(text, path, settings, error);
}

bool ApplySettings(const SettingsFile& settings, const std::vector<std::string>& commandLine,
                   Options& options, std::string* error) {
    std::vector<std::string> arguments;
    const SettingsFile::Entry* count = nullptr;
    for (const SettingsFile::Entry& e : settings.entries) {
        if (e.key == kCountKey)
            count = &e;
        else
            arguments.push_back("--" + e.key + "=" + e.value);
    }
    // Before the command line, so that what it says comes last and wins.
    arguments.insert(arguments.end(), commandLine.begin(), commandLine.end());
    if (!ParseOptions(arguments, options, error)) return false;
    if (count && options.arguments.empty()) options.arguments.push_back(count->value);
    return true;
}

std::string PrintSettings(const SettingsFile& settings, const Options& commandLine,
                          const Options& inEffect) {
    const std::string path =
        SettingsPath().empty() ? platform::kSettingsFileShown : SettingsPath();
    std::string out = "# warpfield settings in effect: default, from the file (" +
                      (settings.path.empty() ? std::string("none read") : settings.path) +
                      ")\n# or from the command line. Saved as " + path +
                      ", this is a settings file.\n";
    for (const Setting& s : kSettings) {
        std::string origin = "default";
        const bool given = s.key == std::string_view(kCountKey)
                               ? !commandLine.arguments.empty()
                               : std::find(commandLine.given.begin(), commandLine.given.end(),
                                           s.key) != commandLine.given.end();
        if (given) {
            origin = "command line";
        } else {
            for (const SettingsFile::Entry& e : settings.entries)
                if (e.key == s.key) origin = "file, line " + std::to_string(e.line);
        }
        std::string line = std::string(s.key) + " = " + s.shown(inEffect);
        line.resize(std::max<size_t>(line.size() + 1, 24), ' ');
        out += line + "# " + origin + "\n";
    }
    return out;
}
