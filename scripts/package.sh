#!/usr/bin/env bash
# Builds the Linux package (.deb) in a release build, and checks it: lintian finds no
# errors in it, apt would install it here, the desktop entry and the AppStream file pass
# their validators, the manual pages format cleanly, the package holds the programs and
# files a desktop needs, and the save-state types it installs (and `cmake --install`
# installs) are recognised by shared-mime-info's readers (tests/package/MimeTypes.sh).
# Also makes the page in a browser as a .zip of static files, ready to publish.
# Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
# Built with the flags Debian builds its packages with (dpkg-buildflags: fortified
# functions, stack protector, immediate binding), over the release build's own.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DVALDRAKE_BUILD_GUI=ON \
    -DVALDRAKE_BUILD_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build build/package
rm -f build/package/valdrake-hacker_*.deb
(cd build/package && cpack -G DEB >/dev/null)
deb=$(ls build/package/valdrake-hacker_*.deb)
echo "== $deb"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

desktop-file-validate resources/valdrake-hacker.desktop
appstreamcli validate --no-net resources/valdrake-hacker.metainfo.xml
for page in build/package/valdrake-hacker-cli.1.gz build/package/valdrake-hacker.1.gz; do
    warnings=$(zcat "$page" | LC_ALL=C.UTF-8 groff -man -ww -z 2>&1 || true)
    if [ -n "$warnings" ]; then
        echo "$page does not format cleanly: $warnings"
        exit 1
    fi
done

contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/valdrake-hacker ./usr/bin/valdrake-hacker-cli \
    ./usr/share/applications/valdrake-hacker.desktop \
    ./usr/share/metainfo/valdrake-hacker.metainfo.xml \
    ./usr/share/mime/packages/valdrake-hacker.xml \
    ./usr/share/man/man1/valdrake-hacker-cli.1.gz ./usr/share/man/man1/valdrake-hacker.1.gz \
    ./usr/share/doc/valdrake-hacker/copyright ./usr/share/doc/valdrake-hacker/changelog.gz \
    ./usr/share/icons/hicolor/48x48/apps/valdrake-hacker.png; do
    grep -qF " $path" <<<"$contents" || { echo "the package lacks $path"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
grep -q 'libqt6widgets6' <<<"$depends" || { echo "the package does not depend on Qt"; exit 1; }

echo "== lintian"
# Errors fail; warnings and the rest are shown. The overrides inside the package are
# applied (the command-line tool is static on purpose).
lintian --fail-on error --info "$deb"

echo "== Installing it (simulated by apt against this system)"
simulation=$(apt-get install -s -o Debug::NoLocking=1 "./$deb" 2>&1) ||
    { echo "$simulation"; echo "apt would not install the package"; exit 1; }
grep -q '^Inst valdrake-hacker ' <<<"$simulation" ||
    { echo "$simulation"; echo "apt would not install the package"; exit 1; }
grep '^Inst ' <<<"$simulation"
# No maintainer scripts: shared-mime-info's and desktop-file-utils' own triggers rebuild
# the type database and the desktop entries' cache when the package puts files there.
grep -qx 'interest-noawait /usr/share/mime/packages' /var/lib/dpkg/info/shared-mime-info.triggers ||
    { echo "shared-mime-info no longer updates its database by trigger"; exit 1; }

echo "== The save-state types, as the package installs them"
dpkg-deb -x "$deb" "$work/root"
bash tests/package/MimeTypes.sh "$work/root/usr/share"
echo "== The save-state types, as cmake --install installs them"
cmake --install build/package --prefix "$work/prefix" >/dev/null
bash tests/package/MimeTypes.sh "$work/prefix/share"
echo "package checked"

echo "== The page in a browser, as static files to publish"
scripts/web.sh --build
version=$(sed -n 's/^ *VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt | head -n 1)
site_zip=$PWD/build/package/valdrake-hacker-web-$version.zip
rm -f "$site_zip"
(cd build/web/site && cmake -E tar cf "$site_zip" --format=zip -- *)
listing=$(cmake -E tar tf "$site_zip")
for file in index.html page.js style.css sw.js manifest.webmanifest valdrake-core.js \
    valdrake-core.wasm; do
    grep -qx "$file" <<<"$listing" || { echo "$site_zip lacks $file"; exit 1; }
done
echo "$site_zip"
