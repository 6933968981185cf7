#!/usr/bin/env bash
# Builds the benchmarks in a release build and runs them: the command-line tool against
# its floors (interleaved, with ratios), then the time of a Save inside one process.
# Arguments go to Google Benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVALDRAKE_BUILD_GUI=OFF \
    -DVALDRAKE_BUILD_TESTS=ON -DVALDRAKE_BUILD_BENCHMARKS=ON >/dev/null
cmake --build build/bench --target save_benchmark cli_benchmark
echo "== The command-line tool against its floors"
build/bench/bench/cli_benchmark build/bench/src/cli/valdrake-hacker-cli build/bench/bench
echo "== A Save inside one process"
exec build/bench/bench/save_benchmark "$@"
