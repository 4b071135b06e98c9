// SPDX-License-Identifier: GPL-2.0-or-later
// Console services: console lines, the command line and its numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Console output goes to standard error. Character 7 sounds the bell through the host.
void WriteConsole(std::string_view text);
void WriteConsoleLine(std::string_view text);

// The command tail as DOS formed it: the program's arguments joined by single blanks.
void SetCommandTail(std::string tail);
void SetCommandLine(const std::vector<std::string>& arguments);
// The number of arguments, and the first: the first run of characters above blank.
int ArgumentCount();
std::string FirstArgument();
// The first argument of a command tail.
std::string_view FirstArgumentOf(std::string_view tail);

// Text to integer: leading blanks, an optional sign, decimal digits (magnitude below 2^31) or
// $ and hexadecimal digits (at most 32 bits). code is 0 when the whole text is a number,
// else the 1-based position of the first offending character.
int32_t TextToInteger(std::string_view text, int& code);
