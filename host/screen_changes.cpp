// Finding the changed span of each screen row against the copy last taken.
#include "host/screen_changes.h"

#include <cstring>

namespace {

uint64_t Word(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The span of the row that differs from old, eight pixels at a time; the row is known to differ.
RowSpan Differing(const uint8_t* row, const uint8_t* old) {
    int begin = 0, end = kScreenWidth;  // kScreenWidth is a multiple of 8
    while (Word(row + begin) == Word(old + begin)) begin += 8;
    while (Word(row + end - 8) == Word(old + end - 8)) end -= 8;
    while (row[begin] == old[begin]) ++begin;
    while (row[end - 1] == old[end - 1]) --end;
    return {static_cast<int16_t>(begin), static_cast<int16_t>(end)};
}

}  // namespace

static_assert(kScreenWidth % 8 == 0);

bool ScreenChanges::Take(const uint8_t* screen) {
    firstRow_ = kScreenHeight;
    endRow_ = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
        const uint8_t* row = screen + y * kScreenWidth;
        uint8_t* old = shown_ + y * kScreenWidth;
        if (known_ && std::memcmp(row, old, kScreenWidth) == 0) {
            rows_[y] = {};
            continue;
        }
        rows_[y] = known_ ? Differing(row, old) : RowSpan{0, kScreenWidth};
        std::memcpy(old, row, kScreenWidth);
        if (firstRow_ > y) firstRow_ = y;
        endRow_ = y + 1;
    }
    if (endRow_ == 0) firstRow_ = 0;
    known_ = true;
    return endRow_ > firstRow_;
}
