#!/bin/sh
# under_wine.sh PROGRAM DIST SOUND: runs the Win32 test PROGRAM under Wine
# with the shipped modules' folder DIST and a test GaugeSound's folder
# SOUND, in the panel host's Wine prefix ($KX_BUILD/wine) and under its
# lock, through tools/winerun as tools/panelhost runs the host.  Exit 77
# (skipped) when Wine is not installed or the modules are not built.
set -eu
program=$1 dist=$2 sound=$3
build=${KX_BUILD:?KX_BUILD names the build tree}
command -v wine >/dev/null 2>&1 || { echo "skipped: wine is not installed"; exit 77; }
for module in kx_DG kx_quadrant; do
    [ -f "$dist/$module.gau" ] || { echo "skipped: no $dist/$module.gau"; exit 77; }
done

winpath() { printf 'Z:%s' "$1" | tr '/' '\\'; }

exec "$(dirname "$0")/../../tools/winerun" wine "$program" "$(winpath "$dist")" "$(winpath "$sound")"
