// SPDX-License-Identifier: GPL-2.0-or-later
// The table of keys and what they do, and its three renderings.
#include "program/key_help.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "host/gamepad.h"
#include "host/pc_keys.h"

namespace {

// One row of the help. A row has either a label or presses; where both are set, Label() takes the
// label and ignores the presses.
struct KeyHelp {
    const char* label;                  // when the keys are no plain presses (Shift held, Break)
    // A row that fills all four places needs no end mark, since the loops over it stop at the
    // array's end too.
    std::array<PcKeyPress, 4> presses;  // otherwise: the keys, PcKey::None after the last
    const char* what;
    // The page's short list: the meaning in a few words (none: not listed), and a label of its
    // own where the page words the keys otherwise.
    const char* brief = nullptr;
    const char* pageLabel = nullptr;
    // The window's list over the picture takes the page's words; a key the page has not, its
    // own. The hint shown at the start names the first key with these words.
    const char* windowBrief = nullptr;
    // Written straight after the key's name and a space, so it has to read on from it, as "quits"
    // does.
    const char* hint = nullptr;
};

// The order here is the order in every rendering. PadButtons() and KeyHintText() recognise some
// rows by their first press, and PadButtons() the Shift rows by their exact label, so changes to
// those must be made there as well.
constexpr KeyHelp kKeyHelp[] = {
    {"Right Shift (held)", {}, "faster, one step a star, up to 19999", "held: faster / slower",
     "Right / Left Shift"},
    {"Left Shift (held)", {}, "slower, down to 1"},
    {nullptr,
     {{{PcKey::Up}, {PcKey::Down}, {PcKey::Left}, {PcKey::Right}}},
     "steer the view; past 1500 it wraps to the other side", "steer the view", "Arrow keys"},
    {nullptr,
     {{{PcKey::Home}, {PcKey::End}, {PcKey::PageUp}, {PcKey::PageDown}}},
     "steer diagonally", "steer diagonally", "Home, PgUp, End, PgDn"},
    {nullptr, {{{PcKey::Left, kPcCtrl}, {PcKey::Right, kPcCtrl}}}, "zoom out, zoom in", "zoom out / in", "Ctrl+Left / Ctrl+Right"},
    {nullptr, {{{PcKey::Space}}}, "clear the star field", "clear the star field"},
    {nullptr, {{{PcKey::F1}}}, "drop the picked star, steer back to the centre",
     "home to the centre"},
    {nullptr, {{{PcKey::F2}}}, "the flight tone on or off", "flight tone on / off"},
    {nullptr, {{{PcKey::F3}}}, "the marker on the picked star off or on",
     "mark the picked star on / off"},
    {nullptr, {{{PcKey::F4}}}, "pick a star: the next one inside the box at the centre",
     "pick a star (flashing box)"},
    {nullptr, {{{PcKey::F5}}}, "full stop", "full stop"},
    {nullptr, {{{PcKey::F6}}}, "warp streaks on or off", "warp (streaks) on / off"},
    {nullptr, {{{PcKey::F7}}}, "follow the picked star (picks one first if none is picked)",
     "follow the picked star"},
    {nullptr, {{{PcKey::F8}, {PcKey::F9}}}, "10 more, 10 fewer stars per frame",
     "ten stars more / fewer", "F8 / F9"},
    {nullptr, {{{PcKey::F10}}}, "freeze or update the panel numbers",
     "panel numbers on / off"},
    {nullptr, {{{PcKey::Escape}}}, "end the flight", "end the flight", nullptr, nullptr, "quits"},
    {nullptr, {{{PcKey::F11}, {PcKey::Enter, kPcAlt}}}, "full screen on or off (window, page)",
     "full screen", "F11 or Alt+Enter", nullptr, "full screen"},
    {nullptr,
     {{{PcKey::F12}, {PcKey::PrintScreen}}},
     "save the screen as shown, as a PNG (window, page)", "save the screen (PNG)",
     "F12 or Print Screen", nullptr, "screenshot"},
    {nullptr, {{{PcKey::F12, kPcCtrl}}},
     "record the flight and its sound as warpfield-NNNN.mp4, or stop (window)", nullptr,
     "Ctrl+F12", "record a video, or stop", "records"},
    {nullptr, {{{PcKey::Pause}, {PcKey::P}}},
     "hold the flight; Pause or P again, or any other key, goes on (window, page)",
     "pause; again, or a key: go on", "Pause or P"},
    {nullptr, {{{PcKey::H}}}, "this list of keys over the picture, or not (window, page)",
     "list the keys over the picture", nullptr, nullptr, "lists the keys"},
    {"Ctrl-Break (Ctrl-Pause), Ctrl-C in the terminal", {}, "break: \"^C\", exit code 255",
     nullptr, "Ctrl+Break, Ctrl+Pause", "break: ^C, exit code 255"},
};

// Joins the presses with commas, each with its modifiers in front, Ctrl before Alt.
std::string Label(const KeyHelp& help) {
    if (help.label) return help.label;
    std::string label;
    for (const PcKeyPress& press : help.presses) {
        if (press.key == PcKey::None) break;
        if (!label.empty()) label += ", ";
        if (press.modifiers & kPcCtrl) label += "Ctrl-";
        if (press.modifiers & kPcAlt) label += "Alt-";
        label += PcKeyNameOf(press.key);
    }
    return label;
}

// Appends text from column `column` on, wrapped at 78 characters onto lines indented as far.
void Wrapped(std::string& out, std::string_view text, size_t column) {
    constexpr size_t kWidth = 78;
    // The caller has already filled the line up to `column`, so counting starts there.
    size_t at = column;
    bool first = true;
    while (!text.empty()) {
        const size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
        // The 1 is the space before the word: at column 70 a word of 7 letters ends at 78 and
        // stays, one of 8 moves down. The first word of a line is not tested, so a word too long
        // for any line is written whole instead of breaking lines forever.
        if (!first && at + 1 + word.size() > kWidth) {
            out += '\n';
            out.append(column, ' ');
            at = column;
            first = true;
        }
        if (!first) {
            out += ' ';
            ++at;
        }
        out += word;
        at += word.size();
        first = false;
    }
    out += '\n';
}

// Escapes what would be read as markup in element text. Quotes stay as they are, so the result
// does not suit an attribute value.
std::string Html(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// A line of two columns: the label, and the text wrapped under the second column.
void TwoColumns(std::string& out, const std::string& label, std::string_view text) {
    constexpr size_t kColumn = 25;  // where the second column starts
    out += "  " + label;
    // The label needs its indent of 2 and at least one space after it: 22 characters just fit, 23
    // put the text on the next line. Without this branch the unsigned subtraction below would wrap
    // round for a long label.
    if (label.size() + 3 > kColumn) {
        out += '\n';
        out.append(kColumn, ' ');
    } else {
        out.append(kColumn - 2 - label.size(), ' ');
    }
    Wrapped(out, text, kColumn);
}

// The pad's buttons that stand for one of the help's keys, or for its Shift key.
std::string PadButtons(const KeyHelp& help) {
    std::string out;
    const auto add = [&out](std::string_view name) {
        // This looks for the name anywhere in the text so far, so one contained in a name already
        // added is left out too.
        if (out.find(name) != std::string::npos) return;  // the d-pad's four, once
        if (!out.empty()) out += ", ";
        out += name;
    };
    // The stick is added here by the row's first key, ahead of the buttons from the bindings.
    if (help.presses[0].key == PcKey::Up) add(kPadStickName);
    if (help.presses[0].key == PcKey::Home) add(std::string(kPadStickName) + " (diagonally)");
    for (const PadBinding& b : kPadBindings) {
        // Shift rows have no presses to compare, so the label's wording identifies them. The null
        // test must come first, as a string_view cannot be made from a null pointer.
        const bool shift = b.shift && help.label &&
                           std::string_view(help.label) ==
                               (b.shift == kRightShift ? "Right Shift (held)" : "Left Shift (held)");
        bool key = false;
        // Modifiers must match as well, which keeps Left for steering apart from Ctrl with Left
        // for zooming. The unused places, PcKey::None, are passed over so that they match no
        // binding without a key.
        for (const PcKeyPress& p : help.presses)
            key |= p.key != PcKey::None && b.press.key == p.key &&
                   b.press.modifiers == p.modifiers;
        if (shift || key) add(b.name);
    }
    return out;
}

}  // namespace

// Lists every row with its full wording, unlike the short lists, which leave some out.
std::string KeyHelpText() {
    std::string out;
    for (const KeyHelp& help : kKeyHelp) TwoColumns(out, Label(help), help.what);
    return out;
}

// The common source of the three gamepad renderings. Rows without a button are dropped, and a
// missing brief is replaced by the full wording, so callers need not test for null.
std::vector<PadHelpRow> PadHelpRows() {
    std::vector<PadHelpRow> rows;
    for (const KeyHelp& help : kKeyHelp) {
        const std::string buttons = PadButtons(help);
        if (buttons.empty()) continue;
        rows.push_back({buttons, Label(help), help.what, help.brief ? help.brief : help.what});
    }
    return rows;
}

std::string PadHelpText() {
    std::string out;
    // The buttons take the first column, so the key they stand for moves into the text.
    for (const PadHelpRow& row : PadHelpRows()) TwoColumns(out, row.buttons, row.keys + ": " + row.what);
    return out;
}

// Cells are written unescaped: a vertical bar in a name or text would split its cell.
std::string PadHelpMarkdown() {
    std::string out = "| Gamepad | Key | What it does |\n|---|---|---|\n";
    for (const PadHelpRow& row : PadHelpRows())
        out += "| " + row.buttons + " | " + row.keys + " | " + row.what + " |\n";
    return out;
}

// Gives only the dt and dd pairs; the list element around them is left to the caller.
std::string PadHelpHtml() {
    std::string out;
    for (const PadHelpRow& row : PadHelpRows())
        out += "<dt>" + Html(row.buttons) + "</dt><dd>" + Html(row.brief) + "</dd>\n";
    return out;
}

std::string KeyHelpMarkdown() {
    std::string out = "| Key | What it does |\n|---|---|\n";
    for (const KeyHelp& help : kKeyHelp) out += "| " + Label(help) + " | " + help.what + " |\n";
    return out;
}

// Collects the rows first, because the padding depends on the longest label among those listed. A
// row with neither brief nor windowBrief is skipped, such as Left Shift, which the Right Shift row
// covers.
std::vector<std::string> KeyHelpLines() {
    std::vector<std::pair<std::string, std::string>> rows;
    size_t width = 0;
    for (const KeyHelp& help : kKeyHelp) {
        const char* what = help.brief ? help.brief : help.windowBrief;
        if (!what) continue;
        rows.emplace_back(help.pageLabel ? help.pageLabel : Label(help), what);
        width = std::max(width, rows.back().first.size());
    }
    std::vector<std::string> lines;
    for (auto& [label, what] : rows) {
        // Since width is the longest label, this only ever lengthens: with a longest of 22, each
        // text starts after 24 characters.
        label.resize(width + 2, ' ');
        lines.push_back(label + what);
    }
    return lines;
}

std::string KeyHintText(std::string_view separator) {
    std::string out;
    for (const KeyHelp& help : kKeyHelp) {
        if (!help.hint) continue;
#ifdef WARPFIELD_NO_VIDEO_CAPTURE
        // Ctrl tells the recording row from the plain F12 row, whose screenshot hint stays.
        if (help.presses[0].key == PcKey::F12 && help.presses[0].modifiers & kPcCtrl)
            continue;  // this build records nothing
#endif
        // A copy cut down to its first press makes Label() name one key, so the full screen row
        // gives F11 without Alt-Enter. A row with a label of its own would still show it whole.
        KeyHelp first = help;
        first.presses = {help.presses[0]};
        std::string key = Label(first);
        // Turns the "Ctrl-" of Label() into "Ctrl+", as the page's labels have it. Each pass
        // removes one hyphen, so the loop ends.
        for (size_t at; (at = key.find('-')) != std::string::npos;) key[at] = '+';
        if (!out.empty()) out += separator;
        out += key + " " + help.hint;
    }
    return out;
}

// Lists only rows with a brief and does not fall back to windowBrief as KeyHelpLines() does, so
// recording and break are not among them.
std::string KeyHelpHtml() {
    std::string out;
    for (const KeyHelp& help : kKeyHelp) {
        if (!help.brief) continue;
        const std::string label = help.pageLabel ? help.pageLabel : Label(help);
        out += "<dt>" + Html(label) + "</dt><dd>" + Html(help.brief) + "</dd>\n";
    }
    return out;
}
