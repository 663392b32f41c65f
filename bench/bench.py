#!/usr/bin/python3
"""The frame bench: what one frame of each gauge module costs, and its size.

    bench/bench.py [--build DIR] [--native DIR] [--dist DIR] [--counts-only]

For every module that is built, one row:

- instructions per frame of the module's own code, counted by callgrind on
  the native build over FRAMES steady frames (bench/frame_bench.cpp drives
  them and switches collection on for exactly those frames), adding up the
  instructions whose code lies in the module's object: the service routine,
  the gauge's hooks and every value callback, and not the kernel double or
  the host's core and frame loop around them.  Next to it the same count
  for the gauge's floor module (bench/floors/), which has the gauge's shape
  and callbacks that only return 0.0, and the ratio of the two;
- kernel calls and lookup_var calls per frame, and heap allocations per
  frame, as frame_bench's kernel double and back end counted them, with the library present
  and with it missing;
- the shipped .gau under the panel host in Wine: time per frame with the
  sound library present and missing, from one host run, and their ratio;
- the .gau's size, split into its resource section and the rest.

Then the panel row: the host's cost of one frame of the default panel
(panels/default.panel: every gauge's life, then the panel picture drawn)
under Wine, beside the same frame of each gauge alone (its life and its
own picture) from the same host run, their sum and the ratio; and the
drawing alone, the panel's against the single gauges' added up.

Then each goal, met or not.  A full run writes all of this into its section
of docs/results.md (bench/results.py), then runs the live picture's bench
(bench/picture_bench.py: the default panel moving at one, two and three
times its size, its changes as the live host sends them and in the other
ways weighed, bytes and milliseconds a frame natively and under Wine) and
the live panel's (bench/live_bench.py: frames a second, bytes a frame and
the time from input to picture in a headless browser), each of which
writes a section of its own.  The exit status is 1 when a goal of any is
missed.
--counts-only runs only the native counts and their goals (quick; it is
what `make test` runs, so that the bench and the zero-allocation rule
cannot rot).
"""
import argparse
import contextlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

import results
from markdown import print_rows

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FRAMES = 1800


RATIO_GOAL = 1.5
REST_GOAL = 8 * 1024


def fail(message):
    print("bench: " + message, file=sys.stderr)
    sys.exit(2)


def run(cmd, **kw):
    r = subprocess.run(cmd, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        fail("%s failed (%d):\n%s%s" % (" ".join(cmd), r.returncode, r.stdout, r.stderr))
    return r.stdout


def gauges(tree):
    """[(gauge, module)]: the build tree's list of gauges (gauges.tsv)."""
    path = os.path.join(tree, "gauges.tsv")
    if not os.path.exists(path):
        fail("no %s: configure the tree first (make native)" % path)
    with open(path) as f:
        return [tuple(line.rstrip("\n").split("\t")) for line in f if not line.startswith("#")]


# ---- native counts -----------------------------------------------------------

def counts(bench, so):
    """{'absent': {...}, 'present': {...}}: frame_bench's totals over a run."""
    out = {}
    for line in run([bench, so, str(FRAMES)]).splitlines():
        name, *pairs = line.split()
        out[name] = {k: int(v) for k, v in (p.split("=") for p in pairs)}
    if set(out) != {"absent", "present"}:
        fail("frame_bench printed no absent and present runs for " + so)
    return out


def per_frame(run_counts, *keys):
    return sum(run_counts[k] for k in keys) / run_counts["frames"]


# ---- callgrind ---------------------------------------------------------------

def self_instructions(profile):
    """{object file: instructions executed in its code}, from a callgrind file.

    A cost line after "calls=" is the inclusive cost of that call and
    belongs to the callee; every other cost line is the current function's
    own, and the function's object is the last "ob=" before its "fn="."""
    names = {}

    def name(value):
        m = re.match(r"\((\d+)\)(?: (.*))?$", value)
        if not m:
            return value
        if m.group(2) is not None:
            names[m.group(1)] = m.group(2)
        return names.get(m.group(1), "")

    current_ob = fn_ob = None
    after_call = False
    totals = {}
    with open(profile) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("ob="):
                current_ob = name(line[3:])
            elif line.startswith("fn="):
                fn_ob = current_ob
            elif line.startswith("calls="):
                after_call = True
            elif line and (line[0].isdigit() or line[0] in "+-*"):
                if after_call:
                    after_call = False
                else:
                    totals[fn_ob] = totals.get(fn_ob, 0) + int(line.split()[1])
            elif line.startswith("cob="):
                # a callee's object may be named here first
                name(line[4:])
    return totals


def instructions_per_frame(bench, so):
    with tempfile.TemporaryDirectory() as tmp:
        profile = os.path.join(tmp, "callgrind.out")
        run(["valgrind", "--tool=callgrind", "--collect-atstart=no",
             "--callgrind-out-file=" + profile, bench, so, str(FRAMES)])
        totals = self_instructions(profile)
    total = sum(n for obj, n in totals.items() if obj and os.path.realpath(obj) == os.path.realpath(so))
    if total == 0:
        fail("callgrind counted no instruction in " + so)
    return total / FRAMES


# ---- the shipped file --------------------------------------------------------

def sizes(gau):
    """(file size, bytes of the resource section in the file)."""
    import pefile
    pe = pefile.PE(gau, fast_load=True)
    rsrc = sum(s.SizeOfRawData for s in pe.sections if s.Name.rstrip(b"\0") == b".rsrc")
    return os.path.getsize(gau), rsrc


# ---- Wine --------------------------------------------------------------------

def timing_host(build, dist, usage):
    """(tools/panelhost, its environment) where the Windows build has the
    panel host and its help lists USAGE; None otherwise."""
    host = os.path.join(ROOT, "tools", "panelhost")
    env = dict(os.environ, KX_BUILD=build, KX_DIST=dist)
    if not os.access(host, os.X_OK) or not os.path.exists(os.path.join(build, "win", "host", "panelhost.exe")):
        return None
    if usage not in subprocess.run([host, "--help"], capture_output=True, text=True, env=env).stdout:
        return None
    return host, env


def wine_times(build, dist, module):
    """(µs per frame present, µs per frame missing) from one panel host run,
    or None when there is no panel host that times frames.

    The run alternates the two cases ROUNDS times, killing the gauge in
    between so that it gives back its reference on the library, and takes
    the median of each."""
    found = timing_host(build, dist, "time N")
    if found is None:
        return None
    host, env = found
    with tempfile.TemporaryDirectory() as tmp:
        script = os.path.join(tmp, "time.txt")
        with open(script, "w") as f:
            f.write("load %s\n" % module)
            for _ in range(ROUNDS):
                for sound, frames in (("present", WINE_FRAMES_PRESENT), ("absent", WINE_FRAMES_MISSING)):
                    f.write(TIMING_ROUND.format(sound=sound, frames=frames))
        r = subprocess.run([host, "run", script], capture_output=True, text=True, env=env)
    found = re.findall(r"time: \d+ frames, ([0-9.]+) us/frame, GaugeSound (loaded|not loaded)", r.stdout)
    if r.returncode != 0 or [state for _, state in found] != ["loaded", "not loaded"] * ROUNDS:
        fail("the panel host did not time %s as asked:\n%s%s" % (module, r.stdout, r.stderr))
    present = sorted(float(t) for t, state in found if state == "loaded")
    missing = sorted(float(t) for t, state in found if state == "not loaded")
    return present[ROUNDS // 2], missing[ROUNDS // 2]


# A frame that looks for a missing library costs a thousand times more
# under Wine, so that case runs fewer frames.
ROUNDS = 3
WINE_FRAMES_PRESENT = 20000
WINE_FRAMES_MISSING = 300
TIMING_ROUND = """\
sound {sound}
init
frame 10
time {frames}
kill
"""


# ---- the panel ---------------------------------------------------------------

PANEL = os.path.join(ROOT, "panels", "default.panel")
PANEL_FRAMES = 2000
PANEL_GOAL_US = 2000.0
PANEL_ROUND = """\
init
frame 10
time {frames}
time {frames} draw
kill
"""


def panel_times(build, dist, modules):
    """{'panel': (life, life and drawing), module: (...)} in µs per frame,
    from one host run, the median of ROUNDS; None without a host that
    times drawn frames."""
    found = timing_host(build, dist, "time N [draw]")
    if found is None:
        return None
    host, env = found
    order = []
    with tempfile.TemporaryDirectory() as tmp:
        script = os.path.join(tmp, "panel.txt")
        with open(script, "w") as f:
            f.write("sound present\n")
            for _ in range(ROUNDS):
                for module in modules:
                    f.write("load %s\n" % module + PANEL_ROUND.format(frames=PANEL_FRAMES))
                    order.append(module)
                f.write("panel Z:%s\n" % PANEL.replace("/", "\\") + PANEL_ROUND.format(frames=PANEL_FRAMES))
                order.append("panel")
        r = subprocess.run([host, "run", script], capture_output=True, text=True, env=env)
    found = [float(t) for t in re.findall(r"time: \d+ frames, ([0-9.]+) us/frame", r.stdout)]
    if r.returncode != 0 or len(found) != 2 * len(order):
        fail("the panel host did not time the panel as asked:\n%s%s" % (r.stdout, r.stderr))
    times = {}
    for i, name in enumerate(order):
        times.setdefault(name, []).append((found[2 * i], found[2 * i + 1]))
    median = lambda xs: sorted(xs)[len(xs) // 2]
    return {name: (median([a for a, _ in t]), median([b for _, b in t])) for name, t in times.items()}


def print_panel(times, modules, missed):
    if times is None:
        print("Panel: not measured (tools/panelhost cannot time drawn frames here).")
        return
    life, whole = times["panel"]
    single_life = sum(times[m][0] for m in modules)
    single_whole = sum(times[m][1] for m in modules)
    drawing, single_drawing = whole - life, single_whole - single_life
    print("| Panel | Wine µs / frame, drawn | Single gauges added up | Ratio | Drawing µs | Single drawings | Ratio |")
    print("|-------|------------------------|------------------------|-------|------------|-----------------|-------|")
    print("| `default.panel` (%d gauges) | %.1f | %.1f | %.2f | %.1f | %.1f | %.2f |"
          % (len(modules), whole, single_whole, whole / single_whole, drawing, single_drawing,
             drawing / single_drawing))
    print()
    print("Panel: one host run, library present; a frame is every gauge's life (pre-update, callbacks, pre-draw)")
    print("and the picture drawn after it (the panel: each gauge's picture, then the panel composed); drawing is")
    print("that frame less the frame alone.  The single gauges: each module alone, the same frame, added up.")
    if whole >= PANEL_GOAL_US:
        missed.append("the default panel: %.1f µs a drawn frame, not under %.0f" % (whole, PANEL_GOAL_US))
    if drawing > single_drawing:
        missed.append("the default panel's drawing: %.1f µs a frame, more than the single gauges' %.1f added up"
                      % (drawing, single_drawing))


# ---- the table ---------------------------------------------------------------

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--dist", default=os.path.join(ROOT, "dist"))
    ap.add_argument("--native", help="the native tree (default BUILD/native)")
    ap.add_argument("--counts-only", action="store_true")
    args = ap.parse_args()
    native = os.path.abspath(args.native or os.path.join(args.build, "native"))
    dist = os.path.abspath(args.dist)
    bench = os.path.join(native, "bench", "frame_bench")
    if not os.access(bench, os.X_OK):
        fail("no %s: build the native tree first (make native)" % bench)
    if not args.counts_only and shutil.which("valgrind") is None:
        fail("valgrind is missing (tools/setup installs it)")

    rows, missed = [], []
    for gauge, module in gauges(native):
        so = os.path.join(native, "modules", module + ".so")
        floor_so = os.path.join(native, "modules", "floor_" + gauge + ".so")
        if not os.path.exists(so):
            continue
        c = counts(bench, so)
        present, absent = c["present"], c["absent"]
        variables = present["variables"]
        row = {
            "module": module,
            "kernel": (per_frame(present, "get_module_handle", "load_library", "get_proc_address", "free_library"),
                       per_frame(absent, "get_module_handle", "load_library", "get_proc_address", "free_library")),
            "lookups": (per_frame(present, "lookup_var"), per_frame(absent, "lookup_var")),
            "allocations": (per_frame(present, "allocations"), per_frame(absent, "allocations")),
        }
        expected = {
            "present": (FRAMES, 0, variables),
            "absent": (FRAMES, FRAMES, variables),
        }
        for label, r in (("present", present), ("absent", absent)):
            gmh, ll, lookups = expected[label]
            got = (r["get_module_handle"], r["load_library"], r["get_proc_address"] + r["free_library"])
            if got != (gmh, ll, 0):
                missed.append("%s, library %s: %d GetModuleHandleA, %d LoadLibraryA, %d other kernel calls "
                              "in %d frames, not %d, %d, 0" % (module, label, *got, FRAMES, gmh, ll))
            if r["lookup_var"] != lookups * FRAMES:
                missed.append("%s, library %s: %d lookup_var calls in %d frames, not %d"
                              % (module, label, r["lookup_var"], FRAMES, lookups * FRAMES))
            if r["allocations"] != 0:
                missed.append("%s, library %s: %d heap allocations in %d frames"
                              % (module, label, r["allocations"], FRAMES))
        if not args.counts_only:
            row["instructions"] = instructions_per_frame(bench, so)
            row["floor"] = instructions_per_frame(bench, floor_so)
            row["ratio"] = row["instructions"] / row["floor"]
            if row["ratio"] > RATIO_GOAL:
                missed.append("%s: %.1f instructions a frame, %.2f times its floor of %.1f"
                              % (module, row["instructions"], row["ratio"], row["floor"]))
            gau = os.path.join(dist, module + ".gau")
            if os.path.exists(gau):
                row["size"] = sizes(gau)
                rest = row["size"][0] - row["size"][1]
                if rest >= REST_GOAL:
                    missed.append("%s: %d bytes outside the resources" % (module, rest))
                row["wine"] = wine_times(os.path.abspath(args.build), dist, module)
            else:
                missed.append("%s: no %s to measure (make win)" % (module, gau))
        rows.append(row)
    if not rows:
        fail("no module is built in " + native)

    # the figures of a full run go to their section of docs/results.md
    record = (contextlib.nullcontext() if args.counts_only
              else results.recorded("bench", "The modules and the default panel", "make bench"))
    with record:
        print_table(rows, args.counts_only)
        print()
        if not args.counts_only:
            modules = [r["module"] for r in rows]
            print_panel(panel_times(os.path.abspath(args.build), dist, modules), modules, missed)
            print()
        print_goals(rows, missed, args.counts_only)
    if args.counts_only:
        return 1 if missed else 0
    # the live picture's and the live panel's figures, each bench with its own goals and section
    sys.stdout.flush()
    print()
    live = 0
    for script in ("picture_bench.py", "live_bench.py", "flightgear_bench.py", "second_screen_bench.py"):
        status = subprocess.run(["/usr/bin/python3", os.path.join(ROOT, "bench", script),
                                 "--build", args.build, "--dist", args.dist]).returncode
        print()
        sys.stdout.flush()
        if status > 1:
            fail("bench/%s could not measure" % script)
        live = max(live, status)
    return 1 if missed or live else 0


def print_goals(rows, missed, counts_only):
    if missed:
        print("Goals missed:")
        for m in missed:
            print("- " + m)
    elif counts_only:
        print("Goals met: per frame one GetModuleHandleA, one LoadLibraryA more with the library missing, "
              "one lookup_var per module variable, no heap allocation.")
    else:
        print("Goals met: every module within %.1f times its floor, no heap allocation in a frame, "
              "fewer than %d bytes outside the resources, a drawn frame of the default panel under %.0f µs "
              "and its drawing no more than the single gauges' added up."
              % (RATIO_GOAL, REST_GOAL, PANEL_GOAL_US))
        if any(r.get("wine") is None for r in rows):
            print("Not measured: time under Wine (tools/panelhost cannot time frames here).")


def pair(values, fmt):
    a, b = values
    return fmt % a if a == b else (fmt + " / " + fmt) % (a, b)


def print_table(rows, counts_only):
    head = ["Module"]
    if not counts_only:
        head += ["Instructions / frame", "Floor", "Ratio"]
    head += ["Kernel calls / frame", "lookup_var / frame", "Allocations / frame"]
    if not counts_only:
        head += ["Wine µs / frame", "Missing library costs", "File bytes", "Resources", "Rest"]
    lines = [head]
    for r in rows:
        cells = ["`%s`" % r["module"]]
        if not counts_only:
            cells += ["%.1f" % r["instructions"], "%.1f" % r["floor"], "%.2f" % r["ratio"]]
        cells += [pair(r["kernel"], "%g"), pair(r["lookups"], "%g"), pair(r["allocations"], "%g")]
        if not counts_only:
            w = r.get("wine")
            if w is None:
                cells += ["not measured", "not measured"]
            else:
                cells += ["%.2f / %.1f" % w, "%.0f×" % (w[1] / w[0])]
            if "size" in r:
                total, rsrc = r["size"]
                cells += [str(total), str(rsrc), str(total - rsrc)]
            else:
                cells += ["-", "-", "-"]
        lines.append(cells)
    print_rows(lines)
    print()
    print("Kernel calls, lookups and allocations: library present / missing (one figure when both are the same);")
    print("instructions: library present, %d steady frames of the native build under callgrind." % FRAMES)
    if not counts_only:
        print("Wine: the shipped .gau under tools/panelhost, library present / missing, in one run.")


if __name__ == "__main__":
    sys.exit(main())
