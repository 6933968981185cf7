#!/usr/bin/env bash
# Starts the Windows window program (valdrake-hacker.exe) under 64-bit Wine on a virtual
# X server with a window manager (openbox), and uses it only through real mouse clicks
# and key presses at the window's positions: load a save state through Wine's open
# dialog by typing its path, edit two values (one out of range), save, refill Player 2's
# health and answer the message, open the About box (its link's colours under the mouse
# and while pressed read from the screen), press buttons by keyboard, fail to load a
# damaged state (which must change nothing), load a state whose name is outside the
# ANSI code page, close. The file's bytes are checked after each step. Once a state has
# loaded, a second program reads the window as a screen reader does (each control's
# name, value and description) and the tip the title bar shows under the resting mouse.
# On the way: the arrows' one speed (read by that program), "Recharge Player 1 Health"
# drawn inside its frame, the About box's fixed size with its credits whole in their
# label, and both title bars looking inactive while another window is active.
#
# Then a state dragged from a Linux program (a stand-in for a file manager) and dropped on
# the window opens as a Load of it would; Ctrl+S saves and F1 shows the About box; the
# state changed by another program is never written over unasked, and reloads when
# nothing was edited. Ctrl+Z and the context menu's Undo Save put the bytes from before a
# Save back, and "Restore an earlier version…" restores the version chosen in its dialog,
# byte for byte. Attach to RetroArch with none running ends in its message, and the
# window still answers. In a field every step is 1 (Up, Down, wheel, arrows, with Ctrl or
# not; PageUp and PageDown none), Ctrl+Alt (AltGr) and Ctrl+Shift are no shortcut, and
# Ctrl+Z takes back the typing there before it undoes a Save. A state spoiled on disk after a Save is put
# back by Ctrl+Z once the window has said why it cannot be read and Yes is answered; a
# Load of it shows the failure and asks whether to choose one of its versions to put back.
#
# Usage: WindowUnderWine.sh PATH-TO-valdrake-hacker.exe PATH-TO-window_probe.exe
#        PATH-TO-file_drag_source [SCREENSHOT-FOLDER]
# Environment: LOGPIXELS (default 96) is the resolution Wine reports, so the same run
# checks the window scaled to 144 DPI; WINE_PREFIX_TEMPLATE names a Wine prefix made by
# make-gui-prefix.sh, copied for this run (made there first when it does not exist).
set -Eeuo pipefail
# shellcheck source=../support/zsnes-state.sh
source "$(dirname "$0")/../support/zsnes-state.sh"
# shellcheck source=../support/x-desktop.sh
source "$(dirname "$0")/../support/x-desktop.sh"

program=$(realpath "$1")
probe=$(realpath "$2")
if [ ! -x "${3:-}" ]; then
    echo "FAIL: no drag source given: build the Linux file_drag_source (scripts/test-windows.sh does)" >&2
    exit 1
fi
drag_source=$(realpath "$3")
shots=${4:-}
dpi=${LOGPIXELS:-96}
work=$(mktemp -d)
pids=()
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX=$work/prefix
# Wine's own words: its errors from the program.
wine_program=/usr/lib/wine/wine64
# Every other Windows program the test runs (reg) must be done within a minute; the probe's
# readings have their own bound (probe, below).
run_wine() { bounded 60 "Wine running $(basename "$1") ${*:2}" "$wine_program" "$@"; }
wine=run_wine
picture_name=WindowUnderWine-$dpi
# What the test sees when it fails: the window that has the keyboard, the program's
# windows, and the last of what Wine said.
describe() {
    describe_desktop
    last_of "$work/program.log" "what Wine said for the program"
}
cleanup() {
    local status=$?
    end_steps "$status"
    timeout 20 wineserver -k 2>/dev/null || true
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

shot() {
    [ -n "$shots" ] || return 0
    mkdir -p "$shots"
    import -window root "$shots/$1-$dpi.png" 2>/dev/null || true
}
# shot_of WINDOW NAME: a picture of one X window, frame included.
shot_of() {
    [ -n "$shots" ] || return 0
    mkdir -p "$shots"
    import -window "$1" "$shots/$2-$dpi.png" 2>/dev/null || true
}

# ---- A virtual X server with openbox -------------------------------------------------
# The whole run ends well inside ctest's 1500 s. A normal one takes 2 to 5 minutes; on a
# machine loaded seven times over its cores, 9 to 14. A wait that hangs ends the run long
# before this, in its own step: the watchdog is the last resort.
start_watchdog 1380
step "A virtual X server with openbox"
start_x_desktop 161 220

# ---- The Wine prefix -----------------------------------------------------------------
step "The Wine prefix"
# A copy of the prefix made for these tests (make-gui-prefix.sh; scripts/test-windows.sh
# makes it before the tests run), made here first when there is none.
template=${WINE_PREFIX_TEMPLATE:-$work/template}
if [ ! -d "$template" ]; then
    bash "$(dirname "$0")/make-gui-prefix.sh" "$template" ||
        fail "the Wine prefix for the window could not be made"
fi
cp -a "$template" "$WINEPREFIX"
$wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
    >/dev/null 2>&1

# ---- The save states -----------------------------------------------------------------
step "The save states"
state=$work/valdrake.zst
make_zsnes_state "$state"
length=$(stat -c %s "$state")
damaged=$work/damaged.zs1
make_zsnes_state "$damaged"
printf '\x1f' | dd of="$damaged" bs=1 seek=9907 conv=notrunc status=none
damaged_bytes=$(md5sum <"$damaged")
unicode="$work/Välkommen ☺ Ωmega.zst"
make_zsnes_state "$unicode"
# The paths as Wine's dialog takes them: on drive Z:, with backslashes.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

byte() { file_byte "$state" "$1"; }
byte_is() { [ "$(byte "$1")" = "$2" ]; }
expect_bytes() {
    local pair
    for pair in "$@"; do
        wait_until 10 byte_is "${pair%:*}" "${pair#*:}" ||
            fail "byte ${pair%:*} is $(byte "${pair%:*}"), expected ${pair#*:}"
    done
    [ "$(stat -c %s "$state")" = "$length" ] || fail "the file's length changed"
}

# ---- Wine's desktop --------------------------------------------------------------------
step "Wine's desktop"
# As on Windows, the desktop is up before the program starts: the probe brings it up and
# holds it until the test ends (WindowProbe.cpp says why). One that fails while Wine is
# still starting the desktop is tried again.
desktop_up() {
    local holder
    WINEDEBUG=-all,err+all "$wine_program" "$probe" desktop >"$work/desktop.log" 2>&1 &
    holder=$!
    pids+=("$holder")
    wait_until 60 grep -q '^ready' "$work/desktop.log" && return 0
    kill "$holder" 2>/dev/null || true
    return 1
}
wait_until 150 desktop_up || fail "Wine's desktop did not come up: $(tail -n 3 "$work/desktop.log")"

# ---- The program ---------------------------------------------------------------------
step "The program"
WINEDEBUG=-all,err+all "$wine_program" "$program" >"$work/program.log" 2>&1 &
app=$!
pids+=("$app")

visible() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; }
count_visible() { visible "$1" | grep -c . || true; }
# wait_for_count TITLE N: until N windows of that title are shown, for 30 s at most.
count_is() { [ "$(count_visible "$1")" = "$2" ]; }
wait_for_count() { wait_until 30 count_is "$@"; }
wait_until 60 count_is 'Valdrake Hacker' 1 || fail "the main window did not appear"
main=$(visible 'Valdrake Hacker')
sleep 1

# Client-area origins: the X window's absolute position plus Wine's frame (the same on
# the left, right and bottom; the title bar on top). xdotool's geometry is wrong here.
# Rounded as the program's MulDiv rounds.
scaled() { echo $((($1 * dpi + 48) / 96)); }
client_origin() {
    local window=$1 width=$2 height=$3 info x y w h border
    info=$(xwininfo -id "$window")
    x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
    y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
    w=$(awk '/Width:/ {print $2}' <<<"$info")
    h=$(awk '/Height:/ {print $2}' <<<"$info")
    border=$(((w - $(scaled "$width")) / 2))
    echo "$((x + border)) $((y + h - $(scaled "$height") - border))"
}
read -r left top < <(client_origin "$main" 420 138)
# click_at X Y: a click at the main window's client position (96-DPI pixels).
click_at() {
    pointer_to $((left + $(scaled "$1"))) $((top + $(scaled "$2"))) click 1
    sleep 0.4
}
shot_of "$main" main-window
shot start

# pixel_at X Y: the colour on the screen at a point, as #RRGGBB.
pixel_at() {
    import -window root png:- 2>/dev/null |
        convert png:- -depth 8 -format '%[hex:p{'"$1,$2"'}]' info:- | sed 's/^/#/'
}
expect_pixel() {
    local got
    got=$(pixel_at "$1" "$2")
    [ "${got^^}" = "${3^^}" ] || fail "$4: $got at $1,$2, expected $3"
}
# pixels_in X Y W H: each pixel of a screen rectangle as "X Y #RRGGBB" (X and Y from
# the rectangle's corner).
pixels_in() {
    import -window root png:- 2>/dev/null |
        convert png:- -crop "$3x$4+$1+$2" +repage -depth 8 txt:- |
        sed -n 's/^\([0-9]*\),\([0-9]*\):.*\(#[0-9A-Fa-f]\{6\}\).*/\1 \2 \3/p' | tr a-f A-F
}
# The window as laid out: Save's 1-pixel frame at its place, Load (which has the focus)
# in the focused colour, the title bar's first band lime.
expect_pixel $((left + $(scaled 312))) $((top + $(scaled 8))) '#A09683' "the frame of Save"
expect_pixel $((left + $(scaled 312) + 2)) $((top + $(scaled 40) + 2)) '#8FB7CF' "the focused Load"
expect_pixel $((left + $(scaled 417) - 1)) $((top + $(scaled 129) - 1)) '#A09683' \
    "the bottom right corner of About"
main_x=$(xwininfo -id "$main" | awk '/Absolute upper-left X/ {print $4}')
main_y=$(xwininfo -id "$main" | awk '/Absolute upper-left Y/ {print $4}')
expect_pixel "$left" $((main_y + left - main_x)) '#00FF00' "the title bar's first band"

# The centres of the controls.
save=(364 20); load=(364 52); close=(364 84); about=(364 116)
recharge1=(72 116); recharge2=(216 116)
p1score=(130 18); p1lives=(130 42); p2score=(130 66); p2lives=(130 90)
p2livesUp=(180 85)

# Load through the open dialog: the path typed into File name, Return.
load_file() {
    click_at "${load[@]}"
    wait_for_count Open 1 || fail "the open dialog did not appear"
    sleep 0.5
    shot open-dialog
    xdotool key ctrl+a
    xdotool type --delay 10 "$(windows_path "$1")"
    xdotool key Return
    wait_for_count Open 0 || fail "the open dialog did not close"
    sleep 0.5
}
# answer_message: the message box (titled "Valdrake Hacker"; the main window's title then
# names the open state, "NAME — Valdrake Hacker") takes Return.
answer_message() {
    wait_for_count '(.* )?Valdrake Hacker' 2 || fail "no message box appeared"
    sleep 0.3
    shot "$1"
    xdotool key Return
    wait_for_count '(.* )?Valdrake Hacker' 1 || fail "the message box did not close"
    sleep 0.3
}

# read_window WHAT...: what the second program reads of the window (see its usage). A
# reading that fails is tried again for a few seconds, as the window may be busy (taking
# new values, drawing a dialog); one that keeps failing ends the test with its reason.
read_window() {
    wait_until 60 read_window_once "$@" || fail "the window cannot be read ($*): $(cat "$work/probe.log")"
    tr -d '\r' <"$work/probe.out"
}
read_window_once() { probe "$@" >"$work/probe.out" 2>"$work/probe.log"; }
# probe WHAT...: one reading by the second program, which must answer within 20 s. On a
# busy machine a reading has been seen to get no answer at all (in "Keys in a field"): such
# a reading counts as failed (said in its error stream) and the caller's wait tries a new
# one; a window that no reading can read within the wait fails the test.
probe() {
    local status=0
    timeout --kill-after=5 20 "$wine_program" "$probe" "$@" || status=$?
    case $status in
        124 | 137) echo "the probe ($*) gave no answer within 20 s" >&2 ;;
    esac
    return "$status"
}
# field NAME: what the field of that accessible name shows, read as a screen reader does.
field() { read_window names | awk -F'|' -v name="$1" '$1 == name {print $2}'; }
field_is() { [ "$(field "$1")" = "$2" ]; }
# expect_field NAME VALUE WHAT
expect_field() {
    wait_until 15 field_is "$1" "$2" || fail "$3: $1 shows '$(field "$1")', expected $2"
}
# expect_file FILE COPY WHAT: FILE holds COPY's bytes, every one of them.
expect_file() {
    wait_until 10 cmp -s "$1" "$2" && return 0
    fail "$3: the bytes of $(basename "$1") are not those of $(basename "$2"): $(cmp "$1" "$2" 2>&1 | head -n 1)"
}
# expect_state COPY WHAT: the state holds COPY's bytes.
expect_state() { expect_file "$state" "$@"; }
# context_menu: a right click on the window's bare face, between the fields and the buttons.
context_menu() {
    pointer_to $((left + $(scaled 250))) $((top + $(scaled 50))) click 3
    wait_until 3 read_window_once menu || true
    sleep 0.3
}
# menu_lines: how many lines of the open context menu are lettered in black, as an item
# that can be chosen is (a grayed one is lettered in grey); its frame left out.
menu_lines() {
    local menu_left menu_top menu_right menu_bottom inset
    read -r menu_left menu_top menu_right menu_bottom < <(probe menu 2>/dev/null | tr -d '\r')
    [ -n "$menu_bottom" ] || fail "no context menu is open"
    inset=$(scaled 4)
    pixels_in $((menu_left + inset)) $((menu_top + inset)) $((menu_right - menu_left - 2 * inset)) \
        $((menu_bottom - menu_top - 2 * inset)) | awk '$3 == "#000000" {print $2}' | sort -nu |
        awk 'NR == 1 || $1 != last + 1 {n++} {last = $1} END {print n + 0}'
}

# ---- Load, edit, Save ----------------------------------------------------------------
step "Load, edit, Save"
load_file "$state"
[ -n "$(visible "$(basename "$state") .* Valdrake Hacker")" ] ||
    fail "the window's title does not name the state that loaded"
shot loaded
shot_of "$main" main-window-loaded

# ---- What a screen reader reads, and the title bar's tip -----------------------------
step "What a screen reader reads, and the title bar's tip"
names=$(read_window names)
expected_names="Save||Writes the four values into the save state
Load||Opens a save state and shows its values
Close||Closes the program
About||Shows who made the program
Recharge Player 1 Health||Refills Player 1's health in the save state
Recharge Player 2 Health||Refills Player 2's health in the save state
Player 1 Score|1234|Player 1's score, 0 to 9999
Player 1 Lives|3|Player 1's lives, 0 to 99
Player 2 Score|500|Player 2's score, 0 to 9999
Player 2 Lives|2|Player 2's lives, 0 to 99"
[ "$names" = "$expected_names" ] || fail "a screen reader reads:
$names
expected:
$expected_names"
# The text of the tip shown now; empty when none is.
tooltip() { { probe tooltip 2>/dev/null || true; } | tr -d '\r'; }
[ -z "$(tooltip)" ] || fail "a tip shows before the mouse rests on the title bar"
caption_y=$((main_y + left - main_x + $(scaled 8)))
pointer_to $((left + $(scaled 150))) "$caption_y"
pointer_to $((left + $(scaled 152))) "$caption_y"
tip=
tip_shown() { tip=$(tooltip) && [ -n "$tip" ]; }
wait_until 3 tip_shown || true
shot caption-tip
[ "$tip" = "$(windows_path "$state")" ] || fail "the title bar's tip is '$tip', not the state's path"
# Into the window: the tip goes.
pointer_to $((left + $(scaled 250))) $((top + $(scaled 50)))
tip_gone() { [ -z "$(tooltip)" ]; }
wait_until 3 tip_gone || fail "the title bar's tip stayed after the mouse left the bar"

# ---- The arrows step by 1 however long they are held ---------------------------------
step "The arrows step by 1 however long they are held"
# Each field's up-down control, read from the second program, has one speed: 1 from the
# start (Windows' default table speeds a held arrow up to 5 and then 20).
arrows=$(read_window arrows)
[ "$arrows" = $'0:1\n0:1\n0:1\n0:1' ] || fail "the arrows' speeds (seconds:step) are:
$arrows
expected 0:1 for each of the four fields"

# ---- "Recharge Player 1 Health" starts inside its button ------------------------------
step "\"Recharge Player 1 Health\" starts inside its button"
# Wine measures this text wider than the button (135 pixels at 96 DPI, drawn 121): its
# first pixel must still lie right of the button's left frame, not on or before it.
form_face=$(pixel_at $((left + $(scaled 2))) $((top + $(scaled 100))))
button_left=$((left + $(scaled 8)))
strip_left=$((button_left - $(scaled 6)))
first_text=$(pixels_in "$strip_left" $((top + $(scaled 104) + 1)) $(scaled 40) \
    $(($(scaled 25) - 2)) | awk -v face="${form_face^^}" '$3 != face && $3 != "#A09683" {print $1}' |
    sort -n | head -n 1)
shot_of "$main" recharge-text
[ -n "$first_text" ] || fail "no text found at the left of Recharge Player 1 Health"
[ $((strip_left + first_text)) -gt "$button_left" ] ||
    fail "Recharge Player 1 Health's text starts at $((strip_left + first_text)), its frame at $button_left"

click_at "${p1score[@]}"
xdotool key ctrl+a
xdotool type --delay 10 4321
# 150 lives are out of range: leaving the field (Save takes the focus) makes them 99.
click_at "${p1lives[@]}"
xdotool key ctrl+a
xdotool type --delay 10 150
# A number far too long for any integer is still brought to the bound.
click_at "${p2score[@]}"
xdotool key ctrl+a
xdotool type --delay 10 123456789012345678901234567890
# Letters are refused as they are typed; the arrow above the field adds one.
click_at "${p2lives[@]}"
xdotool key ctrl+a
xdotool type --delay 10 x7y
click_at "${p2livesUp[@]}"
shot typed
click_at "${save[@]}"
# Player 2's lives go to their save position; the field then shows the read position's 2.
expect_bytes 9903:21 9904:43 9907:99 9967:99 9968:99 4105:08 9971:02
shot saved

# ---- Recharge Player 2, message answered ---------------------------------------------
step "Recharge Player 2, message answered"
click_at "${recharge2[@]}"
answer_message recharge-message
expect_bytes 4301:ff 4189:00 9903:21 9907:99

# ---- About, twice: closed with Return, then with its OK button -----------------------
step "About, twice: closed with Return, then with its OK button"
# A strip of the main window's title bar, left of where the About box comes over it.
main_caption() { pixels_in $((left + $(scaled 24))) "$caption_y" "$(scaled 72)" 1 | md5sum; }
active_caption=$(main_caption)
click_at "${about[@]}"
wait_for_count About 1 || fail "the About box did not appear"
box=$(visible About)
sleep 0.5
shot_of "$box" about-box
shot about

# ---- The About box keeps its size; its credits stay whole in their label -------------
step "The About box keeps its size; its credits stay whole in their label"
# Its client area is 208 by 235 pixels whatever the font; the credits' paragraphs wrap in
# their 190-by-65 label and come closer where needed. Each line the text takes shows as a
# band of text pixels, and the last one ends above the label's bottom edge (not cut off).
about_info=$(read_window about "$dpi")
about_client=$(sed -n 's/^client //p' <<<"$about_info")
[ "$about_client" = "$(scaled 208) $(scaled 235)" ] ||
    fail "the About box's client area is $about_client, not $(scaled 208) $(scaled 235)"
read -r credits_left credits_top credits_right credits_bottom \
    < <(sed -n 's/^credits //p' <<<"$about_info")
credits_lines=$(sed -n 's/^lines //p' <<<"$about_info")
about_face=$(pixel_at $((credits_left - $(scaled 4))) "$credits_top")
credits_height=$((credits_bottom - credits_top))
ink_rows=$(pixels_in "$credits_left" "$credits_top" $((credits_right - credits_left)) \
    "$credits_height" | awk -v face="${about_face^^}" '$3 != face {print $2}' | sort -nu)
bands=$(awk 'NR == 1 || $1 != last + 1 {n++} {last = $1} END {print n + 0}' <<<"$ink_rows")
[ "$bands" = "$credits_lines" ] ||
    fail "the credits show $bands lines of text; their text takes $credits_lines"
[ "$(tail -n 1 <<<"$ink_rows")" -lt $((credits_height - 1)) ] ||
    fail "the credits' last line reaches the bottom of their label: it is cut off"

# ---- The main window's title bar looks inactive while the About box is active ----------
step "The main window's title bar looks inactive while the About box is active"
[ "$(main_caption)" != "$active_caption" ] ||
    fail "the main window's title bar looks active while the About box is"
about_y=$(xwininfo -id "$box" | awk '/Absolute upper-left Y/ {print $4}')
about_x0=$(xwininfo -id "$box" | awk '/Absolute upper-left X/ {print $4}')
expect_pixel $((about_x0 + left - main_x)) $((about_y + left - main_x)) '#FF0000' \
    "the About box's first band"
# Positions in the box are taken from the bottom of its client area.
read -r about_left _ < <(client_origin "$box" 208 235)
info=$(xwininfo -id "$box")
about_x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
about_bottom=$(($(awk '/Absolute upper-left Y/ {print $4}' <<<"$info") + \
    $(awk '/Height:/ {print $2}' <<<"$info") - (about_left - about_x)))
# colours_at X Y: the colours of the screen around a point (40 by 8 pixels at 96 DPI).
colours_at() {
    import -window root png:- 2>/dev/null |
        convert png:- -crop "$(scaled 80)x$(scaled 16)+$(($1 - $(scaled 40)))+$(($2 - $(scaled 8)))" \
            +repage -depth 8 -format %c histogram:info:-
}
# The link: blue, navy under the mouse, red while pressed; opening the address shows
# nothing whether or not a browser starts, and the box stays.
link_x=$((about_left + $(scaled 100)))
link_y=$((about_bottom - $(scaled 62)))
pointer_to "$link_x" "$link_y"
sleep 0.5
grep -qi '#000080' <(colours_at "$link_x" "$link_y") || fail "the link is not navy under the mouse"
xdotool mousedown 1
sleep 0.3
grep -qi '#FF0000' <(colours_at "$link_x" "$link_y") || fail "the link is not red while pressed"
xdotool mouseup 1
sleep 2
pointer_to $((link_x + $(scaled 150))) "$link_y"
sleep 0.5
grep -qi '#0000FF' <(colours_at "$link_x" "$link_y") || fail "the link is not blue again"
[ "$(visible About)" = "$box" ] || fail "the About box went away after the link"
[ "$(count_visible '(.* )?Valdrake Hacker')" = 1 ] || fail "the link showed a message"

# ---- The About box's title bar looks inactive while another program is active ---------
step "The About box's title bar looks inactive while another program is active"
about_caption() {
    pixels_in $((about_left + $(scaled 24))) $((about_y + about_left - about_x0 + $(scaled 8))) \
        "$(scaled 40)" 1 | md5sum
}
about_active=$(about_caption)
xmessage -name other -geometry +0+0 'another program' &
other=$!
pids+=("$other")
sleep 1
about_inactive=$(about_caption)
shot about-inactive
kill "$other"
[ "$about_inactive" != "$about_active" ] ||
    fail "the About box's title bar looks active while another program is"
about_looks_active() { [ "$(about_caption)" = "$about_active" ]; }
wait_until 3 about_looks_active ||
    fail "the About box's title bar did not look active again"

xdotool key Return
wait_for_count About 0 || fail "Return did not close the About box"
main_looks_active() { [ "$(main_caption)" = "$active_caption" ]; }
wait_until 3 main_looks_active ||
    fail "the main window's title bar did not look active again after the About box"
click_at "${about[@]}"
wait_for_count About 1 || fail "the About box did not appear the second time"
[ "$(visible About)" = "$box" ] || fail "the About box was made anew"
sleep 0.5
# OK is centred 27 pixels above the bottom of the client area.
pointer_to $((about_left + $(scaled 108))) $((about_bottom - $(scaled 27))) click 1
wait_for_count About 0 || fail "OK did not close the About box"
sleep 0.3

# ---- The keyboard: Space and Return press the focused flat button ---------------------
step "The keyboard: Space and Return press the focused flat button"
# The About button kept the focus; Space shows the box again, Escape closes it. Tab goes
# on to Recharge Player 1 Health, which Return presses.
xdotool key space
wait_for_count About 1 || fail "Space on the About button did not show the About box"
xdotool key Escape
wait_for_count About 0 || fail "Escape did not close the About box"
sleep 0.3
xdotool key Tab Return
answer_message recharge-by-keyboard
expect_bytes 4189:ff 4301:ff

# ---- A state that fails to load changes nothing --------------------------------------
step "A state that fails to load changes nothing"
load_file "$damaged"
answer_message load-failure
[ "$(md5sum <"$damaged")" = "$damaged_bytes" ] || fail "the damaged state was written"
# The fields and the current file are as before: Save writes the same values again.
printf '\x00' | dd of="$state" bs=1 seek=4105 conv=notrunc status=none
click_at "${save[@]}"
expect_bytes 4105:02 9903:21 9904:43 9907:99 9967:99 9968:99 4301:ff 4189:ff
[ "$(md5sum <"$damaged")" = "$damaged_bytes" ] || fail "Save wrote into the damaged state"

# ---- A name outside the ANSI code page -----------------------------------------------
step "A name outside the ANSI code page"
# xdotool cannot type such a name into Wine, so the dialog is taken to the folder by its
# path and the file picked from the list: it sorts last there (d..., valdrake, Välkommen).
click_at "${load[@]}"
wait_for_count Open 1 || fail "the open dialog did not appear"
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 10 "$(windows_path "$work")\\"
xdotool key Return
sleep 0.5
xdotool key shift+Tab End
sleep 0.3
shot unicode-chosen
xdotool key Return
wait_for_count Open 0 || fail "the open dialog did not close"
sleep 0.5
click_at "${recharge1[@]}"
answer_message recharge-unicode
[ "$(file_byte "$unicode" 4189)" = ff ] || fail "the refill did not reach '$unicode'"
[ "$(stat -c %s "$unicode")" = "$length" ] || fail "the length of '$unicode' changed"
# The dialog offers the last file again: Return alone loads it, and it stays the file
# that Recharge writes to.
click_at "${load[@]}"
wait_for_count Open 1 || fail "the open dialog did not appear"
sleep 0.5
shot offered-again
xdotool key Return
wait_for_count Open 0 || fail "the open dialog did not take the file it offered"
sleep 0.5
click_at "${recharge2[@]}"
answer_message recharge-offered
[ "$(file_byte "$unicode" 4301)" = ff ] || fail "the file offered again was not the one loaded"

# ---- A state dropped on the window ---------------------------------------------------
step "A state dropped on the window"
# Another program drags the first state onto Player 1's score field with the real
# pointer: press, move past the drag distance, cross to the window, release. The state
# opens, the title names it, and Save then writes there and not to the state before.
drag_file_to "$drag_source" "$state" "$work/drag.log" \
    $((left + $(scaled "${p1score[0]}"))) $((top + $(scaled "${p1score[1]}")))
unicode_bytes=$(md5sum <"$unicode")
state_is_open() { [ -n "$(visible "$(basename "$state") .* Valdrake Hacker")" ]; }
wait_until 20 state_is_open ||
    fail "the dropped state did not open: $(cat "$work/drag.log")"
ended "$dragger" 20 "the drag source" || fail "the drag source saw no copy: $(cat "$work/drag.log")"
shot dropped
# Nothing of this window's to undo on the state it just opened (it wrote only to another):
# the context menu's "Undo Save" is grayed, "Restore an earlier version…" and "Attach to
# running RetroArch" are not; Ctrl+Z writes nothing and says nothing.
context_menu
shot context-menu-nothing-to-undo
lines=$(menu_lines)
[ "$lines" = 2 ] || fail "the context menu has $lines items that can be chosen, expected 2: Undo Save grayed"
xdotool key Escape
sleep 0.3
click_at "${p1lives[@]}"
dropped_bytes=$(md5sum <"$state")
xdotool key ctrl+z
sleep 1
[ "$(md5sum <"$state")" = "$dropped_bytes" ] || fail "Ctrl+Z wrote to a state this window had not written"
[ "$(count_visible '(.* )?Valdrake Hacker')" = 1 ] || fail "Ctrl+Z with nothing to undo showed a message"
click_at "${p1lives[@]}"
xdotool key ctrl+a
xdotool type --delay 10 42
click_at "${save[@]}"
expect_bytes 9907:42 9903:21 9904:43
[ "$(md5sum <"$unicode")" = "$unicode_bytes" ] || fail "Save wrote to the state open before the drop"

# ---- The keyboard's commands ---------------------------------------------------------
step "The keyboard's commands"
click_at "${p1lives[@]}"
xdotool key ctrl+a
xdotool type --delay 10 43
xdotool key ctrl+s
expect_bytes 9907:43
xdotool key F1
wait_for_count About 1 || fail "F1 did not show the About box"
xdotool key Escape
wait_for_count About 0 || fail "Escape did not close the About box"
sleep 0.3

# ---- The emulator saves over the open state ------------------------------------------
step "The emulator saves over the open state"
# With a field edited, Save asks before writing over the newer values; Return takes the
# safe answer, No, and the file keeps what the other program wrote. Asked again, Yes:
# the edited lives are written, and the score nobody edited keeps the other program's.
click_at "${p1lives[@]}"
xdotool key ctrl+a
xdotool type --delay 10 44
printf '\x11\x11' | dd of="$state" bs=1 seek=9903 conv=notrunc status=none
click_at "${save[@]}"
answer_message changed-on-disk
expect_bytes 9903:11 9904:11 9907:43
cp "$state" "$work/before-yes"
xdotool key ctrl+s
wait_for_count '(.* )?Valdrake Hacker' 2 || fail "Save did not ask again"
sleep 0.3
xdotool key y
wait_for_count '(.* )?Valdrake Hacker' 1 || fail "the question did not close on Y"
expect_bytes 9903:11 9904:11 9907:44
# With nothing edited, the window takes the new values when it is active again: another
# program's window takes the keyboard while the file changes, and goes.
while_another_program_has_the_keyboard \
    dd of="$state" bs=1 seek=9907 conv=notrunc status=none < <(printf '\x55')
reloaded=
reloaded_lives() {
    reloaded=$(read_window names | grep '^Player 1 Lives|') &&
        [ "$reloaded" = "Player 1 Lives|55|Player 1's lives, 0 to 99" ]
}
wait_until 15 reloaded_lives ||
    fail "the window did not take the new values on activation: $reloaded"

# ---- Undo Save, and Restore an earlier version ----------------------------------------
step "Undo Save, and Restore an earlier version"
player2="Player 2: score $(field 'Player 2 Score'), lives $(field 'Player 2 Lives')"
# A Save, then Ctrl+Z: the state's bytes from before the Save are back, and the fields
# show them.
cp "$state" "$work/before-save"
click_at "${p1score[@]}"
xdotool key ctrl+a
xdotool type --delay 10 2468
click_at "${save[@]}"
expect_bytes 9903:68 9904:24
cp "$state" "$work/after-save"
xdotool key ctrl+z
expect_state "$work/before-save" "Ctrl+Z after Save"
expect_field 'Player 1 Score' 1111 "Ctrl+Z after Save"
# The undo was a write too: the context menu's first item, "Undo Save", undoes it.
context_menu
shot context-menu
lines=$(menu_lines)
[ "$lines" = 3 ] || fail "after a write, the context menu has $lines items that can be chosen, expected 3"
xdotool key Down Return
expect_state "$work/after-save" "Undo Save from the context menu"
expect_field 'Player 1 Score' 2468 "Undo Save from the context menu"
# Its second item, "Restore an earlier version…": a dialog of its own lists the versions,
# newest first (the content before each write: the undo from the menu, Ctrl+Z, the Save,
# the Save answered Yes), with the newest selected, laid out and lettered at the screen's
# resolution.
context_menu
xdotool key Down Down Return
wait_for_count 'Restore an earlier version' 1 || fail "Restore an earlier version showed no dialog"
dialog=$(visible 'Restore an earlier version')
sleep 0.5
shot_of "$dialog" restore-dialog
versions=$(read_window versions "$dpi")
[ "$(sed -n 's/^client //p' <<<"$versions")" = "$(scaled 480) $(scaled 200)" ] ||
    fail "the dialog's client area is not $(scaled 480) by $(scaled 200): $versions"
[ "$(sed -n 's/^item //p' <<<"$versions")" = "$(sed -n 's/^font //p' <<<"$versions")" ] ||
    fail "the list's lines are not as high as Tahoma 8 pt at $dpi DPI: $versions"
[ "$(sed -n 's/^selected //p' <<<"$versions")" = 0 ] || fail "the newest version is not selected: $versions"
time_pattern='[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}   '
newest=$(sed -n 's/^line //p' <<<"$versions" | head -n 4 | sed -E "s/^$time_pattern//")
expected_newest="Player 1: score 1111, lives 55   $player2
Player 1: score 2468, lives 55   $player2
Player 1: score 1111, lives 55   $player2
Player 1: score 1111, lives 43   $player2"
[ "$newest" = "$expected_newest" ] || fail "the dialog's newest lines, without their times, are:
$newest
expected:
$expected_newest
all it shows:
$versions"
[ "$(sed -n 's/^line //p' <<<"$versions" | grep -cvE "^$time_pattern" || true)" = 0 ] ||
    fail "a line of the dialog does not start with when its version was kept: $versions"
dialog_names=$(grep '|' <<<"$versions" | cut -d '|' -f 1,3)
expected_dialog_names="Versions|The kept versions of the save state, newest first: when each was kept and its four values
Restore|
Cancel|"
[ "$dialog_names" = "$expected_dialog_names" ] || fail "a screen reader reads the dialog's controls as:
$dialog_names
expected:
$expected_dialog_names"
# The fourth line (three down from the selected first) is chosen with the Restore button,
# reached with Tab and pressed with Space: the state holds the bytes it had before the Save
# answered Yes, every one, and the fields show its values. (A click on the button was lost
# now and then at 144 DPI on a loaded machine, in this step only, and the dialog stayed;
# the mouse chooses a line with a double click below.)
xdotool key Down Down Down
# The keys are taken before the button is pressed.
selected_is() { [ "$(read_window versions "$dpi" | sed -n 's/^selected //p')" = "$1" ]; }
wait_until 6 selected_is 3 || true
read -r dialog_left dialog_top < <(client_origin "$dialog" 480 200)
xdotool key Tab space
wait_for_count 'Restore an earlier version' 0 || fail "Restore did not close the dialog"
expect_state "$work/before-yes" "Restore of the fourth version"
expect_field 'Player 1 Lives' 43 "Restore of the fourth version"
expect_field 'Player 1 Score' 1111 "Restore of the fourth version"
# Escape cancels: nothing is written.
context_menu
xdotool key Down Down Return
wait_for_count 'Restore an earlier version' 1 || fail "the dialog did not show again"
sleep 0.3
xdotool key Escape
wait_for_count 'Restore an earlier version' 0 || fail "Escape did not close the dialog"
sleep 0.5
expect_state "$work/before-yes" "the dialog cancelled"
# The restore kept what it replaced, now the newest version: a double click on the first
# line puts the Save's bytes back.
context_menu
xdotool key Down Down Return
wait_for_count 'Restore an earlier version' 1 || fail "the dialog did not show a third time"
# A click that comes while Wine is still making the new dialog active can be lost (once in
# a full run, here): the double click waits until the window manager has made it the
# active window, and aims at where this dialog is, with the pointer at rest on the line.
dialog=$(visible 'Restore an earlier version')
dialog_is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$dialog" ]; }
wait_until 5 dialog_is_active || fail "the dialog did not become active"
sleep 0.3
read -r dialog_left dialog_top < <(client_origin "$dialog" 480 200)
item=$(read_window versions "$dpi" | sed -n 's/^item //p')
# The list sits below its label, at 26 pixels at 96 DPI, inside its 2-pixel edge.
pointer_to $((dialog_left + $(scaled 100))) $((dialog_top + $(scaled 28) + item / 2))
sleep 0.3
xdotool click --repeat 2 --delay 120 1
wait_for_count 'Restore an earlier version' 0 || fail "a double click on a line did not restore it"
expect_state "$work/after-save" "a double click on the newest version"
expect_field 'Player 1 Score' 2468 "a double click on the newest version"

# ---- Attach with no RetroArch ---------------------------------------------------------
step "Attach with no RetroArch"
# Nothing listens on RetroArch's port: Ctrl+L (the context menu's "Attach to running
# RetroArch") must end in the message that RetroArch does not answer, not in a window
# that waits for ever; after it the window still answers (About opens and closes).
click_at "${p1lives[@]}"
xdotool key ctrl+l
wait_for_count '(.* )?Valdrake Hacker' 2 ||
    fail "Attach with no RetroArch showed no message: the window waits"
sleep 0.3
shot attach-without-retroarch
said=$({ probe message 2>/dev/null || true; } | tr -d '\r')
case "$said" in
    "RetroArch does not answer on 127.0.0.1:55355 — is network control enabled in its settings?"*) ;;
    *) fail "Attach with no RetroArch said '$said'" ;;
esac
xdotool key Return
wait_for_count '(.* )?Valdrake Hacker' 1 || fail "the message after Attach did not close"
sleep 0.3
xdotool key F1
wait_for_count About 1 || fail "the window did not answer after Attach failed"
xdotool key Escape
wait_for_count About 0 || fail "Escape did not close the About box after Attach failed"
sleep 0.3

# ---- Keys in a field -------------------------------------------------------------------
step "Keys in a field"
# Player 1's lives show 55, the last write was the restore. Each way of stepping a field
# steps it by 1, with Ctrl held too (never by 10): Up and Down, a notch of the wheel over
# the text or over the arrows, a click on an arrow; PageUp and PageDown step nothing. The
# keys after the click on the arrow are pressed with the pointer resting on it. Stepping
# writes nothing.
p1livesUp=(180 37); p1livesDown=(180 47)
# step_by HOW KEYS-OR-BUTTON: one step as a user makes it, in Player 1's lives.
step_by() {
    local x=$((left + $(scaled "${p1lives[0]}"))) y=$((top + $(scaled "${p1lives[1]}")))
    case "$1" in
        key) xdotool key "$2" ;;
        wheel) pointer_to "$x" "$y" click "$2" ;;
        ctrl-wheel) pointer_to "$x" "$y" keydown ctrl click "$2" keyup ctrl ;;
        arrows-wheel) pointer_to $((left + $(scaled 180))) $((top + $(scaled 42))) click "$2" ;;
        ctrl-click)
            local -n arrow=p1lives$2
            pointer_to $((left + $(scaled "${arrow[0]}"))) $((top + $(scaled "${arrow[1]}"))) \
                keydown ctrl click 1 keyup ctrl
            ;;
    esac
}
click_at "${p1lives[@]}"
expect_field 'Player 1 Lives' 55 "before the steps"
while read -r how what expected <&3; do
    step_by "$how" "$what"
    expect_field 'Player 1 Lives' "$expected" "a step by $how $what"
done 3<<'STEPS'
key Up 56
key Prior 56
key ctrl+Up 57
key ctrl+Prior 57
wheel 4 58
ctrl-wheel 4 59
arrows-wheel 4 60
ctrl-click Up 61
key Down 60
key Next 60
key ctrl+Down 59
key ctrl+Next 59
wheel 5 58
ctrl-wheel 5 57
arrows-wheel 5 56
ctrl-click Down 55
STEPS
expect_state "$work/after-save" "stepping a field"
# Ctrl with Alt is AltGr, which types a letter on many layouts (Polish ś, ó, ż, ł): with
# typing in the field, Ctrl+Alt+S, O, L and Z neither Save, Load, attach nor undo, and
# the typing stays. A shortcut takes exactly its modifiers, as in the Qt window: Ctrl+Shift
# with S, O or L and Shift+F1 are none.
click_at "${p1lives[@]}"
xdotool key ctrl+a
xdotool type --delay 10 77
xdotool key ctrl+alt+s ctrl+alt+o ctrl+alt+l ctrl+alt+z
xdotool key ctrl+shift+s ctrl+shift+o ctrl+shift+l shift+F1
sleep 1
[ "$(count_visible Open)" = 0 ] || fail "Ctrl+Alt+O or Ctrl+Shift+O opened the Load dialog"
[ "$(count_visible About)" = 0 ] || fail "Shift+F1 showed the About box"
[ "$(count_visible '(.* )?Valdrake Hacker')" = 1 ] || fail "a Ctrl+Alt or Ctrl+Shift key showed a message"
expect_state "$work/after-save" "Ctrl+Alt+S, O, L and Z, Ctrl+Shift+S, O and L, Shift+F1"
expect_field 'Player 1 Lives' 77 "Ctrl+Alt+S, O, L and Z, Ctrl+Shift+S, O and L in a field"
# Ctrl+Z in the field takes back the typing there and writes nothing; once the field has
# nothing to take back, Ctrl+Z is Undo Save: the bytes from before the restore are back.
xdotool key ctrl+z
expect_field 'Player 1 Lives' 55 "Ctrl+Z in a field with typing"
sleep 0.5
expect_state "$work/after-save" "Ctrl+Z in a field with typing"
[ "$(count_visible '(.* )?Valdrake Hacker')" = 1 ] || fail "Ctrl+Z in a field showed a message"
xdotool key ctrl+z
expect_state "$work/before-yes" "Ctrl+Z in a field with nothing typed"
expect_field 'Player 1 Lives' 43 "Ctrl+Z in a field with nothing typed"

# ---- A state that can no longer be read ------------------------------------------------
step "A state that can no longer be read"
# Loaded, saved with a new score, then another game's byte written into Player 1's lives
# (0x1F is no packed decimal): Ctrl+Z, with the focus on Save, says the state cannot be
# read and why, and asks whether to put the earlier version back; Yes puts the loaded
# bytes back, every one, and the fields show them.
spoiled=$work/spoiled.zst
make_zsnes_state "$spoiled"
cp "$spoiled" "$work/spoiled-loaded"
load_file "$spoiled"
expect_field 'Player 1 Score' 1234 "the state to be spoiled loaded"
click_at "${p1score[@]}"
xdotool key ctrl+a
xdotool type --delay 10 9876
click_at "${save[@]}"
spoiled_score_written() { [ "$(file_byte "$spoiled" 9903)$(file_byte "$spoiled" 9904)" = 7698 ]; }
wait_until 5 spoiled_score_written ||
    fail "Save did not write the score 9876 into the state to be spoiled"
printf '\x1f' | dd of="$spoiled" bs=1 seek=9907 conv=notrunc status=none
cp "$spoiled" "$work/spoiled-damaged"
xdotool key ctrl+z
wait_for_count '(.* )?Valdrake Hacker' 2 || fail "Undo Save of a state that cannot be read asked nothing"
sleep 0.3
shot undo-unreadable
said=$({ probe message 2>/dev/null || true; } | tr -d '\r')
case "$said" in
    "spoiled.zst cannot be read as it is now: '1F' is not a valid integer value"*"Put the earlier version back over it?") ;;
    *) fail "Undo Save of a state that cannot be read said '$said'" ;;
esac
xdotool key y
wait_for_count '(.* )?Valdrake Hacker' 1 || fail "the question did not close on Y"
expect_file "$spoiled" "$work/spoiled-loaded" "Undo Save of a state that cannot be read"
expect_field 'Player 1 Score' 1234 "Undo Save of a state that cannot be read"
expect_field 'Player 1 Lives' 3 "Undo Save of a state that cannot be read"
# Spoiled again and loaded anew: the failure comes with the error icon and the question
# whether to choose a version to put back. Return takes No: nothing is written. Asked
# again, Yes: the versions show (the spoiled bytes the undo replaced, newest, then the
# loaded ones before the Save); the second, restored with Return, is back and open.
printf '\x1f' | dd of="$spoiled" bs=1 seek=9907 conv=notrunc status=none
cp "$spoiled" "$work/spoiled-again"
load_file "$spoiled"
wait_for_count '(.* )?Valdrake Hacker' 2 || fail "a Load of a spoiled state with versions said nothing"
sleep 0.3
shot load-unreadable
said=$({ probe message 2>/dev/null || true; } | tr -d '\r')
case "$said" in
    "'1F' is not a valid integer value"*"Earlier versions of it are kept. Choose one to put back?") ;;
    *) fail "a Load of a spoiled state with versions said '$said'" ;;
esac
xdotool key Return
wait_for_count '(.* )?Valdrake Hacker' 1 || fail "the failure's question did not close on Return"
sleep 0.5
[ "$(count_visible 'Restore an earlier version')" = 0 ] || fail "Return (No) showed the versions"
expect_file "$spoiled" "$work/spoiled-again" "the failure's question answered No"
load_file "$spoiled"
wait_for_count '(.* )?Valdrake Hacker' 2 || fail "the second Load of the spoiled state said nothing"
sleep 0.3
xdotool key y
wait_for_count 'Restore an earlier version' 1 || fail "Yes did not show the versions"
sleep 0.5
versions=$(read_window versions "$dpi")
listed=$(sed -n 's/^line //p' <<<"$versions" | sed -E "s/^$time_pattern//")
expected_listed="values unreadable
Player 1: score 1234, lives 3   Player 2: score 500, lives 2"
[ "$listed" = "$expected_listed" ] || fail "the spoiled state's versions, without their times, are:
$listed
expected:
$expected_listed"
xdotool key Down
wait_until 6 selected_is 1 || true
xdotool key Return
wait_for_count 'Restore an earlier version' 0 || fail "Return did not restore the chosen version"
expect_file "$spoiled" "$work/spoiled-loaded" "the version chosen after a failed Load"
[ -n "$(visible "spoiled.zst .* Valdrake Hacker")" ] || fail "the restored state did not open"
expect_field 'Player 1 Score' 1234 "the version chosen after a failed Load"
expect_field 'Player 1 Lives' 3 "the version chosen after a failed Load"
[ "$(stat -c %s "$spoiled")" = "$length" ] || fail "the restored state's length changed"

# ---- Close ---------------------------------------------------------------------------
step "Close"
before=$(md5sum <"$state")
click_at "${close[@]}"
ended "$app" 10 "the program, closed," || fail "the program ended with status $?"
[ "$(md5sum <"$state")" = "$before" ] || fail "Close wrote to the file"
echo "PASS: the Windows window under Wine at $dpi DPI: load, edit, save, recharge, About," \
    "keyboard, a failed load, a name outside ANSI, a drop, changes on disk," \
    "undo and restore, attach with no RetroArch, keys in a field, a state that can no" \
    "longer be read, close"
