# How an emulator test ends other than by passing: sourced, not run. `skip REASON` when
# a tool it needs is missing (ctest counts status 77 as skipped); `fail MESSAGE` with the
# last of the emulator's log, when the test has set `log`.
skip() {
    echo "SKIPPED: $*; scripts/install-deps.sh --emulators installs it"
    exit 77
}
fail() {
    echo "FAIL: $*" >&2
    [ -n "${log:-}" ] && [ -f "$log" ] && tail -n 40 "$log" >&2
    exit 1
}
