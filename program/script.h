// SPDX-License-Identifier: GPL-2.0-or-later
// Scripts of a run: the keys, Shift state, snapshots and end for given frames, read from text.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// A key as it waits in the keyboard queue: a character, or an extended key's scan code.
struct ScriptKey {
    bool extended = false;
    uint8_t code = 0;  // the character (1..255), or the scan code (0..255)
    bool operator==(const ScriptKey&) const = default;
};

// What one frame of the script asks for.
struct ScriptFrame {
    std::vector<ScriptKey> keys;     // waiting when the frame begins, in order
    int shift = -1;                  // Shift flags held from this frame on; -1 leaves them
    std::vector<std::string> snaps;  // PNG files written after this frame's trace point
};

struct Script {
    std::map<uint32_t, ScriptFrame> frames;
    bool hasEnd = false;
    uint32_t endFrame = 0;  // with hasEnd: the run ends after this frame
    bool hasEsc = false;    // some frame gets the Esc key
    // Some frame's first key is Esc. The flight reads the first key waiting and discards the
    // rest, so an Esc behind another key of its frame ends nothing.
    bool escLeads = false;

    // The directives of a frame, or nullptr when it has none.
    const ScriptFrame* Find(uint32_t frame) const;
};

// The limits of a script, checked as it is read.
constexpr size_t kScriptLineMax = 64 * 1024;        // bytes in a line, without its line end
constexpr size_t kScriptSizeMax = 16 * 1024 * 1024;  // bytes in a file

// The line for a script named name over kScriptSizeMax bytes.
std::string ScriptTooLarge(const std::string& name);

// Reads script text; name is the file name the error lines give. Text over kScriptSizeMax
// bytes is refused, as a file is. A UTF-8 byte-order mark at the
// start is skipped, and Ctrl-Z (the DOS end-of-file mark) at the end ends the text. Lines hold
// text, blanks and tabs, and end with a line feed or carriage return and line feed; any other
// control byte is refused. On a malformed line returns false with "NAME:LINE: what is wrong" in
// *error; script is then only partly filled.
bool ParseScript(std::string_view text, const std::string& name, Script& script,
                 std::string* error);
// Reads a script file; a file that cannot be read, a line or a file over the limits (found while
// reading, so an endless file is refused as soon as it passes them) give one line naming it.
bool LoadScript(const std::string& path, Script& script, std::string* error);

// A key by the name a script uses for it: "Esc", "Space", "F1", "Up", ..., else char:N or scan:N.
std::string KeyName(ScriptKey key);
// Parses one key name (any case); false when it names no key.
bool ParseKeyName(std::string_view name, ScriptKey& key, std::string* error);
// The named keys as --help and the error lines list them: "Esc, Space, F1..F10, Up, ...".
std::string ScriptKeyNames();
// The Shift state's word in a script: none, left, right or both.
const char* ShiftName(uint8_t flags);
