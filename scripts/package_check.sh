#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package from a build directory and checks it: lintian without errors or warnings, the
# SDL2 library among its dependencies, every file in place. With --install it also installs the
# package with apt, checks the program is on a user's PATH and in the menu, and removes it again.
set -euo pipefail

build=build
install=no
for arg in "$@"; do
    case "$arg" in
        --install) install=yes ;;
        *) build=$arg ;;
    esac
done
cd "$(dirname "$0")/.."

cmake --build "$build" -j4 --target warpfield warpfield_desktop >/dev/null
rm -f "$build"/warpfield_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/warpfield_*.deb)
echo "== $deb"
dpkg-deb -f "$deb" Package Version Section Depends

fail() { echo "package_check: $*" >&2; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q 'libsdl2-2.0-0' || fail "no dependency on the SDL2 library"
dpkg-deb -f "$deb" Depends | grep -q 'libavcodec' || fail "no dependency on FFmpeg's libraries"
dpkg-deb -f "$deb" Suggests | grep -q 'xscreensaver' || fail "xscreensaver is not suggested"
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
id=$(sed -n 's/^WARPFIELD_APP_ID:STRING=//p' "$build/CMakeCache.txt")
for f in ./usr/games/warpfield ./usr/share/man/man6/warpfield.6.gz \
         ./usr/share/doc/warpfield/copyright ./usr/share/doc/warpfield/changelog.gz \
         "./usr/share/applications/$id.desktop" "./usr/share/metainfo/$id.metainfo.xml" \
         "./usr/share/icons/hicolor/scalable/apps/$id.svg" \
         "./usr/share/icons/hicolor/48x48/apps/$id.png" \
         ./usr/share/xscreensaver/config/warpfield.xml; do
    grep -qxF "$f" <<<"$contents" || fail "$f is not in the package"
done
# The window host and the video capture, in the private library folder the program looks in.
for f in warpfield-window.so warpfield-video.so; do
    grep -qx "\./usr/lib/[^/]*-linux-[^/]*/warpfield/$f" <<<"$contents" || fail "no $f in the package"
done

if command -v lintian >/dev/null; then
    echo "== lintian"
    lintian --fail-on error --info "$deb" 2>&1 | grep -v '^running with root privileges' || true
    lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || fail "lintian reports errors or warnings"
else
    echo "== lintian is not installed: not checked"
fi

if [ "$install" = yes ]; then
    echo "== apt install"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$deb" >/dev/null
    env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games sh -c 'command -v warpfield && warpfield --version'
    # The program in /usr/games finds its plug-ins in /usr/lib/warpfield.
    scratch=$(mktemp -d)
    (cd "$scratch" && /usr/games/warpfield --headless --frames 10 --video v.gif) ||
        fail "the installed program cannot record a video"
    rm -rf "$scratch"
    test -f "/usr/share/applications/$id.desktop" || fail "no menu entry after installing"
    man -w warpfield >/dev/null || fail "no manual page after installing"
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq warpfield >/dev/null
    ! test -e /usr/games/warpfield || fail "the program is still there after removing the package"
    echo "installed and removed cleanly"
fi
echo "package_check: ok"
