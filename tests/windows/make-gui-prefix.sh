#!/usr/bin/env bash
# Makes the Wine prefix that the Windows window's tests copy for each run: Wine draws the
# frames itself (so the program's own title bar shows), with Tahoma, MS Sans Serif and
# Marlett, which Debian's Wine ships but does not put into a prefix. Made with no X
# display, so that no window of Wine's own (its desktop, a dialog saying the prefix is
# being made) can wait on one; made beside PREFIX and moved there whole, so that a run
# ended part way never leaves a prefix that looks made. Each step is bounded and named.
#
# Usage: make-gui-prefix.sh PREFIX
set -Eeuo pipefail
# shellcheck source=../support/steps.sh
source "$(dirname "$0")/../support/steps.sh"
trap 'end_steps $?; rm -rf "${new:-}"' EXIT

prefix=$(realpath -m "$1")
new=$prefix.new-$$
rm -rf "$new"
unset DISPLAY WAYLAND_DISPLAY
export WINEPREFIX=$new WINEDEBUG=-all,err+all WINEDLLOVERRIDES="mscoree,mshtml="
log=$(dirname "$prefix")/wine-gui-prefix.log
describe() { last_of "$log" "what Wine said"; }

step "wineboot making the prefix"
bounded 240 "wineboot --init" wineboot --init </dev/null >"$log" 2>&1
for font in tahoma.ttf tahomabd.ttf ms_sans_serif.ttf sserife.fon marlett.ttf; do
    cp "/usr/share/wine/fonts/$font" "$new/drive_c/windows/Fonts/"
done
step "the frames drawn by Wine"
bounded 120 "reg add Decorated" /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\X11 Driver' \
    /v Decorated /t REG_SZ /d N /f </dev/null >>"$log" 2>&1
# The registry reaches the prefix's files when Wine's server ends.
step "Wine's server ending"
bounded 60 "wineserver -w" wineserver -w
rm -rf "$prefix"
mv "$new" "$prefix"
