#!/usr/bin/env bash
# Cross-builds the core, its tests and valdrake-hacker-cli for 32- and 64-bit Windows,
# checks the 32-bit program's version record and imports, and runs the 64-bit tests
# under Wine. Installs what is missing first. Ends non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --windows

for arch in i686 x86_64; do
    echo "== Windows build ($arch)"
    cmake -S . -B "build/win-$arch" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$arch-w64-mingw32.cmake" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/scripts/wine-run.sh" \
        -DVALDRAKE_BUILD_GUI=OFF -DVALDRAKE_BUILD_TESTS=ON >/dev/null
    cmake --build "build/win-$arch"
done

echo "== The 32-bit program's version record and imports"
exe=build/win-i686/src/cli/valdrake-hacker-cli.exe
headers=$(i686-w64-mingw32-objdump -x "$exe")
grep -q 'Entry: ID: 0x000809' <<<"$headers" || { echo "no resource in language 0x0809"; exit 1; }
imports=$(grep 'DLL Name:' <<<"$headers" | awk '{print $3}' | tr '\n' ' ')
echo "imports: $imports"
if grep -qiE 'libstdc|libgcc|libwinpthread|mingw' <<<"$imports"; then
    echo "the program needs MinGW runtime DLLs"
    exit 1
fi

echo "== The Windows packages"
for arch in i686 x86_64; do
    (cd "build/win-$arch" && cpack -G ZIP >/dev/null)
    zip=$(ls build/win-$arch/valdrake-hacker-*-windows-*.zip)
    unzip -l "$zip" | grep -q 'bin/valdrake-hacker-cli.exe' || { echo "$zip lacks the program"; exit 1; }
    echo "$zip"
done

echo "== 64-bit tests under Wine"
# A fresh prefix made after every install; wineboot first, so that Wine's server is up
# before ctest runs (a server started by a test can keep ctest's output pipe open).
export WINEPREFIX="$PWD/build/wine-prefix" WINEDEBUG=-all
rm -rf "$WINEPREFIX"
trap 'wineserver -k 2>/dev/null || true' EXIT
timeout 300 wineboot --init </dev/null >/dev/null 2>&1
ctest --test-dir build/win-x86_64 --output-on-failure
