#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Cross-builds warpfield.exe for 64-bit Windows on Debian and packs warpfield-VERSION-win64.zip:
# mingw-w64 and Wine from Debian's packages, SDL2 and libpng built from Debian's source packages
# (at the versions of the native -dev packages) into a cache kept between runs.
#
#   bash scripts/build_windows.sh [--native DIR]
#
# --native DIR: a native build folder (as setup.sh makes) whose icons to take; without it the
# icons' drawing tool is built in build-win64/native. The zip lands in build-win64/. The cache is
# $WARPFIELD_WIN64_CACHE, by default ~/.cache/warpfield-win64 (or under $XDG_CACHE_HOME).
set -euo pipefail

native=""
while [ $# -gt 0 ]; do
    case "$1" in
        --native) native=$(realpath "${2:?--native needs a folder}"); shift 2 ;;
        *) echo "warpfield: build_windows.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-win64
jobs=$(( $(nproc 2>/dev/null || echo 2) < 4 ? $(nproc 2>/dev/null || echo 2) : 4 ))
started=$(date +%s)
say() { echo "== windows: $* ($(( $(date +%s) - started )) s)"; }

# The cross compiler and its zlib, Wine to run the program (for its --help, and the tests), the
# native libraries the icons' tool links with, dpkg-dev to unpack source packages.
bash scripts/install_packages.sh --no-recommends g++-mingw-w64-x86-64-posix libz-mingw-w64-dev \
    wine64 wine zip dpkg-dev python3 cmake make g++ pkg-config libsdl2-dev libpng-dev \
    zlib1g-dev libinih-dev

# --- SDL2 and libpng from Debian's sources, cached ----------------------------------------------

mingw=x86_64-w64-mingw32
cache=${WARPFIELD_WIN64_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/warpfield-win64}
sdl_version=$(dpkg-query -W -f='${source:Version}' libsdl2-dev)
png_version=$(dpkg-query -W -f='${source:Version}' libpng-dev)
gcc_version=$($mingw-gcc-posix -dumpfullversion)
# A change to the recipe below, to the toolchain file or to a version makes a new prefix.
recipe=$(sed -n '/^# --- SDL2 and libpng/,/^# --- end of the libraries/p' "$root/scripts/build_windows.sh" |
         cat - windows/toolchain-x86_64-w64-mingw32.cmake | sha1sum | cut -c1-8)
key=$(echo "sdl2 $sdl_version libpng $png_version gcc $gcc_version recipe $recipe" | sha1sum | cut -c1-12)
prefix=$cache/prefix-$key
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9  # two builds at once share the cache, one building it

# apt's own lists for Debian's source packages: deb-src entries for the archives the machine's
# deb entries name, kept apart from the system's configuration.
apt_opts=()
fetch_lists() {
    local apt=$cache/apt
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/sources.d"
    /usr/bin/python3 - "$apt/sources.d/debian-src.sources" <<'EOF'
import glob, re, sys
stanzas = []
def add(types, uris, suites, components, signed):
    if "deb" in types.split() and any("debian" in u for u in uris.split()):
        stanza = f"Types: deb-src\nURIs: {uris}\nSuites: {suites}\nComponents: {components}\n"
        stanzas.append(stanza + (f"Signed-By: {signed}\n" if signed else ""))
for name in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    try:
        lines = open(name).read().splitlines()
    except OSError:
        continue
    for line in lines:
        line = line.split("#", 1)[0]
        m = re.match(r"\s*deb\s+(\[[^\]]*\]\s+)?(\S+)\s+(\S+)\s*(.*)", line)
        if m:
            signed = re.search(r"signed-by=(\S+?)\]?(\s|$)", m.group(1) or "")
            add("deb", m.group(2), m.group(3), m.group(4), signed.group(1) if signed else "")
for name in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    for block in re.split(r"\n\s*\n", open(name).read()):
        fields = {}
        for line in block.splitlines():
            if ":" in line and not line.startswith(("#", " ")):
                k, v = line.split(":", 1)
                fields[k.strip().lower()] = v.strip()
        if fields.get("enabled", "yes").lower() != "no" and "uris" in fields:
            add(fields.get("types", ""), fields["uris"], fields.get("suites", ""),
                fields.get("components", ""), fields.get("signed-by", ""))
if not stanzas:
    sys.exit("warpfield: no Debian archive among the machine's apt sources")
open(sys.argv[1], "w").write("\n".join(stanzas))
EOF
    apt_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt/sources.d"
              -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache")
    [ "$(id -u)" = 0 ] && apt_opts+=(-o APT::Sandbox::User=root)
    apt-get "${apt_opts[@]}" update -qq
}

# Unpacks a source package into $2 at version $3; where the archive no longer has every file of
# that version, the newest one of the same upstream release that it has. Prints the version.
fetch_source() {
    local package=$1 into=$2 wanted=$3 upstream version
    upstream=${wanted#*:}
    upstream=${upstream%-*}
    mkdir -p "$into"
    for version in "$wanted" $(apt-cache "${apt_opts[@]}" showsrc "$package" |
                               awk '/^Version:/ {print $2}' | sort -Vru); do
        local bare=${version#*:}
        [ "${bare%-*}" = "$upstream" ] || continue
        rm -rf "${into:?}"/*
        if (cd "$into" && apt-get "${apt_opts[@]}" source -qq "$package=$version" >/dev/null 2>&1)
        then
            echo "$version"
            return 0
        fi
    done
    echo "warpfield: cannot fetch the source of $package $upstream" >&2
    return 1
}

if [ ! -f "$prefix/.complete" ]; then
    say "building SDL2 $sdl_version and libpng $png_version for $mingw (cached in $prefix)"
    work=$cache/work-$key
    rm -rf "$work" "$prefix"
    mkdir -p "$work"
    fetch_lists
    sdl_used=$(fetch_source libsdl2 "$work/src-sdl2" "$sdl_version")
    png_used=$(fetch_source libpng1.6 "$work/src-png" "$png_version")
    sdl_src=$(echo "$work"/src-sdl2/libsdl2-*/)
    png_src=$(echo "$work"/src-png/libpng1.6-*/)
    say "SDL2 $sdl_used"
    mkdir -p "$work/sdl2"
    (cd "$work/sdl2" &&
     "$sdl_src/configure" --host=$mingw --disable-shared --enable-static --prefix="$prefix" \
         CC=$mingw-gcc-posix CXX=$mingw-g++-posix >configure.log 2>&1 &&
     make -j"$jobs" >make.log 2>&1 && make install >install.log 2>&1) ||
        { tail -20 "$work"/sdl2/*.log >&2; echo "warpfield: SDL2 did not build" >&2; exit 1; }
    say "libpng $png_used"
    cmake -S "$png_src" -B "$work/png" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/windows/toolchain-x86_64-w64-mingw32.cmake" \
        -DWARPFIELD_WIN64_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF >"$work/png.log" 2>&1 &&
    cmake --build "$work/png" -j"$jobs" >>"$work/png.log" 2>&1 &&
    cmake --install "$work/png" >>"$work/png.log" 2>&1 ||
        { tail -20 "$work/png.log" >&2; echo "warpfield: libpng did not build" >&2; exit 1; }
    # The licences go into the zip beside the program.
    mkdir -p "$prefix/licences"
    cp "$sdl_src/LICENSE.txt" "$prefix/licences/SDL2.txt"
    cp "$png_src/LICENSE" "$prefix/licences/libpng.txt"
    printf 'SDL2 %s\nlibpng %s\n' "$sdl_used" "$png_used" >"$prefix/versions.txt"
    rm -rf "$work"
    touch "$prefix/.complete"
else
    say "SDL2 and libpng from the cache ($prefix)"
fi
# --- end of the libraries ------------------------------------------------------------------------
flock -u 9

# --- the icon, from the flight's own icons -------------------------------------------------------

icons=""
if [ -n "$native" ] && [ -d "$native/desktop/icons" ]; then
    icons=$native/desktop/icons
else
    say "the icons' drawing tool (native)"
    cmake -S . -B "$out/native" -DCMAKE_BUILD_TYPE=Release -DWARPFIELD_TESTS=OFF \
        -DWARPFIELD_BENCH=OFF -DWARPFIELD_SDL=OFF >/dev/null
    cmake --build "$out/native" -j"$jobs" --target warpfield_icons >/dev/null
    "$out/native/warpfield_icons" "$out/native/icons" warpfield
    icons=$out/native/icons
fi
mkdir -p "$out"
/usr/bin/python3 windows/make_ico.py "$out/warpfield.ico" \
    $(for size in 16 32 48 64 128 256; do ls "$icons/${size}x$size/apps/"*.png; done)

# --- warpfield.exe -------------------------------------------------------------------------------

say "warpfield.exe"
werror=OFF
[ "${CI:-}" = true ] && werror=ON
cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/windows/toolchain-x86_64-w64-mingw32.cmake" \
    -DWARPFIELD_WIN64_PREFIX="$prefix" -DWARPFIELD_WINDOWS_ICON="$out/warpfield.ico" \
    -DWARPFIELD_TESTS=OFF -DWARPFIELD_BENCH=OFF -DWARPFIELD_WERROR=$werror >/dev/null
cmake --build "$out" -j"$jobs" --target warpfield >/dev/null

# --- the zip -------------------------------------------------------------------------------------

export WINEPREFIX=$out/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    say "a Wine prefix for the program's own texts"
    env -u DISPLAY wineboot --init >/dev/null 2>&1 || true
fi
run_exe() { env -u DISPLAY wine "$out/warpfield.exe" "$@"; }
version=$(run_exe --version | tr -d '\r' | awk 'NR == 1 {print $2}')
[ -n "$version" ] || { echo "warpfield: warpfield.exe does not run under Wine" >&2; exit 1; }
name=warpfield-$version-win64
stage=$out/zip/$name
rm -rf "$out/zip"
mkdir -p "$stage/licences"
$mingw-strip -o "$stage/warpfield.exe" "$out/warpfield.exe"
# The screen saver: the same program under the name Windows gives screen savers, which starts it
# with /s, /p HWND or /c.
cp "$stage/warpfield.exe" "$stage/warpfield.scr"
# README.txt: how to start it on Windows, then the program's own --help, in Windows line ends.
{
    sed "s/@VERSION@/$version/" windows/README.txt.in
    run_exe --help | tr -d '\r'
} | sed 's/$/\r/' >"$stage/README.txt"
cp LICENSE "$stage/LICENSE.txt"
cp desktop/copyright "$stage/licences/warpfield.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licences/gcc-runtime.txt"
cp "$prefix/licences/"*.txt "$stage/licences/"
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$stage/licences/zlib.txt"
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licences/mingw-w64.txt"
# The same bytes from the same sources: the files dated by the last commit (or the release's
# SOURCE_DATE_EPOCH), in name order.
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
find "$out/zip" -exec env TZ=UTC touch -h -d "@$epoch" {} +
rm -f "$out/$name.zip"
(cd "$out/zip" && find "$name" -type f | LC_ALL=C sort | TZ=UTC zip -X -q -9 "$out/$name.zip" -@)
say "$out/$name.zip, $(( $(stat -c %s "$out/$name.zip") / 1024 )) KB"
