#!/bin/sh
# check_gauge.sh CHECK FOLDER: one ctest test of a folder of scenarios under
# the panel host, run from its output folder with KX_BUILD, KX_DIST and
# KX_HOST set (host/CMakeLists.txt).  FOLDER is a gauge's (GAUGE), or one
# whose scripts load several modules (simulation).
#   scenarios  every tests/scenarios/FOLDER/*.txt passes
#   dump       the dump of the module equals tests/scenarios/GAUGE/dump.expected
#   animate    tools/panelhost animate plays FOLDER/animate.flight on the
#              altimeter: the frames the flight asks for, still where it
#              holds and moving where it climbs, the first one the still
#              render of the same values
#              (for the panel: every gauge of the default panel, the
#              flight moving three of them and nothing else)
#   flight     tests/scenarios/panel/flight.png, the README's animation of
#              the panel, equals what the host renders now
#   golden     the preview render (gauges/GAUGE/preview) equals
#              tests/scenarios/GAUGE/preview.png pixel for pixel
# GAUGE "panel" is the folder of the panel's scenarios, with the whole
# default panel (panels/default.panel, in the cruise of
# panels/default.preview) as its golden render.
# Exit 77 (skipped) when the gauge's module, a module the folder's scripts
# load, or for the panel any module of the list, is not built.
set -eu

check=$1
gauge=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
here=$root/tests/scenarios/$gauge
panelhost=$root/tools/panelhost

# The gauge's module, from the build's list of gauges; for the panel every
# module of the list; for a folder that is no gauge's, every module its
# scripts load by name.
module=$(awk -F '\t' -v gauge="$gauge" '$1 == gauge { print $2 }' "$KX_BUILD/win/gauges.tsv")
if [ "$gauge" = panel ]; then
    modules=$(awk -F '\t' '!/^#/ { print $2 }' "$KX_BUILD/win/gauges.tsv")
    render="--panel $root/panels/default.panel $(cat "$root/panels/default.preview")"
elif [ -n "$module" ]; then
    modules=$module
    render="$module $(cat "$root/gauges/$gauge/preview")"
else
    modules=$(cat "$here"/*.txt 2>/dev/null | awk '$1 == "load" && $2 !~ /[\/.]/ { print $2 }' | sort -u)
    [ -n "$modules" ] || { echo "skipped: no gauge $gauge, and its scripts load no module by name"; exit 77; }
fi
for m in $modules; do
    if [ ! -f "$KX_DIST/$m.gau" ]; then
        echo "skipped: the module $m is not built"
        exit 77
    fi
done

# The checks of one folder run side by side in its output folder: each
# writes files of its own names.
case "$check" in
scenarios)
    # A script writes its renders beside itself: the folder runs from a
    # copy here, at the same depth under a tree that has the panels, so
    # that the source tree stays as it is.
    rm -rf tree
    mkdir -p tree/tests/scenarios
    cp -R "$here" tree/tests/scenarios/
    ln -s "$root/panels" tree/panels
    set -- "$PWD/tree/tests/scenarios/$gauge"/*.txt
    [ -e "$1" ] || { echo "skipped: no scenarios in $here"; exit 77; }
    status=0
    "$panelhost" run --strict "$@" > run.txt 2>&1 || status=$?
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
    if [ "$gauge" = panel ]; then
        # the still panel shows the aircraft in flight, not parked: under way,
        # off the ground, a heading off north, the throttle set, a key lit
        /usr/bin/python3 - "$root/panels/default.preview" <<'EOF'
import sys
values = dict(w.split("=", 1) for w in open(sys.argv[1]).read().split() if "=" in w)
def value(name):
    return float(values.get(name, 0))
wrong = [what for what, ok in (("airspeed_kt at least 60", value("airspeed_kt") >= 60),
                               ("altitude_ft at least 500", value("altitude_ft") >= 500),
                               ("heading_deg off north", 10 <= value("heading_deg") % 360 <= 350),
                               ("throttle_lever set", value("throttle_lever") > 0),
                               ("an audio key lit", any(value(k) >= 1 for k in
                                                         ("nav1_audio", "nav2_audio", "adf1_audio", "marker_audio"))))
         if not ok]
if wrong:
    sys.exit("the still panel is not in flight: " + "; ".join(wrong))
print("the still panel is in flight: " + " ".join("%s=%s" % kv for kv in sorted(values.items())))
EOF
    fi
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
    # the same render with its mouse areas outlined: magenta where the
    # golden has none, and the rest as it was
    # shellcheck disable=SC2086 # the render's arguments are a list
    "$panelhost" render $render --hotspots -o hotspots.png
    /usr/bin/python3 - "$here/preview.png" hotspots.png <<'EOF'
import sys
from PIL import Image
want, got = (Image.open(p).convert("RGBA") for p in sys.argv[1:3])
changed = [got.getpixel((x, y)) for y in range(want.height) for x in range(want.width)
           if want.getpixel((x, y)) != got.getpixel((x, y))]
if not changed or any(p != (255, 0, 255, 255) for p in changed):
    sys.exit("--hotspots changes %d pixels, not all to magenta" % len(changed))
print("--hotspots outlines the mouse areas: %d pixels magenta" % len(changed))
EOF
    if [ "$gauge" = altimeter ]; then
        # a sweep of the altitude: its first and last pictures are the renders
        # at those values, as a sheet and as an animation
        sweep="$panelhost sweep $module --token altitude_ft --from 0 --to 1000 --steps 3 pressure_setting_mb=1013"
        $sweep --columns 3 -o sweep.png
        $sweep --animate -o sweep-animated.png
        for v in 0 1000; do
            "$panelhost" render "$module" altitude_ft=$v pressure_setting_mb=1013 --frames 1 -o "sweep-$v.png"
        done
        /usr/bin/python3 - <<'EOF'
import sys
from PIL import Image
sheet, first, last = (Image.open(p).convert("RGBA") for p in ("sweep.png", "sweep-0.png", "sweep-1000.png"))
w, h = first.size
if sheet.size != (3 * w + 8, h):
    sys.exit("the sheet is %s, not three pictures of %s 4 apart" % (sheet.size, first.size))
cells = [sheet.crop((k * (w + 4), 0, k * (w + 4) + w, h)) for k in range(3)]
if cells[0].tobytes() != first.tobytes() or cells[2].tobytes() != last.tobytes():
    sys.exit("the sheet's first and last pictures are not the renders at 0 and 1000 ft")
if cells[1].tobytes() in (first.tobytes(), last.tobytes()):
    sys.exit("the middle picture is one of the ends")
animated = Image.open("sweep-animated.png")
if getattr(animated, "n_frames", 1) != 3:
    sys.exit("the animation holds %d frames, not 3" % getattr(animated, "n_frames", 1))
print("the sweep's sheet and animation run from the render at 0 ft to the one at 1000")
EOF
    fi
    if [ "$gauge" = panel ]; then
        # the panel configuration lines the guide shows are what export prints
        "$panelhost" export --panel "$root/panels/default.panel" > export.txt
        /usr/bin/python3 - export.txt "$root/docs/guide.md" <<'EOF'
import sys
got = open(sys.argv[1]).read().splitlines()
guide = [line for line in open(sys.argv[2]).read().splitlines() if line.startswith("gauge0")]
if len(got) != 5 or got != guide:
    sys.exit("export prints %s, the guide shows %s" % (got, guide))
print("export prints the guide's %d lines" % len(got))
EOF
    fi
    ;;
animate)
    if [ "$gauge" = panel ]; then
        "$panelhost" animate --panel "$root/panels/default.panel" --flight "$here/animate.flight" --rate 4 \
            -o animate.png
        "$panelhost" render --panel "$root/panels/default.panel" altitude_ft=500 airspeed_kt=40 \
            pressure_setting_mb=1013 propeller_lever=16384 mixture_lever=16384 -o animate-still.png
        /usr/bin/python3 "$root/tests/scenarios/check_animation.py" animate.png animate-still.png "$root/panels/default.panel"
        exit
    fi
    "$panelhost" animate kx_altimeter --flight "$here/animate.flight" --rate 4 -o animate.png
    "$panelhost" render kx_altimeter altitude_ft=500 pressure_setting_mb=1013 --frames 1 -o animate-still.png
    /usr/bin/python3 "$root/tests/scenarios/check_animation.py" animate.png animate-still.png
    ;;
flight)
    # the README's animation of the panel, as the host renders it now:
    # FlightGear's c172p flown and recorded by tools/fly-flightgear, at the
    # host's 18 frames a flight second, one tick a frame, a picture every 40
    # ticks from the first, as tools/previews makes it
    "$panelhost" animate --panel "$root/panels/default.panel" --flight "$root/flights/flightgear_c172p.flight" \
        --every 40 --fps 12 -o flight.png
    /usr/bin/python3 - "$here/flight.png" flight.png "$root/panels/default.panel" \
        "$root/flights/flightgear_c172p.flight" <<'EOF'
import math
import sys
from PIL import Image
SIZE = {"kx_audiopanel": (494, 87), "kx_ASI": (157, 157), "kx_DG": (163, 163),
        "kx_altimeter": (157, 157), "kx_quadrant": (259, 200)}
def frames(path):
    animation = Image.open(path)
    out = []
    for i in range(animation.n_frames):
        animation.seek(i)
        out.append((animation.info.get("duration"), animation.convert("RGBA")))
    return animation.size, out
(size, want), (got_size, got) = frames(sys.argv[1]), frames(sys.argv[2])
end = next(float(line.split()[1]) for line in open(sys.argv[4]) if line.split()[:1] == ["end"])
FRAMES = math.ceil(end * 18) // 40 + 1     # the first frame and every 40th after it
if len(got) != FRAMES:
    sys.exit("%d frames, not %d (a flight of %g s)" % (len(got), FRAMES, end))
# the flight climbs, turns, speeds up and slows and moves the levers: the
# altimeter, the airspeed indicator, the gyro and the quadrant each show
# something else at its end than at its start
boxes = {}
for line in open(sys.argv[3]):
    w = line.split("#")[0].split()
    if w[:1] == ["gauge"]:
        x, y = int(w[2]), int(w[3])
        boxes[w[1]] = (x, y, x + SIZE[w[1]][0], y + SIZE[w[1]][1])
still = [m for m in ("kx_altimeter", "kx_ASI", "kx_DG", "kx_quadrant")
         if got[0][1].crop(boxes[m]).tobytes() == got[-1][1].crop(boxes[m]).tobytes()]
if still:
    sys.exit("the flight does not move %s between its first and last pictures" % ", ".join(still))
want = [(d, p.tobytes()) for d, p in want]
got = [(d, p.tobytes()) for d, p in got]
if (size, want) != (got_size, got):
    differ = [n + 1 for n in range(min(len(want), len(got))) if want[n] != got[n]]
    sys.exit("the committed animation (%s, %d frames) is not what the host renders now (%s, %d frames; "
             "frames %s differ): copy flight.png from the test's folder over it"
             % (size, len(want), got_size, len(got), differ[:10]))
print("the committed animation equals the render: %d frames of %d x %d, a flight of %g s moving the "
      "altimeter, the airspeed indicator, the gyro and the quadrant" % ((len(got),) + got_size + (end,)))
EOF
    ;;
*)
    echo "check_gauge.sh: no check $check" >&2
    exit 2 ;;
esac
