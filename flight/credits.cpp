// SPDX-License-Identifier: GPL-2.0-or-later
// The opening credits: one step of the scroll, black over last step's white, white a row higher.
#include "flight/credits.h"

#include "flight/state.h"
#include "font/font.h"
#include "panel/panel.h"

namespace {
struct CreditsLine {
    const char* text;
    int offset;
};
constexpr CreditsLine kCreditsLines[] = {
    {"Brix 92", 30}, {"I need a job", 20}, {"call holland", 10}, {"20 615879", 0}};
}  // namespace

void DrawCredits() {
    FlightState& f = flight;
    f.speed = static_cast<int16_t>(f.speed + 40);
    for (const CreditsLine& line : kCreditsLines) {
        textColour = 0;
        DrawText(250, static_cast<int16_t>(f.creditsY - line.offset), line.text);
        textColour = 15;
        DrawText(250, static_cast<int16_t>(f.creditsY - line.offset - 1), line.text);
    }
    f.creditsY = static_cast<int16_t>(f.creditsY - 1);
    ShowField(kFieldSpeed, f.speed);
}
