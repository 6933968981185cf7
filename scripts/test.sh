#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: a short fuzzing run, the
# Windows builds with their tests under Wine, the page in a browser (the core as
# WebAssembly, in Node.js and in Chromium), the Linux package with its checks, the
# pictures of the windows taken anew, the whole suite in a debug build (the real
# emulators loading edited states among it), and the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer. Ends non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --emulators
jobs=$(nproc)

# Every write keeps a version of the state it changes: the tests' versions go to a folder
# of this run, never among the user's (test programs also make one of their own).
XDG_STATE_HOME=$(mktemp -d /tmp/valdrake-test-versions-XXXXXX)
export XDG_STATE_HOME
trap 'rm -rf "$XDG_STATE_HOME"' EXIT

echo "== Fuzzing the save-state read, the state parsers and show/set of whole files (30 s each)"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVALDRAKE_FUZZ=ON -DVALDRAKE_BUILD_GUI=OFF -DVALDRAKE_BUILD_TESTS=OFF >/dev/null
cmake --build build/fuzz
mkdir -p build/fuzz/corpus build/fuzz/state-corpus build/fuzz/whole-corpus
build/fuzz/fuzz/read_player_values_fuzzer -max_total_time=30 -print_final_stats=0 \
    build/fuzz/corpus 2>build/fuzz/fuzz.log || { tail -n 60 build/fuzz/fuzz.log; exit 1; }
tail -n 1 build/fuzz/fuzz.log
build/fuzz/fuzz/state_parser_fuzzer -max_total_time=30 -print_final_stats=0 \
    -dict=fuzz/states.dict build/fuzz/state-corpus 2>build/fuzz/state-fuzz.log ||
    { tail -n 60 build/fuzz/state-fuzz.log; exit 1; }
tail -n 1 build/fuzz/state-fuzz.log
build/fuzz/fuzz/whole_file_fuzzer -max_total_time=30 -max_len=20000 -print_final_stats=0 \
    build/fuzz/whole-corpus 2>build/fuzz/whole-fuzz.log ||
    { tail -n 60 build/fuzz/whole-fuzz.log; exit 1; }
tail -n 1 build/fuzz/whole-fuzz.log

scripts/test-windows.sh

echo "== The page in a browser"
scripts/web.sh --test

echo "== The Linux package"
scripts/package.sh

# The programs of the package build and the Windows build just made; the pictures in the
# README and the AppStream file must be what the windows look like now.
echo "== Pictures of the windows"
scripts/screenshots.sh --check

echo "== Debug build"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVALDRAKE_BUILD_GUI=ON -DVALDRAKE_BUILD_TESTS=ON >/dev/null
cmake --build build/test
ctest --test-dir build/test --output-on-failure -j"$jobs"

echo "== AddressSanitizer and UndefinedBehaviorSanitizer build"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVALDRAKE_SANITIZE=ON \
    -DVALDRAKE_BUILD_GUI=ON -DVALDRAKE_BUILD_TESTS=ON >/dev/null
cmake --build build/asan
ctest --test-dir build/asan --output-on-failure -j"$jobs"
