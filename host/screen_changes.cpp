// Finding the runs of changed pixels of each screen row against the copy last taken.
#include "host/screen_changes.h"

#include <cstring>

namespace {

uint64_t Word(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

}  // namespace

static_assert(kScreenWidth % 8 == 0);

// Eight pixels at a time; a word that differs is looked at pixel by pixel.
void ScreenChanges::FindRuns(int y, const uint8_t* row, const uint8_t* old) {
    int begin = -1, end = -1;  // the run being gathered, none yet
    for (int x = 0; x < kScreenWidth; x += 8) {
        if (Word(row + x) == Word(old + x)) continue;
        for (int i = x; i < x + 8; ++i) {
            if (row[i] == old[i]) continue;
            if (begin >= 0 && i - end >= kJoinGap) {
                runs_.push_back({static_cast<int16_t>(y), static_cast<int16_t>(begin),
                                 static_cast<int16_t>(end)});
                begin = -1;
            }
            if (begin < 0) begin = i;
            end = i + 1;
        }
    }
    if (begin >= 0)
        runs_.push_back(
            {static_cast<int16_t>(y), static_cast<int16_t>(begin), static_cast<int16_t>(end)});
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
