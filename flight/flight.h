// The frame loop: set-up, then frames until Esc (or the host) ends the flight.
#pragma once

void RunFlight();
// Every module of the flight, font and panel back to its start values (for tests).
void ResetFlight();
