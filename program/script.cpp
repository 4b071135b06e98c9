// SPDX-License-Identifier: GPL-2.0-or-later
// Reading and writing the lines of a run's script: key, shift, snap and end directives.
#include "program/script.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/pc_keys.h"
#include "output/printable.h"

namespace {

// The keys a script names, in the order --help and the error lines list them.
constexpr PcKeyPress kNamedKeys[] = {
    {PcKey::Escape}, {PcKey::Space},  {PcKey::F1},       {PcKey::F2},     {PcKey::F3},
    {PcKey::F4},     {PcKey::F5},     {PcKey::F6},       {PcKey::F7},     {PcKey::F8},
    {PcKey::F9},     {PcKey::F10},    {PcKey::Up},       {PcKey::Down},   {PcKey::Left},
    {PcKey::Right},  {PcKey::Home},   {PcKey::End},      {PcKey::PageUp}, {PcKey::PageDown},
    {PcKey::Left, kPcCtrl},           {PcKey::Right, kPcCtrl},            {PcKey::Insert},
    {PcKey::Delete},
};

// A named key's word: the key's name, after "Ctrl" when Ctrl is held ("CtrlLeft").
std::string Word(const PcKeyPress& press) {
    return std::string(press.modifiers & kPcCtrl ? "Ctrl" : "") + PcKeyNameOf(press.key);
}

ScriptKey Queued(const PcKeyPress& press) {
    const PcKeyAction action = TranslatePcKey(press.key, press.modifiers);
    return {action.kind == PcKeyKind::Extended, action.code};
}

constexpr const char* kShiftNames[4] = {"none", "right", "left", "both"};

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Decimal, or hexadecimal after 0x; false when not a number or above max.
bool ParseNumber(std::string_view text, uint64_t max, uint64_t& value) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return false;
    value = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && Lower(c) >= 'a' && Lower(c) <= 'f')
            d = Lower(c) - 'a' + 10;
        else
            return false;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        if (value > max) return false;
    }
    return true;
}

// Splits a line into its words; a # starts a comment that runs to the line end.
std::vector<std::string_view> Words(std::string_view line) {
    if (const size_t hash = line.find('#'); hash != std::string_view::npos)
        line = line.substr(0, hash);
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsSpace(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !IsSpace(line[i])) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

std::string Quoted(std::string_view word) {
    std::string quoted;
    quoted.reserve(word.size() + 2);
    quoted += '\'';
    quoted += word;
    quoted += '\'';
    return quoted;
}

std::string LineTooLong() {
    return "a script line is at most " + std::to_string(kScriptLineMax) + " bytes long";
}

// The text up to a Ctrl-Z that only more Ctrl-Z's and line ends follow: DOS editors ended a
// text file with one, and some padded the last record with them.
std::string_view WithoutEndOfFileMark(std::string_view text) {
    size_t end = text.size();
    size_t mark = std::string_view::npos;
    while (end > 0 && (text[end - 1] == '\x1A' || text[end - 1] == '\n' || text[end - 1] == '\r')) {
        --end;
        if (text[end] == '\x1A') mark = end;
    }
    return mark == std::string_view::npos ? text : text.substr(0, mark);
}

// The first control byte of a line that is none of a script's (a tab; a carriage return as the
// line's last byte, before its line feed), as "control byte 0xNN at column C"; else empty.
// Columns count characters, the bytes of a UTF-8 sequence as one.
std::string ControlByte(std::string_view line) {
    int column = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if ((c & 0xC0) != 0x80) ++column;
        const bool control = c < 0x20 || c == 0x7F;
        if (!control || c == '\t' || (c == '\r' && i + 1 == line.size())) continue;
        char text[96];
        std::snprintf(text, sizeof text,
                      "control byte 0x%02X at column %d (a script line holds text, blanks and tabs)",
                      c, column);
        return text;
    }
    return {};
}

}  // namespace

const ScriptFrame* Script::Find(uint32_t frame) const {
    const auto it = frames.find(frame);
    return it == frames.end() ? nullptr : &it->second;
}

bool ParseKeyName(std::string_view name, ScriptKey& key, std::string* error) {
    for (const PcKeyPress& named : kNamedKeys) {
        if (SameWord(name, Word(named))) {
            key = Queued(named);
            return true;
        }
    }
    const size_t colon = name.find(':');
    if (colon != std::string_view::npos) {
        const std::string_view kind = name.substr(0, colon);
        const std::string_view number = name.substr(colon + 1);
        uint64_t value = 0;
        if (SameWord(kind, "char")) {
            if (!ParseNumber(number, 255, value) || value == 0) {
                if (error)
                    *error = "char:N needs a character code from 1 to 255, not " + Quoted(number);
                return false;
            }
            key = {false, static_cast<uint8_t>(value)};
            return true;
        }
        if (SameWord(kind, "scan")) {
            if (!ParseNumber(number, 255, value)) {
                if (error) *error = "scan:N needs a scan code from 0 to 255, not " + Quoted(number);
                return false;
            }
            key = {true, static_cast<uint8_t>(value)};
            return true;
        }
    }
    if (error)
        *error = "unknown key " + Quoted(name) + " (" + ScriptKeyNames() + ", char:N or scan:N)";
    return false;
}

std::string KeyName(ScriptKey key) {
    for (const PcKeyPress& named : kNamedKeys)
        if (Queued(named) == key) return Word(named);
    return (key.extended ? "scan:" : "char:") + std::to_string(key.code);
}

std::string ScriptKeyNames() {
    // A run of function keys (F1, F2, ... F10) is given as F1..F10.
    const auto functionKey = [](const PcKeyPress& p) {
        return p.modifiers == 0 && p.key >= PcKey::F1 && p.key <= PcKey::F12;
    };
    const auto follows = [](const PcKeyPress& next, const PcKeyPress& p) {
        return static_cast<int>(next.key) == static_cast<int>(p.key) + 1;
    };
    std::string names;
    const size_t count = std::size(kNamedKeys);
    for (size_t i = 0; i < count; ++i) {
        size_t last = i;
        while (functionKey(kNamedKeys[i]) && last + 1 < count &&
               functionKey(kNamedKeys[last + 1]) && follows(kNamedKeys[last + 1], kNamedKeys[last]))
            ++last;
        if (!names.empty()) names += ", ";
        names += Word(kNamedKeys[i]);
        if (last > i + 1) {
            names += ".." + Word(kNamedKeys[last]);
            i = last;
        }
    }
    return names;
}

const char* ShiftName(uint8_t flags) {
    return kShiftNames[flags & 3];
}

std::string ScriptTooLarge(const std::string& name) {
    return Printable(name) + ": a script is at most " + std::to_string(kScriptSizeMax) +
           " bytes long";
}

bool ParseScript(std::string_view text, const std::string& name, Script& script,
                 std::string* error) {
    script = Script{};
    // The page hands its scripts over as text: the same limit as for a file.
    if (text.size() > kScriptSizeMax) {
        if (error) *error = ScriptTooLarge(name);
        return false;
    }
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    text = WithoutEndOfFileMark(text);
    std::map<uint32_t, int> shiftLines;  // frame -> line of its shift directive
    int endLine = 0;
    int lineNumber = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        const std::string_view line = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++lineNumber;

        auto fail = [&](const std::string& what) {
            if (error) *error = Printable(name) + ":" + std::to_string(lineNumber) + ": " + what;
            return false;
        };
        // The limit is on the line without its end, a carriage return before the feed too.
        const bool crlf = !line.empty() && line.back() == '\r';
        if (line.size() - (crlf ? 1 : 0) > kScriptLineMax) return fail(LineTooLong());
        if (const std::string what = ControlByte(line); !what.empty()) return fail(what);
        const std::vector<std::string_view> words = Words(line);
        if (words.empty()) continue;

        uint64_t frame = 0;
        bool decimal = !words[0].empty();
        for (char c : words[0]) decimal = decimal && c >= '0' && c <= '9';
        if (!decimal) return fail("a line starts with a frame number, not " + Quoted(words[0]));
        if (!ParseNumber(words[0], 0xFFFFFFFFu, frame))
            return fail("frame number " + std::string(words[0]) + " is too large");
        if (words.size() < 2)
            return fail("frame " + std::string(words[0]) +
                        " needs a directive: key, shift, snap or end");
        const std::string_view directive = words[1];
        const uint32_t f = static_cast<uint32_t>(frame);

        if (SameWord(directive, "key")) {
            if (f == 0) return fail("keys can wait from frame 1 on, not frame 0");
            if (words.size() < 3) return fail("key needs at least one key name");
            ScriptFrame& entry = script.frames[f];
            for (size_t i = 2; i < words.size(); ++i) {
                ScriptKey key;
                std::string what;
                if (!ParseKeyName(words[i], key, &what)) return fail(what);
                entry.keys.push_back(key);
                if (key == Queued({PcKey::Escape})) script.hasEsc = true;
            }
        } else if (SameWord(directive, "shift")) {
            if (f == 0) return fail("the Shift keys can be held from frame 1 on, not frame 0");
            if (words.size() != 3) return fail("shift needs one of none, left, right, both");
            int flags = -1;
            for (int i = 0; i < 4; ++i)
                if (SameWord(words[2], kShiftNames[i])) flags = i;
            if (flags < 0)
                return fail("shift needs one of none, left, right, both, not " + Quoted(words[2]));
            if (const auto it = shiftLines.find(f); it != shiftLines.end())
                return fail("frame " + std::to_string(f) +
                            " already has a shift directive, at line " +
                            std::to_string(it->second));
            shiftLines[f] = lineNumber;
            script.frames[f].shift = flags;
        } else if (SameWord(directive, "snap")) {
            if (words.size() < 3) return fail("snap needs a file name");
            // The file name is the rest of the line, so it may hold blanks.
            const std::string_view first = words[2], last = words.back();
            const std::string_view file(
                first.data(), static_cast<size_t>(last.data() + last.size() - first.data()));
            script.frames[f].snaps.emplace_back(file);
        } else if (SameWord(directive, "end")) {
            if (words.size() != 2) return fail("end takes nothing after it");
            if (script.hasEnd)
                return fail("the script already ends, at line " + std::to_string(endLine));
            script.hasEnd = true;
            script.endFrame = f;
            endLine = lineNumber;
        } else {
            return fail("unknown directive " + Quoted(directive) + " (key, shift, snap or end)");
        }
    }
    for (const auto& [frame, entry] : script.frames)
        if (!entry.keys.empty() && entry.keys.front() == ScriptKey{false, 27}) script.escLeads = true;
    return true;
}

bool LoadScript(const std::string& path, Script& script, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    const std::string shown = Printable(path);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return fail("cannot read script " + shown + ": " + std::strerror(errno));
    const std::string tooLarge = ScriptTooLarge(path);
    // A regular file's size is known before it is read (file_size fails for any other).
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(path, sizeError);
    if (!sizeError && size > kScriptSizeMax) {
        std::fclose(f);
        return fail(tooLarge);
    }
    // Read by pieces, each checked as it comes: a file without end (a device, a pipe) is
    // refused once it passes a limit.
    std::string text;
    size_t lineStart = 0;  // where the line being read begins
    size_t lineNumber = 1;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        const size_t at = text.size();
        text.append(buffer, n);
        bool longLine = false;
        for (size_t i = at; i < text.size() && !longLine; ++i) {
            if (text[i] != '\n') continue;
            const bool crlf = i > lineStart && text[i - 1] == '\r';
            longLine = i - lineStart - (crlf ? 1 : 0) > kScriptLineMax;
            if (!longLine) {
                lineStart = i + 1;
                ++lineNumber;
            }
        }
        // A line still being read may end in the carriage return of its line end.
        const size_t partial = text.size() - lineStart;
        longLine = longLine || partial > kScriptLineMax + 1 ||
                   (partial == kScriptLineMax + 1 && text.back() != '\r');
        if (longLine || text.size() > kScriptSizeMax) {
            std::fclose(f);
            return fail(longLine ? shown + ":" + std::to_string(lineNumber) + ": " + LineTooLong()
                                 : tooLarge);
        }
    }
    const bool failed = std::ferror(f) != 0;
    const int savedErrno = errno;
    std::fclose(f);
    if (failed) return fail("cannot read script " + shown + ": " + std::strerror(savedErrno));
    return ParseScript(text, path, script, error);
}
