#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes a release's files in dist/ from a clean checkout: the source tarball, the Debian package,
# the Windows zip, the page's zip and SHA256SUMS, the same bytes from the same commit wherever
# and whenever they are made.
#
#   bash scripts/release.sh             dist/ from this checkout's commit
#   bash scripts/release.sh --check     the same from two fresh clones at two paths, one after the
#                                       other, compared byte for byte (diffoscope shows a
#                                       difference); dist/ gets the first clone's files
#   bash scripts/release.sh --distcheck the source tarball alone, unpacked where there is no git,
#                                       built and tested by its README's test command
#   bash scripts/release.sh --distcheck-build
#                                       the same tarball built and its tests run in the release
#                                       build only (the include check and the unit and scenario
#                                       tests): the part of the distcheck the test command runs
set -euo pipefail

mode=build
case "${1:-}" in
    "") ;;
    --check) mode=check ;;
    --distcheck) mode=distcheck ;;
    --distcheck-build) mode=distcheck-build ;;
    *) echo "warpfield: release.sh: unknown argument '${1}'" \
            "(use --check, --distcheck or --distcheck-build)" >&2; exit 2 ;;
esac
[ $# -le 1 ] || { echo "warpfield: release.sh: one argument at most" >&2; exit 2; }

cd "$(dirname "$0")/.."
root=$PWD
if ! git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "warpfield: release.sh: $root is not a git checkout: a release is made from a commit" >&2
    exit 2
fi
if [ -n "$(git -C "$root" status --porcelain --untracked-files=normal)" ]; then
    echo "warpfield: release.sh: the tree has changes not committed (see git status):" \
         "a release is made from a commit" >&2
    exit 2
fi

version=$(sed -n 's/^project(warpfield VERSION \([0-9][0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "warpfield: release.sh: no version in CMakeLists.txt" >&2; exit 1; }
commit=$(git rev-parse --short=12 HEAD)
started=$(date +%s)
say() { echo "== release: $* ($(( $(date +%s) - started )) s)"; }

# --- the source tarball --------------------------------------------------------------------------

# Everything tracked, as of the commit, under warpfield-VERSION/; git's own files left out
# (.gitattributes marks them). git archive dates every member by the commit.
source_tarball() {
    local into=$1
    git -C "$root" archive --format=tar --prefix="warpfield-$version/" HEAD |
        gzip -9n >"$into/warpfield-$version.tar.gz"
}

# --- the distcheck ---------------------------------------------------------------------------------

if [ "$mode" = distcheck ] || [ "$mode" = distcheck-build ]; then
    tmp=$(mktemp -d "${TMPDIR:-/tmp}/warpfield-distcheck.XXXXXX")
    trap 'rm -rf "$tmp"' EXIT
    source_tarball "$tmp"
    mkdir "$tmp/unpacked"
    tar -xzf "$tmp/warpfield-$version.tar.gz" -C "$tmp/unpacked"
    tree=$tmp/unpacked/warpfield-$version
    if [ -e "$tree/.git" ] || [ -e "$tree/.gitignore" ] || [ -e "$tree/.gitattributes" ]; then
        echo "warpfield: release.sh: the tarball holds git's files" >&2
        exit 1
    fi
    # GIT_DIR pointing nowhere: nothing in the tarball may lean on a checkout above it.
    export GIT_DIR=/nonexistent GIT_CEILING_DIRECTORIES="$tmp"
    if [ "$mode" = distcheck ]; then
        say "warpfield-$version.tar.gz ($commit) unpacked in $tree, no git: bash scripts/setup.sh test"
        (cd "$tree" && bash scripts/setup.sh test)
        say "the tarball passes its own test command"
    else
        say "warpfield-$version.tar.gz ($commit) unpacked in $tree, no git: the release build's tests"
        jobs=$(nproc 2>/dev/null || echo 2)
        (cd "$tree" &&
         cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DWARPFIELD_WERROR=ON >/dev/null &&
         cmake --build build -j"$jobs" >/dev/null &&
         python3 scripts/check_includes.py &&
         ctest --test-dir build --output-on-failure -j"$jobs" -E '^Window(Edges|Place)Test\.' &&
         ctest --test-dir build --output-on-failure -R '^Window(Edges|Place)Test\.' --repeat until-pass:2)
        say "the tarball builds alone and passes the release build's tests"
    fi
    exit 0
fi

# --- the check: two clones, two builds, one comparison ---------------------------------------------

if [ "$mode" = check ]; then
    tmp=$(mktemp -d "${TMPDIR:-/tmp}/warpfield-release-check.XXXXXX")
    trap 'rm -rf "$tmp"' EXIT
    first=$tmp/one/warpfield
    second=$tmp/the-second-clone/elsewhere/wf
    for clone in "$first" "$second"; do
        git clone -q --no-local "$root" "$clone"
        git -C "$clone" checkout -q "$(git -C "$root" rev-parse HEAD)"
    done
    say "first build, in $first"
    bash "$first/scripts/release.sh"
    sleep 2  # a later second: anything dated by the clock shows
    say "second build, in $second"
    bash "$second/scripts/release.sh"
    differ=0
    for file in $(cd "$first/dist" && ls); do
        if ! cmp -s "$first/dist/$file" "$second/dist/$file"; then
            echo "warpfield: release.sh: $file differs between the two builds" >&2
            differ=1
        fi
    done
    [ "$(cd "$first/dist" && ls)" = "$(cd "$second/dist" && ls)" ] ||
        { echo "warpfield: release.sh: the two builds made different files" >&2; differ=1; }
    if [ $differ = 1 ]; then
        bash scripts/install_packages.sh diffoscope-minimal
        diffoscope --text - "$first/dist" "$second/dist" || true
        exit 1
    fi
    (cd "$first/dist" && sha256sum -c --quiet SHA256SUMS)
    say "the page's zip under /games/warpfield/ in a browser"
    bash scripts/install_packages.sh chromium
    (cd "$first" && npm ci --prefix tests/web --no-audit --no-fund >/dev/null &&
     cd tests/web && WARPFIELD_BIN="$first/build-release/native/warpfield" \
         WARPFIELD_SITE="$first/build-web" WARPFIELD_WEB_ZIP="$first/dist/warpfield-$version-web.zip" \
         node --test --test-reporter=tap release.test.mjs)
    rm -rf "$root/dist.tmp"
    cp -r "$first/dist" "$root/dist.tmp"
    rm -rf "$root/dist"
    mv "$root/dist.tmp" "$root/dist"
    say "the two builds are byte for byte the same; dist/ holds them:"
    (cd "$root/dist" && for f in *; do printf '  %-36s %10s bytes\n' "$f" "$(stat -c %s "$f")"; done)
    exit 0
fi

# --- one build -------------------------------------------------------------------------------------

# Every date a build writes is the commit's, every path relative to the checkout, in one locale.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct HEAD)
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C.UTF-8
umask 022
map="-ffile-prefix-map=$root=."
export CFLAGS="$map" CXXFLAGS="$map"

work=$root/build-release
rm -rf "$work" "$root/build-win64/zip" "$root/dist.tmp"
mkdir -p "$work" "$root/dist.tmp"
dist=$root/dist.tmp
jobs=$(nproc 2>/dev/null || echo 2)

bash scripts/install_packages.sh cmake g++ make pkg-config libsdl2-dev zlib1g-dev libpng-dev \
    libinih-dev libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev \
    dpkg-dev file zip

say "the source tarball"
source_tarball "$dist"

say "the Debian package"
cmake -S . -B "$work/native" -DCMAKE_BUILD_TYPE=Release -DWARPFIELD_TESTS=OFF \
    -DWARPFIELD_BENCH=OFF -DWARPFIELD_FUZZ=OFF >/dev/null
cmake --build "$work/native" -j"$jobs"
(cd "$work/native" && cpack -G DEB >/dev/null)
cp "$work/native/warpfield_${version}_amd64.deb" "$dist/"

say "the Windows zip"
rm -rf "$root/build-win64/CMakeCache.txt" "$root/build-win64/CMakeFiles"
bash scripts/build_windows.sh --native "$work/native"
cp "$root/build-win64/warpfield-$version-win64.zip" "$dist/"

say "the page's zip"
rm -rf "$root/build-web"
bash scripts/build_web.sh
stage=$work/web/warpfield-$version-web
mkdir -p "$stage/licences"
find "$root/build-web" -maxdepth 1 -type f -exec cp {} "$stage/" \;
cp LICENSE "$stage/LICENSE.txt"
cp /usr/share/doc/emscripten/copyright "$stage/licences/emscripten.txt"
find "$work/web" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$work/web" && find "warpfield-$version-web" -type f | LC_ALL=C sort |
     zip -X -q -9 "$dist/warpfield-$version-web.zip" -@)

(cd "$dist" && LC_ALL=C ls | grep -v '^SHA256SUMS$' | xargs sha256sum >SHA256SUMS)
rm -rf "$root/dist"
mv "$dist" "$root/dist"
say "warpfield $version ($commit) in dist/:"
(cd "$root/dist" && for f in *; do printf '  %-36s %10s bytes\n' "$f" "$(stat -c %s "$f")"; done)
