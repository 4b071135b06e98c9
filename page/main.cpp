// SPDX-License-Identifier: GPL-2.0-or-later
// The page's entry point: its settings, the script and the trace, then one flight after another,
// a frame at a time on the page's calls of WebTurn.
#include <memory>
#include <optional>
#include <string>

#include "dos/console.h"
#include "dos/graphics.h"
#include "dos/process.h"
#include "dos/speaker.h"
#include "flight/flight.h"
#include "flight/graphics_start.h"
#include "flight/state.h"
#include "host/host.h"
#include "host/web/page.h"
#include "host/web/web_host.h"
#include "output/trace.h"
#include "program/autopilot_run.h"
#include "program/frame_end.h"
#include "program/options.h"
#include "program/reset.h"
#include "program/script.h"

namespace {

PageSettings settings;
std::unique_ptr<WebHost> host;
Script script;
bool scripted = false;

// Where the flight stands between two calls of WebTurn.
enum class Stage {
    None,      // no flight (a bad script)
    FrameEnd,  // a frame end's first part is done; its rest follows the page's turn
    Ended,     // the flight is over; the next call is a restart
};
Stage stage = Stage::None;
uint32_t frameEnding = 0;  // the frame whose end waits for its rest
bool flown = false;        // a frame flown since the set-up (frame 0's end ignores Esc)
std::optional<Autopilot> autopilot;  // the Autopilot button's, or ?autopilot=SEED's

// The seed the page gives, when its autopilot is on.
std::optional<uint64_t> AutopilotSeed() {
    uint64_t seed = 0;
    if (!ParseSeed(ReadPageText(PageText::AutopilotSeed), seed)) return std::nullopt;
    return seed;
}

void HandedBack() {
    autopilot.reset();
    TellAutopilotHandedBack();
}

// The frame end's first part, before the page's turn: the trace line of the frame goes to the
// page, then the screen and the sound. The rest, ProgramFrameEnd (where the program's own
// trace file would take the line), runs after the turn, at the next call.
bool PageFrameEnd(uint32_t frame) {
    if (settings.tracing) {
        char line[kTraceLineMax];
        size_t length = FormatTraceLine(frame, line);
        if (length > 0 && line[length - 1] == '\n') --length;
        SendTraceLine(line, length);
    }
    host->Show();
    frameEnding = frame;
    stage = Stage::FrameEnd;
    return false;
}

// Exit (Ctrl-Break, a failed graphics start) ends the page's program too; the page says so.
void TellPage(int& code) {
    TellPageExited(code);
}

// A flight from power-on to its frame 0's end, then the page's turn.
void StartFlight() {
    host->TakeRestart();
    ResetToPowerOn();
    SetCommandTail(ReadPageText(PageText::StarCount));
    SetHost(host.get());
    SetInstalledAdapter(host->Open());
    // No snapshot writer: the page writes no files, snapshots are the headless run's.
    FrameEndSettings frameEnd{settings.frames, scripted ? &script : nullptr};
    frameEnd.handedBack = HandedBack;
    InstallFrameEnd(frameEnd);
    SetFrameEndHandler(PageFrameEnd);

    StartGraphics();
    SetUpFlight();
    // Each flight of the page's autopilot is the seed's flight from its start, as --autopilot.
    autopilot.reset();
    if (const std::optional<uint64_t> seed = AutopilotSeed(); seed && !scripted) {
        autopilot.emplace(StartAutopilot(*seed, flight.starCount));
        SetAutopilot(&*autopilot);
    }
    flown = false;
    EndFrame();  // frame 0: the state after set-up
    ScheduleTurn(host->WaitMs());
}

}  // namespace

// The page's turn is over: the frame end's rest, then the next frame and its end's first part;
// or, after the last frame, the flight's end. What RunFlight does, a frame a call.
extern "C" void WebTurn() {  // exported by the link (page/CMakeLists.txt)
    if (stage == Stage::None) return;
    if (stage == Stage::Ended) {
        StartFlight();
        return;
    }
    if (host->PauseHold()) {
        ScheduleTurn(host->WaitMs());
        return;
    }
    const bool ends = ProgramFrameEnd(frameEnding);
    if (!ends && !(flown && flight.quitRequested)) {
        FlyFrame();
        flown = true;
        ScheduleTurn(host->WaitMs());
        return;
    }
    NoSound();
    const bool restart = host->TakeRestart();
    const bool quit = flight.quitRequested;
    SetTextMode(3);
    if (restart) {
        StartFlight();
        return;
    }
    stage = Stage::Ended;
    ShowFlightEnded(quit ? 1 : 2, FrameNumber() - 1);
}

// The Autopilot button: on, the seed the page gives takes the flight up where it stands; off,
// the person has it. Between two turns, so the next frame's keys come from whichever it is.
extern "C" void WebAutopilot(int on) {  // exported by the link (page/CMakeLists.txt)
    if (stage != Stage::FrameEnd || scripted) return;
    SetAutopilot(nullptr);
    autopilot.reset();
    if (!on) return;
    if (const std::optional<uint64_t> seed = AutopilotSeed()) {
        autopilot.emplace(StartAutopilotNow(*seed, frameEnding));
        SetAutopilot(&*autopilot);
    }
}

int main() {
    settings = ReadPageSettings();
    host = std::make_unique<WebHost>(WebSettings{settings.fps});
    const std::string scriptText = ReadPageText(PageText::Script);
    scripted = !scriptText.empty();
    if (scripted) {
        std::string error;
        if (!ParseScript(scriptText, ReadPageText(PageText::ScriptUrl), script, &error)) {
            ShowPageError(error.c_str());
            return 1;
        }
    }
    AddExitHook(TellPage);
    StartFlight();
    return 0;
}
