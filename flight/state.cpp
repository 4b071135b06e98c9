// SPDX-License-Identifier: GPL-2.0-or-later
// The one flight state and its reset to the start values.
#include "flight/state.h"

FlightState flight;

void ResetFlightState() {
    static const FlightState start{};
    flight = start;
}
