// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzing the script reader: any text is read or refused in one line, and what is read
// writes back to text that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "program/script.h"

namespace {

// Aborts instead of returning, so the fuzzer stops and keeps the input that broke the rule.
void Check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// The script as its own lines, in the canonical words.
std::string Write(const Script& script) {
    // hasEsc has no line of its own, so a second reading has to find it again from the keys.
    std::string text;
    for (const auto& [frame, entry] : script.frames) {
        const std::string f = std::to_string(frame);
        if (!entry.keys.empty()) {
            text += f + " key";
            for (const ScriptKey& key : entry.keys) text += " " + KeyName(key);
            text += "\n";
        }
        // A shift of -1 means the frame sets none; 0 is a real state, all Shift keys up, and gets
        // its line.
        if (entry.shift >= 0) text += f + " shift " + ShiftName(static_cast<uint8_t>(entry.shift)) + "\n";
        for (const std::string& snap : entry.snaps) text += f + " snap " + snap + "\n";
    }
    if (script.hasEnd) text += std::to_string(script.endFrame) + " end\n";
    return text;
}

bool Same(const Script& a, const Script& b) {
    if (a.hasEnd != b.hasEnd || a.hasEsc != b.hasEsc || a.frames.size() != b.frames.size())
        return false;
    // endFrame counts only with hasEnd, since Write leaves it out otherwise.
    if (a.hasEnd && a.endFrame != b.endFrame) return false;
    // The frame counts are already equal, so finding each frame of a in b is enough; b can hold no
    // extra one.
    for (const auto& [frame, entry] : a.frames) {
        const ScriptFrame* other = b.Find(frame);
        if (!other || other->keys != entry.keys || other->shift != entry.shift ||
            other->snaps != entry.snaps)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Script script;
    std::string error;
    if (!ParseScript(text, "f.txt", script, &error)) {
        // One line: "f.txt:LINE: why", LINE one of the text's lines.
        Check(error.rfind("f.txt:", 0) == 0, "the error names the file");
        Check(error.find('\n') == std::string::npos, "the error is one line");
        // The search starts at 6, just past "f.txt:". In "f.txt:3: why" it finds the colon at 7,
        // and the reason starts at 9.
        const size_t colon = error.find(':', 6);
        Check(colon != std::string::npos && colon > 6, "the error has a line number");
        // Text that is not a number gives 0, which the range check below refuses.
        const long line = std::strtol(error.c_str() + 6, nullptr, 10);
        // Counting from 1 gives empty text one line, and text ending in a newline a last empty
        // line.
        size_t lines = 1;
        for (char c : text) lines += c == '\n';
        Check(line >= 1 && static_cast<size_t>(line) <= lines, "the line number is in the text");
        Check(colon + 2 < error.size() && error[colon + 1] == ' ', "the error says why");
        return 0;
    }

    bool esc = false;
    for (const auto& [frame, entry] : script.frames) {
        // Frame 0 may carry snapshots, but no keys and no Shift change.
        if (!entry.keys.empty() || entry.shift >= 0) Check(frame >= 1, "input from frame 1 on");
        Check(entry.shift >= -1 && entry.shift <= 3, "Shift state");
        for (const ScriptKey& key : entry.keys) {
            Check(key.extended || key.code != 0, "characters are 1..255");
            // Only the ordinary character 27 is Esc; an extended key with scan code 27 is not.
            esc = esc || (!key.extended && key.code == 27);
            ScriptKey again;
            Check(ParseKeyName(KeyName(key), again, nullptr) && again == key, "key names");
        }
        for (const std::string& snap : entry.snaps) Check(!snap.empty(), "snapshot name");
    }
    Check(esc == script.hasEsc, "hasEsc");

    Script again;
    // The round trip: what was read is written in canonical form, read into a fresh Script and
    // compared, so a refusal here is a failure too.
    Check(ParseScript(Write(script), "again.txt", again, &error), "written script reads");
    Check(Same(script, again), "written script reads the same");
    return 0;
}
