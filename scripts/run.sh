#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. Arguments are passed on.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVALDRAKE_BUILD_TESTS=OFF >/dev/null
cmake --build build/release

if [ $# -eq 0 ]; then
    set -- --help
fi
exec build/release/src/cli/valdrake-hacker-cli "$@"
