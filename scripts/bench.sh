#!/usr/bin/env bash
# Builds the benchmarks in a release build and runs them: the time of a Save on a ZSNES
# state and on RetroArch RZIP states of about 800 KiB. Arguments go to Google Benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVALDRAKE_BUILD_GUI=OFF \
    -DVALDRAKE_BUILD_TESTS=ON -DVALDRAKE_BUILD_BENCHMARKS=ON >/dev/null
cmake --build build/bench --target save_benchmark
exec build/bench/bench/save_benchmark "$@"
