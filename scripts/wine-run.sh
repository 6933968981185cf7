#!/usr/bin/env bash
# Runs one Windows program under 64-bit Wine the way the tests need it: no debug chatter,
# no standard input, and a time limit, so that a hanging program cannot hang the run.
# WINEPREFIX must name a prefix that was made before (scripts/test-windows.sh does).
set -euo pipefail
export WINEDEBUG=-all
exec timeout --kill-after=10 "${WINE_TIMEOUT:-300}" /usr/lib/wine/wine64 "$@" </dev/null
