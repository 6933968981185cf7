#!/usr/bin/env bash
# The core for the browser: the in-memory wings and src/web, compiled to WebAssembly by
# Debian's Emscripten, with zlib and Zstandard from Debian's sources (scripts/install-deps.sh
# --web puts them in build/web/sources/).
#
#   scripts/web.sh --build   builds build/web/valdrake-core.js and valdrake-core.wasm
#   scripts/web.sh --test    builds them, and checks with Node.js that the module reads
#                            and edits states as valdrake-hacker-cli does, to the same
#                            bytes (the tool and the states are built in build/web/native)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build/web

case ${1:-} in
    --build) test=0 ;;
    --test) test=1 ;;
    *)
        echo "usage: $0 --build | --test" >&2
        exit 2
        ;;
esac

# Emscripten runs on Node.js and needs Debian's acorn, which a Node.js that is not
# Debian's own only finds through NODE_PATH. Debian's Emscripten cache is left as it is.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

if ! command -v emcmake >/dev/null; then
    echo "$0: Emscripten is missing: run scripts/install-deps.sh --web" >&2
    exit 1
fi

emcmake cmake -S "$root" -B "$out/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out/cmake" --target valdrake_web_module -j2
cp "$out/cmake/src/web/valdrake-core.js" "$out/cmake/src/web/valdrake-core.wasm" "$out/"
echo "Built $out/valdrake-core.js and $out/valdrake-core.wasm"

if [ "$test" = 1 ]; then
    cmake -S "$root" -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DVALDRAKE_BUILD_GUI=OFF -DVALDRAKE_BUILD_TESTS=ON >/dev/null
    cmake --build "$out/native" --target valdrake-hacker-cli make_web_states -j2
    node "$root/tests/web/ModuleMatchesCli.js" "$out/valdrake-core.js" \
        "$out/native/src/cli/valdrake-hacker-cli" "$out/native/tests/web/make_web_states"
fi
