// The shell's frame end: trace and snapshots, the host's turn, scripted keys, the record.
#include "shell/frame_end.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/resource.h>

#include "dos/console.h"
#include "dos/graphics.h"
#include "host/host.h"
#include "dos/keyboard.h"
#include "host/png.h"
#include "shell/script.h"
#include "dos/speaker.h"
#include "shell/printable.h"
#include "shell/trace.h"

namespace {

FrameEndSettings settings;
uint8_t hostShift = 0;    // the Shift flags as the host last left them
uint8_t scriptShift = 0;  // the scripted Shift state now held

std::FILE* recordFile = nullptr;
std::string recordPath;
uint8_t recordedShift = 0;  // the Shift state the record has given so far
bool recordHookAdded = false;

std::string RecordError(int error) {
    return "cannot write record " + Printable(recordPath) + ": " + std::strerror(error);
}

[[noreturn]] void RecordFailed(int error) {
    std::fclose(recordFile);
    recordFile = nullptr;
    std::fprintf(stderr, "warpfield: %s\n", RecordError(error).c_str());
    Exit(2);
}

void CloseRecordAtExit(int& code) {
    if (!recordFile) return;
    std::FILE* f = recordFile;
    recordFile = nullptr;
    const bool flushed = std::fflush(f) == 0;
    const int saved = errno;
    if (std::fclose(f) != 0 || !flushed) {
        std::fprintf(stderr, "warpfield: %s\n", RecordError(flushed ? errno : saved).c_str());
        if (code < 2) code = 2;
    }
}

void PutRecord(const char* text, size_t length) {
    if (std::fwrite(text, 1, length, recordFile) != length) RecordFailed(errno);
}

// "F key NAME..." for the keys pushed from queue position begin to end, and "F shift ..."
// when the Shift state differs from the one recorded last.
void RecordInput(uint32_t frame, unsigned begin, unsigned end) {
    char line[64];
    if (begin != end) {
        PutRecord(line, static_cast<size_t>(std::snprintf(line, sizeof line, "%u key", frame)));
        for (unsigned at = begin; at != end; ++at) {
            ScriptKey key{false, KeyQueueByte(at)};
            if (key.code == 0 && at + 1 != end) key = {true, KeyQueueByte(++at)};
            const std::string name = KeyName(key);
            PutRecord(" ", 1);
            PutRecord(name.data(), name.size());
        }
        PutRecord("\n", 1);
    }
    const uint8_t shift = ShiftFlags() & (kLeftShift | kRightShift);
    if (shift != recordedShift) {
        recordedShift = shift;
        PutRecord(line, static_cast<size_t>(std::snprintf(line, sizeof line, "%u shift %s\n", frame,
                                                          ShiftName(shift))));
    }
}

void RecordEnd(uint32_t frame) {
    char line[32];
    PutRecord(line, static_cast<size_t>(std::snprintf(line, sizeof line, "%u end\n", frame)));
}

void WriteSnapshots(const ScriptFrame& entry) {
    for (const std::string& path : entry.snaps) {
        std::string error;
        if (!WritePalettePng(path, kScreenWidth, kScreenHeight, ScreenPixels(), &error)) {
            std::fprintf(stderr, "warpfield: %s\n", error.c_str());
            Exit(2);
        }
    }
}

// The resident anonymous memory (heap, stacks, anonymous maps) in KB where /proc tells it; else
// the peak resident size. Code pages, faulted in the first time a path runs, are left out.
long MemoryInUse() {
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[128];
        long kb = -1;
        while (kb < 0 && std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "RssAnon: %ld kB", &kb) != 1) kb = -1;
        std::fclose(status);
        if (kb >= 0) return kb;
    }
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<long>(usage.ru_maxrss);
}

}  // namespace

bool OpenRecord(const std::string& path, std::string* error) {
    recordPath = path;
    recordedShift = 0;
    recordFile = std::fopen(path.c_str(), "wb");
    if (!recordFile) {
        if (error) *error = RecordError(errno);
        return false;
    }
    if (std::fputs("# warpfield recording: keys and Shift changes by frame\n", recordFile) < 0 ||
        std::fflush(recordFile) != 0) {
        const int saved = errno;
        std::fclose(recordFile);
        recordFile = nullptr;
        if (error) *error = RecordError(saved);
        return false;
    }
    if (!recordHookAdded) {
        AddExitHook(CloseRecordAtExit);
        recordHookAdded = true;
    }
    return true;
}

void InstallFrameEnd(const FrameEndSettings& newSettings) {
    settings = newSettings;
    hostShift = ShiftFlags();
    scriptShift = 0;
    SetFrameEndHandler(ShellFrameEnd);
}

bool ShellFrameEnd(uint32_t frame) {
    const Script* script = settings.script;

    // (1) The trace point of frame F, then its snapshots.
    WriteTraceLine(frame);
    if (script)
        if (const ScriptFrame* entry = script->Find(frame)) WriteSnapshots(*entry);

    // (2) The host's turn. It sees the Shift state as it left it, without the script's.
    const unsigned queueBefore = KeyQueueTail();
    SetShiftFlags(hostShift);
    bool hostEnds = false;
    if (Host* host = CurrentHost()) hostEnds = host->EndFrame(frame);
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
    SetShiftFlags(static_cast<uint8_t>(hostShift | scriptShift));

    const bool ends = (settings.frames != 0 && frame == settings.frames) ||
                      (script && script->hasEnd && frame == script->endFrame) || hostEnds ||
                      EndRequested();

    // (4) The record: what the next frame finds waiting, and an end that no key explains.
    if (recordFile) {
        RecordInput(frame + 1, queueBefore, KeyQueueTail());
        if (ends) RecordEnd(frame);
        if (std::fflush(recordFile) != 0) RecordFailed(errno);
    }

    // (5) The next frame's speaker events start afresh.
    ClearSpeakerEvents();

    // (6) The soak compares the memory after its frame with the memory at the last frame.
    if (settings.memoryReportFrame != 0 && (frame == settings.memoryReportFrame || ends))
        std::fprintf(stderr, "warpfield: memory after frame %u: %ld KB\n", frame, MemoryInUse());
    return ends;
}

void ResetFrameEnd() {
    settings = FrameEndSettings{};
    hostShift = 0;
    scriptShift = 0;
    if (recordFile) std::fclose(recordFile);
    recordFile = nullptr;
    recordedShift = 0;
}
