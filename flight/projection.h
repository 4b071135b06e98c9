// What every pass over the star window shares: the projection, the draw and erase bounds,
// the depth colour and the pixel of a projected offset.
#pragma once

#include <cmath>
#include <cstdint>

#include "flight/state.h"
#include "dos/graphics.h"

namespace projection {

inline int Abs(int v) { return v < 0 ? -v : v; }

// The star's offset from the centre, view offset included: the product truncated to 32 bits,
// the sum with the view stored as its low 16 bits.
inline TrailEntry ProjectStar(const Star& star, double position, double enlarge, int viewX,
                              int viewY) {
    const double factor = enlarge / ((star.z - position) + 1);
    return {static_cast<int16_t>(static_cast<int32_t>(std::trunc(star.x * factor)) + viewX),
            static_cast<int16_t>(static_cast<int32_t>(std::trunc(star.y * factor)) + viewY)};
}

inline bool Moved(TrailEntry now, TrailEntry old) { return now.x != old.x || now.y != old.y; }

// Drawn unless out on both axes at once; the viewport clips what lies out on one.
inline bool WithinDrawBounds(TrailEntry p) { return Abs(p.x) < 300 || Abs(p.y) < 100; }
inline bool WithinEraseBounds(TrailEntry p) { return Abs(p.x) <= 300 && Abs(p.y) <= 100; }

inline uint8_t DepthColour(const FlightState& f, int slot, int bandSize) {
    int band = slot / bandSize;
    if (band > 5) band = 5;  // after F9 in mid-frame, or for counts such as 12
    return f.depthColours[band];
}

// The pixel of an offset: the centre of projection is (300, 100) of the star field.
inline void PlotAtOffset(TrailEntry p, uint16_t colour) {
    PutPixel(static_cast<int16_t>(p.x + 300), static_cast<int16_t>(p.y + 100), colour);
}

}  // namespace projection
