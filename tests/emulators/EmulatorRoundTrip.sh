#!/usr/bin/env bash
# The real emulators prove the edited states. For each case: the emulator runs the test
# cartridge and saves a state; valdrake-hacker-cli reads it and edits it; a fresh
# emulator loads the edited state, runs, and saves again. The cartridge copies the
# player values to spare work RAM ($7E:1000) every frame, so the last state shows what
# the console's CPU read after loading the edited state.
#
# Usage: EmulatorRoundTrip.sh mednafen|retroarch|zsnes CLI STATE-WRAM ROM-FOLDER
#        EmulatorRoundTrip.sh snes9x CLI STATE-WRAM ROM-FOLDER SNES9X-CORE-FOLDER
#        EmulatorRoundTrip.sh mesen CLI STATE-WRAM ROM-FOLDER MESEN-ARCHIVE MESEN-DRIVER
# Exits 77 (skipped) when the emulator or the cartridge's assembler is not installed.
set -Eeuo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

emulator=$1
cli=$2
state_wram=$3
roms=$4
snes9x_core=${5:-}
mesen_archive=${5:-}
mesen_driver=${6:-}

# shellcheck source=outcomes.sh
source "$(dirname "$0")/outcomes.sh"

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
        mednafen | retroarch-bsnes-mercury | zsnes | snes9x | retroarch)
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
    # Mednafen sets up OpenGL (llvmpipe here) before its window shows: on a busy machine
    # it was not up after 10 s. Wait up to a minute, and no longer than Mednafen runs.
    for _ in $(seq 600); do
        window=$(xdotool search --onlyvisible --class mednafen 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && break
        kill -0 "$pid" 2>/dev/null || break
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
# its SHA-256 then) and has stopped changing: the emulators write states in the background.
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
    fail "the emulator did not write $1"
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

# ---- ZSNES 1.51 (i386 only) in a window on a virtual X server, saved and loaded with
# its hotkeys: F2 saves the current slot, F4 loads it, F3 then a digit and Return picks
# the slot. It polls the keyboard once a frame, so each key is held for a few frames.
# It keeps its configuration and states in .zsnes in the home folder that the password
# database gives (not $HOME): each run gets a private mount namespace with a folder of
# the test bound over that home.

# zsnes_runner: how to start ZSNES here, natively where the kernel runs 32-bit
# programs, else under qemu-i386; skips when neither works.
zsnes_runner() {
    zsnes=$(command -v zsnes || echo /usr/games/zsnes)
    [ -x "$zsnes" ] || skip "ZSNES is not installed"
    # (--help ends with a failing status)
    if [[ $("$zsnes" --help 2>&1 || true) == Usage* ]]; then
        zsnes_command=("$zsnes")
    elif command -v qemu-i386 >/dev/null && [[ $(qemu-i386 "$zsnes" --help 2>&1 || true) == Usage* ]]; then
        echo "This kernel runs no 32-bit programs: ZSNES runs under qemu-i386"
        zsnes_command=(qemu-i386 "$zsnes")
    else
        skip "ZSNES cannot run here: no 32-bit programs and no qemu-i386 (qemu-user)"
    fi
    [ "$(id -u)" = 0 ] || skip "ZSNES's private home needs a mount namespace, which needs root"
    command -v unshare >/dev/null || skip "unshare (util-linux) is not installed"
    password_home=$(getent passwd "$(id -u)" | cut -d: -f6)
    [ -d "$password_home" ] || skip "the password database's home folder $password_home is missing"
}

hold_key() {
    xdotool keydown "$1"
    sleep 0.15
    xdotool keyup "$1"
    sleep 0.5
}

# zsnes_window ROM KEYS...: starts ZSNES on ROM with $home as its home, puts the pointer on
# its window (with no window manager the keyboard goes to the window under it), lets the
# cartridge run, holds each key in turn and ends ZSNES. "wait" in KEYS waits for the state
# $state to be written anew. Returns 1 when ZSNES ended by itself on the way (a crash).
zsnes_window() {
    local rom=$1 window key before
    shift
    # shellcheck disable=SC2016 # expanded by the inner shell
    SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
        unshare --mount --propagation private sh -c 'mount --bind "$0" "$1" && shift && exec "$@"' \
        "$home" "$password_home" "${zsnes_command[@]}" -m -ds -v 0 "$rom" >>"$log" 2>&1 &
    pid=$!
    for _ in $(seq 300); do
        window=$(xdotool search --onlyvisible --name ZSNES 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        kill -0 "$pid" 2>/dev/null || { zsnes_ended && return 1; }
        fail "ZSNES's window did not appear"
    fi
    sleep 2 # let the cartridge run
    xdotool mousemove --window "$window" 100 100
    for key in "$@"; do
        if [ "$key" = wait ]; then
            wait_for_new_state "$state" "$before"
        else
            before=$(sha256sum "$state" 2>/dev/null | cut -c1-64 || echo none)
            hold_key "$key"
        fi
        if ! kill -0 "$pid" 2>/dev/null; then
            zsnes_ended
            return 1
        fi
    done
    # The state is written whole by now. ZSNES ends on SIGTERM, but under qemu-i386 it
    # sometimes does not: then it is killed.
    kill -TERM "$pid"
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" || true # ends on the signal
    pid=
}

# zsnes_ended: ZSNES ended by itself: fails unless a signal ended it (a crash).
zsnes_ended() {
    local status=0
    wait "$pid" || status=$?
    pid=
    [ "$status" -gt 128 ] || fail "ZSNES ended by itself with status $status"
    echo "ZSNES crashed (signal $((status - 128))); it does now and then under qemu-i386"
}

# zsnes_try ATTEMPTS ROM KEYS...: zsnes_window until ZSNES gets through it without
# crashing, putting back the state it started from before each new attempt.
zsnes_try() {
    local attempts=$1 attempt backup=$work/zsnes-state-before
    shift
    rm -f "$backup"
    [ -f "$state" ] && cp -p "$state" "$backup"
    for attempt in $(seq "$attempts"); do
        zsnes_window "$@" && return 0
        if [ "$attempt" -lt "$attempts" ]; then
            echo "Trying again: attempt $((attempt + 1)) of $attempts"
            rm -f "$state"
            [ -f "$backup" ] && cp -p "$backup" "$state"
        fi
    done
    fail "ZSNES crashed in each of $attempts attempts"
}

# zsnes_case SLOT: saves the test cartridge in SLOT (0: .zst, else .zsSLOT), edits, loads
# the edited state in a fresh ZSNES and saves again.
zsnes_case() {
    local slot=$1 suffix select=()
    [ "$slot" = 0 ] && suffix=zst || suffix=zs$slot
    [ "$slot" = 0 ] || select=(F3 "$slot" Return)
    echo "== ZSNES, slot $slot (.$suffix), by hotkeys"
    home=$work/zsnes-home-$slot
    log=$home.log
    mkdir -p "$home"
    state=$home/.zsnes/valdrake-test-sram0.$suffix
    zsnes_try 3 "$roms/valdrake-test-sram0.sfc" "${select[@]}" F2 wait
    [ -f "$state" ] || fail "ZSNES saved no state in slot $slot"
    [ "$(head -c 26 "$state")" = "ZSNES Save State File V143" ] || fail "the state is not of version 143"
    check_and_edit "$state" zsnes
    # The edited bytes where the form puts them: work RAM from offset 0xC13.
    local got
    got=$(od -An -tx1 -j 9903 -N 5 "$state" | xargs)
    [ "$got" = "21 43 00 00 07" ] || fail "Player 1's score and lives at offset 9903 are $got"
    got=$(od -An -tx1 -j 9967 -N 2 "$state" | xargs)
    [ "$got" = "99 00" ] || fail "Player 2's score at offset 9967 is $got"
    got=$(od -An -tx1 -j 4105 -N 1 "$state" | xargs)
    [ "$got" = "05" ] || fail "Player 2's saved lives at offset 4105 are $got"
    got=$(od -An -tx1 -j 4301 -N 1 "$state" | xargs)
    [ "$got" = "ff" ] || fail "Player 2's health at offset 4301 is $got"
    zsnes_try 3 "$roms/valdrake-test-sram0.sfc" "${select[@]}" F4 F2 wait
    check_reloaded "$state"
}

# ---- Snes9x: the libretro Snes9x core built for WebAssembly, run by Node.js through
# RetroArch's web frontend it comes linked with (Snes9xWasm.js). The forms it does not
# read (gzip, RZIP) are unpacked by the driver before loading.

snes9x() {
    node --liftoff-only "$(dirname "$0")/Snes9xWasm.js" "$snes9x_core" \
        "$roms/valdrake-test-sram0.sfc" 30 "$@" >>"$log" 2>&1
}

# snes9x_cases FORM:FORMAT...: one run of the core saves the test cartridge in every FORM;
# then each is edited, loaded by a fresh run of the core and saved again in its FORM.
snes9x_cases() {
    local case form format state saves=()
    home=$work/snes9x
    log=$home.log
    mkdir -p "$home"
    for case in "$@"; do
        saves+=(--save "${case%:*}" "$home/valdrake-test-sram0.${case%:*}")
    done
    echo "== Snes9x (libretro core, WebAssembly) saves: ${*%:*}"
    snes9x "${saves[@]}" || fail "the core did not save"
    for case in "$@"; do
        form=${case%:*} format=${case#*:}
        state=$home/valdrake-test-sram0.$form
        echo "== Snes9x, $form"
        check_and_edit "$state" "$format"
        snes9x --load "$form" "$state" --save "$form" "$state" ||
            fail "the core did not load the edited state and save again"
        check_reloaded "$state"
    done
}

# ---- Mesen 2: its emulation core, built from source (build-mesen.sh), run headless by a
# driver of ours (MesenDriver.cpp) that counts the frames, saves and loads states and reads
# work RAM through the core's own calls.

# The edited values at the game's addresses (address, then the bytes from there): Player 1
# score and lives, Player 2 score and shown lives, Player 2 saved lives, both healths.
mesen_edited=("1a9c 21 43 00 00 07" "1adc 99 00 00 00 02" "03f6 05" "044a 30" "04ba ff")

# mesen COMMAND...: one fresh run of the core on the test cartridge; what it prints goes to
# standard output, what Mesen logged to $log.
mesen() {
    "$mesen_driver" "$mesen_core" "$roms/valdrake-test-sram0.sfc" "$home" "$@" 2>>"$log"
}

mesen_case() {
    local state got reads=() expected=() entry parts frames line lines i
    echo "== Mesen 2"
    home=$work/mesen
    log=$home.save.log
    mkdir -p "$home"
    state=$home/valdrake-test-sram0.mss
    got=$(mesen run 120 wram 1000 9 save "$state") || fail "Mesen did not run and save"
    [ "$got" = "$initial_copy" ] || fail "Mesen's work RAM holds the copy $got"
    check_and_edit "$state" mesen
    # A fresh core runs a few frames of its own, loads the edited state, runs on it and
    # saves again; the edited addresses, the copy and the frame counter are read through
    # the core on the way.
    for entry in "${mesen_edited[@]}"; do
        read -ra parts <<<"$entry"
        reads+=(wram "${parts[0]}" $((${#parts[@]} - 1)))
        expected+=("${entry#* }")
    done
    log=$home.load.log
    got=$(mesen run 10 load "$state" run 60 "${reads[@]}" wram 1000 9 wram 100a 2 \
        save "$state") || fail "Mesen did not load the edited state, run and save"
    mapfile -t lines <<<"$got"
    for i in "${!expected[@]}"; do
        [ "${lines[i]}" = "${expected[i]}" ] ||
            fail "Mesen's work RAM at \$${mesen_edited[i]%% *} holds ${lines[i]}, expected ${expected[i]}"
    done
    line=${lines[${#expected[@]}]}
    [ "$line" = "$edited_copy" ] ||
        fail "after loading the edited state the cartridge copied $line, expected $edited_copy"
    line=${lines[${#expected[@]} + 1]}
    frames=$((0x${line#* } * 256 + 0x${line% *}))
    [ "$frames" -gt "$saved_frames" ] ||
        fail "the cartridge ran no frame after the load (frame $frames, saved at $saved_frames)"
    # Mesen logs what it says on the screen: loading the edited state added that line
    # alone to what the run that saved it logged, and no warning.
    got=$(diff "$home.save.log" "$home.load.log" | grep '^[<>]' || true)
    [ "$got" = "> mesen: [Save States] State loaded: $state" ] ||
        fail "Mesen's log differs from the saving run's by: $got"
    check_reloaded "$state"
    for entry in "${mesen_edited[@]}"; do
        read -ra parts <<<"$entry"
        got=$("$state_wram" "$state" "${parts[0]}" $((${#parts[@]} - 1)))
        [ "$got" = "${entry#* }" ] ||
            fail "the state saved after the load holds $got at \$${parts[0]}, expected ${entry#* }"
    done
}

case $emulator in
    mesen)
        [ -x "$mesen_driver" ] || fail "the driver $mesen_driver is missing"
        status=0
        mesen_core=$(bash "$(dirname "$0")/build-mesen.sh" "$mesen_archive") || status=$?
        if [ "$status" = 77 ]; then
            echo "$mesen_core"
            exit 77
        fi
        [ "$status" = 0 ] || fail "Mesen 2's core could not be built"
        echo "Mesen 2's core: $mesen_core"
        mesen_case
        ;;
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
    zsnes)
        zsnes_runner
        start_x
        zsnes_case 0
        zsnes_case 1
        ;;
    snes9x)
        command -v node >/dev/null || skip "Node.js is not installed"
        [ -f "$snes9x_core/snes9x_libretro.wasm" ] ||
            skip "the libretro Snes9x core (npm @emulatorjs/core-snes9x) is not in $snes9x_core"
        command -v zstd >/dev/null || skip "zstd is not installed"
        snes9x_cases raw:snes9x gzip:snes9x-gzip rastate:retroarch rzip1:retroarch-rzip \
            rzip2:retroarch-rzip
        ;;
    *)
        fail "unknown emulator $emulator"
        ;;
esac
echo "PASS: $emulator"
