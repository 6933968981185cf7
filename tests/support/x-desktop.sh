# A user's X desktop for the window tests, and what other programs do on it: sourced,
# not run. Needs Xvfb, openbox, xdotool and x11-utils, and the caller's `shot`,
# `work` and `pids` (the processes to end when the test ends).

# How a window test ends. `fail MESSAGE` ends it saying why (and takes a picture with the
# caller's `shot`). Any other command that fails where the test expects no failure ends it
# through `set -eE`: it is remembered here, and the test's EXIT trap calls
# `say_why_it_ended STATUS` first thing, so that no run stops without naming its cause.
unexpected=
failed=
trap 'unexpected="line $LINENO: $BASH_COMMAND"' ERR
fail() {
    failed=1
    echo "FAIL: $*" >&2
    shot "failure"
    exit 1
}
say_why_it_ended() {
    [ "$1" = 0 ] || [ -n "$failed" ] ||
        echo "FAIL: ended early at ${unexpected:-an unknown line} (status $1)" >&2
}

# start_x_desktop FIRST LAST: a virtual X server on the first free display number from
# FIRST to LAST, with openbox as its window manager, in its own default settings (new
# windows get the keyboard). Exports DISPLAY. A server that goes away before openbox is
# up (another one took the same number at the same moment) is tried again on the next.
start_x_desktop() {
    local n wm xvfb attempt=0 tried=
    for n in $(seq "$1" "$2"); do
        [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ] || continue
        attempt=$((attempt + 1))
        [ "$attempt" -le 3 ] || break
        export DISPLAY=:$n
        Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
        xvfb=$!
        pids+=("$xvfb")
        for _ in $(seq 100); do
            xdpyinfo >/dev/null 2>&1 && break
            sleep 0.1
        done
        if xdpyinfo >/dev/null 2>&1; then
            HOME=$work openbox --sm-disable >"$work/openbox.log" 2>&1 &
            wm=$!
            pids+=("$wm")
            for _ in $(seq 300); do
                xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
                kill -0 "$wm" 2>/dev/null || break
                sleep 0.1
            done
            kill "$wm" 2>/dev/null || true
        fi
        tried+="
display $DISPLAY: Xvfb: $(cat "$work/xvfb.log") openbox: $(cat "$work/openbox.log" 2>/dev/null)"
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    done
    fail "no X desktop could be started:${tried:- no free display number}"
}

# pointer_to X Y [XDOTOOL-COMMAND...]: moves the pointer to the screen point X,Y and waits
# until it is there, then runs the rest as xdotool's (such as "click 1"). xdotool's own
# wait for a move never ends early when the pointer is already at the point: it gives up
# only after seconds, so that move is left out.
pointer_to() {
    local X= Y= SCREEN WINDOW
    eval "$(xdotool getmouselocation --shell)"
    if [ "$X" != "$1" ] || [ "$Y" != "$2" ]; then
        xdotool mousemove --sync "$1" "$2"
    fi
    [ $# -le 2 ] || xdotool "${@:3}"
}

# while_another_program_has_the_keyboard COMMAND...: another program's window opens and
# takes the keyboard, COMMAND runs, and the window goes, so that the window manager gives
# the keyboard back to the window that had it (which becomes active again).
while_another_program_has_the_keyboard() {
    local other
    xmessage -name other 'another program' &
    other=$!
    pids+=("$other")
    sleep 1
    "$@"
    kill "$other"
}

# drag_file_to DRAG-SOURCE FILE LOG X Y: starts DRAG-SOURCE (the end-to-end tests'
# file_drag_source) for FILE, moves its window out of the way to the top left corner and,
# with the real pointer, presses on it, moves past the drag distance, crosses to the
# screen point X,Y and releases there. Leaves the drag source's process id in `dragger`:
# it ends with status 0 once the drop was taken as a copy.
drag_file_to() {
    local program=$1 file=$2 log=$3 x=$4 y=$5 window= step
    QT_QPA_PLATFORM=xcb "$program" "$file" >"$log" 2>&1 &
    dragger=$!
    pids+=("$dragger")
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --name '^drag source$' 2>/dev/null | head -n 1) || true
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "the drag source did not appear: $(cat "$log")"
    xdotool windowmove --sync "$window" 10 10
    sleep 0.5
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$window")"
    pointer_to $((X + 40)) $((Y + 40)) mousedown 1
    sleep 0.2
    # While the drag holds the pointer, moves are not waited for (--sync would hang).
    for step in 1 2 3 4 5 6; do
        xdotool mousemove $((X + 40 + step * 5)) $((Y + 40))
        sleep 0.1
    done
    xdotool mousemove "$x" "$y"
    sleep 0.3
    xdotool mousemove $((x + 3)) $((y + 2))
    sleep 0.3
    shot dragging
    xdotool mouseup 1
}
