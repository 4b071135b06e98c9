// SPDX-License-Identifier: GPL-2.0-or-later
// The trace: one JSON object a line with the flight's state at each frame end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Opens (truncates) the trace file, a line file (output/output_files.h): flushed as the run goes,
// closed at exit whatever ends the run, where a failure writes one line naming the file and
// raises the exit code to 2. False with one line in *error.
bool OpenTrace(const std::string& path, std::string* error);
bool TraceOpen();
// Writes the line of the frame; a write failure writes one line naming the file and exits 2
// (a reader that has gone ends the run quietly, exit 0).
void WriteTraceLine(uint32_t frame);
// Flushes and closes; false with one line in *error when the file could not be written.
bool CloseTrace(std::string* error);

// The line of the frame from the current state, with its line end; returns its length.
// The buffer must hold kTraceLineMax characters.
constexpr size_t kTraceLineMax = 1024;
size_t FormatTraceLine(uint32_t frame, char* buffer);

// CRC-32 of the 640 x 200 colour indices, and of the speaker events since they were cleared
// ('S' and the tone in two bytes, low first, for a tone; 'N' for silence).
uint32_t ScreenCrc();
uint32_t SpeakerCrc();
