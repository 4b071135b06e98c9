// The page's entry point: its settings, the script and the trace, then one flight after another.
#include <emscripten.h>

#include <string>

#include "flight/flight.h"
#include "flight/state.h"
#include "dos/console.h"
#include "dos/graphics.h"
#include "dos/process.h"
#include "host/host.h"
#include "dos/keyboard.h"
#include "shell/script.h"
#include "dos/speaker.h"
#include "host/web/web_host.h"
#include "shell/frame_end.h"
#include "shell/startup.h"
#include "shell/trace.h"

// The page's settings (page.js reads them from the query string) and its text fields.
EM_JS(int, web_fps, (), { return Module.wfSettings.fps; });
EM_JS(unsigned, web_frames, (), { return Module.wfSettings.frames; });
EM_JS(int, web_tracing, (), { return Module.wfSettings.trace ? 1 : 0; });
// Text 0 is the star-count field, text 1 the script (empty when there is none), text 2 its URL.
EM_JS(int, web_text_length, (int which), { return lengthBytesUTF8(Module.wfText(which)); });
EM_JS(void, web_text, (int which, char* buffer, int size),
      { stringToUTF8(Module.wfText(which), buffer, size); });
EM_JS(void, web_trace_line, (const char* line, int length),
      { Module.wfTraceLine(UTF8ToString(line, length)); });
EM_JS(void, web_error, (const char* line), { Module.wfError(UTF8ToString(line)); });
EM_JS(void, web_exited, (int code), { Module.wfExited(code); });
// Shows how the flight ended (1 Esc, 2 the end of a scripted run, after frame last) and waits
// for a restart.
EM_ASYNC_JS(void, web_wait_restart, (int how, unsigned last),
            { await Module.wfFlightEnded(how, last); });

namespace {

std::string Text(int which) {
    std::string text(static_cast<size_t>(web_text_length(which)) + 1, '\0');
    web_text(which, text.data(), static_cast<int>(text.size()));
    text.resize(text.size() - 1);
    return text;
}

bool tracing = false;

// The trace line of the frame goes to the page before the shell's frame end runs, which is
// where the shell's own trace file takes it.
bool PageFrameEnd(uint32_t frame) {
    if (tracing) {
        char line[kTraceLineMax];
        size_t length = FormatTraceLine(frame, line);
        if (length > 0 && line[length - 1] == '\n') --length;
        web_trace_line(line, static_cast<int>(length));
    }
    return ShellFrameEnd(frame);
}

// Exit (Ctrl-Break, a failed graphics start) ends the page's program too; the page says so.
void TellPage(int& code) {
    web_exited(code);
}

}  // namespace

int main() {
    static WebHost host({web_fps()});
    static Script script;
    const std::string scriptText = Text(1);
    const bool scripted = !scriptText.empty();
    if (scripted) {
        std::string error;
        if (!ParseScript(scriptText, Text(2), script, &error)) {
            web_error(error.c_str());
            return 1;
        }
        // The page writes no files: snapshots are the headless run's.
        for (auto& [frame, entry] : script.frames) entry.snaps.clear();
    }
    tracing = web_tracing() != 0;
    AddExitHook(TellPage);

    for (;;) {
        ResetMachine();
        SetCommandTail(Text(0));
        SetHost(&host);
        SetInstalledAdapter(host.Open());
        InstallFrameEnd({web_frames(), scripted ? &script : nullptr});
        SetFrameEndHandler(PageFrameEnd);

        StartGraphics();
        RunFlight();
        const bool restart = host.TakeRestart();
        const bool quit = flight.quitRequested;
        SetTextMode(3);
        if (!restart) web_wait_restart(quit ? 1 : 2, FrameNumber() - 1);
        host.TakeRestart();
    }
}
