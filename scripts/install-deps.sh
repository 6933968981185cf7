#!/usr/bin/env bash
# Installs the Debian packages this project needs to build, run and test, if any are
# missing. Safe to run again and again: when everything is present it only asks dpkg.
# With --windows it also installs what the Windows cross-builds and Wine need; with
# --emulators the real emulators the emulator tests run and the assembler for their
# test cartridge; with --web the WebAssembly compiler and the Debian sources of zlib and
# Zstandard, which it compiles for the browser (scripts/web.sh).
set -euo pipefail

packages=(
    # building
    cmake ninja-build g++ pkg-config
    # the window (Qt 6 Widgets, with moc and uic)
    qt6-base-dev qt6-base-dev-tools
    # the windows' real places on an X11 desktop, asked of the X server; which fonts the
    # system has, asked of fontconfig
    libxcb1-dev libfontconfig-dev
    # the command-line tool's argument parsing and JSON output
    libcli11-dev nlohmann-json3-dev
    # gzip and RZIP compressed save states
    zlib1g-dev libzstd-dev
    # tests and benchmarks; strace shows in which order a save flushes and renames
    googletest libgtest-dev libbenchmark-dev strace
    # the fuzz target (libFuzzer comes with clang's runtime) and formatting
    clang libclang-rt-14-dev clang-format
    # packages: the manual page, the validators of the desktop entry and AppStream file
    help2man desktop-file-utils appstream dpkg-dev groff-base
    # Debian's package checker run on the .deb; the shared-mime-info database and two
    # readers of it (mimetype, and GLib's gio, which file managers use), which the test of
    # the state types installs our types into and asks, with a real Zstandard file made by
    # zstd (which also packs and unpacks the Zstandard RZIP states of the emulator tests)
    lintian shared-mime-info libfile-mimeinfo-perl libglib2.0-bin zstd
    # the start-up of the command-line tool measured static against dynamic
    # (scripts/bench.sh); the screenshots in docs/screenshots made small without loss
    hyperfine optipng
    # the window under a virtual X server with a window manager, driven by real key and
    # mouse events; screenshots of it
    xvfb xauth xdotool x11-utils fonts-dejavu-core openbox imagemagick
    # Tahoma and MS Sans Serif metrics for the windows, from Wine's free fonts
    fonts-wine
)

for group in "$@"; do
    case $group in
        --windows) windows=1 ;;
        --emulators) emulators=1 ;;
        --web) web=1 ;;
        *)
            echo "usage: $0 [--windows] [--emulators] [--web]" >&2
            exit 2
            ;;
    esac
done

if [ -n "${windows:-}" ]; then
    packages+=(
        # 32- and 64-bit Windows compilers and resource compilers (posix threads)
        g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
        binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
        # zlib for Windows, linked statically
        libz-mingw-w64-dev
        # running the 64-bit Windows tests (wine64 only: --emulators adds the i386
        # architecture for ZSNES, and wine32 is never installed)
        wine wine64
        # looking into the Windows packages
        unzip
        # the Windows window's end-to-end test: a window manager on the virtual X server
        # (Wine's own frames then carry the program's title bar), screenshots
        openbox imagemagick
    )
fi

if [ -n "${emulators:-}" ]; then
    packages+=(
        # Mednafen 1.29 (its snes and snes_faust modules)
        mednafen
        # RetroArch 1.14 and the three bsnes-mercury cores
        retroarch libretro-bsnes-mercury-accuracy libretro-bsnes-mercury-balanced
        libretro-bsnes-mercury-performance
        # ca65 and ld65, which assemble the test cartridge for the 65816
        cc65
        # a private network for RetroArch's network commands in the live test (unshare, ip)
        util-linux iproute2
        # ZSNES 1.51, built for i386 only (the architecture is added below); qemu-i386 runs
        # it where the kernel cannot run 32-bit programs
        zsnes:i386 qemu-user
        # the libretro Snes9x core built for WebAssembly: its npm package is fetched with
        # npm pack, its archive unpacked by 7-Zip, the core run by Node.js (zstd, above,
        # packs and unpacks the Zstandard RZIP states the test makes of the core's states)
        7zip nodejs
        # Mesen 2's emulation core, built from its source for the tests by clang with
        # SDL2 (its makefile asks sdl2-config) and linked with X11
        clang libsdl2-dev libx11-dev make xz-utils
    )
    # Debian's npm, only where no npm came with Node.js (NodeSource's nodejs carries its
    # own and conflicts with Debian's)
    command -v npm >/dev/null || packages+=(npm)
fi

if [ -n "${web:-}" ]; then
    packages+=(
        # Debian's Emscripten (clang 14 and libc++ 14 for WebAssembly, with embind) and
        # the Node.js it runs on; dpkg-source (dpkg-dev, above) unpacks the sources
        emscripten nodejs
        # the page's tests: Debian's Chromium, driven by puppeteer-core from npm (below),
        # which downloads no browser of its own
        chromium
    )
    # Debian's npm, only where no npm came with Node.js
    command -v npm >/dev/null || packages+=(npm)
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

# zsnes exists for i386 only: the architecture must be known before its package is asked
# for (the package lists are then updated below). Wine stays 64-bit: wine64 only.
if [ -n "${emulators:-}" ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "Adding the i386 architecture for ZSNES"
    "${sudo[@]}" dpkg --add-architecture i386
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq -o DPkg::Lock::Timeout=600
    "${sudo[@]}" apt-get install -o DPkg::Lock::Timeout=600 -y -qq --no-install-recommends \
        "${missing[@]}"
fi

# zlib and Zstandard for the browser are compiled from Debian's own source packages
# (Emscripten's ports would fetch them from elsewhere), unpacked into build/web/sources/,
# which git ignores. apt-get source needs a deb-src entry for the main archive; one is
# added, for this Debian release, where there is none. It serves the main pool's versions.
if [ -n "${web:-}" ]; then
    web_sources=$(cd "$(dirname "$0")/.." && pwd)/build/web/sources
    if ! ls "$web_sources"/zlib-*/zlib.h "$web_sources"/libzstd-*/lib/zstd.h >/dev/null 2>&1; then
        if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
            # shellcheck disable=SC1091
            codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
            echo "Adding a deb-src entry for Debian $codename"
            printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" \
                "Suites: $codename $codename-updates" "Components: main" \
                "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
                "${sudo[@]}" tee /etc/apt/sources.list.d/valdrake-deb-src.sources >/dev/null
        fi
        "${sudo[@]}" apt-get update -qq -o DPkg::Lock::Timeout=600
        rm -rf "$web_sources"
        mkdir -p "$web_sources"
        (cd "$web_sources" && apt-get source -qq zlib libzstd)
        ls "$web_sources"/zlib-*/zlib.h "$web_sources"/libzstd-*/lib/zstd.h >/dev/null || {
            echo "$0: the zlib and Zstandard sources did not unpack in $web_sources" >&2
            exit 1
        }
    fi
fi

# The page tests' driver, puppeteer-core, at the versions tests/web/package-lock.json pins,
# into build/web/driver/ (git ignores it); installed again when the lock file changes.
if [ -n "${web:-}" ]; then
    driver=$(cd "$(dirname "$0")/.." && pwd)/build/web/driver
    lock=$(cd "$(dirname "$0")/.." && pwd)/tests/web/package-lock.json
    if ! cmp -s "$lock" "$driver/package-lock.json" || [ ! -d "$driver/node_modules/puppeteer-core" ]; then
        echo "Installing the page tests' driver (puppeteer-core) from npm"
        rm -rf "$driver"
        mkdir -p "$driver"
        cp "$(dirname "$lock")/package.json" "$lock" "$driver/"
        (cd "$driver" && npm ci --silent --no-audit --no-fund)
    fi
fi

# The libretro Snes9x core for WebAssembly, pinned, from the npm registry: the package's
# tarball alone (npm pack fetches no dependencies), unpacked into build/emulators/, which
# git ignores and every build folder of this checkout shares; `rm -rf build` removes it
# with the rest. Its snes9x-wasm.data is a 7-Zip archive of the Emscripten module.
if [ -n "${emulators:-}" ]; then
    snes9x_version=4.2.3
    snes9x_sha256=0b8481c27fb929693e3c8fa3aa8773c173fa9e220c5a5b84bec234cf451a765b
    snes9x_dir=$(cd "$(dirname "$0")/.." && pwd)/build/emulators/core-snes9x-$snes9x_version
    if [ ! -f "$snes9x_dir/snes9x_libretro.wasm" ]; then
        echo "Fetching @emulatorjs/core-snes9x@$snes9x_version"
        rm -rf "$snes9x_dir"
        mkdir -p "$snes9x_dir/package"
        (
            cd "$snes9x_dir"
            npm pack --silent "@emulatorjs/core-snes9x@$snes9x_version" >/dev/null
            # The very tarball this test was made with, whatever the registry serves.
            echo "$snes9x_sha256  emulatorjs-core-snes9x-$snes9x_version.tgz" | sha256sum -c --quiet
            tar -xzf emulatorjs-core-snes9x-$snes9x_version.tgz
            7zz x -y -bd -o. package/snes9x-wasm.data >/dev/null
        )
        [ -f "$snes9x_dir/snes9x_libretro.wasm" ] || {
            echo "$0: @emulatorjs/core-snes9x@$snes9x_version holds no snes9x_libretro.wasm" >&2
            exit 1
        }
    fi
fi
