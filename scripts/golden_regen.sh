#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Regenerates the golden flights' recorded traces and snapshots from a given binary, on purpose.
#
#   bash scripts/golden_regen.sh BINARY [NAME...]
#
# Flies every flight of tests/golden/flights.txt (or only those NAMEd) with BINARY, prints for
# each what changed against tests/golden/expected (the first frame and field of the trace that
# differ, the snapshots whose pixels differ) and writes the new files there. A snapshot whose
# pixels are unchanged keeps its file, so a new PNG writer alone changes nothing.
#
# The tests never run this. The recorded flights are what the tests hold to be right, so a
# regeneration goes in a commit of its own whose message says why the flight changed (the fix
# or the deliberate change of behaviour) and quotes what this script printed; regenerate only
# after the change has been checked some other way, never to make a failing test pass.
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: bash scripts/golden_regen.sh BINARY [NAME...]" >&2
    exit 2
fi
binary=$(realpath "$1")
shift
[ -x "$binary" ] || { echo "golden_regen: $binary is not an executable" >&2; exit 2; }

root=$(cd "$(dirname "$0")/.." && pwd)
golden=$root/tests/golden
manifest=$golden/flights.txt
expected=$golden/expected
python=/usr/bin/python3
[ -x "$python" ] || python=python3

work=$(mktemp -d "${TMPDIR:-/tmp}/golden-regen-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Comparisons for the report: a trace by frame and field, a snapshot by decoded pixel.
cat >"$work/compare.py" <<'PY'
import json, struct, sys, zlib, gzip

def trace_lines(path):
    opener = gzip.open if path.endswith('.gz') else open
    with opener(path, 'rt') as f:
        return f.read().splitlines()

def compare_trace(old_path, new_path):
    old, new = trace_lines(old_path), trace_lines(new_path)
    differing = [i for i in range(min(len(old), len(new))) if old[i] != new[i]]
    notes = []
    if len(old) != len(new):
        notes.append('%d frames instead of %d' % (len(new) - 1, len(old) - 1))
    if differing:
        i = differing[0]
        a, b = json.loads(old[i]), json.loads(new[i])
        fields = [k for k in list(a) + [k for k in b if k not in a] if a.get(k) != b.get(k)]
        k = fields[0]
        notes.append('from frame %d (%d frames differ), first field %s: %s -> %s'
                     % (i, len(differing), k, json.dumps(a.get(k)), json.dumps(b.get(k))))
    return '; '.join(notes)

def png_pixels(path):
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError(path + ': not a PNG')
    pos, idat, palette = 8, b'', []
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b'IHDR':
            w, h, depth, ctype, _, _, interlace = struct.unpack('>IIBBBBB', body)
        elif kind == b'PLTE':
            palette = [tuple(body[k:k + 3]) for k in range(0, n, 3)]
        elif kind == b'IDAT':
            idat += body
        pos += 12 + n
    if interlace:
        raise ValueError(path + ': interlaced')
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    bits = channels * depth
    stride, bpp = (w * bits + 7) // 8, max(1, bits // 8)
    raw, prev, pixels = zlib.decompress(idat), bytearray(stride), []
    for y in range(h):
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        kind = raw[y * (stride + 1)]
        for x in range(stride):
            a = row[x - bpp] if x >= bpp else 0
            b, c = prev[x], prev[x - bpp] if x >= bpp else 0
            if kind == 1: row[x] = (row[x] + a) & 255
            elif kind == 2: row[x] = (row[x] + b) & 255
            elif kind == 3: row[x] = (row[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[x] = (row[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        for x in range(w):
            if ctype == 3:
                bit = x * depth
                index = (row[bit // 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1)
                pixels.append(palette[index])
            elif ctype in (2, 6):
                pixels.append(tuple(row[x * channels:x * channels + 3]))
            else:
                pixels.append((row[x * channels],) * 3)
        prev = row
    return w, h, pixels

def compare_png(old_path, new_path):
    (w, h, a), (w2, h2, b) = png_pixels(old_path), png_pixels(new_path)
    if (w, h) != (w2, h2):
        return '%dx%d instead of %dx%d' % (w2, h2, w, h)
    differing = [i for i in range(len(a)) if a[i] != b[i]]
    if not differing:
        return ''
    i = differing[0]
    return '%d pixels differ, first (%d, %d): %02x%02x%02x -> %02x%02x%02x' % (
        (len(differing), i % w, i // w) + a[i] + b[i])

kind, old, new = sys.argv[1:4]
print((compare_trace if kind == 'trace' else compare_png)(old, new))
PY

# Writes a file whole: to a temporary file beside it, then renamed over it.
put() {  # put SOURCE DEST
    cp "$1" "$2.tmp.$$"
    mv "$2.tmp.$$" "$2"
}

mkdir -p "$expected"
declare -A wanted=()
for name in "$@"; do wanted[$name]=1; done
declare -A listed=()
changed=0
failed=0

while read -r -a words; do
    [ ${#words[@]} -eq 0 ] && continue
    [[ ${words[0]} == \#* ]] && continue
    name=${words[0]} script=${words[1]} frames=${words[2]} snaps=${words[3]} code=${words[4]}
    args=()
    for word in "${words[@]:5}"; do
        if [ "$word" = '""' ]; then args+=(""); else args+=("$word"); fi
    done
    listed[$name]=1
    [ $# -gt 0 ] && [ -z "${wanted[$name]:-}" ] && continue

    dir=$work/$name
    mkdir -p "$dir"
    : >"$dir/script"
    [ "$script" != - ] && cat "$golden/scripts/$script" >>"$dir/script"
    snapList=()
    if [ "$snaps" != - ]; then
        IFS=, read -r -a snapList <<<"$snaps"
        for f in "${snapList[@]}"; do echo "$f snap $dir/$name-$f.png" >>"$dir/script"; done
    fi

    rc=0
    "$binary" --headless --script "$dir/script" --trace "$dir/trace" "${args[@]}" \
        >"$dir/out" 2>"$dir/err" || rc=$?
    lines=$(wc -l <"$dir/trace" 2>/dev/null || echo 0)
    if [ "$rc" != "$code" ] || [ "$lines" != $((frames + 1)) ]; then
        echo "$name: FAILED: exit code $rc (manifest: $code), $lines trace lines (manifest: $((frames + 1)))"
        sed 's/^/    /' "$dir/err"
        failed=1
        continue
    fi

    gzip -9 -n <"$dir/trace" >"$dir/trace.gz"
    notes=()
    old=$expected/$name.trace.gz
    if [ ! -f "$old" ]; then
        notes+=("trace new")
        put "$dir/trace.gz" "$old"
    elif ! cmp -s <(gzip -dc "$old") "$dir/trace"; then
        notes+=("trace $("$python" "$work/compare.py" trace "$old" "$dir/trace")")
        put "$dir/trace.gz" "$old"
    fi
    for f in "${snapList[@]}"; do
        new=$dir/$name-$f.png old=$expected/$name-$f.png
        if [ ! -f "$old" ]; then
            notes+=("snapshot $f new")
            put "$new" "$old"
        else
            what=$("$python" "$work/compare.py" png "$old" "$new")
            if [ -n "$what" ]; then
                notes+=("snapshot $f: $what")
                put "$new" "$old"
            fi
        fi
    done
    for old in "$expected/$name"-*.png; do
        [ -e "$old" ] || continue
        f=${old##*/"$name"-}
        f=${f%.png}
        keep=0
        for s in "${snapList[@]}"; do [ "$s" = "$f" ] && keep=1; done
        if [ $keep = 0 ]; then
            notes+=("snapshot $f removed")
            rm -f "$old"
        fi
    done
    if [ ${#notes[@]} -eq 0 ]; then
        echo "$name: unchanged"
    else
        changed=1
        echo "$name:"
        printf '    %s\n' "${notes[@]}"
    fi
done <"$manifest"

for name in "$@"; do
    [ -n "${listed[$name]:-}" ] || { echo "$name: FAILED: no such flight in $manifest"; failed=1; }
done
if [ $# -eq 0 ]; then
    # Files of flights that are no longer in the manifest.
    for old in "$expected"/*; do
        [ -e "$old" ] || continue
        base=${old##*/}
        name=${base%.trace.gz}
        [ "$name" = "$base" ] && name=${base%-*.png}
        if [ -z "${listed[$name]:-}" ]; then
            echo "$base: removed (no such flight)"
            rm -f "$old"
            changed=1
        fi
    done
fi

[ $failed = 0 ] || exit 1
[ $changed = 1 ] && echo "Commit the changed files on their own, saying why the flights changed."
exit 0
