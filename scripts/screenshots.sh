#!/usr/bin/env bash
# The pictures of the program in the README and the AppStream file, taken of the real
# programs at 1x (96 DPI): the Qt window with a state loaded and its About box, on a
# virtual X server with openbox, and the Windows window with the same state under 64-bit
# Wine. Each program is started as a file manager starts it, with the state as its
# argument; the About box is opened with F1, as a user would. Each window is taken alone
# from the screen, checked to be drawn (its size, and more than a few colours), stripped
# of metadata and optimised without loss (optipng). Fails when a window cannot be drawn.
#
# Usage: scripts/screenshots.sh [FOLDER]    (default docs/screenshots)
#        scripts/screenshots.sh --check       (CI: takes them anew and fails unless they are
#                                              the pictures in docs/screenshots, pixel for
#                                              pixel: run the script and commit them when
#                                              the windows change)
# The programs are those of the package build (build/package, as scripts/package.sh makes
# it) and of the 64-bit Windows build (build/win-x86_64, as scripts/test-windows.sh makes
# it); what is missing is built first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# shellcheck source=../tests/support/zsnes-state.sh
source tests/support/zsnes-state.sh
# shellcheck source=../tests/support/x-desktop.sh
source tests/support/x-desktop.sh

committed=docs/screenshots
check=
if [ "${1:-}" = --check ]; then
    check=1
    shots=$(realpath -m build/screenshots)
    rm -rf "$shots"
else
    shots=$(realpath -m "${1:-$committed}")
fi
qt_program=build/package/src/gui/valdrake-hacker
windows_program=build/win-x86_64/src/win32/valdrake-hacker.exe
if [ ! -x "$qt_program" ]; then
    cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DVALDRAKE_BUILD_GUI=ON \
        -DVALDRAKE_BUILD_TESTS=OFF >/dev/null
    cmake --build build/package -j2 --target valdrake-hacker
fi
if [ ! -f "$windows_program" ]; then
    cmake -S . -B build/win-x86_64 -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run.sh" \
        -DVALDRAKE_BUILD_GUI=OFF -DVALDRAKE_BUILD_TESTS=ON >/dev/null
    cmake --build build/win-x86_64 -j2 --target valdrake-hacker-win32
fi

work=$(mktemp -d)
pids=()
wine=/usr/lib/wine/wine64
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX=$work/prefix
cleanup() {
    local pid
    [ -d "$WINEPREFIX" ] && { wineserver -k 2>/dev/null || true; }
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    # Until the X server has gone, so that its display number is free again.
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    # What x-desktop.sh's steps kept of this run.
    rm -f "$step_file" "$step_file.display"
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

start_x_desktop 221 280
unset WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DESKTOP_SESSION
mkdir -p "$shots" "$work/states"
state=$work/states/valdrake.zst
make_zsnes_state "$state"

# wait_for_window TITLE: the id of the visible window of that title (a regular
# expression), once it is there.
wait_for_window() {
    local window=
    for _ in $(seq 200); do
        window=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
        [ -n "$window" ] && { echo "$window"; return 0; }
        sleep 0.1
    done
    return 1
}
# take WINDOW NAME WIDTH HEIGHT: the window as it is on the screen now, frame included,
# into NAME.png; it must be WIDTH x HEIGHT and drawn (a window not drawn is one flat
# colour, or nearly so).
take() {
    local window=$1 png=$shots/$2.png size colours
    import -window "$window" -strip "png:$work/shot.png" 2>"$work/import.log" ||
        fail "$2.png: the window could not be taken from the screen: $(cat "$work/import.log")"
    size=$(identify -format '%wx%h' "$work/shot.png")
    [ "$size" = "$3x$4" ] || fail "$2.png: the window is $size, not $3x$4"
    colours=$(identify -format '%k' "$work/shot.png")
    [ "$colours" -ge 16 ] || fail "$2.png: the window is not drawn: only $colours colours"
    # 8-bit colour, no time stamps or other chunks that would change from run to run.
    convert "$work/shot.png" -strip -define png:exclude-chunks=date,time "png24:$png"
    optipng -quiet -o5 -strip all "$png"
    echo "$png: $size, $(stat -c %s "$png") bytes"
}

# ---- The Qt window, then its About box ------------------------------------------------
# Wine's Tahoma and MS Sans Serif come with fonts-wine; the window uses them as on Windows.
QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1 "$qt_program" "$state" >"$work/qt.log" 2>&1 &
app=$!
pids+=("$app")
main=$(wait_for_window 'valdrake\.zst .* Valdrake Hacker') ||
    fail "the Qt window did not appear: $(cat "$work/qt.log")"
sleep 1
# The score field has the keyboard and its caret blinks: End (which changes nothing) shows
# it afresh, so every picture has it.
xdotool key End
sleep 0.2
take "$main" main-window 422 158
xdotool key F1
about=$(wait_for_window About) || fail "F1 showed no About box: $(cat "$work/qt.log")"
sleep 1
take "$about" about-box 210 255
xdotool key Return
kill "$app"

# ---- The Windows window under Wine ----------------------------------------------------
# A Wine prefix as the Windows window's test makes it (Wine draws the frames, so the
# program's own title bar shows, with Wine's free fonts): copied from that test's when
# scripts/test-windows.sh left one.
template=build/win-x86_64/wine-gui-prefix
if [ -d "$template/drive_c" ]; then
    cp -a "$template" "$WINEPREFIX"
else
    timeout 300 wineboot --init </dev/null >/dev/null 2>&1
    for font in tahoma.ttf tahomabd.ttf ms_sans_serif.ttf sserife.fon marlett.ttf; do
        cp "/usr/share/wine/fonts/$font" "$WINEPREFIX/drive_c/windows/Fonts/"
    done
    $wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f \
        >/dev/null 2>&1
fi
$wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
wineserver -w
$wine "$root/$windows_program" "Z:${state//\//\\}" >"$work/wine.log" 2>&1 &
pids+=($!)
windows_main=$(wait_for_window 'valdrake\.zst .* Valdrake Hacker') ||
    fail "the Windows window did not appear: $(cat "$work/wine.log")"
sleep 1
take "$windows_main" windows-window 426 163
echo "screenshots written to $shots"
# The AppStream file lists each picture with its size.
for picture in main-window about-box windows-window; do
    size=$(identify -format 'width="%w" height="%h"' "$shots/$picture.png")
    grep -q "$size>https://.*/$picture.png<" resources/valdrake-hacker.metainfo.xml ||
        fail "resources/valdrake-hacker.metainfo.xml does not list $picture.png as $size"
done

if [ -n "$check" ]; then
    for picture in main-window about-box windows-window; do
        differing=$(compare -metric AE "$shots/$picture.png" "$committed/$picture.png" null: 2>&1) ||
            fail "$committed/$picture.png is not what the window looks like now ($differing" \
                "pixels differ; the new picture is $shots/$picture.png): run scripts/screenshots.sh" \
                "and commit the pictures"
    done
    echo "the pictures in $committed are the windows as they are"
fi
