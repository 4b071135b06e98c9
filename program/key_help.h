// SPDX-License-Identifier: GPL-2.0-or-later
// The key help, written once: what each key does, for --help, the README's table and the page.
#pragma once

#include <string>

// The keys and what they do, as lines of --help: two columns, wrapped to 78 characters.
std::string KeyHelpText();
// The same as the rows of a Markdown table (| Key | What it does |), header included.
std::string KeyHelpMarkdown();
// The page's short list, as the items of an HTML description list (<dt>keys</dt><dd>what</dd>),
// a line each.
std::string KeyHelpHtml();
