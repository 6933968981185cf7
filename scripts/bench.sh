#!/usr/bin/env bash
# Builds the benchmarks in a release build and runs them: the command-line tool against
# its floors (interleaved, with ratios of wall and CPU time; `set` beside the floors of a
# save that keeps its version, bench/floors/*_save_floor.c), the time of a Save inside one process (arguments
# go to Google Benchmark), then the window's start-up time and peak memory against a
# window with one label, under a virtual X server (STARTUP_ROUNDS rounds, 21 by default),
# then the command-line tool's start-up linked statically (as packaged) against the
# same tool linked dynamically (bench/cli-linking.sh, with hyperfine), and last the page in
# a browser: its start-up, an edit and its size against their floors (bench/web-benchmark.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVALDRAKE_BUILD_GUI=ON \
    -DVALDRAKE_BUILD_TESTS=ON -DVALDRAKE_BUILD_BENCHMARKS=ON >/dev/null
cmake --build build/bench -j2 --target save_benchmark cli_benchmark startup_benchmark \
    web_edit_benchmark
echo "== The command-line tool against its floors"
# EARLIER_CLI names the tool of an earlier version (a release build of it) to set side by side.
build/bench/bench/cli_benchmark build/bench/src/cli/valdrake-hacker-cli build/bench/bench \
    "${CLI_ROUNDS:-101}" ${EARLIER_CLI:+"$EARLIER_CLI"}
echo "== A Save inside one process"
build/bench/bench/save_benchmark "$@"
echo "== The window's start-up"
build/bench/bench/startup_benchmark "${STARTUP_ROUNDS:-21}"
echo "== The command-line tool's start-up, static against dynamic"
cmake -S . -B build/bench-dynamic -G Ninja -DCMAKE_BUILD_TYPE=Release -DVALDRAKE_BUILD_GUI=OFF \
    -DVALDRAKE_BUILD_TESTS=OFF -DVALDRAKE_STATIC_CLI=OFF >/dev/null
cmake --build build/bench-dynamic -j2 --target valdrake-hacker-cli
bench/cli-linking.sh build/bench/src/cli/valdrake-hacker-cli \
    build/bench-dynamic/src/cli/valdrake-hacker-cli
echo "== The page in a browser"
scripts/web.sh --build
node bench/web-benchmark.mjs build/web/site build/web/driver build/bench/bench/web_edit_benchmark \
    "${WEB_ROUNDS:-21}"
