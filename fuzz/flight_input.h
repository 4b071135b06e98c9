// SPDX-License-Identifier: GPL-2.0-or-later
// The flight fuzzer's input: the moments it starts from, its bytes read as keys, Shift changes
// and frames, and the script that replays an input in the program.
//
// Input: one byte m, the moment (m % kMomentCount). The set-up moment (0) then takes one byte n
// and n % 25 bytes of command line, cut at a NUL; the others are saved flights. Then pairs of
// bytes (op, value), by op & 3:
//   0  queue the character value (0 counts as 1)
//   1  queue an extended key: with op & 8 the scan code value, else the command key
//      kCommandKeys[value % 21] (F1..F10, the cursor block, CtrlLeft, CtrlRight, Space)
//   2  hold the Shift keys value & 3 (1 right, 2 left)
//   3  fly value % 16 + 1 frames
// With op & 4, ops 0 to 2 fly one frame after. A long flight takes a long input: the fuzzer
// grows its inputs slowly, so most runs stay short and fast. The keys queued before a frame wait
// when it begins (as a script's keys of that frame do); only its first is a command, the flight
// throws the others away. After the last op, kTailFrames more frames. The run ends at Esc, or
// before the frame that would take it past kMaxFrames or its star steps past kStepBudget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "dos/console.h"
#include "dos/keyboard.h"
#include "flight/flight.h"
#include "flight/keys.h"
#include "flight/state.h"
#include "host/host.h"
#include "program/frame_end.h"
#include "flight/saved_moment.h"
#include "program/script.h"
#include "flight/graphics_start.h"
#include "program/reset.h"

namespace flight_input {

// A flight state worth starting from: the script that flies there from the start, with the
// count on the command line, saved after the end of frame `frame`.
struct Moment {
    const char* name;
    const char* count;   // the command line; nullptr for the set-up, which takes the input's
    const char* script;  // lines for frames 1..frame only
    uint32_t frame;
};

inline constexpr Moment kMoments[] = {
    {"set-up", nullptr, "", 0},
    {"after the credits", "185", "", 231},
    // Slowed down so that the star stays ahead long enough to be steered to.
    {"following a star", "185", "232 key F5\n233 shift right\n235 shift none\n240 key F7\n", 1070},
    // The panel frozen for 2700 frames, near the end of the catalogue.
    {"sound, zoom, frozen panel, slowing", "185",
     "232 key F2\n"
     "234 key CtrlRight\n236 key CtrlRight\n238 key CtrlRight\n240 key CtrlRight\n"
     "242 key CtrlRight\n244 key CtrlRight\n246 key CtrlRight\n248 key CtrlRight\n"
     "250 key CtrlRight\n252 key CtrlRight\n254 key CtrlRight\n256 key CtrlRight\n"
     "270 key F10\n2980 key Up\n2982 key Left\n2984 key Left\n2990 shift left\n",
     3000},
    {"in the warp zone", "185", "", 3340},
    {"at the wrap edge", "185", "", 3361},  // the wrap comes after frame 3363
    {"2900 stars", "2900", "", 231},
    {"5 stars", "5", "", 231},
};
inline constexpr size_t kMomentCount = sizeof kMoments / sizeof kMoments[0];

inline constexpr size_t kMaxCommandLine = 24;
inline constexpr uint32_t kTailFrames = 8;
// About 540 frames of 185 stars, 34 of 2900, 4000 of 5; under the sanitizers a run of the
// grown corpus takes 3 ms on average, 25 ms at most. The moments are the long flights; an
// input goes on from one.
inline constexpr uint32_t kMaxFrames = 4000;
inline constexpr long kStepBudget = 100000;

inline constexpr ScriptKey kCommandKeys[] = {
    {true, kScanF1},    {true, kScanF2},    {true, kScanF3},       {true, kScanF4},
    {true, kScanF5},    {true, kScanF6},    {true, kScanF7},       {true, kScanF8},
    {true, kScanF9},    {true, kScanF10},   {true, kScanUp},       {true, kScanDown},
    {true, kScanLeft},  {true, kScanRight}, {true, kScanHome},     {true, kScanEnd},
    {true, kScanPgUp},  {true, kScanPgDn},  {true, kScanCtrlLeft}, {true, kScanCtrlRight},
    {false, kKeySpace},
};
inline constexpr size_t kCommandKeyCount = sizeof kCommandKeys / sizeof kCommandKeys[0];

// An input taken apart.
struct Input {
    size_t moment = 0;
    std::string_view commandLine;  // the set-up's only
    const uint8_t* ops = nullptr;
    size_t opsSize = 0;
};

inline Input Split(const uint8_t* data, size_t size) {
    Input in;
    size_t at = 0;
    if (size > 0) in.moment = data[at++] % kMomentCount;
    if (in.moment == 0 && at < size) {
        size_t length = data[at++] % (kMaxCommandLine + 1);
        if (length > size - at) length = size - at;
        const std::string_view text(reinterpret_cast<const char*>(data + at), length);
        in.commandLine = text.substr(0, text.find('\0'));
        at += length;
    }
    in.ops = data + at;
    in.opsSize = size - at;
    return in;
}

// Plays the input's ops on a player, starting with starCount stars:
//   void Key(ScriptKey key);      queued for the next frame
//   void Shift(uint8_t flags);    held from the next frame on
//   bool Fly(uint32_t frames);    false once the flight has ended
// Returns the frames flown (or given to the player, when it ended early).
template <class Player>
uint32_t Play(const Input& in, int16_t starCount, Player& player) {
    uint32_t frames = 0;
    long steps = 0;
    int count = starCount;
    bool commandSeen = false;  // the next frame's first key is known
    ScriptKey command;
    bool going = true;

    // Flies up to n frames within the limits, keeping count as F8 and F9 will leave it; the
    // flight ends with the frame whose command is Esc.
    auto fly = [&](uint32_t n) {
        uint32_t k = 0;
        bool esc = false;
        while (k < n && !esc && frames + k < kMaxFrames && steps + count + 1 <= kStepBudget) {
            steps += count + 1;
            ++k;
            if (!commandSeen) continue;
            commandSeen = false;
            if (command == ScriptKey{true, kScanF8} && count < kMaxStarCount) count += 10;
            if (command == ScriptKey{true, kScanF9} && count > 10) count -= 10;
            esc = command == ScriptKey{false, kKeyEsc};
        }
        if (k > 0) going = player.Fly(k);
        frames += k;
        going = going && k == n && !esc;
    };
    auto key = [&](ScriptKey k) {
        if (!commandSeen) command = k;
        commandSeen = true;
        player.Key(k);
    };

    for (size_t at = 0; going && at + 1 < in.opsSize; at += 2) {
        const uint8_t op = in.ops[at], value = in.ops[at + 1];
        switch (op & 3) {
            case 0: key({false, static_cast<uint8_t>(value == 0 ? 1 : value)}); break;
            case 1:
                key(op & 8 ? ScriptKey{true, value} : kCommandKeys[value % kCommandKeyCount]);
                break;
            case 2: player.Shift(value & 3); break;
            case 3: fly(value % 16u + 1); continue;
        }
        if (op & 4) fly(1);
    }
    if (going) fly(kTailFrames);
    return frames;
}

// The input played on the running flight: keys into the queue, Shift into the flags, frames
// flown (the frame-end handler installed is the caller's).
struct LivePlayer {
    void Key(ScriptKey key) {
        if (key.extended)
            PushExtendedKey(key.code);
        else
            PushKey(key.code);
    }
    void Shift(uint8_t flags) { SetShiftFlags(flags); }
    bool Fly(uint32_t frames) {
        for (; frames > 0; --frames)
            if (!FlyFrame()) return false;
        return true;
    }
};

// The input written as script lines from frame `first` on, with the end after the last frame.
struct ScriptWriter {
    explicit ScriptWriter(uint32_t first) : frame(first) {}
    void Key(ScriptKey key) {
        keys += ' ';
        keys += KeyName(key);
    }
    void Shift(uint8_t flags) { shift = ShiftName(flags); }
    bool Fly(uint32_t frames) {
        const std::string f = std::to_string(frame);
        if (!keys.empty()) text += f + " key" + keys + "\n";
        if (shift) text += f + " shift " + shift + "\n";
        keys.clear();
        shift = nullptr;
        frame += frames;
        return true;
    }
    uint32_t frame;  // the frame the next keys wait for
    std::string keys;
    const char* shift = nullptr;
    std::string text;
};

// The command line of the moment as the program takes it after "--": the count, or the set-up's
// text (bash $'...' quoting keeps every byte).
inline std::string CommandLine(const Moment& moment, std::string_view commandLine) {
    if (moment.count) return moment.count;
    bool plain = true;
    for (const char c : commandLine)
        plain = plain && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                          (c >= 'a' && c <= 'z') || c == '+' || c == '-' || c == '.');
    if (plain) return std::string(commandLine);
    std::string quoted = "$'";
    for (const unsigned char c : commandLine) {
        if (c == '\'' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < ' ' || c >= 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            quoted += hex;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "'";
}

// The script that replays the input in the program: the moment's own lines, then the input's,
// then its end. starCount is the count at the moment.
inline std::string ScriptFor(const Input& in, int16_t starCount) {
    const Moment& moment = kMoments[in.moment];
    ScriptWriter writer(moment.frame + 1);
    const uint32_t frames = Play(in, starCount, writer);
    const std::string args = CommandLine(moment, in.commandLine);
    std::string text = "# A flight fuzz input from the moment '" + std::string(moment.name) +
                       "'. Replay: warpfield --headless --script FILE" +
                       (args.empty() ? "" : " -- " + args) + "\n";
    text += moment.script;
    if (moment.frame > 0) text += "# the moment: after frame " + std::to_string(moment.frame) + "\n";
    text += writer.text;
    text += std::to_string(moment.frame + frames) + " end\n";
    return text;
}

// Flies from the start to the moment, through the program's own frame end and script, and saves
// it. Leaves no frame-end handler installed.
inline std::unique_ptr<SavedMoment> FlyToMoment(const Moment& moment,
                                                 std::string_view commandLine = {}) {
    ResetToPowerOn();
    SetHost(nullptr);
    Script script;
    std::string error;
    if (!ParseScript(moment.script, moment.name, script, &error)) {
        std::fprintf(stderr, "moment script: %s\n", error.c_str());
        std::abort();
    }
    SetCommandTail(moment.count ? std::string(moment.count) : std::string(commandLine));
    InstallFrameEnd({moment.frame, &script, 0});
    StartGraphics();
    SetUpFlight();
    if (!EndFrame() && moment.frame > 0) {
        while (FlyFrame()) {
        }
    }
    auto state = std::make_unique<SavedMoment>();
    SaveMoment(*state);
    ResetFrameEnd();
    SetFrameEndHandler(nullptr);
    return state;
}

}  // namespace flight_input
