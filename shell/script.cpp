// Reading and writing the lines of a run's script: key, shift, snap and end directives.
#include "shell/script.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shell/printable.h"

namespace {

// Turns script text into a map from frame number to the keys, Shift state and snapshots asked for,
// and turns keys and Shift flags back into words. LoadScript reads the whole file and hands it to
// ParseScript, which splits each line with Words, checks the frame number and branches on the
// directive, stopping at the first bad line. One table of key names serves both ParseKeyName and
// KeyName, so a name and its key match in both directions.
struct NamedKey {
    const char* name;
    ScriptKey key;
};

// The flag is part of a key's identity: code 0x3B with it set is F1, while the plain character
// 0x3B is a semicolon.
constexpr NamedKey kNamedKeys[] = {
    {"Esc", {false, 27}},        {"Space", {false, 32}},   {"F1", {true, 0x3B}},
    {"F2", {true, 0x3C}},        {"F3", {true, 0x3D}},     {"F4", {true, 0x3E}},
    {"F5", {true, 0x3F}},        {"F6", {true, 0x40}},     {"F7", {true, 0x41}},
    {"F8", {true, 0x42}},        {"F9", {true, 0x43}},     {"F10", {true, 0x44}},
    {"Up", {true, 0x48}},        {"Down", {true, 0x50}},   {"Left", {true, 0x4B}},
    {"Right", {true, 0x4D}},     {"Home", {true, 0x47}},   {"End", {true, 0x4F}},
    {"PgUp", {true, 0x49}},      {"PgDn", {true, 0x51}},   {"CtrlLeft", {true, 0x73}},
    {"CtrlRight", {true, 0x74}}, {"Insert", {true, 0x52}}, {"Delete", {true, 0x53}},
};

// The index is the flag value: bit 0 is right, bit 1 is left, and both is 3. ParseScript stores
// the index and ShiftName reads it back, so the order matters.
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

// The carriage return counts as a blank, so lines ending in CR LF parse like those ending in LF.
// The newline is absent because ParseScript has already cut there.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Decimal, or hexadecimal after 0x; false when not a number or above max.
bool ParseNumber(std::string_view text, uint64_t max, uint64_t& value) {
    int base = 10;
    // A bare 0x is too short for this branch and then fails as decimal, at the x.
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
        // Checking after each digit keeps value at or below max before the next multiplication.
        // With the limits used here, at most 0xFFFFFFFF, the 64-bit arithmetic cannot wrap however
        // long the text is.
        if (value > max) return false;
    }
    return true;
}

// Splits a line into its words; a # starts a comment that runs to the line end.
std::vector<std::string_view> Words(std::string_view line) {
    if (const size_t hash = line.find('#'); hash != std::string_view::npos)
        line = line.substr(0, hash);
    // The words are views into the caller's text, not copies; the snap directive relies on this to
    // recover the blanks between them.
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

}  // namespace

// The pointer refers into the map, so it holds only as long as that entry does.
const ScriptFrame* Script::Find(uint32_t frame) const {
    const auto it = frames.find(frame);
    return it == frames.end() ? nullptr : &it->second;
}

// Tries the table first, then the char: and scan: forms. key is written only on success, and error
// may be null. For example, scan:0x3B yields {true, 59}, the same key as F1.
bool ParseKeyName(std::string_view name, ScriptKey& key, std::string* error) {
    for (const NamedKey& named : kNamedKeys) {
        if (SameWord(name, named.name)) {
            key = named.key;
            return true;
        }
    }
    const size_t colon = name.find(':');
    if (colon != std::string_view::npos) {
        const std::string_view kind = name.substr(0, colon);
        const std::string_view number = name.substr(colon + 1);
        uint64_t value = 0;
        if (SameWord(kind, "char")) {
            // ParseNumber accepts 0, so the lower bound for characters needs its own test; scan
            // codes may be 0.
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
        *error = "unknown key " + Quoted(name) +
                 " (Esc, Space, F1..F10, Up, Down, Left, Right, Home, End, PgUp, PgDn, "
                 "CtrlLeft, CtrlRight, Insert, Delete, char:N or scan:N)";
    return false;
}

std::string KeyName(ScriptKey key) {
    for (const NamedKey& named : kNamedKeys)
        if (named.key == key) return named.name;
    // The fallback is decimal and reads back through ParseKeyName: {false, 65} becomes char:65.
    return (key.extended ? "scan:" : "char:") + std::to_string(key.code);
}

const char* ShiftName(uint8_t flags) {
    // The mask keeps the index within the four names whatever higher bits are set.
    return kShiftNames[flags & 3];
}

bool ParseScript(std::string_view text, const std::string& name, Script& script,
                 std::string* error) {
    // Starting from an empty script keeps entries of an earlier parse from mixing with this one.
    script = Script{};
    std::map<uint32_t, int> shiftLines;  // frame -> line of its shift directive
    int endLine = 0;
    int lineNumber = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        // A last line without a newline runs to the end of the text; pos then passes the size and
        // the loop stops.
        if (eol == std::string_view::npos) eol = text.size();
        const std::string_view line = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++lineNumber;

        // Returns false so that callers can write the message and leave ParseScript in one
        // statement.
        auto fail = [&](const std::string& what) {
            if (error) *error = Printable(name) + ":" + std::to_string(lineNumber) + ": " + what;
            return false;
        };
        const std::vector<std::string_view> words = Words(line);
        // Blank and comment-only lines are skipped only after lineNumber has counted them, so
        // error lines match the file.
        if (words.empty()) continue;

        uint64_t frame = 0;
        bool decimal = !words[0].empty();
        // Only plain digits pass, which shuts out hexadecimal frame numbers. A ParseNumber failure
        // below can therefore only mean the number exceeds 32 bits.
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
            // Creates the entry on first use; several key lines for one frame add to the same
            // queue in file order.
            ScriptFrame& entry = script.frames[f];
            for (size_t i = 2; i < words.size(); ++i) {
                ScriptKey key;
                std::string what;
                if (!ParseKeyName(words[i], key, &what)) return fail(what);
                entry.keys.push_back(key);
                // The test is on the key, not its spelling, so char:27 sets this as well.
                if (key == ScriptKey{false, 27}) script.hasEsc = true;
            }
        } else if (SameWord(directive, "shift")) {
            if (f == 0) return fail("the Shift keys can be held from frame 1 on, not frame 0");
            if (words.size() != 3) return fail("shift needs one of none, left, right, both");
            int flags = -1;
            for (int i = 0; i < 4; ++i)
                if (SameWord(words[2], kShiftNames[i])) flags = i;
            if (flags < 0)
                return fail("shift needs one of none, left, right, both, not " + Quoted(words[2]));
            // Keys and snaps may repeat for a frame, but a second Shift state would contradict the
            // first, so it is refused with the earlier line's number.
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
            // Subtracting the pointers is valid because the words are slices of one line. Inner
            // blanks survive, while trailing blanks and a comment are dropped: "5 snap my shot.png
            // # x" gives "my shot.png".
            const std::string_view file(
                first.data(), static_cast<size_t>(last.data() + last.size() - first.data()));
            script.frames[f].snaps.emplace_back(file);
        } else if (SameWord(directive, "end")) {
            if (words.size() != 2) return fail("end takes nothing after it");
            // One end is allowed in the whole script, not one a frame. Lines after it are still
            // parsed, and frame 0 is accepted here.
            if (script.hasEnd)
                return fail("the script already ends, at line " + std::to_string(endLine));
            script.hasEnd = true;
            script.endFrame = f;
            endLine = lineNumber;
        } else {
            return fail("unknown directive " + Quoted(directive) + " (key, shift, snap or end)");
        }
    }
    return true;
}

bool LoadScript(const std::string& path, Script& script, std::string* error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (error) *error = "cannot read script " + Printable(path) + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    const bool failed = std::ferror(f) != 0;
    // Saved before fclose, which may change errno.
    const int savedErrno = errno;
    std::fclose(f);
    if (failed) {
        if (error) *error = "cannot read script " + Printable(path) + ": " + std::strerror(savedErrno);
        return false;
    }
    return ParseScript(text, path, script, error);
}
