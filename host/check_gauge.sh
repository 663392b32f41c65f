#!/bin/sh
# check_gauge.sh CHECK GAUGE: one ctest test of a gauge folder under the
# panel host, run from its output folder with KX_BUILD, KX_DIST and KX_HOST
# set (host/CMakeLists.txt).
#   scenarios  every tests/scenarios/GAUGE/*.txt passes
#   dump       the dump of the module equals tests/scenarios/GAUGE/dump.expected
#   golden     the preview render (gauges/GAUGE/preview) equals
#              tests/scenarios/GAUGE/preview.png pixel for pixel
# GAUGE "panel" is the folder of the panel's scenarios, with the whole
# default panel (panels/default.panel) as its golden render.
# Exit 77 (skipped) when the gauge's module, or for the panel any module of
# the list, is not built.
set -eu

check=$1
gauge=$2
root=$(cd "$(dirname "$0")/.." && pwd)
here=$root/tests/scenarios/$gauge
panelhost=$root/tools/panelhost

# The gauge's module, from the build's list of gauges.
if [ "$gauge" = panel ]; then
    for module in $(awk -F '\t' '!/^#/ { print $2 }' "$KX_BUILD/win/gauges.tsv"); do
        [ -f "$KX_DIST/$module.gau" ] || { echo "skipped: $module is not built"; exit 77; }
    done
    render="--panel $root/panels/default.panel"
else
    module=$(awk -F '\t' -v gauge="$gauge" '$1 == gauge { print $2 }' "$KX_BUILD/win/gauges.tsv")
    if [ -z "$module" ] || [ ! -f "$KX_DIST/$module.gau" ]; then
        echo "skipped: the module of gauges/$gauge is not built"
        exit 77
    fi
    render="$module $(cat "$root/gauges/$gauge/preview")"
fi

case "$check" in
scenarios)
    set -- "$here"/*.txt
    [ -e "$1" ] || { echo "skipped: no scenarios in $here"; exit 77; }
    status=0
    "$panelhost" run "$@" > run.txt 2>&1 || status=$?
    cat run.txt
    [ "$status" -eq 0 ] || exit "$status"
    # A host that died quietly under Wine could exit 0 having run nothing:
    # every file must have its own report, with its expectations.
    for f in "$@"; do
        want="ok $f (" awk 'BEGIN { w = ENVIRON["want"] }
            substr($0, 1, length(w)) == w && substr($0, length(w) + 1) ~ /^[0-9]+ expectations\)$/ { found = 1 }
            END { exit !found }' run.txt || { echo "no report of $f"; exit 1; }
    done ;;
dump)
    "$panelhost" dump "$module" > dump.txt
    diff -u "$here/dump.expected" dump.txt ;;
golden)
    # shellcheck disable=SC2086 # the render's arguments are a list
    "$panelhost" render $render -o preview.png
    /usr/bin/python3 - "$here/preview.png" preview.png <<'EOF'
import sys
from PIL import Image
want, got = (Image.open(p).convert("RGBA") for p in sys.argv[1:3])
if want.size != got.size:
    sys.exit("golden %s, render %s" % (want.size, got.size))
diff = [(x, y) for y in range(want.height) for x in range(want.width)
        if want.getpixel((x, y)) != got.getpixel((x, y))]
if diff:
    x, y = diff[0]
    sys.exit("%d pixels differ from the golden image; the first at (%d,%d): golden %s, render %s"
             % (len(diff), x, y, want.getpixel((x, y)), got.getpixel((x, y))))
print("the render equals the golden image, %d x %d" % want.size)
EOF
    ;;
*)
    echo "check_gauge.sh: no check $check" >&2
    exit 2 ;;
esac
