// SPDX-License-Identifier: GPL-2.0-or-later
// The points of a line as the graphics services plot them, for LineTo and Rectangle and for
// whatever must store the same pixels without drawing (the panel's glyph covers).
#pragma once

namespace line_points {

// k * delta / n rounded to the nearest integer, halves away from zero, for k = 0, 1, ..., n
// (n > 0, |delta| <= n): the quotient and remainder of (2 |k delta| + n) / 2n, kept from one k
// to the next, where the dividend grows by 2 |delta| <= 2n, so the quotient by at most 1.
class RoundedSteps {
public:
    RoundedSteps(int delta, int n)
        : remainder_(n), growth_(2 * (delta < 0 ? -delta : delta)), divisor_(2 * n),
          negative_(delta < 0) {}
    int Value() const { return negative_ ? -quotient_ : quotient_; }
    void Next() {
        remainder_ += growth_;
        if (remainder_ >= divisor_) {
            remainder_ -= divisor_;
            ++quotient_;
        }
    }

private:
    int quotient_ = 0, remainder_, growth_, divisor_;
    bool negative_;
};

// plot(x, y) for each point from (x1, y1) to (x2, y2), both ends included: a step a point
// along the longer axis, the other axis rounded; a line of no length is its one point.
template <typename Plot>
inline void ForEachPoint(int x1, int y1, int x2, int y2, Plot&& plot) {
    const int dx = x2 - x1, dy = y2 - y1;
    const int adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const int n = adx > ady ? adx : ady;
    if (n == 0) {
        plot(x1, y1);
        return;
    }
    if (adx >= ady) {
        const int stepX = dx < 0 ? -1 : 1;
        RoundedSteps minor(dy, n);
        for (int k = 0; k <= n; ++k, minor.Next()) plot(x1 + k * stepX, y1 + minor.Value());
    } else {
        const int stepY = dy < 0 ? -1 : 1;
        RoundedSteps minor(dx, n);
        for (int k = 0; k <= n; ++k, minor.Next()) plot(x1 + minor.Value(), y1 + k * stepY);
    }
}

}  // namespace line_points
