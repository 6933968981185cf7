#!/usr/bin/env bash
# Starts the real valdrake-hacker on a virtual X server and uses it only through real
# key presses and mouse clicks: load a save state through the open-file dialog, change
# a score, save, refill Player 1's health, close. Checks the file's bytes after each step.
#
# Usage: WindowUnderX.sh PATH-TO-valdrake-hacker [SCREENSHOT-FOLDER]
# Screenshots are taken with ImageMagick's import when a folder is given.
set -euo pipefail
# shellcheck source=../support/zsnes-state.sh
source "$(dirname "$0")/../support/zsnes-state.sh"

program=$1
shots=${2:-}
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -n "${KEEP_WORK:-}" ] && cp "$work/program.log" /tmp/program.log
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A free display number: one without a lock file.
display=
for n in $(seq 91 160); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
        display=:$n
        break
    fi
done
[ -n "$display" ] || fail "no free X display number"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    xdpyinfo -display "$display" >/dev/null 2>&1 && break
    sleep 0.1
done
xdpyinfo -display "$display" >/dev/null 2>&1 || fail "Xvfb did not start"

export DISPLAY=$display QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DESKTOP_SESSION

state=$work/valdrake.zst
make_zsnes_state "$state"
length=$(stat -c %s "$state")
byte() { file_byte "$state" "$1"; }
expect_byte() {
    local got
    for _ in $(seq 50); do
        got=$(byte "$1")
        [ "$got" = "$2" ] && return 0
        sleep 0.1
    done
    fail "byte $1 is $got, expected $2"
}
shot() {
    [ -n "$shots" ] || return 0
    mkdir -p "$shots"
    import -window root "$shots/$1.png" 2>/dev/null || true
}

"$program" >"$work/program.log" 2>&1 &
app=$!
pids+=("$app")

main=$(xdotool search --sync --onlyvisible --name '^Valdrake Hacker$' | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$main")"
# The client area starts below the one-pixel frame and the 18-pixel title bar.
left=$((X + 1))
top=$((Y + 1 + 18))
click_at() {
    xdotool mousemove --sync $((left + $1)) $((top + $2)) click 1
    sleep 0.3
}
windows_now() { xdotool search --onlyvisible --pid "$app" 2>/dev/null | sort; }
wait_for_new_window() {
    local before=$1 now
    for _ in $(seq 100); do
        now=$(windows_now)
        new=$(comm -13 <(echo "$before") <(echo "$now") | head -n 1)
        [ -n "$new" ] && { echo "$new"; return 0; }
        sleep 0.1
    done
    return 1
}
shot main-window

# Load: the open-file dialog takes the typed path and Return.
before=$(windows_now)
click_at $((312 + 52)) $((40 + 12))
dialog=$(wait_for_new_window "$before") || fail "the open-file dialog did not appear"
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
shot open-dialog
xdotool type --delay 15 "$state"
shot typed-path
xdotool key Return
sleep 1

# Change Player 1's score and save. With no window manager on the virtual server, the
# keyboard focus is handed back to the main window as a window manager would. The
# first click may only close the file name's completion list, so the field is
# clicked twice.
xdotool windowfocus --sync "$main"
click_at $((88 + 40)) $((8 + 10))
click_at $((88 + 40)) $((8 + 10))
xdotool key ctrl+a
xdotool type --delay 15 4321
shot typed-score
click_at $((312 + 52)) $((8 + 12))
expect_byte 9903 21
expect_byte 9904 43
expect_byte 4105 02
shot after-save

# Refill Player 1's health; the confirmation box is answered with Return.
before=$(windows_now)
click_at $((8 + 64)) $((104 + 12))
box=$(wait_for_new_window "$before") || fail "no confirmation after recharging"
shot recharge-message
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key Return
expect_byte 4189 ff

# Close ends the program.
sleep 0.5
click_at $((312 + 52)) $((72 + 12))
for _ in $(seq 50); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app" 2>/dev/null && fail "the program did not end on Close"
wait "$app" || fail "the program ended with status $?"

[ "$(stat -c %s "$state")" = "$length" ] || fail "the file's length changed"
expect_byte 9907 03
expect_byte 9971 02
echo "PASS: load, edit, save, recharge and close through real X events"
