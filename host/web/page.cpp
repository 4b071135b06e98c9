// SPDX-License-Identifier: GPL-2.0-or-later
// The calls between the program and page.js, as hooks on the Module object.
#include "host/web/page.h"

#include <emscripten.h>

// The EM_JS functions run short pieces of JavaScript that read a setting or call a hook on Module,
// and the C++ functions below wrap them behind the types of page.h. Numbers pass straight through,
// while strings cross as UTF-8 bytes in the program's memory.
EM_JS(int, web_fps, (), { return Module.wfSettings.fps; });
EM_JS(unsigned, web_frames, (), { return Module.wfSettings.frames; });
EM_JS(int, web_tracing, (), { return Module.wfSettings.trace ? 1 : 0; });
EM_JS(int, web_text_length, (int which), { return lengthBytesUTF8(Module.wfText(which)); });
EM_JS(void, web_text, (int which, char* buffer, int size),
      { stringToUTF8(Module.wfText(which), buffer, size); });
// The length bounds the read, so the line needs no terminating zero; a zero byte before that would
// still end it.
EM_JS(void, web_trace_line, (const char* line, int length),
      { Module.wfTraceLine(UTF8ToString(line, length)); });
EM_JS(void, web_error, (const char* line), { Module.wfError(UTF8ToString(line)); });
EM_JS(void, web_exited, (int code), { Module.wfExited(code); });
EM_JS(void, web_flight_ended, (int how, unsigned last), { Module.wfFlightEnded(how, last); });
EM_JS(void, web_schedule_turn, (double ms), { Module.wfScheduleTurn(ms); });
EM_JS(void, web_autopilot_handed_back, (), { Module.wfAutopilotHandedBack(); });

PageSettings ReadPageSettings() {
    return {web_fps(), web_frames(), web_tracing() != 0};
}

std::string ReadPageText(PageText which) {
    const int n = static_cast<int>(which);
    // One byte more than the text, because stringToUTF8 also writes a terminating zero and cuts
    // the text to fit: 5 bytes of text need a size of 6.
    std::string text(static_cast<size_t>(web_text_length(n)) + 1, '\0');
    web_text(n, text.data(), static_cast<int>(text.size()));
    // Drops that zero, so an empty text comes back with size 0.
    text.resize(text.size() - 1);
    return text;
}

void SendTraceLine(const char* line, size_t length) {
    web_trace_line(line, static_cast<int>(length));
}
void ShowPageError(const char* line) { web_error(line); }
void TellPageExited(int code) { web_exited(code); }
void ShowFlightEnded(int how, unsigned last) { web_flight_ended(how, last); }
void ScheduleTurn(double ms) { web_schedule_turn(ms); }
void TellAutopilotHandedBack() { web_autopilot_handed_back(); }
