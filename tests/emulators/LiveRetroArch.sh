#!/usr/bin/env bash
# The running game, live: RetroArch runs the test cartridge with network commands on,
# and valdrake-hacker-cli reads and edits its values through them. The cartridge copies
# the values to spare work RAM ($7E:1000) every frame, so a state saved afterwards shows
# that the console's CPU ran on the edited values, and holds them.
#
# Runs inside a private network namespace (unshare), so RetroArch's port, open to anyone
# on the machine's interfaces once network commands are on, is reachable from here only.
#
# Usage: LiveRetroArch.sh CLI STATE-WRAM ROM-FOLDER
# Exits 77 (skipped) when RetroArch, its bsnes-mercury cores or the cartridge is missing.
set -Eeuo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

cli=$1
state_wram=$2
roms=$3
cores=/usr/lib/x86_64-linux-gnu/libretro

# shellcheck source=outcomes.sh
source "$(dirname "$0")/outcomes.sh"

command -v retroarch >/dev/null || skip "RetroArch is not installed"
[ -f "$roms/valdrake-test-sram0.sfc" ] || skip "the test cartridge was not built (cc65)"

if [ -z "${VALDRAKE_IN_NAMESPACE:-}" ]; then
    # A network of our own with only the loopback interface in it.
    exec env VALDRAKE_IN_NAMESPACE=1 unshare --net --map-root-user \
        bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi

work=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

live() { "$cli" live "$@"; }
# shellcheck source=retroarch.sh
source "$(dirname "$0")/retroarch.sh"

# wait_for_state STATE: until RetroArch has written it and it has stopped changing.
wait_for_state() {
    local previous=none current
    for _ in $(seq 100); do
        current=$(sha256sum "$1" 2>/dev/null | cut -c1-64 || true)
        if [ -n "$current" ] && [ "$current" = "$previous" ]; then
            return 0
        fi
        previous=$current
        sleep 0.2
    done
    fail "RetroArch did not write $1"
}

for profile in accuracy balanced performance; do
    core=bsnes_mercury_$profile
    [ -f "$cores/${core}_libretro.so" ] || skip "the $core core is not installed"
    echo "== live edits in RetroArch with $core"
    home=$work/$core
    log=$home.log
    write_retroarch_config true 'network_cmd_enable = "true"' 'network_cmd_port = "55355"'
    rom=$roms/valdrake-test-sram0.sfc
    state=$home/states/valdrake-test-sram0.state
    start_retroarch "$core" "$rom"
    sleep 1  # let the cartridge set its values

    got=$(live show)
    [ "$got" = "retroarch://127.0.0.1:55355 (valdrake-test-sram0): p1-score=1234 p1-lives=3 p2-score=500 p2-lives=2" ] ||
        fail "live show says: $got"
    json=$(live show --json)
    grep -q '"format": "retroarch-live"' <<<"$json" || fail "live show --json: $json"
    grep -q '"crc32": "[0-9a-f]\{8\}"' <<<"$json" || fail "no CRC32 in: $json"

    live set --p1-score 4321 --p1-lives 7 --p2-score 99 --p2-lives 5 || fail "live set failed"
    live recharge 2 || fail "live recharge failed"
    got=$(live show)
    [ "$got" = "retroarch://127.0.0.1:55355 (valdrake-test-sram0): p1-score=4321 p1-lives=7 p2-score=99 p2-lives=2" ] ||
        fail "after live set, live show says: $got"

    # A few frames on the edited values, then a state: the cartridge's copy shows what
    # its CPU read, and the state holds the values for good.
    sleep 0.5
    echo SAVE_STATE >&3
    wait_for_log 1 "[State]: Saving state"
    wait_for_state "$state"
    copy=$("$state_wram" "$state" 1000 9)
    [ "$copy" = "21 43 07 99 00 02 05 30 ff" ] || fail "the cartridge's copy in the saved state is $copy"
    got=$("$cli" show "$state")
    [ "$got" = "$state: p1-score=4321 p1-lives=7 p2-score=99 p2-lives=2" ] ||
        fail "the state saved after the live edit shows: $got"

    quit_retroarch
    echo "ok: $core"
done
echo "live edits proven in all three bsnes-mercury profiles"
