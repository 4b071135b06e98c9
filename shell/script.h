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

    // The directives of a frame, or nullptr when it has none.
    const ScriptFrame* Find(uint32_t frame) const;
};

// Reads script text; name is the file name the error lines give. On a malformed line returns
// false with "NAME:LINE: what is wrong" in *error; script is then only partly filled.
bool ParseScript(std::string_view text, const std::string& name, Script& script,
                 std::string* error);
// Reads a script file; a file that cannot be read gives one line naming it.
bool LoadScript(const std::string& path, Script& script, std::string* error);

// A key by the name a script uses for it: "Esc", "Space", "F1", "Up", ..., else char:N or scan:N.
std::string KeyName(ScriptKey key);
// Parses one key name (any case); false when it names no key.
bool ParseKeyName(std::string_view name, ScriptKey& key, std::string* error);
// The named keys as --help and the error lines list them: "Esc, Space, F1..F10, Up, ...".
std::string ScriptKeyNames();
// The Shift state's word in a script: none, left, right or both.
const char* ShiftName(uint8_t flags);
