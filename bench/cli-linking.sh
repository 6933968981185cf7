#!/usr/bin/env bash
# The command-line tool's start-up, linked statically (as packaged) against the same tool
# linked dynamically: both stripped, as the package installs them, each run by hyperfine
# without a shell on `show` of one ZSNES state and on `--version`, alternating rounds so
# that the shared machine's load falls on both alike. Prints each median and the ratio.
#
# Usage: cli-linking.sh STATIC-valdrake-hacker-cli DYNAMIC-valdrake-hacker-cli [ROUNDS]
set -euo pipefail
# shellcheck source=../tests/support/zsnes-state.sh
source "$(dirname "$0")/../tests/support/zsnes-state.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
strip -o "$work/static" "$1"
strip -o "$work/dynamic" "$2"
rounds=${3:-5}
file "$work/static" | grep -q 'statically linked' || { echo "$1 is not static" >&2; exit 1; }
file "$work/dynamic" | grep -q 'dynamically linked' || { echo "$2 is not dynamic" >&2; exit 1; }
make_zsnes_state "$work/valdrake.zst"
cd "$work"
for round in $(seq "$rounds"); do
    hyperfine --shell=none --warmup 20 --runs 200 --style none \
        --export-json "round-$round.json" \
        './static show valdrake.zst' './dynamic show valdrake.zst' \
        './static --version' './dynamic --version' >/dev/null 2>&1
done
python3 - "$rounds" <<'PY'
import json, statistics, sys
times = {}
for r in range(1, int(sys.argv[1]) + 1):
    for result in json.load(open(f"round-{r}.json"))["results"]:
        times.setdefault(result["command"], []).extend(result["times"])
median = {command: statistics.median(t) * 1000 for command, t in times.items()}
for what in ("show valdrake.zst", "--version"):
    s, d = median[f"./static {what}"], median[f"./dynamic {what}"]
    print(f"{what:18} static {s:5.2f} ms   dynamic {d:5.2f} ms   dynamic/static {d / s:4.2f}")
PY
ls -l static dynamic | awk '{print $9 ": " $5 " bytes"}'
