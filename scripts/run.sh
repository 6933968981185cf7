#!/usr/bin/env bash
# Installs what is missing, builds the program and starts its window. Arguments are
# passed on to Qt (for example -platform offscreen).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVALDRAKE_BUILD_GUI=ON \
    -DVALDRAKE_BUILD_TESTS=OFF >/dev/null
cmake --build build/release
exec build/release/src/gui/valdrake-hacker "$@"
