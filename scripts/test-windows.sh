#!/usr/bin/env bash
# Cross-builds the core, its tests, valdrake-hacker-cli and the window program
# (valdrake-hacker.exe) for 32- and 64-bit Windows, checks the programs' version records
# and imports, and runs the 64-bit tests under Wine: the core's and the window
# behaviour's tests, the command-line tool on real files, and the window driven by real
# clicks and keys at 96 and 144 DPI. Installs what is missing first. Ends non-zero on
# any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --windows

# The window's test drops a file on it from a Linux program, as a file manager would: that
# program comes from the Linux debug build (configured as scripts/test.sh does).
echo "== The drag source for the Windows window's test"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVALDRAKE_BUILD_GUI=ON \
    -DVALDRAKE_BUILD_TESTS=ON >/dev/null
cmake --build build/test --target file_drag_source

for arch in i686 x86_64; do
    echo "== Windows build ($arch)"
    cmake -S . -B "build/win-$arch" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$arch-w64-mingw32.cmake" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/scripts/wine-run.sh" \
        -DVALDRAKE_DRAG_SOURCE="$PWD/build/test/tests/e2e/file_drag_source" \
        -DVALDRAKE_BUILD_GUI=OFF -DVALDRAKE_BUILD_TESTS=ON >/dev/null
    cmake --build "build/win-$arch" -j2
done

echo "== The programs' version records and imports"
for arch in i686 x86_64; do
    for exe in "build/win-$arch/src/cli/valdrake-hacker-cli.exe" \
        "build/win-$arch/src/win32/valdrake-hacker.exe"; do
        headers=$("$arch-w64-mingw32-objdump" -x "$exe")
        grep -q 'Entry: ID: 0x000809' <<<"$headers" || {
            echo "$exe: no resource in language 0x0809"
            exit 1
        }
        imports=$(grep 'DLL Name:' <<<"$headers" | awk '{print $3}' | tr '\n' ' ')
        echo "$exe imports: $imports"
        # Only Windows' own DLLs: no MinGW runtime, no C++ library, no Qt.
        for dll in $imports; do
            case "${dll,,}" in
                kernel32.dll | user32.dll | gdi32.dll | comctl32.dll | comdlg32.dll | \
                    shell32.dll | advapi32.dll | ws2_32.dll | msvcrt.dll | oleacc.dll | \
                    oleaut32.dll | ole32.dll) ;;
                *)
                    echo "$exe needs $dll, which is not part of Windows"
                    exit 1
                    ;;
            esac
        done
    done
done
for arch in i686 x86_64; do
    grep -qa 'Microsoft.Windows.Common-Controls' "build/win-$arch/src/win32/valdrake-hacker.exe" ||
        { echo "the $arch window program has no manifest"; exit 1; }
done

echo "== The Windows packages"
for arch in i686 x86_64; do
    (cd "build/win-$arch" && cpack -G ZIP >/dev/null)
    zip=$(ls build/win-$arch/valdrake-hacker-*-windows-*.zip)
    listing=$(unzip -Z1 "$zip")
    for program in bin/valdrake-hacker-cli.exe bin/valdrake-hacker.exe; do
        grep -qx "$program" <<<"$listing" || { echo "$zip lacks $program"; exit 1; }
    done
    echo "$zip"
done

echo "== 64-bit tests under Wine"
# Fresh prefixes made after every install; wineboot first, so that Wine's server is up
# before ctest runs (a server started by a test can keep ctest's output pipe open). The
# window's tests copy a prefix of their own, made here before them, so that making it
# (a minute or more on a busy machine) counts against no test's time.
export WINEPREFIX="$PWD/build/wine-prefix" WINEDEBUG=-all
rm -rf "$WINEPREFIX" build/win-x86_64/wine-gui-prefix
trap 'timeout 20 wineserver -k 2>/dev/null || true' EXIT
timeout 300 wineboot --init </dev/null >/dev/null 2>&1 ||
    { echo "FAIL: wineboot did not make the Wine prefix within 300 s (status $?)" >&2; exit 1; }
tests/windows/make-gui-prefix.sh build/win-x86_64/wine-gui-prefix
ctest --test-dir build/win-x86_64 --output-on-failure
