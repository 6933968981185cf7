# A drag and drop from another program, as from a file manager: sourced, not run.
# Needs xdotool and the caller's `fail`, `shot` and `pids`.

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
    xdotool mousemove --sync $((X + 40)) $((Y + 40)) mousedown 1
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
