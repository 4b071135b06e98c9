// SPDX-License-Identifier: GPL-2.0-or-later
// The autopilot in the program: a new seed, and the plan as the lines of a script.
#include "program/autopilot_run.h"

#include <cmath>
#include <random>

#include "flight/catalogue.h"
#include "flight/state.h"
#include "program/script.h"

namespace {

// The flight's zone and wrap come when firstStar reaches these indices, so when the camera has
// passed the star before each.
constexpr int kZoneIndex = 6800;
constexpr int kWrapIndex = 6900;

AutopilotCourse CourseFor(int count) {
    return {CatalogueDepth(kZoneIndex - count - 1), CatalogueDepth(kWrapIndex - count - 1)};
}

}  // namespace

Autopilot StartAutopilot(uint64_t seed, int count) {
    return Autopilot(seed, count, CourseFor(count));
}

Autopilot StartAutopilotNow(uint64_t seed, uint32_t after) {
    const int count = flight.starCount;
    const AutopilotStart start{after, flight.speed,
                               static_cast<uint64_t>(std::llround(flight.position * 1000))};
    return Autopilot(seed, count, CourseFor(count), start);
}

uint64_t NewAutopilotSeed() {
    std::random_device device;
    const uint64_t high = device(), low = device();
    return ((high << 32) | low) % 1000000000u;
}

std::string AutopilotScript(uint64_t seed, int count, uint32_t frames) {
    std::string text = "# warpfield autopilot, seed " + std::to_string(seed) + ", " +
                       std::to_string(count) + " stars: keys and Shift changes by frame\n";
    Autopilot plan = StartAutopilot(seed, count);
    for (uint32_t frame = 1; frame <= frames && frame != 0; ++frame) {
        const AutopilotFrame next = plan.Next();
        const std::string number = std::to_string(frame);
        if (!next.keys.empty()) {
            text += number + " key";
            for (const AutopilotKey& key : next.keys) text += ' ' + KeyName({key.extended, key.code});
            text += '\n';
        }
        if (next.shift >= 0)
            text += number + " shift " + ShiftName(static_cast<uint8_t>(next.shift)) + '\n';
    }
    text += std::to_string(frames) + " end\n";
    return text;
}
