#!/usr/bin/env bash
# The save-state types as a desktop sees them once installed: the shared-mime-info file and
# the desktop entry found under SHARE (a package unpacked into a throwaway root, or a
# `cmake --install` prefix) are merged with the system's own types into a fresh database,
# as the package's triggers do on a real system, and two readers of that database are asked
# about states of every kind: `mimetype` (File::MimeInfo) and GLib's `gio info`, which file
# managers use. Each state must map to its type whatever its name, and that type must open
# with valdrake-hacker.desktop; a Zstandard file named .zst, even one holding a ZSNES state,
# must stay Zstandard; the AppStream file must name each type. The states carry the real
# headers of each emulator's files (the readers look no further than the first bytes) and
# zeros after them.
#
# Usage: MimeTypes.sh SHARE   (SHARE holds mime/packages/ and applications/, with bin/ beside)
set -euo pipefail
# shellcheck source=../support/zsnes-state.sh
source "$(dirname "$0")/../support/zsnes-state.sh"

share=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
for tool in mimetype gio update-mime-database update-desktop-database zstd gzip; do
    command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/install-deps.sh"
done
[ -f "$share/mime/packages/valdrake-hacker.xml" ] || fail "$share holds no mime/packages/valdrake-hacker.xml"
[ -f "$share/applications/valdrake-hacker.desktop" ] ||
    fail "$share holds no applications/valdrake-hacker.desktop"

# ---- The database, as the triggers of shared-mime-info and desktop-file-utils make it ----
data=$work/share
mkdir -p "$data/mime/packages" "$data/applications" "$work/home"
cp /usr/share/mime/packages/freedesktop.org.xml "$share/mime/packages/valdrake-hacker.xml" \
    "$data/mime/packages/"
cp "$share/applications/valdrake-hacker.desktop" "$data/applications/"
# Nothing of this user's or this system's own besides: only the database made here.
export XDG_DATA_DIRS=$data XDG_DATA_HOME=$work/home XDG_CONFIG_HOME=$work/home
export XDG_CONFIG_DIRS=$work/home GIO_USE_VFS=local
# GLib offers a desktop entry only when its program is there: the one installed beside.
[ -x "$share/../bin/valdrake-hacker" ] || fail "no bin/valdrake-hacker installed beside $share"
export PATH=$(realpath "$share/../bin"):$PATH
warnings=$(update-mime-database "$data/mime" 2>&1) || fail "update-mime-database failed: $warnings"
[ -z "$warnings" ] || fail "update-mime-database warns: $warnings"
update-desktop-database "$data/applications"

# ---- States of every kind ---------------------------------------------------------------
states=$work/states
mkdir -p "$states"
# padded FILE BYTES...: the header (printf escapes), then zeros to 64 KiB.
padded() {
    local file=$1
    shift
    {
        printf "$@"
        head -c 65536 /dev/zero
    } >"$file"
}
make_zsnes_state "$states/valdrake.zst"
cp "$states/valdrake.zst" "$states/slot3.zs3"
cp "$states/valdrake.zst" "$states/zsnes-named-otherwise.bin"
padded "$states/old-zsnes.zst" 'ZSNES Save State File V0.6\x1a\x3c'
padded "$states/valdrake.000" '#!s9xsnp:0011\nNAM:000019:valdrake.sfc\0'
padded "$states/snes9x.frz" '#!s9xsnp:0006\nNAM:000019:valdrake.sfc\0'
padded "$states/valdrake.state" 'RASTATE\x01MEM \x00\x00\x02\x00#!s9xsnp:0011\n'
padded "$states/valdrake.state1" '#RZIPv\x01#\x00\x00\x02\x00\x00\x10\x00\x00\x00\x00\x00\x00'
cp "$states/valdrake.state1" "$states/valdrake.state.auto"
padded "$states/valdrake.mca" 'MDFNSVST\0\0\0\0\0\0\0\0\x00\x29\x01\x00'
gzip -c "$states/valdrake.mca" >"$states/valdrake.mc0"
# Mesen 2: "MSS", the emulator's version (2.0.0), the state format's version 4, SNES (0).
padded "$states/valdrake.mss" 'MSS\x00\x00\x02\x00\x04\x00\x00\x00\x00\x00\x00\x00'
cp "$states/valdrake.mss" "$states/mesen-named-otherwise.dat"
# Zstandard files: one of text, one holding a ZSNES state.
printf 'notes about the game\n' | zstd -q -o "$states/notes.zst"
zstd -q -c "$states/valdrake.zst" >"$states/packed-state.zst"

# FILE, then the type both readers must give it.
cases="valdrake.zst application/x-zsnes-savestate
slot3.zs3 application/x-zsnes-savestate
zsnes-named-otherwise.bin application/x-zsnes-savestate
old-zsnes.zst application/x-zsnes-savestate
valdrake.000 application/x-snes9x-savestate
snes9x.frz application/x-snes9x-savestate
valdrake.state application/x-retroarch-savestate
valdrake.state1 application/x-retroarch-savestate
valdrake.state.auto application/x-retroarch-savestate
valdrake.mca application/x-mednafen-savestate
valdrake.mc0 application/x-mednafen-savestate
valdrake.mss application/x-mesen-savestate
mesen-named-otherwise.dat application/x-mesen-savestate
notes.zst application/zstd
packed-state.zst application/zstd"

wrong=()
while read -r name want; do
    file=$states/$name
    by_mimetype=$(mimetype --brief "$file")
    by_gio=$(gio info --attributes=standard::content-type "$file" |
        sed -n 's/^ *standard::content-type: //p')
    printf '%-28s mimetype: %-34s gio: %s\n' "$name" "$by_mimetype" "$by_gio"
    [ "$by_mimetype" = "$want" ] || wrong+=("$name is $by_mimetype to mimetype, not $want")
    [ "$by_gio" = "$want" ] || wrong+=("$name is $by_gio to gio, not $want")
done <<<"$cases"

# Each of our types is offered to the program, as "Open With" lists it.
for type in $(sed -n 's/.*mime-type type="\([^"]*\)".*/\1/p' \
    "$share/mime/packages/valdrake-hacker.xml"); do
    grep -qx "MimeType=.*$type;.*" "$share/applications/valdrake-hacker.desktop" ||
        wrong+=("the desktop entry does not name $type")
    offered=$(gio mime "$type" 2>&1 || true)
    grep -q '^Default application .*: valdrake-hacker\.desktop$' <<<"$offered" ||
        wrong+=("$type is not opened by valdrake-hacker.desktop: $offered")
done

# The AppStream file says the program opens them.
metainfo=$share/metainfo/valdrake-hacker.metainfo.xml
for type in $(sed -n 's/.*mime-type type="\([^"]*\)".*/\1/p' \
    "$share/mime/packages/valdrake-hacker.xml"); do
    grep -q "<mediatype>$type</mediatype>" "$metainfo" ||
        wrong+=("the AppStream file does not provide $type")
done

if [ ${#wrong[@]} -gt 0 ]; then
    printf 'FAIL: %s\n' "${wrong[@]}" >&2
    exit 1
fi
echo "PASS: every kind of state is ours to both readers and offered to valdrake-hacker; Zstandard stays Zstandard"
