// The key help, written once: what each key does, for --help, the README's table and the page.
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
// The window's list over the picture: a line a key, in two columns, the page's words.
std::vector<std::string> KeyHelpLines();
// The hint a window shows at the start: the keys to quit, for full screen, the screenshot,
// recording and this list, each with a word or two, joined by separator.
std::string KeyHintText(std::string_view separator);
