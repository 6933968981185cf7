# The steps of a test script that drives real programs: each step named, each command that
# waits on another program bounded, and the whole run under a deadline well inside ctest's
# own limit. A run that goes wrong, or waits too long, ends at once and says where: the
# step, what it waited for, and what it saw instead (the caller's `describe`), with a
# picture of the screen beside the test's output. Sourced, not run.
#
# The caller may define, before anything fails:
#   describe       prints what the test sees now (the active window, the program's last
#                  messages); called for every failure
#   picture_name   the name of the failure's picture (default: the script's name)
#   picture_display  the X display to take it of (default: DISPLAY)
# and calls `end_steps STATUS` first thing in its EXIT trap.

# The test's own error stream: a failure is told there even when it is found inside a
# command whose errors go elsewhere (a probe's to its log, a quiet check's to /dev/null).
exec {test_errors}>&2
step_file=$(mktemp "${TMPDIR:-/tmp}/valdrake-step-XXXXXX")
echo "the start" >"$step_file"
failed=
unexpected=
last_bounded=
watchdog=
# Anything that fails where the test expects no failure ends the test through `set -eE`:
# it is remembered here for end_steps to name.
# The trap's own text stays a plain call: bash parses it anew each time it runs, in
# whatever command substitution the failure happened, and a parenthesis in it once ended
# a run there with "unexpected EOF while looking for matching `)'".
trap 'remember_unexpected "$LINENO" "$BASH_COMMAND"' ERR
remember_unexpected() {
    unexpected="line $1: $2"
    [ -z "$last_bounded" ] || unexpected+=" ($last_bounded)"
}
# A failure found in a subshell (a command substitution, a pipeline) or by the watchdog
# ends the test itself, not only the subshell.
trap 'failed=1; exit 1' USR1

# step NAME: from here on the test is in that step.
step() { echo "$*" >"$step_file"; }
# remember_display: the watchdog, started before the test's X display, reports on it too.
remember_display() { echo "$DISPLAY" >"$step_file.display"; }

# failure_report: the step, what the caller sees now, and a picture of the screen.
failure_report() {
    exec 2>&"$test_errors"
    echo "  in step: $(cat "$step_file" 2>/dev/null)" >&2
    if declare -F describe >/dev/null; then
        describe 2>&1 | sed 's/^/  /' >&2 || true
    fi
    local display=${picture_display:-${DISPLAY:-}}
    if [ -n "$display" ] && command -v import >/dev/null; then
        local dir=${VALDRAKE_TEST_PICTURES:-$PWD}
        local picture
        picture="$dir/${picture_name:-$(basename "$0" .sh)}-failure.png"
        if mkdir -p "$dir" &&
            DISPLAY=$display timeout -k 2 10 "$(type -P import)" -window root "$picture" 2>/dev/null; then
            echo "  the screen: $picture" >&2
        fi
    fi
}

# last_of FILE WHAT: the last lines of FILE, for a `describe`, when it holds any.
last_of() {
    [ -s "$1" ] || return 0
    echo "the last of $2:"
    tail -n 5 "$1"
}

# fail MESSAGE: ends the test saying why.
fail() {
    exec 2>&"$test_errors"
    echo "FAIL: $*" >&2
    failure_report
    failed=1
    : >"$step_file.failed"
    if [ "$BASHPID" != "$$" ]; then
        kill -USR1 "$$" 2>/dev/null || true
    fi
    exit 1
}

# bounded SECONDS WHAT COMMAND...: runs COMMAND (a program, not a shell function), which
# may take up to SECONDS; one that takes longer is ended and the test fails saying that
# WHAT did not happen in time. Otherwise COMMAND's status is returned.
bounded() {
    local limit=$1 what=$2 status=0
    shift 2
    timeout --kill-after=5 "$limit" "$@" || status=$?
    case $status in
        0) last_bounded= ;;
        124 | 137) fail "$what: no answer within $limit s" ;;
        *) last_bounded="$what ended with status $status" ;;
    esac
    return "$status"
}

# start_watchdog SECONDS: the whole run must end within SECONDS (VALDRAKE_TEST_DEADLINE
# sets another). When it has not, the watchdog says which step was under way and what
# the test sees, ends the command the test waits on and the test with it.
start_watchdog() {
    local limit=${VALDRAKE_TEST_DEADLINE:-$1} main=$$
    (
        trap - ERR USR1
        sleeper=
        trap '[ -z "$sleeper" ] || kill "$sleeper" 2>/dev/null; exit 0' TERM
        sleep "$limit" &
        sleeper=$!
        wait "$sleeper"
        [ -n "${DISPLAY:-}" ] || DISPLAY=$(cat "$step_file.display" 2>/dev/null) || true
        [ -z "${DISPLAY:-}" ] || export DISPLAY
        exec 2>&"$test_errors"
        echo "FAIL: the test did not end within its $limit s" >&2
        failure_report
        : >"$step_file.failed"
        kill -USR1 "$main" 2>/dev/null || true
        pkill -TERM -P "$main" 2>/dev/null || true
    ) &
    watchdog=$!
}

# end_steps STATUS: the EXIT trap's first call. Names the cause of an unexpected end and
# stops the watchdog.
end_steps() {
    if [ -n "$watchdog" ]; then
        kill "$watchdog" 2>/dev/null || true
        wait "$watchdog" 2>/dev/null || true
    fi
    if [ "$1" != 0 ] && [ -z "$failed" ] && [ ! -e "$step_file.failed" ]; then
        exec 2>&"$test_errors"
        echo "FAIL: ended early at ${unexpected:-an unknown line} (status $1)" >&2
        failure_report
    fi
    rm -f "$step_file" "$step_file.failed" "$step_file.display"
}

# ended PID SECONDS WHAT: waits up to SECONDS for the background process PID to end and
# returns its status; one still running then fails the test, saying that WHAT did not end.
ended() {
    local tenths
    for ((tenths = 0; tenths < $2 * 10; tenths++)); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    ! kill -0 "$1" 2>/dev/null || fail "$3 did not end within $2 s"
    wait "$1"
}

# VALDRAKE_TEST_TRACE=FILE: every command the test runs, with the time, into FILE, for
# finding where a run spent its time.
if [ -n "${VALDRAKE_TEST_TRACE:-}" ]; then
    exec {BASH_XTRACEFD}>>"$VALDRAKE_TEST_TRACE"
    PS4='+ ${EPOCHREALTIME} '
    set -x
fi

# wait_until SECONDS COMMAND...: runs COMMAND (a program or a shell function) every tenth
# of a second until it succeeds, for SECONDS at most on the clock: a count of tries would
# last as long as a busy machine makes each try. Returns 1 when the time ran out.
wait_until() {
    local end=$((SECONDS + $1))
    shift
    while :; do
        "$@" && return 0
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.1
    done
}
