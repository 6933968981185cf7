#!/usr/bin/env bash
# build-mesen.sh ARCHIVE: prints the path of Mesen 2's emulation core (MesenCore.so) built
# from the source archive ARCHIVE, building it first when this machine has not yet.
#
# The core is built once per machine and archive, outside any checkout, in
# ${VALDRAKE_CACHE_DIR:-${XDG_CACHE_HOME:-~/.cache}/valdrake-hacker}/mesen-SHA256 (SHA256 of
# the archive). The first build takes some 24 minutes of CPU time (9 to 12 minutes on 2
# idle cores). It runs under a lock, so a second run waits for the first instead of
# building beside it, and the finished library is renamed into place: the cache folder
# exists complete or not at all.
#
# Exits 77 (skipped) when the archive, the compiler or SDL2's development files are
# missing, saying which; 1 when the build fails, with the end of its log.
set -Eeuo pipefail

archive=$1

skip() {
    echo "SKIPPED: $*"
    exit 77
}

[ -f "$archive" ] || skip "Mesen 2's source archive is not at $archive (a checkout without ../shared/emulators/; VALDRAKE_MESEN_ARCHIVE names another place)"
for tool in clang clang++ make sdl2-config xz flock; do
    command -v "$tool" >/dev/null ||
        skip "$tool is needed to build Mesen 2's core; scripts/install-deps.sh --emulators installs it"
done

sha=$(sha256sum "$archive" | cut -c1-64)
cache=${VALDRAKE_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/valdrake-hacker}
final=$cache/mesen-$sha
if [ -f "$final/MesenCore.so" ]; then
    echo "$final/MesenCore.so"
    exit 0
fi

mkdir -p "$cache"
# The library is loaded into the tests: only a folder of our own that nobody else can write
# to may hold it.
if [ ! -O "$cache" ] || [ -n "$(find "$cache" -maxdepth 0 -perm /022)" ]; then
    echo "FAIL: $cache is not a folder of $(id -un)'s that only they can write to" >&2
    exit 1
fi
exec 9>"$cache/mesen-$sha.lock"
if ! flock -n 9; then
    echo "Waiting for another build of Mesen 2's core to finish" >&2
    flock 9
fi
if [ -f "$final/MesenCore.so" ]; then
    echo "$final/MesenCore.so"
    exit 0
fi

# The unpacked source and its objects stay in $build until the library is whole: a build
# cut short (a test's time limit, a reboot) goes on from where it stopped next time. The
# source is unpacked beside it and renamed into place, so $build is always whole.
build=$cache/mesen-$sha.build
work=
trap 'if [ -n "$work" ]; then rm -rf "$work"; fi' EXIT
if [ ! -f "$build/mesen2/makefile" ]; then
    rm -rf "$build"
    work=$(mktemp -d "$cache/mesen-$sha.unpacking.XXXXXX")
    tar -xJf "$archive" -C "$work"
    [ -f "$work/mesen2/makefile" ] || { echo "FAIL: $archive holds no mesen2/makefile" >&2; exit 1; }
    # Without a MacOS folder the makefile's include list ends in "-I" and swallows "-c".
    mkdir "$work/mesen2/MacOS"
    mv -T "$work" "$build"
    work=
fi
echo "Building Mesen 2's core from $archive in $build (some 24 minutes of CPU time, once)" >&2
start=$(date +%s)
# Without link-time optimisation and at -O1: quicker to build than Mesen's release flags,
# and fast enough for the few hundred frames the test runs.
if ! (cd "$build/mesen2" && nice make core -j2 LTO=false MESENFLAGS="-m64 -O1") \
    >"$build/build.log" 2>&1; then
    echo "FAIL: Mesen 2's core did not build; the end of its log ($build/build.log):" >&2
    tail -n 30 "$build/build.log" >&2
    exit 1
fi
seconds=$(($(date +%s) - start))
work=$(mktemp -d "$cache/mesen-$sha.done.XXXXXX")
cp "$build/mesen2/InteropDLL/obj.linux-x64/MesenCore.so" "$build/mesen2/LICENSE" "$work/"
{
    echo "Mesen 2's emulation core, built by tests/emulators/build-mesen.sh"
    echo "from $archive (SHA-256 $sha)"
    echo "with: make core -j2 LTO=false MESENFLAGS=\"-m64 -O1\" (this run: $seconds s)"
} >"$work/BUILD"
mv -T "$work" "$final"
work=
rm -rf "$build"
echo "Built in $seconds s" >&2
echo "$final/MesenCore.so"
