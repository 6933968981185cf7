#!/usr/bin/env bash
# Runs the Windows build of valdrake-hacker-cli under Wine on real save states: show
# (plain and JSON), set, recharge, the refusals, a file name outside ASCII, device names,
# a version held by another program, a versions folder on a drive that is not there, and
# the live commands with no RetroArch to answer.
#
# Usage: CliUnderWine.sh PATH-TO-valdrake-hacker-cli.exe PATH-TO-wine-run.sh PATH-TO-hold_file.exe
set -Eeuo pipefail
# shellcheck source=../support/zsnes-state.sh
source "$(dirname "$0")/../support/zsnes-state.sh"
# shellcheck source=../support/steps.sh
source "$(dirname "$0")/../support/steps.sh"
cli_exe=$1
run=$2
hold=$3
work=$(mktemp -d)
holder=
trap 'end_steps $?; touch "$work/release"; [ -z "$holder" ] || wait "$holder"; rm -rf "$work"' EXIT
cd "$work"
# The whole run ends well inside ctest's 600 s: a normal one takes under a minute, up to
# seven on a machine loaded seven times over its cores.
start_watchdog 540

# Runs a program under Wine, which must answer within a minute (WINE_TIMEOUT seconds); sets
# status, out and err. Windows line ends are taken off.
under_wine() {
    status=0
    WINE_TIMEOUT=${WINE_TIMEOUT:-60} "$run" "$@" >"$work/out" 2>"$work/err" || status=$?
    out=$(tr -d '\r' <"$work/out")
    err=$(tr -d '\r' <"$work/err")
    case $status in
        124 | 137) fail "$*: no answer within ${WINE_TIMEOUT:-60} s (said: $err)" ;;
    esac
}

# Runs the tool as under_wine does.
cli() { under_wine "$cli_exe" "$@"; }

# versions_in FOLDER ARGS...: as cli, with the versions kept in FOLDER (a Windows path).
# Wine takes LOCALAPPDATA from its prefix, not from the environment: cmd sets it for the
# tool. ARGS are plain words.
versions_in() {
    local folder=$1
    shift
    under_wine cmd /c "set LOCALAPPDATA=$folder&& Z:${cli_exe//\//\\} $*"
}

make_zsnes_state valdrake.zst
cli show valdrake.zst
[ "$status" = 0 ] || fail "show exited with $status: $err"
[ "$out" = "valdrake.zst: p1-score=1234 p1-lives=3 p2-score=500 p2-lives=2" ] || fail "show printed '$out'"

cli set valdrake.zst --p1-score 4321 --p2-lives 7
[ "$status" = 0 ] || fail "set exited with $status: $err"
[ "$(file_byte valdrake.zst 9903)$(file_byte valdrake.zst 9904)" = 2143 ] || fail "set wrote the wrong score"
[ "$(file_byte valdrake.zst 4105)" = 07 ] || fail "set wrote the wrong lives"

cli recharge valdrake.zst 2
[ "$status" = 0 ] && [ "$(file_byte valdrake.zst 4301)" = ff ] || fail "recharge did not fill health"

cli set valdrake.zst --p1-lives 100
[ "$status" = 2 ] || fail "an out-of-range value exited with $status"

printf 'not a save state\n' >notes.zs1
cli show notes.zs1
[ "$status" = 1 ] || fail "a file that is not a save state exited with $status"
[ "$err" = "valdrake-hacker-cli: The file notes.zs1 is not a ZSNES, Snes9x, RetroArch, Mednafen or Mesen save state" ] || fail "refusal said '$err'"

# A name outside ASCII reaches the file through the wide command line.
name='Välkommen ☺.zst'
make_zsnes_state "$name"
cli show --json "$name"
[ "$status" = 0 ] || fail "show of '$name' exited with $status: $err"
case "$out" in
    *"\"file\": \"$name\""*'"p1_score": 1234'*) ;;
    *) fail "show --json printed '$out'" ;;
esac

# RetroArch not running: Wine flags the socket with an error after "port unreachable" and
# then has nothing to read; the tool must still answer, not wait for ever (a limit well
# under the test's own ends a hang).
WINE_TIMEOUT=60 cli live --port 9 show
[ "$status" = 1 ] || fail "live show with nothing listening exited with $status: $err"
[ "$err" = "valdrake-hacker-cli: RetroArch does not answer on 127.0.0.1:9 — is network control enabled in its settings?" ] ||
    fail "live show with nothing listening said '$err'"

# A reserved device name is a console, a port or nothing at all, never a save state: it is
# refused before anything is opened, in any case, with any extension, in any folder.
mkdir sub
listing=$(ls -AR)
for name in CON CON.zst con.zst 'CONIN$' 'CONOUT$' prn.zs1 Aux NUL nul.state COM1 com9.zst \
    LPT1 Lpt9.srm 'sub\NUL.zst' sub/aux.zst; do
    cli set "$name" --p1-score 1
    [ "$status" = 1 ] || fail "set $name exited with $status: $err"
    [ "$err" = "valdrake-hacker-cli: Cannot open file $name: it names a device, not a save state" ] ||
        fail "set $name said '$err'"
done
cli show valdrake.zst
shown=$out
cli show valdrake.zst CON.zst
[ "$status" = 1 ] && [ "$out" = "$shown" ] &&
    [ "$err" = "valdrake-hacker-cli: Cannot open file CON.zst: it names a device, not a save state" ] ||
    fail "show of a state and a device name exited with $status, printed '$out' and said '$err'"
[ "$(ls -AR)" = "$listing" ] || fail "the device names left files: $(ls -AR)"

# The versions in a folder of the test's own.
step "a version held by another program"
versions="Z:${work//\//\\}\\local"
make_zsnes_state held.zst
versions_in "$versions" set held.zst --p1-score 1111
[ "$status" = 0 ] || fail "the first set of held.zst exited with $status: $err"
versions_in "$versions" set held.zst --p1-score 2222
[ "$status" = 0 ] || fail "the second set of held.zst exited with $status: $err"
newest=$(find "$work/local" -name 00000002.version)
[ -n "$newest" ] || fail "no version 2 of held.zst in $work/local: $(find "$work/local")"
edited=$(od -An -tx1 held.zst | md5sum)
# Another program holds version 2 without sharing: history lists it as unreadable, and a
# restore of the newest refuses rather than take version 1 for it.
WINE_TIMEOUT=200 "$run" "$hold" "$newest" "$work/release" >"$work/hold.out" 2>&1 &
holder=$!
for _ in $(seq 600); do
    grep -q held "$work/hold.out" 2>/dev/null && break
    kill -0 "$holder" 2>/dev/null || fail "hold_file ended: $(cat "$work/hold.out")"
    sleep 0.1
done
grep -q held "$work/hold.out" || fail "hold_file did not hold $newest within 60 s"
versions_in "$versions" history held.zst
[ "$status" = 0 ] || fail "history of held.zst exited with $status: $err"
case "$out" in
    "2  (cannot be read: another program has it open)"$'\n'"1  "*"p1-score=1234 "*) ;;
    *) fail "history of held.zst with version 2 held printed '$out'" ;;
esac
versions_in "$versions" restore held.zst
[ "$status" = 1 ] || fail "restore with the newest version held exited with $status: $out"
[ "$err" = "valdrake-hacker-cli: Cannot restore version 2 of held.zst: another program has it open" ] ||
    fail "restore with the newest version held said '$err'"
[ "$(od -An -tx1 held.zst | md5sum)" = "$edited" ] || fail "restore with the newest version held wrote"
touch "$work/release"
wait "$holder"
holder=
versions_in "$versions" restore held.zst
[ "$status" = 0 ] && [ "$out" = "held.zst (version 2): p1-score=1111 p1-lives=3 p2-score=500 p2-lives=2" ] ||
    fail "restore once version 2 was let go exited with $status, printed '$out' and said '$err'"

step "the versions on a drive that is not there"
edited=$(od -An -tx1 held.zst | md5sum)
versions_in 'Q:\Local' set held.zst --p1-score 3333
[ "$status" = 1 ] || fail "set with the versions on a missing drive exited with $status"
[ "$(head -n 1 <<<"$err")" = "valdrake-hacker-cli: No copy of held.zst could be kept: the drive or folder does not exist" ] ||
    fail "set with the versions on a missing drive said '$err'"
[ "$(od -An -tx1 held.zst | md5sum)" = "$edited" ] || fail "set with the versions on a missing drive wrote"

cli --version
[ "$status" = 0 ] && [ "$out" = 1.0.0.0 ] || fail "--version exited with $status, printed '$out' and said '$err'"
echo "PASS: valdrake-hacker-cli under Wine"
