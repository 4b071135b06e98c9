// SPDX-License-Identifier: GPL-2.0-or-later
// Writing the trace: the flight's fields, the screen's and the speaker's CRCs, a line a frame.
#include "output/trace.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "flight/catalogue.h"
#include "flight/state.h"
#include "panel/panel.h"
#include "output/crc32.h"
#include "output/number_text.h"
#include "dos/graphics.h"
#include "dos/process.h"
#include "dos/speaker.h"
#include "output/output_files.h"

namespace {

// One trace for the whole program: opening, writing and closing all act on this object.
LineFile traceFile;

// Appends to a fixed buffer; the longest line is far below kTraceLineMax.
class LineWriter {
public:
    explicit LineWriter(char* buffer) : start_(buffer), at_(buffer) {}
    // Copies without a terminating null and without JSON escaping, so names must be free of
    // quotes, backslashes and control characters.
    void Text(const char* text) {
        const size_t n = std::strlen(text);
        std::memcpy(at_, text, n);
        at_ += n;
    }
    void Key(const char* name) {
        *at_++ = first_ ? '{' : ',';
        first_ = false;
        *at_++ = '"';
        Text(name);
        *at_++ = '"';
        *at_++ = ':';
    }
    void Int(const char* name, long long value) {
        Key(name);
        // The limit passed here holds only if the caller's buffer really has kTraceLineMax
        // characters; ptr is one past the last digit.
        at_ = std::to_chars(at_, start_ + kTraceLineMax, value).ptr;
    }
    void Real(const char* name, double value) {
        Key(name);
        at_ += ShortestText(value, at_);
    }
    void Bool(const char* name, bool value) {
        Key(name);
        Text(value ? "true" : "false");
    }
    void Hex(const char* name, uint32_t value) {
        Key(name);
        *at_++ = '"';
        static constexpr char kDigits[] = "0123456789abcdef";
        // Highest four bits first, leading zeros kept, so there are eight digits for any value:
        // 0x1a2b gives "00001a2b". The quotes are needed because JSON has no hexadecimal numbers.
        for (int shift = 28; shift >= 0; shift -= 4) *at_++ = kDigits[(value >> shift) & 15];
        *at_++ = '"';
    }
    size_t End() {
        *at_++ = '}';
        *at_++ = '\n';
        // The length counts the line end; no null follows it, so WriteTraceLine passes the length
        // along.
        return static_cast<size_t>(at_ - start_);
    }

private:
    char* start_;
    char* at_;
    bool first_ = true;
};

}  // namespace

bool OpenTrace(const std::string& path, std::string* error) {
    return traceFile.Open(path, "trace", error);
}

bool TraceOpen() {
    return traceFile.IsOpen();
}

void WriteTraceLine(uint32_t frame) {
    // Without an open trace this returns before any CRC is computed.
    if (!traceFile.IsOpen()) return;
    char line[kTraceLineMax];
    const size_t n = FormatTraceLine(frame, line);
    traceFile.Append(std::string_view(line, n));
    traceFile.FlushIfDue();
}

bool CloseTrace(std::string* error) {
    return traceFile.Close(error);
}

// Reads the globals as they stand at the call and never touches traceFile, so it works with no
// trace open. The order of the calls is the order of the keys in the line.
size_t FormatTraceLine(uint32_t frame, char* buffer) {
    const FlightState& s = flight;
    LineWriter w(buffer);
    w.Int("frame", frame);
    w.Real("position", s.position);
    w.Int("firstStar", s.firstStar);
    w.Int("speed", s.speed);
    w.Int("enlarge", s.enlarge);
    w.Int("prevEnlarge", s.prevEnlarge);
    w.Int("viewX", s.viewX);
    w.Int("viewY", s.viewY);
    w.Int("targetX", s.targetX);
    w.Int("targetY", s.targetY);
    w.Int("markX", s.markX);
    w.Int("markY", s.markY);
    w.Int("trackedStar", s.trackedStar);
    w.Int("starCount", s.starCount);
    w.Int("bandSize", s.bandSize);
    w.Int("creditsY", s.creditsY);
    w.Int("randomSeed", randomSeed);
    w.Bool("quitRequested", s.quitRequested);
    w.Bool("soundOn", s.soundOn);
    w.Bool("starMarked", s.starMarked);
    w.Bool("following", s.following);
    w.Bool("autoSteer", s.autoSteer);
    w.Bool("warp", s.warp);
    w.Bool("selecting", s.selecting);
    w.Bool("panelHidden", panelHidden);
    w.Hex("screen", ScreenCrc());
    w.Hex("speaker", SpeakerCrc());
    w.Int("tone", SpeakerTone());
    w.Int("bells", BellCount());
    return w.End();
}

uint32_t ScreenCrc() {
    return Crc32(ScreenPixels(), kScreenPixels);
}

// Each event's CRC is fed into the next, and no events give 0. Only hz counts: 880 (0x0370) then
// silence adds the bytes 'S', 0x70, 0x03, 'N'.
uint32_t SpeakerCrc() {
    const SpeakerEvent* events = SpeakerEvents();
    const unsigned count = SpeakerEventCount();
    uint32_t crc = 0;
    for (unsigned i = 0; i < count; ++i) {
        const uint16_t hz = events[i].hz;
        if (hz == 0) {
            const uint8_t silence = 'N';
            crc = Crc32(&silence, 1, crc);
        } else {
            // Split by shifts, so the CRC does not depend on the machine's byte order.
            const uint8_t tone[3] = {'S', static_cast<uint8_t>(hz & 0xFF),
                                     static_cast<uint8_t>(hz >> 8)};
            crc = Crc32(tone, 3, crc);
        }
    }
    return crc;
}
