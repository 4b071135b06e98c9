// SPDX-License-Identifier: GPL-2.0-or-later
// The star count the flight flies with, read from its command line by the DOS rules.
#include "flight/star_count.h"

#include "dos/console.h"

int16_t StarCountFromArgument(std::string_view first) {
    if (first.empty()) return kDefaultStarCount;
    int code = 0;
    const int32_t value = TextToInteger(first, code);
    if (code != 0) return kDefaultStarCount;
    if (value > kMaxStarCount) return kMaxStarCount;
    if (value < kMinStarCount) return kMinStarCount;
    return static_cast<int16_t>(value);
}

int16_t StarCountFromTail(std::string_view tail) {
    return StarCountFromArgument(FirstArgumentOf(tail));
}
