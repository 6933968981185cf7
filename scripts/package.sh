#!/usr/bin/env bash
# Builds the Linux package (.deb) in a release build, and checks it: the desktop entry
# and the AppStream file pass their validators, the manual page formats cleanly, and the
# package holds the programs and files a desktop needs. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DVALDRAKE_BUILD_GUI=ON \
    -DVALDRAKE_BUILD_TESTS=OFF >/dev/null
cmake --build build/package
(cd build/package && cpack -G DEB >/dev/null)
deb=$(ls build/package/valdrake-hacker_*.deb)
echo "== $deb"

desktop-file-validate resources/valdrake-hacker.desktop
appstreamcli validate --no-net resources/valdrake-hacker.metainfo.xml
warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z build/package/valdrake-hacker-cli.1 2>&1 || true)
if [ -n "$warnings" ]; then
    echo "the manual page does not format cleanly: $warnings"
    exit 1
fi

contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/valdrake-hacker ./usr/bin/valdrake-hacker-cli \
    ./usr/share/applications/valdrake-hacker.desktop \
    ./usr/share/metainfo/valdrake-hacker.metainfo.xml \
    ./usr/share/man/man1/valdrake-hacker-cli.1 \
    ./usr/share/icons/hicolor/48x48/apps/valdrake-hacker.png; do
    grep -qF " $path" <<<"$contents" || { echo "the package lacks $path"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
grep -q 'libqt6widgets6' <<<"$depends" || { echo "the package does not depend on Qt"; exit 1; }
echo "package checked"
