#!/usr/bin/env bash
# The editor's page in a browser: the core compiled to WebAssembly by Debian's Emscripten
# (zlib and Zstandard from Debian's sources), with the page's own files (web/), built into
# build/web/site/. Installs what is missing first (scripts/install-deps.sh --web).
#
#   scripts/web.sh           builds the site and serves it on http://127.0.0.1:8080/
#                            (PORT=N for another port) for a person to try
#   scripts/web.sh --build   only builds the site
#   scripts/web.sh --test    builds it, checks with Node.js that the core reads and edits
#                            states to the bytes valdrake-hacker-cli writes, and runs the
#                            page's tests in Debian's Chromium, headless, and those of
#                            saving in place with Chromium's window on a desktop of their
#                            own (Xvfb, openbox); ends with a line "N passed, N failed"
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build/web
site=$out/site

case ${1:-} in
    "") mode=serve ;;
    --build) mode=build ;;
    --test) mode=test ;;
    *)
        echo "usage: $0 [--build | --test]" >&2
        exit 2
        ;;
esac

"$root/scripts/install-deps.sh" --web

# Emscripten runs on Node.js and needs Debian's acorn, which a Node.js that is not
# Debian's own only finds through NODE_PATH. Debian's Emscripten cache is left as it is.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

# The site (the page's files, the program's icons, the core, and the service worker that
# keeps them) is a target of the WebAssembly build: valdrake_site.
emcmake cmake -S "$root" -B "$out/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVALDRAKE_SITE_DIR="$site" >/dev/null
cmake --build "$out/cmake" --target valdrake_site -j2
echo "Built $site ($(du -sk "$site" | cut -f1) KiB; gzip-compressed $(cd "$site" && cat ./* | gzip -9 | wc -c) bytes)"

case $mode in
    serve)
        exec node "$root/scripts/serve-web.mjs" "$site" "${PORT:-8080}"
        ;;
    test)
        cmake -S "$root" -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DVALDRAKE_BUILD_GUI=OFF -DVALDRAKE_BUILD_TESTS=ON >/dev/null
        cmake --build "$out/native" --target valdrake-hacker-cli make_web_states -j2
        echo "== The core in Node.js against valdrake-hacker-cli"
        node "$root/tests/web/ModuleMatchesCli.js" "$site/valdrake-core.js" \
            "$out/native/src/cli/valdrake-hacker-cli" "$out/native/tests/web/make_web_states"
        echo "== The page in Chromium"
        # The tests of saving in place need Chromium's own windows: a desktop of their own.
        desktop=()
        missing=
        for program in Xvfb openbox xdotool xdpyinfo xprop; do
            command -v "$program" >/dev/null || missing+=" $program"
        done
        if [ -z "$missing" ]; then
            desktop=("$root/tests/web/OnDesktop.sh")
        else
            export VALDRAKE_NO_DESKTOP="no X desktop for Chromium's own windows (missing:$missing)"
        fi
        "${desktop[@]}" node "$root/tests/web/PageInChromium.mjs" "$site" \
            "$out/native/src/cli/valdrake-hacker-cli" "$out/native/tests/web/make_web_states" \
            "$out/driver" "$out/screenshots"
        ;;
esac
