// SPDX-License-Identifier: GPL-2.0-or-later
// The star count: its bounds and default, and how the flight reads it from its command line.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int16_t kDefaultStarCount = 185;
constexpr int16_t kMaxStarCount = 2900;
// The smallest count the port flies with: the smallest F9 reaches (see docs/FIDELITY.md).
constexpr int16_t kMinStarCount = 5;

// The count a command line's first argument gives (empty when there is none): the default
// unless the whole word is a number as DOS read it (decimal, or $ and hexadecimal, with an
// optional sign); then at most kMaxStarCount and at least kMinStarCount, so that the window is
// never empty.
int16_t StarCountFromArgument(std::string_view first);
// The same from a whole command tail (the arguments joined by blanks), as the flight will read it.
int16_t StarCountFromTail(std::string_view tail);
