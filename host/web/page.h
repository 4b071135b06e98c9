// SPDX-License-Identifier: GPL-2.0-or-later
// The page's side of the program (page.js): its settings, its text fields, the trace lines and ends.
#pragma once

#include <cstddef>
#include <string>

#include "host/clock.h"

struct PageSettings {
    int fps = kTickRate;  // ?fps=N
    unsigned frames = 0;  // ?frames=N: the run ends after frame N; 0 for no limit
    bool tracing = false;  // ?trace=1, or a script or frames given: the trace lines to the page
};
PageSettings ReadPageSettings();

// The page's texts: the star-count field, the script (empty when there is none), its URL, the
// autopilot's seed (empty when it is off).
enum class PageText { StarCount = 0, Script = 1, ScriptUrl = 2, AutopilotSeed = 3 };
std::string ReadPageText(PageText which);

// One trace line, without its line end.
void SendTraceLine(const char* line, size_t length);
// A line saying why the flight cannot start (a bad script).
void ShowPageError(const char* line);
// Exit ended the program (Ctrl-Break, a failed graphics start), with this code.
void TellPageExited(int code);
// Shows how the flight ended (1 Esc, 2 the end of a scripted run, after frame last); the page
// calls WebTurn again for a restart.
void ShowFlightEnded(int how, unsigned last);
// The page's next call of WebTurn, after this many milliseconds (0: after the page's events
// waiting now, without the timers' floor).
void ScheduleTurn(double ms);
// A person's key took the flight back from the autopilot.
void TellAutopilotHandedBack();
