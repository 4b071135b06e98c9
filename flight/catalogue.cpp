// SPDX-License-Identifier: GPL-2.0-or-later
// The random source and the 7000-star catalogue it generates, the same on every run.
#include "flight/catalogue.h"

#include "flight/state.h"
#include "panel/panel.h"
#include "dos/console.h"
#include "dos/graphics.h"

uint16_t NextRandom(uint16_t n) {
    randomSeed = randomSeed * 134775813u + 1u;  // unsigned: wraps mod 2^32
    if (n == 0) return 0;
    return static_cast<uint16_t>((randomSeed >> 16) % n);
}

int16_t CatalogueDepth(int index) {
    // A star takes seven draws, of which only the first, its depth step, counts here; every
    // draw advances the seed whatever its range.
    constexpr int kDrawsPerStar = 7;
    uint32_t seed = 0;
    int16_t z = 1;
    for (int i = 1; i <= index; ++i) {
        seed = seed * 134775813u + 1u;
        const uint16_t n = static_cast<uint16_t>(i % 17);
        const uint16_t step = n == 0 ? 0 : static_cast<uint16_t>((seed >> 16) % n);
        z = static_cast<int16_t>(z + step + 1);
        for (int d = 1; d < kDrawsPerStar; ++d) seed = seed * 134775813u + 1u;
    }
    return z;
}

void BuildCatalogue() {
    DrawPanel();
    int16_t z = 1;
    for (int i = 1; i <= kCatalogueSize; ++i) {
        z = static_cast<int16_t>(z + NextRandom(static_cast<uint16_t>(i % 17)) + 1);
        // Each product is the first draw times the second: the draws are sequenced by hand.
        const uint16_t a1 = NextRandom(177);
        const uint16_t a = static_cast<uint16_t>(a1 * NextRandom(177));
        const uint16_t b1 = NextRandom(137);
        const uint16_t b = static_cast<uint16_t>(b1 * NextRandom(137));
        const uint16_t rx = NextRandom(static_cast<uint16_t>(2 * a));
        const uint16_t ry = NextRandom(static_cast<uint16_t>(2 * b));
        flight.stars[i] = {z, static_cast<int16_t>(rx - a), static_cast<int16_t>(ry - b)};
    }
    SetLineStyle(0, 0x55, 1);
    WriteConsole("\a");
}
