// SPDX-License-Identifier: GPL-2.0-or-later
// Finding the runs of changed pixels of each screen row against the copy last taken.
#include "picture/screen_changes.h"

#include <bit>
#include <cstring>

namespace {

uint64_t Word(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

}  // namespace

static_assert(kScreenWidth % 8 == 0);

// Eight pixels at a time. The changed pixels of one word are always one run (fewer than
// kJoinGap lie between any two of them), from its first changed byte to its last.
void ScreenChanges::FindRuns(int y, const uint8_t* row, const uint8_t* old) {
    static_assert(kJoinGap >= 7);
    const auto row16 = static_cast<int16_t>(y);
    int begin = -1, end = -1;  // the run being gathered, none yet
    for (int x = 0; x < kScreenWidth; x += 8) {
        const uint64_t changed = Word(row + x) ^ Word(old + x);
        if (changed == 0) continue;
        // Which byte is the first pixel depends on the machine's byte order.
        const int low = std::countr_zero(changed) / 8, high = 7 - std::countl_zero(changed) / 8;
        const bool little = std::endian::native == std::endian::little;
        const int first = x + (little ? low : 7 - high), last = x + (little ? high : 7 - low);
        if (begin >= 0 && first - end >= kJoinGap) {
            runs_.push_back({row16, static_cast<int16_t>(begin), static_cast<int16_t>(end)});
            begin = -1;
        }
        if (begin < 0) begin = first;
        end = last + 1;
    }
    if (begin >= 0) runs_.push_back({row16, static_cast<int16_t>(begin), static_cast<int16_t>(end)});
}

bool ScreenChanges::Take(const uint8_t* screen) {
    runs_.clear();
    for (int y = 0; y < kScreenHeight; ++y) {
        const uint8_t* row = screen + y * kScreenWidth;
        uint8_t* old = shown_ + y * kScreenWidth;
        if (!known_) {
            runs_.push_back({static_cast<int16_t>(y), 0, kScreenWidth});
        } else {
            if (std::memcmp(row, old, kScreenWidth) == 0) continue;
            FindRuns(y, row, old);
        }
        std::memcpy(old, row, kScreenWidth);
    }
    known_ = true;
    return !runs_.empty();
}
