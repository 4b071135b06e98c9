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

// Eight pixels at a time, 32 at a time where none of them changed (most of a row, most frames);
// the changed words are copied into the copy as they are found. The changed pixels of one word
// are always one run (fewer than kJoinGap lie between any two of them), from its first changed
// byte to its last.
void ScreenChanges::FindRuns(int y, const uint8_t* row, uint8_t* old) {
    static_assert(kJoinGap >= 7 && kScreenWidth % 32 == 0);
    const auto row16 = static_cast<int16_t>(y);
    int begin = -1, end = -1;  // the run being gathered, none yet
    for (int block = 0; block < kScreenWidth; block += 32) {
        uint64_t any = 0;
        for (int x = block; x < block + 32; x += 8) any |= Word(row + x) ^ Word(old + x);
        if (any == 0) continue;
        for (int x = block; x < block + 32; x += 8) {
            const uint64_t now = Word(row + x), changed = now ^ Word(old + x);
            if (changed == 0) continue;
            std::memcpy(old + x, &now, sizeof now);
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
    }
    if (begin >= 0) runs_.push_back({row16, static_cast<int16_t>(begin), static_cast<int16_t>(end)});
}

bool ScreenChanges::Take(const uint8_t* screen) {
    runs_.clear();
    if (!known_) {
        for (int y = 0; y < kScreenHeight; ++y)
            runs_.push_back({static_cast<int16_t>(y), 0, kScreenWidth});
        std::memcpy(shown_, screen, kScreenPixels);
        known_ = true;
        return true;
    }
    for (int y = 0; y < kScreenHeight; ++y)
        FindRuns(y, screen + y * kScreenWidth, shown_ + y * kScreenWidth);
    return !runs_.empty();
}
