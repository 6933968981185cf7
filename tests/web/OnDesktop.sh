#!/usr/bin/env bash
# Runs COMMAND with a user's X desktop of its own (Xvfb with openbox), for the page's tests
# that need the browser's own windows: its file chooser and its "Save changes to …?"
# prompt, which Chromium shows only with a window. The desktop's display is given to
# COMMAND in VALDRAKE_DESKTOP (DISPLAY stays as it was, so that nothing reaches the
# desktop of the person running the tests); one that cannot be started is said in
# VALDRAKE_DESKTOP_FAILURE, for COMMAND to count as a failure of those tests. Ends with
# COMMAND's status. COMMAND must end within VALDRAKE_DESKTOP_LIMIT seconds (default 1200,
# twice what the page's tests take on a busy machine): one that does not is ended, saying so.
#
#   tests/web/OnDesktop.sh COMMAND [ARGUMENT...]
set -Eeuo pipefail
# shellcheck source=../support/x-desktop.sh
source "$(dirname "$0")/../support/x-desktop.sh"

work=$(mktemp -d)
pids=()
shot() { :; }
describe() {
    [ -z "${VALDRAKE_DESKTOP:-}" ] ||
        echo "the active window on the page's desktop: $(DISPLAY=$VALDRAKE_DESKTOP active_window)"
}
cleanup() {
    local status=$?
    end_steps "$status"
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

user_display=${DISPLAY:-}
# Here a desktop that cannot be started is said to COMMAND rather than ending the run.
desktop_optional=1
if start_x_desktop 281 340; then
    export VALDRAKE_DESKTOP=$DISPLAY
    picture_display=$DISPLAY
    picture_name=page-on-desktop
else
    export VALDRAKE_DESKTOP_FAILURE=$desktop_failure
fi
if [ -n "$user_display" ]; then
    export DISPLAY=$user_display
else
    unset DISPLAY
fi
step "the page's tests: $*"
status=0
bounded "${VALDRAKE_DESKTOP_LIMIT:-1200}" "$*" "$@" || status=$?
# COMMAND has said why it failed.
failed=1
exit "$status"
