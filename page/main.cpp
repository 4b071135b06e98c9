// The page's entry point: its settings, the script and the trace, then one flight after another.
#include <string>

#include "dos/console.h"
#include "dos/graphics.h"
#include "dos/process.h"
#include "flight/flight.h"
#include "flight/state.h"
#include "host/host.h"
#include "host/web/page.h"
#include "host/web/web_host.h"
#include "program/frame_end.h"
#include "program/script.h"
#include "flight/graphics_start.h"
#include "program/reset.h"
#include "output/trace.h"

namespace {

bool tracing = false;

// The trace line of the frame goes to the page before the program's frame end runs, which is
// where the program's own trace file takes it.
bool PageFrameEnd(uint32_t frame) {
    if (tracing) {
        char line[kTraceLineMax];
        size_t length = FormatTraceLine(frame, line);
        if (length > 0 && line[length - 1] == '\n') --length;
        SendTraceLine(line, length);
    }
    return ProgramFrameEnd(frame);
}

// Exit (Ctrl-Break, a failed graphics start) ends the page's program too; the page says so.
void TellPage(int& code) {
    TellPageExited(code);
}

}  // namespace

int main() {
    const PageSettings settings = ReadPageSettings();
    static WebHost host({settings.fps});
    static Script script;
    const std::string scriptText = ReadPageText(PageText::Script);
    const bool scripted = !scriptText.empty();
    if (scripted) {
        std::string error;
        if (!ParseScript(scriptText, ReadPageText(PageText::ScriptUrl), script, &error)) {
            ShowPageError(error.c_str());
            return 1;
        }
    }
    tracing = settings.tracing;
    AddExitHook(TellPage);

    for (;;) {
        ResetToPowerOn();
        SetCommandTail(ReadPageText(PageText::StarCount));
        SetHost(&host);
        SetInstalledAdapter(host.Open());
        // No snapshot writer: the page writes no files, snapshots are the headless run's.
        InstallFrameEnd({settings.frames, scripted ? &script : nullptr});
        SetFrameEndHandler(PageFrameEnd);

        StartGraphics();
        RunFlight();
        const bool restart = host.TakeRestart();
        const bool quit = flight.quitRequested;
        SetTextMode(3);
        if (!restart) WaitForRestart(quit ? 1 : 2, FrameNumber() - 1);
        host.TakeRestart();
    }
}
