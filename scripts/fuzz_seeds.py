#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Fuzz seeds from flight scripts: each script as a seed of the script fuzzer, and its keys and
# Shift changes as flight fuzzer inputs, once from the set-up and once from each saved moment.
"""Usage: scripts/fuzz_seeds.py [--out DIR] [--count N] SCRIPT... [--count M] SCRIPT...

Writes DIR/script_fuzz/NAME (the script as it is) and DIR/flight_fuzz/NAME-mK for each moment K
(default DIR: fuzz/corpus). From the set-up (m0) the frames are the script's own, with the
count N (default: none given, 185) on the command line; from the other moments they count from
the moment on, starting with the script's first directive. A --count applies to the scripts
after it. Re-run it when scripts are added, e.g. on tests/golden/*.txt.

The flight input is the one fuzz/flight_input.h reads: a moment byte, for the set-up a length
byte and the command line, then (op, value) pairs: 0 character, 1 command key (an index into
its table) or with op 9 a raw scan code, 2 Shift state, 3 fly value + 1 frames (at most 16).
"""
import os
import re
import sys

MOMENTS = 8  # kMomentCount
TAIL_FRAMES = 8  # kTailFrames: flown after the last op
NAMED = {
    "esc": (False, 27), "space": (False, 32), "f1": (True, 0x3B), "f2": (True, 0x3C),
    "f3": (True, 0x3D), "f4": (True, 0x3E), "f5": (True, 0x3F), "f6": (True, 0x40),
    "f7": (True, 0x41), "f8": (True, 0x42), "f9": (True, 0x43), "f10": (True, 0x44),
    "up": (True, 0x48), "down": (True, 0x50), "left": (True, 0x4B), "right": (True, 0x4D),
    "home": (True, 0x47), "end": (True, 0x4F), "pgup": (True, 0x49), "pgdn": (True, 0x51),
    "ctrlleft": (True, 0x73), "ctrlright": (True, 0x74), "insert": (True, 0x52),
    "delete": (True, 0x53),
}
# kCommandKeys, in its order.
COMMANDS = [NAMED[n] for n in ("f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10",
                               "up", "down", "left", "right", "home", "end", "pgup", "pgdn",
                               "ctrlleft", "ctrlright", "space")]
SHIFTS = {"none": 0, "right": 1, "left": 2, "both": 3}


def fail(message):
    sys.stderr.write("fuzz_seeds: %s\n" % message)
    sys.exit(2)


def number(text, where):
    try:
        return int(text, 16) if text.lower().startswith("0x") else int(text, 10)
    except ValueError:
        fail("%s: not a number: %r" % (where, text))


def key(name, where):
    lower = name.lower()
    if lower in NAMED:
        return NAMED[lower]
    kind, _, code = lower.partition(":")
    if kind in ("char", "scan") and code:
        return (kind == "scan", number(code, where))
    fail("%s: unknown key %r" % (where, name))


def read_script(path):
    """{frame: ([keys], shift or None)} and the last frame the script flies."""
    frames, last = {}, 0
    with open(path, encoding="latin-1") as f:
        for n, line in enumerate(f, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            where = "%s:%d" % (path, n)
            if len(words) < 2 or not words[0].isdigit():
                fail("%s: not a script line" % where)
            frame, directive = int(words[0]), words[1].lower()
            keys, shift = frames.setdefault(frame, ([], None))
            if directive == "key":
                keys.extend(key(w, where) for w in words[2:])
            elif directive == "shift":
                frames[frame] = (keys, SHIFTS[words[2].lower()])
            elif directive == "end":
                last = frame
                continue
            elif directive != "snap":
                fail("%s: unknown directive %r" % (where, words[1]))
            last = max(last, frame)
    return {f: v for f, v in frames.items() if v[0] or v[1] is not None}, last


def fly(ops, frames):
    while frames > 0:
        step = min(frames, 16)
        ops += bytes((0x03, step - 1))
        frames -= step


def flight_input(frames, last, moment, count):
    data = bytearray((moment,))
    if moment == 0:
        text = count.encode() if count else b""
        data += bytes((len(text),)) + text
        offset = 0
    else:
        offset = min(frames) - 1 if frames else 0
    now = 1  # the next frame flown
    for frame in sorted(frames):
        keys, held = frames[frame]
        fly(data, frame - offset - now)
        now = frame - offset
        for extended, code in keys:
            if (extended, code) in COMMANDS:
                data += bytes((0x01, COMMANDS.index((extended, code))))
            elif extended:
                data += bytes((0x09, code))
            else:
                data += bytes((0x00, code))
        if held is not None:
            data += bytes((0x02, held))
    fly(data, last - offset - now + 1 - TAIL_FRAMES)
    return bytes(data)


def write(path, data):
    temporary = path + ".tmp"
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, path)


def main(argv):
    out, count, scripts = "fuzz/corpus", None, []
    i = 0
    while i < len(argv):
        if argv[i] in ("--out", "--count") and i + 1 < len(argv):
            if argv[i] == "--out":
                out = argv[i + 1]
            elif not re.fullmatch(r"\d+", argv[i + 1]):
                fail("--count needs a number, not %r" % argv[i + 1])
            else:
                count = argv[i + 1]
            i += 2
        elif argv[i].startswith("-"):
            fail("usage: fuzz_seeds.py [--out DIR] [--count N] SCRIPT...")
        else:
            scripts.append((argv[i], count))
            i += 1
    if not scripts:
        fail("usage: fuzz_seeds.py [--out DIR] [--count N] SCRIPT...")
    for target in ("flight_fuzz", "script_fuzz"):
        os.makedirs(os.path.join(out, target), exist_ok=True)
    for path, count in scripts:
        name = os.path.splitext(os.path.basename(path))[0]
        frames, last = read_script(path)
        with open(path, "rb") as f:
            write(os.path.join(out, "script_fuzz", name), f.read())
        for moment in range(MOMENTS):
            data = flight_input(frames, last, moment, count)
            write(os.path.join(out, "flight_fuzz", "%s-m%d" % (name, moment)), data)
        print("%s: %d frames with input, to frame %d" % (path, len(frames), last))


if __name__ == "__main__":
    main(sys.argv[1:])
