// SPDX-License-Identifier: GPL-2.0-or-later
// The key help, written once: what each key and gamepad button does, for --help, the README and the page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The keys and what they do, as lines of --help: two columns, wrapped to 78 characters.
std::string KeyHelpText();
// The same as the rows of a Markdown table (| Key | What it does |), header included.
std::string KeyHelpMarkdown();
// The page's short list, as the items of an HTML description list (<dt>keys</dt><dd>what</dd>),
// a line each.
std::string KeyHelpHtml();

// The gamepad (window, page): each button or the stick, the key it stands for and what that
// does, in the order of the keys above. For an on-screen list as well as the renderings below.
struct PadHelpRow {
    std::string buttons;  // "LB, RB"
    std::string keys;     // "Ctrl-Left, Ctrl-Right"
    std::string what;     // the keys' meaning
    std::string brief;    // the same in a few words, as the page's list has it
};
std::vector<PadHelpRow> PadHelpRows();
// As lines of --help: the buttons, then "keys: what", wrapped as KeyHelpText is.
std::string PadHelpText();
// As the rows of a Markdown table (| Gamepad | Key | What it does |), header included.
std::string PadHelpMarkdown();
// As the page's list, a line an item (<dt>buttons</dt><dd>what, briefly</dd>).
std::string PadHelpHtml();
// The window's list over the picture: a line a key, in two columns, the page's words.
std::vector<std::string> KeyHelpLines();
// The hint a window shows at the start: the keys to quit, for full screen, the screenshot,
// recording and this list, each with a word or two, joined by separator.
std::string KeyHintText(std::string_view separator);
