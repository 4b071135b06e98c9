// What changed on the 640 x 200 screen since it was last shown: a span of columns for each row.
#pragma once

#include <cstdint>

#include "host/host.h"

// The columns [begin, end) of one row from its first changed pixel to its last; empty if none.
struct RowSpan {
    int16_t begin = 0, end = 0;
    bool Empty() const { return begin >= end; }
    bool operator==(const RowSpan&) const = default;
};

// Keeps a copy of the screen as last taken, so that a host redraws only what the flight changed.
class ScreenChanges {
public:
    // The next Take finds every row changed: nothing is known of what is shown.
    void Forget() { known_ = false; }
    // Compares the screen with the copy, records the spans and takes the screen as the new copy.
    // False when nothing changed.
    bool Take(const uint8_t* screen);
    const RowSpan& Row(int y) const { return rows_[y]; }
    // The changed rows lie in [FirstRow, EndRow); empty when nothing changed.
    int FirstRow() const { return firstRow_; }
    int EndRow() const { return endRow_; }

private:
    uint8_t shown_[kScreenPixels] = {};
    RowSpan rows_[kScreenHeight];
    int firstRow_ = 0, endRow_ = 0;
    bool known_ = false;
};
