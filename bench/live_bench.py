#!/usr/bin/python3
"""The live panel as users load it: the default panel at one, two and three
times its size under tools/panelhost serve, every gauge moving, seen by one
and by four headless Chromium browsers.

    bench/live_bench.py [--build DIR] [--dist DIR] [--scales 1,2,3] [--browsers 1,4] [--no-watch]

For each size and number of browsers, one row, counting what the eye
sees: the page's drawing is hooked (MEASURE), and a frame shown is an
animation frame that puts new pixels on the canvas, whatever the page's
own code does:

- frames a second received with the panel still, and shown and received
  with every gauge moving, over SECONDS (the slowest page): the first page
  sets airspeed, ring setting, altitude, pressure setting, heading (the
  gyro's card), heading bug, the three levers, the marker and a key column
  once each frame it takes, within the sets a page may send before a frame
  (any refused are counted, and a gauge whose pixels do not change stops
  the bench);
- bytes a frame received moving, and the live host's processor time a
  frame received;
- from an input, sent at a random time, to the first frame shown in the
  first page whose pixels in the altimeter differ from the ones before it,
  TRIALS times on a panel still but for its clock: sets of the altitude
  (the needles) and presses on the altimeter's knob, its halves in turn
  (the setting's strips), one after the other; the median and the 99th
  percentile;
- a join: a browser opens the page JOINS times while the panel moves, and
  its cost is the largest gap between frames shown by the pages watching,
  from the page asked for to JOIN_AFTER after its first frame drawn, less
  their median gap; the largest of the joins;
- the processor time of the live host (every process of it) and of the
  server, still and moving, in shares of one core.

The panels at two and three times are the default panel's file with every
place and width multiplied, on its background colour (its plate is a
picture of its own size).  Goals: 60 frames a second shown moving at every
size (59 or more counted); input to shown frame under 33 ms at the 99th
percentile at 1x and under 50 ms otherwise; a join under a frame for the
pages watching; no set refused; a still panel under 3% of a core for host
and server together.  Exit status 1 when one is missed, 2 when it cannot
measure.  The table and the goals go to their section of docs/results.md
(bench/results.py).

And one row for the watch (serve --watch over a copy of dist/): from a
module's file replaced by a changed build (tests/live/modules.py: the
altimeter's face in opposite colours, then back) to the first frame drawn
on the page that shows it, REBUILDS times, the median and the largest.

With --scales, --browsers or --no-watch it measures only those rows and
prints them, and docs/results.md is left as it is: its table is always
every row.
"""
import argparse
import math
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import results
from markdown import print_rows

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "live"))
from modules import changed_copy  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SECONDS = 3
SETTLE = 1.5        # seconds for a panel to fall to its still rate after the pages join
TRIALS = 100        # inputs, sets and presses in turn
JOINS = 4
JOIN_AFTER = 0.3    # seconds after the joining page's first frame that its cost is looked for
MOVED_SAMPLES = 6
FRAME_MS = 1000 / 60
REBUILDS = 8
SCALES = (1, 2, 3)
BROWSERS = (1, 4)
FPS_GOAL = 59
LATENCY_GOAL = 50.0
LATENCY_GOAL_SMALL = 33.0     # at 1x
JOIN_GOAL = FRAME_MS          # a join costs the pages watching less than a frame
STILL_CPU_GOAL = 0.03

MEASURE = """
const L = kxLive;
const ctx = document.getElementById('panel').getContext('2d');
// What the eye sees, whatever the page's code: an animation frame that puts
// new pixels on the canvas is a frame shown.  A put inside one of the
// page's animation frames shows in that one; a put outside them shows in
// the next.
const T = {frame: 0, counted: -1, shown: 0, times: null, watchers: []};
window.kxShown = T;
const raf = window.requestAnimationFrame.bind(window);
let inFrame = false, waiting = false;
window.requestAnimationFrame = (cb) => raf((t) => {
  inFrame = true;
  try { cb(t); } finally { inFrame = false; }
});
const shownNow = () => {
  if (T.counted === T.frame) return;
  T.counted = T.frame;
  T.shown++;
  if (T.times) T.times.push(Date.now());
  const now = performance.now();
  for (const w of T.watchers.slice()) w(now);
};
const P = CanvasRenderingContext2D.prototype, put = P.putImageData;
P.putImageData = function (...a) {
  put.apply(this, a);
  if (inFrame) shownNow(); else waiting = true;
};
const tick = () => {
  T.frame++;
  if (waiting) { waiting = false; shownNow(); }
  raf(tick);
};
raf(tick);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const pixelsIn = (b) => new Uint32Array(ctx.getImageData(b.x, b.y, b.w, b.h).data.buffer);
const same = (a, b) => {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
};
// Every gauge moving, one set of each of its variables a frame the page
// takes (within the sets a page may send before a frame): needles, the
// strips, the gyro's card and bug, the levers, the lamps and keys.
let step = 0;
const move = () => {
  step++;
  const i = step;
  L.send({type: 'set', token: 61, value: 40 + (i % 120)});
  L.send({type: 'set', token: 62, value: i % 100});
  L.send({type: 'set', token: 74, value: i * 20});
  L.send({type: 'set', token: 75, value: 950 + (i % 100)});
  L.send({type: 'set', token: 81, value: (i * 3) % 360});
  L.send({type: 'set', token: 107, value: (i * 2) % 360});
  L.send({type: 'set', token: 128, value: (i * 100) % 16384});
  L.send({type: 'set', token: 129, value: (i * 70) % 16384});
  L.send({type: 'set', token: 130, value: (i * 50) % 16384});
  L.send({type: 'set', token: 354, value: (i >> 4) % 4});
  L.send({type: 'set', token: 877, value: (i >> 5) % 2});
};
window.kxMove = (on) => {
  const at = L.onFrame.indexOf(move);
  if (on && at < 0) L.onFrame.push(move);
  if (!on && at >= 0) L.onFrame.splice(at, 1);
};
const refused = () => L.errors.filter((e) => /too many/.test(e.error || '')).length;
// Frames shown, drawn by the page (fps: its frame callbacks) and received
// a second, bytes a frame received, sets refused; with `moving` the page
// moves every gauge meanwhile.
window.kxRun = (seconds, moving, done) => {
  const mine = moving && L.onFrame.indexOf(move) < 0;
  if (mine) kxMove(true);
  let drawn = 0;
  const count = () => { drawn++; };
  L.onFrame.push(count);
  const s0 = T.shown, r0 = L.received, b0 = L.bytes, e0 = refused(), t0 = performance.now();
  setTimeout(() => {
    if (mine) kxMove(false);
    L.onFrame.splice(L.onFrame.indexOf(count), 1);
    const s = (performance.now() - t0) / 1000, r = L.received - r0;
    done({shown: (T.shown - s0) / s, fps: drawn / s, received: r / s, bytes: (L.bytes - b0) / Math.max(r, 1),
          refused: refused() - e0});
  }, seconds * 1000);
};
// Which gauges' pixels changed between frames shown some apart.
window.kxMoved = async (boxes, samples, done) => {
  const moved = boxes.map(() => 0);
  let last = null;
  for (let k = 0; k <= samples; k++) {
    const n = T.shown;
    while (T.shown < n + 3) await sleep(5);
    const now = boxes.map(pixelsIn);
    if (last) now.forEach((p, g) => { if (!same(p, last[g])) moved[g]++; });
    last = now;
  }
  done(moved);
};
// From an input, sent at a random time, to the first frame shown whose
// pixels in `box` differ from the ones before it: sets of the altitude and
// presses on the altimeter's knob (its halves in turn) one after another.
window.kxLatency = async (n, points, box, done) => {
  const out = [];
  for (let i = 0; i < n; i++) {
    await sleep(60 + Math.random() * 100);
    const before = pixelsIn(box);
    await new Promise((resolve) => {
      const t0 = performance.now();
      const w = (now) => {
        if (!same(before, pixelsIn(box))) {
          out.push(now - t0);
          T.watchers.splice(T.watchers.indexOf(w), 1);
          resolve();
        }
      };
      T.watchers.push(w);
      if (i % 2 === 0) {
        L.send({type: 'set', token: 74, value: 1000 + 50 * (i + 1)});
      } else {
        const [x, y] = points[(i >> 1) % points.length];
        L.send({type: 'press', x, y});
      }
    });
    if (i % 2 === 1) L.send({type: 'release'});
  }
  done(out);
};
// From now to the first frame shown whose pixels in `box` differ from the
// ones now: the wall clock's ms then.
window.kxChanged = (box, done) => {
  const before = pixelsIn(box);
  const w = () => {
    if (!same(before, pixelsIn(box))) {
      T.watchers.splice(T.watchers.indexOf(w), 1);
      done(Date.now());
    }
  };
  T.watchers.push(w);
};
window.kxWatch = (on) => {
  if (on) { T.times = []; return null; }
  const t = T.times;
  T.times = null;
  return t;
};
"""


def numbers(text, option):
    """The whole numbers of a comma-separated option, each 1 or more."""
    try:
        out = tuple(int(n) for n in text.split(","))
    except ValueError:
        out = ()
    if not out or min(out) < 1:
        raise SystemExit("live bench: %s takes whole numbers from 1, comma-separated: %r" % (option, text))
    return out


def fail(message):
    print("live bench: " + message, file=sys.stderr)
    sys.exit(2)


def browser():
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    o = webdriver.ChromeOptions()
    o.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for f in ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
              "--disable-component-update", "--disable-sync", "--window-size=1400,900",
              "--user-data-dir=" + tempfile.mkdtemp(prefix="kx-live-bench-")]:
        o.add_argument(f)
    if os.geteuid() == 0:
        o.add_argument("--no-sandbox")
    return webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"), options=o)


def scaled_panel(scale, folder):
    """The default panel's file at `scale` times its size."""
    source = os.path.join(ROOT, "panels", "default.panel")
    if scale == 1:
        return source
    natives = {"kx_audiopanel": 494, "kx_ASI": 157, "kx_DG": 163, "kx_altimeter": 157, "kx_quadrant": 259}
    out = []
    for line in open(source, encoding="utf-8"):
        w = line.split("#")[0].split()
        if w[:1] == ["size"]:
            out.append("size %d %d\n" % (int(w[1]) * scale, int(w[2]) * scale))
        elif w[:1] == ["gauge"]:
            width = int(w[5]) if len(w) > 5 else natives[w[1]]
            out.append("gauge %s %d %d width %d\n" % (w[1], int(w[2]) * scale, int(w[3]) * scale, width * scale))
        elif w[:1] == ["background"]:
            out.append(line)
    path = os.path.join(folder, "default-%dx.panel" % scale)
    with open(path, "w", encoding="utf-8") as f:
        f.write("".join(out))
    return path


def processes(root):
    """{pid: command line} of the process and every process under it."""
    children = {}
    for d in os.listdir("/proc"):
        if d.isdigit():
            try:
                with open("/proc/%s/stat" % d) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(ppid, []).append(int(d))
    out, todo = {}, [root]
    while todo:
        pid = todo.pop()
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                out[pid] = f.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        todo += children.get(pid, [])
    return out


def cpu_seconds(pids):
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except (OSError, IndexError, ValueError):
            pass
    return total / os.sysconf("SC_CLK_TCK")


class Cpu:
    """Processor time of the server and of the host (all else under serve)."""

    def __init__(self, serve_pid):
        self.serve = serve_pid

    def split(self):
        p = processes(self.serve)
        server = [pid for pid, c in p.items() if "server.py" in c]
        host = [pid for pid, c in p.items() if pid not in server and pid != self.serve]
        return cpu_seconds(host), cpu_seconds(server)

    def start(self):
        self.t0, self.at = time.monotonic(), self.split()

    def shares(self):
        now, then = self.split(), self.at
        seconds = time.monotonic() - self.t0
        return tuple((a - b) / seconds for a, b in zip(now, then))


def percentile(values, share):
    v = sorted(values)
    return v[min(len(v) - 1, int(math.ceil(share * len(v))) - 1)]


def start_serve(env, *args):
    """(the server started with `args`, its page's address)."""
    serve = subprocess.Popen([os.path.join(ROOT, "tools", "panelhost"), "serve", "--port", "0"] + list(args),
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env)
    line = serve.stdout.readline()
    m = re.search(r"http://127\.0\.0\.1:\d+/", line)
    if not m:
        serve.kill()
        fail("the server did not start: %r" % line)
    return serve, m.group(0)


def open_pages(url, count, pages):
    """`count` browsers on the page, each showing the panel and measuring,
    added to `pages` as they open (for stop() to end them all)."""
    for _ in range(count):
        d = browser()
        pages.append(d)
        d.set_script_timeout(120)
        d.get(url)
    for d in pages:
        for _ in range(200):
            if d.execute_script("return kxLive.frames > 3 && kxLive.state !== null"):
                break
            time.sleep(0.05)
        d.execute_script(MEASURE)


def stop(serve, pages):
    for p in pages:
        p.quit()
    serve.send_signal(signal.SIGINT)
    serve.wait(60)


def measure_rebuild(env):
    """ms from the altimeter's module replaced to its new picture drawn."""
    dist = tempfile.mkdtemp(prefix="kx-live-bench-dist-")
    for name in os.listdir(env["KX_DIST"]):
        if name.endswith(".gau"):
            shutil.copyfile(os.path.join(env["KX_DIST"], name), os.path.join(dist, name))
    serve, url = start_serve(dict(env, KX_DIST=dist), "--watch")
    pages, out = [], []
    try:
        open_pages(url, 1, pages)
        d = pages[0]
        state = d.execute_script("return kxLive.state")
        alt = next(g for g in state["gauges"] if g["module"] == "kx_altimeter")
        box = {"x": alt["x"], "y": alt["y"], "w": alt["width"], "h": alt["height"]}
        module = os.path.join(dist, "kx_altimeter.gau")
        for _ in range(REBUILDS):
            d.execute_async_script("setTimeout(arguments[0], 300)")      # the watch has seen the file
            d.execute_script("window.kxShown = null; kxChanged(arguments[0], (t) => { window.kxShown = t; })", box)
            replaced = time.time()
            changed_copy(module, module)
            for _ in range(400):
                shown = d.execute_script("return window.kxShown")
                if shown:
                    break
                time.sleep(0.01)
            else:
                fail("the replaced module's picture did not come")
            out.append(shown - replaced * 1000)
    finally:
        stop(serve, pages)
        shutil.rmtree(dist, ignore_errors=True)
    return statistics.median(out), max(out)


def joined(d):
    """Whether the page has drawn its first frame."""
    return d.execute_script("return kxLive.state !== null && kxLive.lastFrame !== null && "
                            "kxLive.lastFrame.drawn !== null")


def join_costs(url, watching, joiner):
    """For each of JOINS times a browser opens the page while the panel
    moves: the largest gap between frames shown by the pages watching, from
    the page asked for to JOIN_AFTER past its first frame drawn, less their
    median gap; the largest of the pages.  And that median."""
    costs, medians = [], []
    for _ in range(JOINS):
        for w in watching:
            w.execute_script("kxWatch(true)")
        time.sleep(0.5)
        asked = time.time() * 1000
        joiner.get(url)
        for _ in range(400):
            if joined(joiner):
                break
            time.sleep(0.01)
        else:
            fail("the joining page drew no frame")
        until = time.time() * 1000 + JOIN_AFTER * 1000
        time.sleep(JOIN_AFTER + 0.2)
        cost = 0.0
        for w in watching:
            t = w.execute_script("return kxWatch(false)")
            gaps = [b - a for a, b in zip(t, t[1:])]
            if not gaps:
                fail("a page watching showed no frame while another joined")
            median = statistics.median(gaps)
            during = [b - a for a, b in zip(t, t[1:]) if b >= asked and a <= until] or [0]
            cost = max(cost, max(during) - median)
            medians.append(median)
        costs.append(cost)
        joiner.get("about:blank")
    return max(costs), statistics.median(medians)


def measure(env, scale, count, folder):
    serve, url = start_serve(env, scaled_panel(scale, folder))
    pages = []
    try:
        open_pages(url, count, pages)
        joiner = browser()
        pages.append(joiner)
        watching = pages[:count]
        d = pages[0]
        js, run = d.execute_script, d.execute_async_script
        state = js("return kxLive.state")
        alt = next(g for g in state["gauges"] if g["module"] == "kx_altimeter")
        down, up = sorted((r for r in state["rects"] if r["gauge"] == alt["index"]), key=lambda r: r["x"])
        if not state.get("simulation", {}).get("on"):
            fail("the host runs no simulation: a press would change no picture")
        cpu = Cpu(serve.pid)

        def counted():
            # every page counts at once
            for p in watching:
                p.execute_script("window.kxDone = null; kxRun(arguments[0], false, (r) => { window.kxDone = r; })",
                                 SECONDS)
            cpu.start()
            time.sleep(SECONDS + 0.3)
            shares = cpu.shares()
            done = [p.execute_script("return window.kxDone") for p in watching]
            while not all(done):
                time.sleep(0.1)
                done = [p.execute_script("return window.kxDone") for p in watching]
            return done, shares

        # still: once the frames the pages' joining asked for are over
        time.sleep(SETTLE)
        still, still_cpu = counted()
        # moving: the first page sets every gauge's variables each frame
        js("kxMove(true)")
        time.sleep(SETTLE / 5)
        moving, moving_cpu = counted()
        boxes = [{"x": g["x"], "y": g["y"], "w": g["width"], "h": g["height"]} for g in state["gauges"]]
        moved = run("kxMoved(arguments[0], arguments[1], arguments[2])", boxes, MOVED_SAMPLES)
        still_gauges = [g["module"] for g, m in zip(state["gauges"], moved) if m == 0]
        if still_gauges:
            fail("%s did not move under the bench's sets" % ", ".join(still_gauges))
        join, gap = join_costs(url, watching, joiner)
        js("kxMove(false)")
        time.sleep(SETTLE)
        halves = [[r["x"] + r["w"] // 2, r["y"] + r["h"] // 2] for r in (up, down)]
        box = {"x": alt["x"], "y": alt["y"], "w": alt["width"], "h": alt["height"]}
        latency = run("kxLatency(arguments[0], arguments[1], arguments[2], arguments[3])", TRIALS, halves, box)
    finally:
        stop(serve, pages)
    received = min(r["received"] for r in moving)
    return {"scale": scale, "browsers": count, "size": (state["width"], state["height"]),
            "still": min(r["received"] for r in still), "moving": min(r["shown"] for r in moving),
            "received": received, "refused": sum(r["refused"] for r in moving),
            "bytes": statistics.mean(r["bytes"] for r in moving),
            "host_ms": 1000 * moving_cpu[0] / max(received, 1),
            "latency": (statistics.median(latency), percentile(latency, 0.99)),
            "join": join, "gap": gap,
            "cpu_still": still_cpu, "cpu_moving": moving_cpu}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--dist", default=os.path.join(ROOT, "dist"))
    ap.add_argument("--scales", help="only these sizes, times the default panel's (e.g. 2,3)")
    ap.add_argument("--browsers", help="only these numbers of browsers (e.g. 1)")
    ap.add_argument("--no-watch", action="store_true", help="without the watched module's row")
    args = ap.parse_args()
    scales = numbers(args.scales, "--scales") if args.scales else SCALES
    browsers = numbers(args.browsers, "--browsers") if args.browsers else BROWSERS
    some = args.scales or args.browsers or args.no_watch
    try:
        import selenium  # noqa: F401
    except ImportError:
        fail("python3-selenium is missing (tools/setup installs it)")
    env = dict(os.environ, KX_BUILD=os.path.abspath(args.build), KX_DIST=os.path.abspath(args.dist))
    folder = tempfile.mkdtemp(prefix="kx-live-bench-panels-")
    try:
        rows = [measure(env, scale, count, folder) for scale in scales for count in browsers]
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    rebuild = None if args.no_watch else measure_rebuild(env)
    if some:
        return report(rows, rebuild)

    with results.recorded("live", "The live panel", "make bench"):
        return report(rows, rebuild)


def report(rows, rebuild):
    head = ["Panel", "Browsers", "Frames / s still (received)", "Frames / s moving, shown (received)", "Bytes / frame moving",
            "Host ms / frame moving", "Input to shown frame ms (median, 99th)", "Join costs the others ms",
            "Host CPU still, moving", "Server CPU still, moving"]
    lines = [head] + [["%dx (%d x %d)" % ((r["scale"],) + r["size"]), "%d" % r["browsers"],
                       "%.1f" % r["still"], "%.1f (%.1f)" % (r["moving"], r["received"]), "%.0f" % r["bytes"],
                       "%.2f" % r["host_ms"], "%.1f, %.1f" % r["latency"], "%.1f" % r["join"],
                       "%.1f%%, %.1f%%" % (100 * r["cpu_still"][0], 100 * r["cpu_moving"][0]),
                       "%.1f%%, %.1f%%" % (100 * r["cpu_still"][1], 100 * r["cpu_moving"][1])]
                      for r in rows]
    print_rows(lines)
    print()
    print("The default panel at 1x (its plate), 2x and 3x (its background), the simulation on, in headless "
          "Chromium, the page's drawing hooked: a frame shown is an animation frame that puts new pixels on the "
          "canvas; frames a second of the slowest page over %d s, the first page setting every gauge's "
          "variables (the gyro's card turning among them) each frame it takes, %d sets refused in all; host "
          "ms a frame is its CPU over the frames received. Input to shown frame: %d sets and presses in turn "
          "in the first page, each at a random time, the 99th percentile the %dth of them. A join: a browser "
          "opens the page %d times while the panel moves, its cost the largest gap between frames shown by the "
          "pages watching, until %.0f ms after its first frame, less their median gap. CPU in shares of one core."
          % (SECONDS, sum(r["refused"] for r in rows), TRIALS, math.ceil(0.99 * TRIALS), JOINS, 1000 * JOIN_AFTER))

    if rebuild:
        print()
        print_rows([["Watched module", "Rebuild to picture ms (median, largest)"],
                    ["kx_altimeter.gau replaced, serve --watch", "%.1f, %.1f" % rebuild]])
        print()
        print("From the module's file replaced by a changed build to the first frame on the page that shows it; "
              "%d replacements." % REBUILDS)

    missed = []
    for r in rows:
        name = "%dx with %d browser%s" % (r["scale"], r["browsers"], "s" if r["browsers"] > 1 else "")
        if r["moving"] < FPS_GOAL:
            missed.append("%s: %.1f frames a second shown moving; the goal is 60" % (name, r["moving"]))
        goal = LATENCY_GOAL_SMALL if r["scale"] == 1 else LATENCY_GOAL
        if r["latency"][1] >= goal:
            missed.append("%s: %.1f ms from input to shown frame at the 99th percentile; the goal is under %.0f"
                          % (name, r["latency"][1], goal))
        if r["join"] >= JOIN_GOAL:
            missed.append("%s: a join cost the pages watching %.1f ms; the goal is under a frame (%.1f)"
                          % (name, r["join"], JOIN_GOAL))
        if r["refused"]:
            missed.append("%s: %d of the bench's sets were refused" % (name, r["refused"]))
        if sum(r["cpu_still"]) >= STILL_CPU_GOAL:
            missed.append("%s: host and server take %.1f%% of a core with the panel still; the goal is under %.0f%%"
                          % (name, 100 * sum(r["cpu_still"]), 100 * STILL_CPU_GOAL))
    print()
    if missed:
        print("Live goals missed:")
        for m in missed:
            print("- " + m)
        return 1
    print("Live goals met: 60 frames a second shown moving at every size, input to shown frame under %.0f ms (99th "
          "percentile) at 1x and under %.0f ms otherwise, a join under a frame for the pages watching, a still "
          "panel under %.0f%% of a core." % (LATENCY_GOAL_SMALL, LATENCY_GOAL, 100 * STILL_CPU_GOAL))
    return 0


if __name__ == "__main__":
    sys.exit(main())
