# A user's X desktop for the window tests, and what other programs do on it: sourced,
# not run. Needs Xvfb, openbox, xdotool and x11-utils, and the caller's `work` and `pids`
# (the processes to end when the test ends). The steps, failures and bounds of the test
# come from steps.sh: every X client below is run bounded, so that a server or window
# manager that stops answering ends the test in the step where it happened.
# shellcheck source=steps.sh
source "$(dirname "${BASH_SOURCE[0]}")/steps.sh"

# The X clients the tests use, each bounded. A pointer move waited for with --sync ends
# only when the pointer arrives, which a pointer grab can keep from happening.
xdotool() { bounded 30 "xdotool $*" "$(type -P xdotool)" "$@"; }
xwininfo() { bounded 10 "xwininfo $*" "$(type -P xwininfo)" "$@"; }
xprop() { bounded 10 "xprop $*" "$(type -P xprop)" "$@"; }
xdpyinfo() { bounded 10 "xdpyinfo" "$(type -P xdpyinfo)" "$@"; }
import() { bounded 30 "a picture of the screen" "$(type -P import)" "$@"; }
convert() { bounded 30 "ImageMagick's convert" "$(type -P convert)" "$@"; }

# active_window: the name of the window that has the keyboard, as the window manager says.
active_window() {
    local id
    id=$(timeout 5 "$(type -P xdotool)" getactivewindow 2>/dev/null) || {
        echo "(none)"
        return 0
    }
    timeout 5 "$(type -P xdotool)" getwindowname "$id" 2>/dev/null || echo "(window $id, no name)"
}

# describe_desktop: the window that has the keyboard and the windows on the screen, for a
# test's `describe`.
describe_desktop() {
    echo "the active window: $(active_window)"
    local id
    for id in $(timeout 5 "$(type -P xdotool)" search --onlyvisible --name . 2>/dev/null |
        head -n 12); do
        echo "a window on screen: $(timeout 5 "$(type -P xdotool)" getwindowname "$id" 2>/dev/null)"
    done
}

# start_x_desktop FIRST LAST: a virtual X server on the first free display number from
# FIRST to LAST, with openbox as its window manager, in its own default settings (new
# windows get the keyboard). Exports DISPLAY. With `desktop_optional` set, a desktop that
# cannot be started returns 1 with the reason in `desktop_failure`, instead of failing. A server that goes away before openbox is
# up (another one took the same number at the same moment) is tried again on the next.
xdpyinfo_quiet() { xdpyinfo >/dev/null 2>&1; }
# window_manager_up PID: openbox, of that process, manages the screen; fails at once, as the
# wait does, when the process has ended.
window_manager_up() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    kill -0 "$1" 2>/dev/null || return 2
    return 1
}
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
        if wait_until 15 xdpyinfo_quiet; then
            HOME=$work openbox --sm-disable >"$work/openbox.log" 2>&1 &
            wm=$!
            pids+=("$wm")
            if wait_until 30 window_manager_up "$wm"; then
                remember_display
                return 0
            fi
            kill "$wm" 2>/dev/null || true
        fi
        tried+="
display $DISPLAY: Xvfb: $(cat "$work/xvfb.log") openbox: $(cat "$work/openbox.log" 2>/dev/null)"
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    done
    desktop_failure="no X desktop could be started:${tried:- no free display number}"
    [ -z "${desktop_optional:-}" ] || return 1
    fail "$desktop_failure"
}

# pointer_to X Y [XDOTOOL-COMMAND...]: moves the pointer to the screen point X,Y and waits
# until it is there, then runs the rest as xdotool's (such as "click 1"). The wait is the
# test's own, bounded: xdotool's (--sync) waits for the pointer to leave where it was, for
# ever when it was already at the point or when a grab keeps it from moving.
pointer_to() {
    local X= Y= SCREEN WINDOW end=$((SECONDS + 5))
    eval "$(xdotool getmouselocation --shell)"
    while [ "$X" != "$1" ] || [ "$Y" != "$2" ]; do
        [ "$SECONDS" -lt "$end" ] || fail "the pointer did not reach $1,$2 in 5 s: it is at $X,$Y"
        xdotool mousemove "$1" "$2"
        sleep 0.05
        eval "$(xdotool getmouselocation --shell)"
    done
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
drag_source_shown() {
    window=$(xdotool search --onlyvisible --name '^drag source$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ]
}
drag_file_to() {
    local program=$1 file=$2 log=$3 x=$4 y=$5 window= step
    QT_QPA_PLATFORM=xcb "$program" "$file" >"$log" 2>&1 &
    dragger=$!
    pids+=("$dragger")
    wait_until 20 drag_source_shown || fail "the drag source did not appear: $(cat "$log")"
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
