#!/usr/bin/env bash
# Runs COMMAND on a machine kept busy as CI's often is: one process per core that never
# sleeps, and a headless Chromium drawing an animated page beside them. Used to show that
# the window tests hold under load (docs/windows.md says how). Ends with COMMAND's status.
#
#   scripts/under-load.sh COMMAND [ARGUMENT...]
set -euo pipefail

[ $# -gt 0 ] || {
    echo "usage: $0 COMMAND [ARGUMENT...]" >&2
    exit 2
}

load=()
stop_load() {
    local pid
    for pid in "${load[@]}"; do kill "$pid" 2>/dev/null || true; done
    # Chromium writes its profile until it has ended: 10 s, then it is ended for good.
    for pid in "${load[@]}"; do
        timeout 10 tail --pid="$pid" -f /dev/null 2>/dev/null || kill -9 "$pid" 2>/dev/null || true
    done
    rm -rf "${profile:-}" || true
}
trap stop_load EXIT

for _ in $(seq "$(nproc)"); do
    bash -c 'while :; do :; done' &
    load+=($!)
done

browser=$(command -v chromium || true)
if [ -n "$browser" ]; then
    profile=$(mktemp -d)
    page='data:text/html,<canvas id=c width=800 height=600></canvas><script>
const g = c.getContext("2d"); let t = 0;
(function draw() { t++; for (let i = 0; i < 400; i++) { g.fillStyle = `hsl(${(t + i) % 360},80%,50%)`;
g.fillRect((i * 37 + t) % 800, (i * 53 + t) % 600, 20, 20); } requestAnimationFrame(draw); })();
</script>'
    "$browser" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        --user-data-dir="$profile" --remote-debugging-port=0 "$page" >/dev/null 2>&1 &
    load+=($!)
else
    echo "$0: no Chromium; only the busy processes run beside the command" >&2
fi

status=0
"$@" || status=$?
exit "$status"
