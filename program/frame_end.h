// SPDX-License-Identifier: GPL-2.0-or-later
// What happens at each frame end: trace, snapshots, the host's turn, scripted input, recording.
#pragma once

#include <cstdint>
#include <string>

class Autopilot;
struct Script;

struct FrameEndSettings {
    uint32_t frames = 0;             // the run ends after this frame; 0 for no limit
    const Script* script = nullptr;  // scripted keys, Shift state, snapshots and end; may be null
    uint32_t memoryReportFrame = 0;  // after this frame and the last, the memory in use on stderr
    bool mustEnd = false;  // nothing but --frames or the script can end the run (headless)
    // Writes the screen as a snapshot file; false with one line in *error. None: the script's
    // snapshots are passed over (the page writes no files).
    bool (*writeSnapshot)(const std::string& path, std::string* error) = nullptr;
    void (*capture)() = nullptr;  // the video captures' turn, after the snapshots and the sound
    // The autopilot's plan, whose keys and Shift state each frame gets as a script's (not with
    // a script); may be null. It must outlive the run, or be taken off with SetAutopilot.
    Autopilot* autopilot = nullptr;
    // Called once when a person's key or Shift key took the flight back from the autopilot.
    void (*handedBack)() = nullptr;
};

// The autopilot from the next frame end on (null: none); a person's key since its last keys
// takes the flight back from it. The plan must give frame F + 1 at frame F's end.
void SetAutopilot(Autopilot* autopilot);
// The autopilot flying now: null when there is none, or once a person took the flight back.
Autopilot* CurrentAutopilot();

// Opens (truncates) the record file: the keys and Shift changes of the run, as script lines,
// a line file (output/output_files.h) flushed at every frame end. False with one line naming
// the file in *error.
bool OpenRecord(const std::string& path, std::string* error);

// Installs ProgramFrameEnd as the frame-end handler, with these settings (the script must
// outlive the run).
void InstallFrameEnd(const FrameEndSettings& settings);

// The handler for frame F: (1) the trace line, then the snapshots of F, its sound and its
// video frame; (2) the host's TakeTurn;
// (3) the scripted keys and Shift state for F + 1, or the autopilot's, unless a person's key
// came since its last (the autopilot then stops and lets go of its Shift key); (4) the record of what was pushed;
// (5) the speaker's events cleared; (6) the memory line, at its frame and at the last;
// (7) with mustEnd, a run that goes on past the script's last frame is refused (exit 2): it
// would never end. True when the run is to end after F.
bool ProgramFrameEnd(uint32_t frame);

// Back to no settings, no record and no scripted Shift state (for tests).
void ResetFrameEnd();
