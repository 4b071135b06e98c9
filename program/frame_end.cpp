// SPDX-License-Identifier: GPL-2.0-or-later
// The program's frame end: trace and snapshots, the host's turn, scripted keys, the record.
#include "program/frame_end.h"

#include <cstdio>
#include <string_view>

#include "autopilot/autopilot.h"
#include "dos/graphics.h"
#include "dos/keyboard.h"
#include "dos/process.h"
#include "dos/speaker.h"
#include "flight/state.h"
#include "host/host.h"
#include "output/output_files.h"
#include "system/process.h"
#include "program/script.h"
#include "output/trace.h"
#include "output/wav.h"

namespace {

FrameEndSettings settings;
uint8_t hostShift = 0;    // the Shift flags as the host last left them
uint8_t scriptShift = 0;  // the scripted Shift state now held

Autopilot* autopilot = nullptr;
unsigned autopilotTail = 0;  // the key queue's tail after the autopilot's last keys

LineFile recordFile;
uint8_t recordedShift = 0;  // the Shift state the record has given so far

// "F key NAME..." for the keys pushed from queue position begin to end, and "F shift ..."
// when the Shift state differs from the one recorded last.
void RecordInput(uint32_t frame, unsigned begin, unsigned end) {
    if (begin != end) {
        std::string line = std::to_string(frame) + " key";
        for (unsigned at = begin; at != end; ++at) {
            ScriptKey key{false, KeyQueueByte(at)};
            if (key.code == 0 && at + 1 != end) key = {true, KeyQueueByte(++at)};
            line += ' ';
            line += KeyName(key);
        }
        line += '\n';
        recordFile.Append(line);
    }
    const uint8_t shift = ShiftFlags() & (kLeftShift | kRightShift);
    if (shift != recordedShift) {
        recordedShift = shift;
        char line[64];
        recordFile.Append(std::string_view(
            line, static_cast<size_t>(
                      std::snprintf(line, sizeof line, "%u shift %s\n", frame, ShiftName(shift)))));
    }
}

void RecordEnd(uint32_t frame) {
    char line[32];
    recordFile.Append(std::string_view(
        line, static_cast<size_t>(std::snprintf(line, sizeof line, "%u end\n", frame))));
}

void WriteSnapshots(const ScriptFrame& entry) {
    if (!settings.writeSnapshot) return;
    for (const std::string& path : entry.snaps) {
        std::string error;
        if (!settings.writeSnapshot(path, &error)) {
            std::fprintf(stderr, "warpfield: %s\n", error.c_str());
            Exit(2);
        }
    }
}

}  // namespace

bool OpenRecord(const std::string& path, std::string* error) {
    recordedShift = 0;
    if (!recordFile.Open(path, "record", error)) return false;
    recordFile.Append("# warpfield recording: keys and Shift changes by frame\n");
    recordFile.Flush();
    return true;
}

void InstallFrameEnd(const FrameEndSettings& newSettings) {
    settings = newSettings;
    hostShift = ShiftFlags();
    scriptShift = 0;
    SetAutopilot(settings.autopilot);
    SetFrameEndHandler(ProgramFrameEnd);
}

void SetAutopilot(Autopilot* newAutopilot) {
    autopilot = newAutopilot;
    autopilotTail = KeyQueueTail();
    scriptShift = 0;
}

Autopilot* CurrentAutopilot() {
    return autopilot;
}

bool ProgramFrameEnd(uint32_t frame) {
    const Script* script = settings.script;

    // (1) The trace point of frame F, then its snapshots and its sound.
    WriteTraceLine(frame);
    if (script)
        if (const ScriptFrame* entry = script->Find(frame)) WriteSnapshots(*entry);
    CaptureFrameSound();
    if (settings.capture) settings.capture();

    // (2) The host's turn. It sees the Shift state as it left it, without the script's.
    const unsigned queueBefore = KeyQueueTail();
    SetShiftFlags(hostShift);
    bool hostEnds = false;
    if (Host* host = CurrentHost()) hostEnds = host->TakeTurn(frame);
    hostShift = ShiftFlags();

    // (3) The scripted keys and Shift state of frame F + 1.
    if (script && frame != UINT32_MAX) {
        if (const ScriptFrame* next = script->Find(frame + 1)) {
            for (const ScriptKey& key : next->keys) {
                if (key.extended)
                    PushExtendedKey(key.code);
                else
                    PushKey(key.code);
            }
            if (next->shift >= 0) scriptShift = static_cast<uint8_t>(next->shift);
        }
    }
    // A key or a Shift key of a person's since the autopilot's own: the flight is theirs again.
    if (autopilot && (KeyQueueTail() != autopilotTail || hostShift != 0)) {
        SetAutopilot(nullptr);
        if (settings.handedBack) settings.handedBack();
    }
    if (autopilot && frame != UINT32_MAX) {
        while (autopilot->NextFrame() < frame + 1) autopilot->Next();
        if (autopilot->NextFrame() == frame + 1) {
            const AutopilotFrame next = autopilot->Next();
            for (const AutopilotKey& key : next.keys) {
                if (key.extended)
                    PushExtendedKey(key.code);
                else
                    PushKey(key.code);
            }
            if (next.shift >= 0) scriptShift = static_cast<uint8_t>(next.shift);
        }
        autopilotTail = KeyQueueTail();
    }
    SetShiftFlags(static_cast<uint8_t>(hostShift | scriptShift));

    const bool ends = (settings.frames != 0 && frame == settings.frames) ||
                      (script && script->hasEnd && frame == script->endFrame) || hostEnds ||
                      EndRequested();

    // (4) The record: what the next frame finds waiting, and an end that no key explains.
    if (recordFile.IsOpen()) {
        RecordInput(frame + 1, queueBefore, KeyQueueTail());
        if (ends) RecordEnd(frame);
        recordFile.Flush();
    }

    // (5) The next frame's speaker events start afresh.
    ClearSpeakerEvents();

    // (6) The soak compares the memory after its frame with the memory at the last frame.
    if (settings.memoryReportFrame != 0 && (frame == settings.memoryReportFrame || ends))
        std::fprintf(stderr, "warpfield: memory after frame %u: %ld KB\n", frame,
                     platform::MemoryInUseKb());

    // (7) A run that must end by itself, whose script has nothing left for it, never would.
    if (settings.mustEnd && !ends && !flight.quitRequested && !(script && script->hasEnd) &&
        (!script || script->frames.empty() || frame >= script->frames.rbegin()->first)) {
        std::fprintf(stderr,
                     "warpfield: the script is used up after frame %u and the flight goes on; "
                     "a headless run needs --frames N, or a script with an end or with Esc "
                     "as the first key of a frame\n",
                     frame);
        Exit(2);
    }
    return ends;
}

void ResetFrameEnd() {
    settings = FrameEndSettings{};
    autopilot = nullptr;
    hostShift = 0;
    scriptShift = 0;
    recordFile.Close(nullptr);
    recordedShift = 0;
}
