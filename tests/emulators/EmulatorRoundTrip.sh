#!/usr/bin/env bash
# The real emulators prove the edited states. For each case: the emulator runs the test
# cartridge and saves a state; valdrake-hacker-cli reads it and edits it; a fresh
# emulator loads the edited state, runs, and saves again. The cartridge copies the
# player values to spare work RAM ($7E:1000) every frame, so the last state shows what
# the console's CPU read after loading the edited state.
#
# Usage: EmulatorRoundTrip.sh mednafen|retroarch CLI STATE-WRAM ROM-FOLDER
# Exits 77 (skipped) when the emulator or the cartridge's assembler is not installed.
set -Eeuo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

emulator=$1
cli=$2
state_wram=$3
roms=$4

skip() {
    echo "SKIPPED: $*; scripts/install-deps.sh --emulators installs it"
    exit 77
}
fail() {
    echo "FAIL: $*" >&2
    [ -n "${log:-}" ] && [ -f "$log" ] && tail -n 40 "$log" >&2
    exit 1
}

[ -f "$roms/valdrake-test-sram0.sfc" ] || skip "the test cartridge was not built: cc65 (ca65, ld65) is not installed"

work=$(mktemp -d)
pid=
xvfb=
cleanup() {
    if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
    if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# What the cartridge puts at the game's addresses at power-on, as its copy in spare work
# RAM shows them: Player 1 score, lives, Player 2 score, lives (shown), lives (saved),
# Player 1 health, Player 2 health.
initial_copy="34 12 03 00 05 02 02 30 40"
# After `set --p1-score 4321 --p1-lives 7 --p2-score 99 --p2-lives 5` and `recharge 2`:
# Player 2's lives go to the address they are saved at, the shown one keeps 02.
edited_copy="21 43 07 99 00 02 05 30 ff"

copy_in() { "$state_wram" "$1" 1000 9; }
frames_in() {
    local bytes
    bytes=$("$state_wram" "$1" 100a 2)
    echo $((0x${bytes#* } * 256 + 0x${bytes% *}))
}
format_of() {
    "$cli" show --json "$1" | sed -n 's/.*"format": "\([^"]*\)".*/\1/p'
}

# check_and_edit STATE FORMAT: the state the emulator saved reads as the cartridge's
# values in the expected form; then the values are edited in it.
check_and_edit() {
    local state=$1 format=$2 got size
    got=$(format_of "$state")
    [ "$got" = "$format" ] || fail "$state reads as format '$got', expected '$format'"
    got=$("$cli" show "$state")
    [ "$got" = "$state: p1-score=1234 p1-lives=3 p2-score=500 p2-lives=2" ] ||
        fail "the saved state shows: $got"
    got=$(copy_in "$state")
    [ "$got" = "$initial_copy" ] || fail "the cartridge's copy in the saved state is $got"
    saved_frames=$(frames_in "$state")
    size=$(stat -c %s "$state")
    "$cli" set "$state" --p1-score 4321 --p1-lives 7 --p2-score 99 --p2-lives 5 ||
        fail "set failed"
    "$cli" recharge "$state" 2 || fail "recharge failed"
    got=$("$cli" show "$state")
    [ "$got" = "$state: p1-score=4321 p1-lives=7 p2-score=99 p2-lives=2" ] ||
        fail "the edited state shows: $got"
    got=$(format_of "$state")
    [ "$got" = "$format" ] || fail "the edited state reads as format '$got'"
    case $format in
        mednafen | retroarch-bsnes-mercury)
            [ "$(stat -c %s "$state")" = "$size" ] || fail "the edited state changed its length"
            ;;
    esac
}

# check_reloaded STATE: saved by a fresh emulator after it loaded the edited state.
check_reloaded() {
    local state=$1 got frames
    got=$(copy_in "$state")
    [ "$got" = "$edited_copy" ] ||
        fail "after loading the edited state the cartridge copied $got, expected $edited_copy"
    frames=$(frames_in "$state")
    [ "$frames" -gt "$saved_frames" ] ||
        fail "the cartridge ran no frame after the load (frame $frames, saved at $saved_frames)"
    got=$("$cli" show "$state")
    [ "$got" = "$state: p1-score=4321 p1-lives=7 p2-score=99 p2-lives=2" ] ||
        fail "the state saved after the load shows: $got"
}

# ---- Mednafen: headless with SDL's dummy drivers; -autosave 1 loads the .mca state at
# start and saves it when Mednafen ends on SIGTERM.

run_mednafen() {
    local module=$1 level=$2 rom=$3
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy MEDNAFEN_HOME=$home \
        "$mednafen" -force_module "$module" -autosave 1 -sound 0 \
        -filesys.state_comp_level "$level" "$rom" >>"$log" 2>&1 &
    pid=$!
    sleep 3
    kill -TERM "$pid"
    wait "$pid" || fail "Mednafen ended with status $?"
    pid=
}

mednafen_case() {
    local module=$1 level=$2 format=$3 state
    echo "== Mednafen $module, state compression level $level"
    home=$work/mednafen-$module$level
    log=$home.log
    mkdir -p "$home"
    run_mednafen "$module" "$level" "$roms/valdrake-test-sram0.sfc"
    state=$(echo "$home"/mcs/valdrake-test-sram0.*.mca)
    [ -f "$state" ] || fail "Mednafen saved no state"
    check_and_edit "$state" "$format"
    run_mednafen "$module" "$level" "$roms/valdrake-test-sram0.sfc"
    check_reloaded "$state"
}

# ---- Mednafen in a window on a virtual X server, saved and loaded with its hotkeys
# (F5 saves slot 0, F7 loads it): states of slot 0 (.mc0) carry a preview image.

start_x() {
    if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
        fail "Xvfb and xdotool are needed (scripts/install-deps.sh)"
    fi
    local n
    for n in $(seq 161 220); do
        if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
            export DISPLAY=:$n
            break
        fi
    done
    Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    fail "Xvfb did not start"
}

# mednafen_window MODULE ROM KEYS...: starts Mednafen in a window, puts the pointer on it
# (with no window manager the keyboard goes to the window under the pointer) and types
# each key in turn, a second apart, then ends Mednafen.
mednafen_window() {
    local module=$1 rom=$2 window key
    shift 2
    SDL_AUDIODRIVER=dummy MEDNAFEN_HOME=$home \
        "$mednafen" -force_module "$module" -autosave 0 -sound 0 "$rom" >>"$log" 2>&1 &
    pid=$!
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --class mednafen 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "Mednafen's window did not appear"
    sleep 1  # let the cartridge run
    xdotool mousemove --window "$window" 100 100
    for key in "$@"; do
        xdotool key "$key"
        sleep 1.5
    done
    kill -TERM "$pid"
    wait "$pid" || fail "Mednafen ended with status $?"
    pid=
}

mednafen_hotkey_case() {
    local module=$1 state
    echo "== Mednafen $module in a window, slot 0 by hotkeys"
    home=$work/mednafen-window-$module
    log=$home.log
    mkdir -p "$home"
    mednafen_window "$module" "$roms/valdrake-test-sram0.sfc" F5
    state=$(echo "$home"/mcs/valdrake-test-sram0.*.mc0)
    [ -f "$state" ] || fail "Mednafen saved no state in slot 0"
    local width
    # (zcat ends on a broken pipe once od has its four bytes)
    width=$({ zcat "$state" || true; } | od -An -tu4 -j24 -N4 | tr -d ' ')
    [ "$width" -gt 0 ] || fail "the slot-0 state carries no preview image"
    check_and_edit "$state" mednafen-gzip
    mednafen_window "$module" "$roms/valdrake-test-sram0.sfc" F7 F5
    check_reloaded "$state"
}

# ---- RetroArch: null drivers, commands on standard input, everything in a temporary
# home; -v makes it log each state it saves or loads.

# shellcheck source=retroarch.sh
source "$(dirname "$0")/retroarch.sh"

retroarch_start() {
    log=$home.run$3.log
    start_retroarch "$1" "$2"
    sleep 2  # let the cartridge run
}

retroarch_command() {
    echo "$1" >&3
}

# wait_for_new_state STATE OLD-SUM: until STATE exists, differs from what it held (OLD-SUM,
# its SHA-256 then) and has stopped changing: RetroArch writes states in the background.
wait_for_new_state() {
    local previous=none current
    for _ in $(seq 100); do
        current=$(sha256sum "$1" 2>/dev/null | cut -c1-64 || true)
        if [ -n "$current" ] && [ "$current" != "$2" ] && [ "$current" = "$previous" ]; then
            return 0
        fi
        previous=$current
        sleep 0.2
    done
    fail "RetroArch did not write $1"
}

retroarch_quit() { quit_retroarch; }

retroarch_case() {
    local core=$1 sram=$2 compress=$3 format=$4 rom state
    echo "== RetroArch $core, cartridge SRAM size code $sram, compression $compress"
    home=$work/retroarch-$core-$sram-$compress
    write_retroarch_config "$compress"
    rom=$roms/valdrake-test-sram$sram.sfc
    state=$home/states/valdrake-test-sram$sram.state

    retroarch_start "$core" "$rom" 1
    retroarch_command SAVE_STATE
    wait_for_log 1 "[State]: Saving state"
    wait_for_new_state "$state" none
    retroarch_quit
    check_and_edit "$state" "$format"

    local edited
    edited=$(sha256sum "$state" | cut -c1-64)
    retroarch_start "$core" "$rom" 2
    retroarch_command LOAD_STATE
    wait_for_log 1 "[State]: Loading state"
    sleep 2  # frames after the load
    retroarch_command SAVE_STATE
    wait_for_log 1 "[State]: Saving state"
    wait_for_new_state "$state" "$edited"
    retroarch_quit
    check_reloaded "$state"
}

case $emulator in
    mednafen)
        mednafen=$(command -v mednafen || echo /usr/games/mednafen)
        [ -x "$mednafen" ] || skip "Mednafen is not installed"
        mednafen_case snes_faust 6 mednafen-gzip
        mednafen_case snes_faust -1 mednafen
        mednafen_case snes 6 mednafen-gzip
        mednafen_case snes -1 mednafen
        start_x
        mednafen_hotkey_case snes_faust
        mednafen_hotkey_case snes
        ;;
    retroarch)
        command -v retroarch >/dev/null || skip "RetroArch is not installed"
        cores=/usr/lib/x86_64-linux-gnu/libretro
        for profile in accuracy balanced performance; do
            [ -f "$cores/bsnes_mercury_${profile}_libretro.so" ] ||
                skip "the bsnes-mercury $profile core is not installed"
        done
        # Work RAM lies after the cartridge's SRAM, whose size the state does not give:
        # cartridges without SRAM and with 8 KiB in every profile, 2 and 32 KiB in one.
        for profile in accuracy balanced performance; do
            retroarch_case "bsnes_mercury_$profile" 0 true retroarch-bsnes-mercury-rzip
            retroarch_case "bsnes_mercury_$profile" 3 true retroarch-bsnes-mercury-rzip
        done
        retroarch_case bsnes_mercury_balanced 1 true retroarch-bsnes-mercury-rzip
        retroarch_case bsnes_mercury_performance 5 true retroarch-bsnes-mercury-rzip
        retroarch_case bsnes_mercury_accuracy 3 false retroarch-bsnes-mercury
        ;;
    *)
        fail "unknown emulator $emulator"
        ;;
esac
echo "PASS: $emulator"
