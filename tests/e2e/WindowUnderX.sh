#!/usr/bin/env bash
# Starts the real valdrake-hacker on a virtual X server with a real window manager
# (openbox) and uses it only as a person would, through real key presses and single
# mouse clicks: the keyboard goes wherever the window manager puts it, nothing is forced.
# Load by typing the path and Return, one click into a field and typing, Save, Recharge
# (its message box answered), About, a Load of a file that fails to load, a Load of
# another good file, Close. Checks the files' bytes after each step, that no popup of the
# program is left on the desktop, where its dialogs open, and that a click on the title
# bar does not leave the window stuck to the pointer, and that a click on its icon opens
# the system menu, whose Move moves the window by the arrow keys.
#
# Last, a file dragged from another program (a stand-in for a file manager) and dropped on
# the window opens as a Load of it would, Ctrl+Z puts back what a Save replaced, and the
# window takes the values another program wrote into it while the window was in the
# background.
#
# Usage: WindowUnderX.sh PATH-TO-valdrake-hacker PATH-TO-file_drag_source [SCREENSHOT-FOLDER]
# Screenshots are taken with ImageMagick's import when a folder is given.
set -Eeuo pipefail
# shellcheck source=../support/zsnes-state.sh
source "$(dirname "$0")/../support/zsnes-state.sh"
# shellcheck source=../support/x-desktop.sh
source "$(dirname "$0")/../support/x-desktop.sh"

program=$(realpath "$1")
drag_source=$(realpath "$2")
shots=${3:-}
work=$(mktemp -d)
pids=()
# What the test sees when it fails: the window that has the keyboard, the program's windows
# and its last messages.
describe() {
    describe_desktop
    last_of "$work/program.log" "the program's messages"
}
cleanup() {
    local status=$? pid
    end_steps "$status"
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    if [ -n "${KEEP_WORK:-}" ]; then
        cp "$work/program.log" /tmp/program.log 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

shot() {
    [ -n "$shots" ] || return 0
    mkdir -p "$shots"
    import -window root "$shots/$1.png" 2>/dev/null || true
}

# The whole run ends well inside ctest's 600 s: a normal one takes about a minute, up to
# seven on a machine loaded seven times over its cores.
start_watchdog 540
step "a virtual X server with openbox"
start_x_desktop 91 160
# The versions the program keeps of the states it writes stay with this run.
export XDG_STATE_HOME=$work/versions
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DESKTOP_SESSION

states=$work/states
mkdir -p "$states"
state=$states/a.zst
make_zsnes_state "$state"
length=$(stat -c %s "$state")
# A second good state: Player 1 score 777.
other=$states/b.zst
make_zsnes_state "$other"
printf '\x77\x07' | dd of="$other" bs=1 seek=9903 conv=notrunc status=none
# A file that fails to load: Player 1 lives is no packed decimal.
bad=$states/bad.zs1
make_zsnes_state "$bad"
printf '\x1f' | dd of="$bad" bs=1 seek=9907 conv=notrunc status=none
checksum() { md5sum "$1" | cut -d' ' -f1; }
bad_sum=$(checksum "$bad")

byte() { file_byte "$1" "$2"; }
byte_is() { [ "$(byte "$1" "$2")" = "$3" ]; }
expect_byte() {
    local file=$1 offset=$2 want=$3
    wait_until 10 byte_is "$file" "$offset" "$want" ||
        fail "byte $offset of $(basename "$file") is $(byte "$file" "$offset"), expected $want"
}
expect_unchanged() {
    [ "$(checksum "$1")" = "$2" ] || fail "$(basename "$1") changed"
}

step "the program starting"
# The program starts in another folder than the states.
mkdir -p "$work/elsewhere"
(cd "$work/elsewhere" && exec "$program") >"$work/program.log" 2>&1 &
app=$!
pids+=("$app")

# window_shown TITLE-PATTERN: sets `main` to the program's window of that title, once it
# shows; fails at once when the program has ended.
window_shown() {
    main=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
    [ -n "$main" ] && return 0
    kill -0 "$app" 2>/dev/null || fail "the program ended at start-up: $(cat "$work/program.log")"
    return 1
}
main=
wait_until 30 window_shown '^Valdrake Hacker$' || fail "the main window did not appear"
sleep 0.5
where_is_main() {
    eval "$(xdotool getwindowgeometry --shell "$main")"
    # The client area starts below the one-pixel frame and the 18-pixel title bar.
    left=$((X + 1))
    top=$((Y + 1 + 18))
    main_x=$X main_y=$Y main_w=$WIDTH main_h=$HEIGHT
}
where_is_main
click_at() {
    pointer_to $((left + $1)) $((top + $2)) click 1
    sleep 0.3
}
# close_and_wait: Close ends the program, with status 0.
close_and_wait() {
    click_at $((312 + 52)) $((72 + 12))
    ended "$app" 10 "the program, closed," || fail "the program ended with status $?"
}
# The program's windows on the desktop, popups included.
windows_now() { xdotool search --onlyvisible --pid "$app" 2>/dev/null | sort; }
wait_for_new_window() {
    new_window=
    wait_until 15 new_window_shown "$1" || return 1
    echo "$new_window"
}
new_window_shown() {
    new_window=$(comm -13 <(echo "$1") <(windows_now) | head -n 1)
    [ -n "$new_window" ]
}
window_gone() { ! xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -qx "$1"; }
wait_until_gone() { wait_until 10 window_gone "$1"; }
only_the_main_window_is_left() {
    local now
    sleep 0.5
    now=$(windows_now)
    [ "$now" = "$main" ] || fail "$1: windows besides the main one are on the desktop: $(
        for w in $now; do [ "$w" = "$main" ] || xwininfo -id "$w" | grep -E 'xwininfo|Width|Height' | tr -s ' \n' ' '; done)"
}
# The centre of a window's frame, as the window manager drew it: "x y".
frame_centre() {
    local window=$1 parent root
    root=$(xwininfo -root | awk '/Window id/ {print $4}')
    # Climb to the window that is a child of the root: the window manager's frame.
    while :; do
        parent=$(xwininfo -tree -id "$window" | awk '/Parent window id/ {print $4}')
        [ "$parent" = "$root" ] && break
        window=$parent
    done
    xwininfo -id "$window" | awk '
        /Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2}
        END {printf "%d %d\n", x + w / 2, y + h / 2}'
}
expect_centred() {
    local what=$1 got=$2 want=$3
    read -r gx gy <<<"$got"
    read -r wx wy <<<"$want"
    if [ $((gx > wx ? gx - wx : wx - gx)) -gt 2 ] || [ $((gy > wy ? gy - wy : wy - gy)) -gt 2 ]; then
        fail "$what is centred at $gx,$gy, expected $wx,$wy"
    fi
}
# Opens the Load dialog with one click and types `path` into it, then Return.
load_by_typing() {
    local path=$1 before dialog
    before=$(windows_now)
    click_at $((312 + 52)) $((40 + 12))
    dialog=$(wait_for_new_window "$before") || fail "the open-file dialog did not appear"
    sleep 0.5
    expect_centred "the open-file dialog" "$(frame_centre "$dialog")" "$(frame_centre "$main")"
    shot "open-dialog-$2"
    xdotool type --delay 40 "$path"
    sleep 0.5
    shot "typed-path-$2"
    xdotool key Return
    wait_until_gone "$dialog" || fail "the open-file dialog stayed open after Return"
}
shot main-window

step "the title bar and the system menu"
# A quick click on the title bar, then the pointer moves on with no button held: the
# window stays where it was.
pointer_to $((main_x + 120)) $((main_y + 9)) click 1
sleep 0.3
pointer_to $((main_x + 300)) $((main_y + 200))
sleep 0.5
pointer_to $((main_x + 330)) $((main_y + 230))
sleep 0.5
old_x=$main_x old_y=$main_y
where_is_main
[ "$main_x,$main_y" = "$old_x,$old_y" ] ||
    fail "the window followed the pointer after a click on its title bar ($old_x,$old_y to $main_x,$main_y)"

# A click on the title bar's icon opens the window's own system menu; Escape closes it
# and leaves the window where it was. (Alt+Space does not reach the program here:
# openbox binds it to its own client menu.)
before=$(windows_now)
pointer_to $((main_x + 10)) $((main_y + 10)) click 1
menu=$(wait_for_new_window "$before") || fail "a click on the title bar's icon opened no menu"
sleep 0.3
shot system-menu
xdotool key Escape
wait_until_gone "$menu" || fail "the system menu stayed open after Escape"
only_the_main_window_is_left "after the system menu"
where_is_main
[ "$main_x,$main_y" = "$old_x,$old_y" ] || fail "the window moved when its system menu was used"
# Its Move (the key M in the menu): the arrow keys move the window, Return leaves it there
# and goes to no button.
before=$(windows_now)
pointer_to $((main_x + 10)) $((main_y + 10)) click 1
menu=$(wait_for_new_window "$before") || fail "a click on the title bar's icon opened no menu"
sleep 0.3
xdotool key m
sleep 0.5
xdotool key Right Right Down
sleep 0.3
shot moving-by-keyboard
xdotool key Return
sleep 0.5
only_the_main_window_is_left "after a Move from the system menu"
where_is_main
if [ "$main_x" -le "$old_x" ] || [ "$main_y" -le "$old_y" ]; then
    fail "Move from the system menu did not move the window by the arrow keys ($old_x,$old_y to $main_x,$main_y)"
fi

step "Load, edit, Save"
# Load: the dialog takes the typed path and Return; the values load and nothing is
# written. No popup of the dialog may stay behind.
load_by_typing "$state" first
only_the_main_window_is_left "after the first Load"
state_sum=$(checksum "$state")

# One click into Player 1's score, type, Save.
click_at $((88 + 40)) $((8 + 10))
xdotool key ctrl+a
xdotool type --delay 40 4321
shot typed-score
click_at $((312 + 52)) $((8 + 12))
expect_byte "$state" 9903 21
expect_byte "$state" 9904 43
expect_byte "$state" 4105 02
shot after-save

step "Recharge, About and a Load that fails"
# Refill Player 1's health; the confirmation box, centred on the screen, has the
# keyboard and is answered with Return.
before=$(windows_now)
click_at $((8 + 64)) $((104 + 12))
box=$(wait_for_new_window "$before") || fail "no confirmation after recharging"
sleep 0.5
shot recharge-message
expect_centred "the Recharge message" "$(frame_centre "$box")" "512 384"
xdotool key Return
wait_until_gone "$box" || fail "the Recharge message did not close on Return"
expect_byte "$state" 4189 ff

# About, centred over the window, closed with Return.
before=$(windows_now)
click_at $((312 + 52)) $((104 + 12))
about=$(wait_for_new_window "$before") || fail "the About box did not appear"
sleep 0.5
shot about-box
expect_centred "the About box" "$(frame_centre "$about")" "$(frame_centre "$main")"
xdotool key Return
wait_until_gone "$about" || fail "the About box did not close on Return"
state_sum=$(checksum "$state")

# A Load of a file that fails: its message is answered with Return, and nothing
# changes: the next Save still writes the first file.
before=$(windows_now)
load_by_typing "$bad" failing
box=$(wait_for_new_window "$before") || fail "no message about the file that failed to load"
sleep 0.5
shot load-failure
expect_centred "the failure message" "$(frame_centre "$box")" "$(frame_centre "$main")"
xdotool key Return
wait_until_gone "$box" || fail "the failure message did not close on Return"
only_the_main_window_is_left "after the failed Load"
expect_unchanged "$bad" "$bad_sum"
expect_unchanged "$state" "$state_sum"
click_at $((88 + 40)) $((32 + 10))
xdotool key ctrl+a
xdotool type --delay 40 7
click_at $((312 + 52)) $((8 + 12))
expect_byte "$state" 9907 07
expect_unchanged "$bad" "$bad_sum"

step "a Load of another state, Close"
# A Load of the other good file, typed the same way; Save then writes that one.
other_sum=$(checksum "$other")
state_sum=$(checksum "$state")
load_by_typing "$other" second
only_the_main_window_is_left "after the second Load"
expect_unchanged "$other" "$other_sum"
click_at $((88 + 40)) $((80 + 10))
xdotool key ctrl+a
xdotool type --delay 40 5
click_at $((312 + 52)) $((8 + 12))
expect_byte "$other" 4105 05
expect_byte "$other" 9903 77
expect_byte "$other" 9904 07
expect_unchanged "$state" "$state_sum"
shot after-second-load

# Close ends the program without writing anything.
state_sum=$(checksum "$state")
other_sum=$(checksum "$other")
close_and_wait

for file in "$state" "$other" "$bad"; do
    [ "$(stat -c %s "$file")" = "$length" ] || fail "the length of $(basename "$file") changed"
done
expect_unchanged "$state" "$state_sum"
expect_unchanged "$other" "$other_sum"
step "a state named on the command line"
# A state named on the command line opens at start, and the desktop's title names it;
# Ctrl+S saves what is typed.
(cd "$work/elsewhere" && exec "$program" "$other") >"$work/program.log" 2>&1 &
app=$!
pids+=("$app")
main=
wait_until 30 window_shown "^$(basename "$other") .* Valdrake Hacker\$" || true
[ -n "$main" ] || fail "no window titled after the state named on the command line"
sleep 0.5
where_is_main
click_at $((88 + 40)) $((8 + 10))
xdotool key ctrl+a
xdotool type --delay 40 4321
xdotool key ctrl+s
sleep 0.5
expect_byte "$other" 9903 21
expect_byte "$other" 9904 43
shot command-line-file

step "a state dropped on the window, Undo"
# Another program drags the first state onto the window, onto Player 1's score field,
# with the real pointer: press, move past the drag distance, cross to the window,
# release. The drop loads that state, the title names it, and Ctrl+S now writes there.
drag_file_to "$drag_source" "$state" "$work/drag.log" \
    $((left + 88 + 40)) $((top + 8 + 10))
dropped=
state_shown() {
    dropped=$(xdotool search --onlyvisible --name "^$(basename "$state") .* Valdrake Hacker\$" 2>/dev/null |
        head -n 1) || true
    [ -n "$dropped" ]
}
wait_until 20 state_shown || true
[ "$dropped" = "$main" ] || fail "the dropped state did not open: $(cat "$work/drag.log")"
ended "$dragger" 20 "the drag source" || fail "the drag source saw no copy: $(cat "$work/drag.log")"
shot after-drop
state_sum=$(checksum "$state")
other_sum=$(checksum "$other")
click_at $((88 + 40)) $((32 + 10))
xdotool key ctrl+a
xdotool type --delay 40 9
xdotool key ctrl+s
expect_byte "$state" 9907 09
expect_unchanged "$other" "$other_sum"
# Ctrl+Z undoes that Save: the state is as it was, byte for byte.
xdotool key ctrl+z
expect_byte "$state" 9907 07
expect_unchanged "$state" "$state_sum"
xdotool key ctrl+z
expect_byte "$state" 9907 09

step "the emulator saving over the open state"
# The emulator saves over the open state while another program has the keyboard. Once
# the window is active again it shows the new values, so an edit and Ctrl+S then write
# without asking, and keep what the emulator wrote.
while_another_program_has_the_keyboard \
    dd of="$state" bs=1 seek=9907 conv=notrunc status=none < <(printf '\x55')
sleep 1
click_at $((88 + 40)) $((80 + 10))
xdotool key ctrl+a
xdotool type --delay 40 5
xdotool key ctrl+s
expect_byte "$state" 4105 05
expect_byte "$state" 9907 55
only_the_main_window_is_left "after saving over what another program wrote"
close_and_wait

echo "PASS: the window under a window manager, driven by real key presses, clicks and a drop"
