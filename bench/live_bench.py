#!/usr/bin/python3
"""The live panel's figures: the default panel under tools/panelhost serve,
seen by a headless Chromium.

    bench/live_bench.py [--build DIR] [--dist DIR]

For each way the server can send frames (the regions that changed, which
it uses, and the whole panel as one PNG, for comparison), one row:

- frames a second drawn by the page over SECONDS, with the panel still and
  with five gauges moving at once (the page sets airspeed, ring setting,
  altitude, heading bug and throttle every 16 ms);
- bytes a frame while they move, the mean and the largest;
- from an input to the first frame that shows its effect, drawn on the
  page, TRIALS times each on a panel standing still but for its clock: a
  variable set by the page (the altitude, which moves the altimeter's
  needles); a press on the altimeter knob, its halves in turn, whose event
  the simulation turns into a step of the pressure setting before the
  next frame, which moves the strips; and from the press to its event in
  the page's log.  The median and the largest of each.

And one row for the watch (serve --watch over a copy of dist/): from a
module's file replaced by a changed build (tests/live/modules.py: the
altimeter's face in opposite colours, then back) to the first frame drawn
on the page that shows it, REBUILDS times, the median and the largest.

The host runs the default panel with its simulation on, as the server
starts it.  The goals, for the regions that changed: 60 frames a second
(59 or more counted), under 50 ms from input to picture in every trial
(the set and the press), under 100 KB every frame.  Exit status 1 when one
is missed, 2 when it cannot measure.  The figures and the goals go to their
section of docs/results.md (bench/results.py) as well.
"""
import argparse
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
SECONDS = 5
TRIALS = 20
REBUILDS = 8
FPS_GOAL = 59
LATENCY_GOAL = 50.0
BYTES_GOAL = 100 * 1024

MEASURE = """
const L = kxLive;
window.kxRun = (seconds, moving, done) => {
  const sizes = [];
  const f = (frame) => sizes.push(frame.bytes);
  L.onFrame.push(f);
  let i = 0;
  const mover = moving ? setInterval(() => {
    i++;
    L.send({type: 'set', token: 61, value: 40 + (i % 120)});
    L.send({type: 'set', token: 62, value: i % 100});
    L.send({type: 'set', token: 74, value: i * 20});
    L.send({type: 'set', token: 107, value: i % 360});
    L.send({type: 'set', token: 128, value: (i * 100) % 16384});
  }, 16) : null;
  const t0 = performance.now(), r0 = L.received;
  setTimeout(() => {
    if (mover) clearInterval(mover);
    L.onFrame.splice(L.onFrame.indexOf(f), 1);
    const s = (performance.now() - t0) / 1000;
    done({fps: sizes.length / s, received: (L.received - r0) / s, sizes});
  }, seconds * 1000);
};
const settle = () => new Promise((r) => setTimeout(r, 120));
window.kxPicture = async (n, done) => {
  const out = [];
  for (let i = 0; i < n; i++) {
    await settle();
    await new Promise((resolve) => {
      const t0 = performance.now();
      const f = (frame) => {
        if (frame.regions > 0 && frame.arrived >= t0) {
          out.push(performance.now() - t0);
          L.onFrame.splice(L.onFrame.indexOf(f), 1);
          resolve();
        }
      };
      L.onFrame.push(f);
      L.send({type: 'set', token: 74, value: 1000 + 50 * (i + 1)});
    });
  }
  done(out);
};
// From a press to the first frame drawn on the page whose pixels in `box`
// differ from the ones before the press; the knob's halves in turn, so the
// setting stays within its range.
window.kxPressPicture = async (n, points, box, done) => {
  const ctx = document.getElementById('panel').getContext('2d');
  const pixels = () => ctx.getImageData(box.x, box.y, box.w, box.h).data;
  const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);
  const out = [];
  for (let i = 0; i < n; i++) {
    await settle();
    const before = pixels();
    await new Promise((resolve) => {
      const t0 = performance.now();
      const f = (frame) => {
        if (frame.regions > 0 && frame.arrived >= t0 && !same(before, pixels())) {
          out.push(performance.now() - t0);
          L.onFrame.splice(L.onFrame.indexOf(f), 1);
          resolve();
        }
      };
      L.onFrame.push(f);
      const [x, y] = points[i % points.length];
      L.send({type: 'press', x, y});
    });
    L.send({type: 'release'});
  }
  done(out);
};
// From now to the first frame drawn whose pixels in `box` differ from the
// ones now: the wall clock's ms then.
window.kxChanged = (box, done) => {
  const ctx = document.getElementById('panel').getContext('2d');
  const pixels = () => ctx.getImageData(box.x, box.y, box.w, box.h).data;
  const before = pixels();
  const f = () => {
    const now = pixels();
    if (now.some((v, i) => v !== before[i])) {
      L.onFrame.splice(L.onFrame.indexOf(f), 1);
      done(Date.now());
    }
  };
  L.onFrame.push(f);
};
window.kxPress = async (n, x, y, id, done) => {
  const out = [];
  for (let i = 0; i < n; i++) {
    await settle();
    await new Promise((resolve) => {
      const t0 = performance.now();
      const f = (events) => {
        if (events.some((e) => e.id === id)) {
          out.push(performance.now() - t0);
          L.onEvents.splice(L.onEvents.indexOf(f), 1);
          resolve();
        }
      };
      L.onEvents.push(f);
      L.send({type: 'press', x, y});
    });
    L.send({type: 'release'});
  }
  done(out);
};
"""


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


def serve_page(env, *args):
    """The server started with `args` and a browser on its page, measures
    loaded."""
    serve = subprocess.Popen([os.path.join(ROOT, "tools", "panelhost"), "serve", "--port", "0"] + list(args),
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env)
    line = serve.stdout.readline()
    m = re.search(r"http://127\.0\.0\.1:\d+/", line)
    if not m:
        serve.kill()
        fail("the server did not start: %r" % line)
    d = browser()
    d.set_script_timeout(120)
    d.get(m.group(0))
    js, run = d.execute_script, d.execute_async_script
    for _ in range(200):
        if js("return kxLive.frames > 3 && kxLive.state !== null"):
            break
        run("setTimeout(arguments[0], 50)")
    js(MEASURE)
    return serve, d


def stop(serve, d):
    d.quit()
    serve.send_signal(signal.SIGINT)
    serve.wait(60)


def measure_rebuild(env):
    """ms from the altimeter's module replaced to its new picture drawn."""
    dist = tempfile.mkdtemp(prefix="kx-live-bench-dist-")
    for name in os.listdir(env["KX_DIST"]):
        if name.endswith(".gau"):
            shutil.copyfile(os.path.join(env["KX_DIST"], name), os.path.join(dist, name))
    serve, d = serve_page(dict(env, KX_DIST=dist), "--watch")
    out = []
    try:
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
        stop(serve, d)
        shutil.rmtree(dist, ignore_errors=True)
    return statistics.median(out), max(out)


def measure(env, mode):
    serve, d = serve_page(env, "--frames", mode)
    js, run = d.execute_script, d.execute_async_script
    try:
        state = js("return kxLive.state")
        alt = next(g for g in state["gauges"] if g["module"] == "kx_altimeter")
        down, up = sorted((r for r in state["rects"] if r["gauge"] == alt["index"]), key=lambda r: r["x"])
        if not state.get("simulation", {}).get("on"):
            fail("the host runs no simulation: a press would change no picture")
        still = run("kxRun(arguments[0], false, arguments[1])", SECONDS)
        moving = run("kxRun(arguments[0], true, arguments[1])", SECONDS)
        picture = run("kxPicture(arguments[0], arguments[1])", TRIALS)
        halves = [[r["x"] + r["w"] // 2, r["y"] + r["h"] // 2] for r in (up, down)]
        box = {"x": alt["x"], "y": alt["y"], "w": alt["width"], "h": alt["height"]}
        pressed = run("kxPressPicture(arguments[0], arguments[1], arguments[2], arguments[3])", TRIALS, halves, box)
        press = run("kxPress(arguments[0], arguments[1], arguments[2], arguments[3], arguments[4])",
                    TRIALS, up["x"] + up["w"] // 2, up["y"] + up["h"] // 2, 0x1015B)
    finally:
        stop(serve, d)
    return {"mode": mode, "still": still["fps"], "moving": moving["fps"],
            "bytes": (statistics.mean(moving["sizes"]), max(moving["sizes"])),
            "picture": (statistics.median(picture), max(picture)),
            "press": (statistics.median(press), max(press)),
            "pressed": (statistics.median(pressed), max(pressed)), "size": (state["width"], state["height"])}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--dist", default=os.path.join(ROOT, "dist"))
    args = ap.parse_args()
    try:
        import selenium  # noqa: F401
    except ImportError:
        fail("python3-selenium is missing (tools/setup installs it)")
    env = dict(os.environ, KX_BUILD=os.path.abspath(args.build), KX_DIST=os.path.abspath(args.dist))
    rows = [measure(env, "changed"), measure(env, "full")]
    rebuild = measure_rebuild(env)

    with results.recorded("live", "The live panel", "make bench"):
        return report(rows, rebuild)


def report(rows, rebuild):
    names = {"changed": "regions that changed (used)", "full": "the whole panel"}
    head = ["Frames sent as", "Frames / s still", "Frames / s moving", "Bytes / frame moving (mean, largest)",
            "Set to picture ms (median, largest)", "Press to picture ms (median, largest)",
            "Press to event ms (median, largest)"]
    lines = [head] + [[names[r["mode"]], "%.1f" % r["still"], "%.1f" % r["moving"],
                       "%.0f, %d" % r["bytes"], "%.1f, %.1f" % r["picture"], "%.1f, %.1f" % r["pressed"],
                       "%.1f, %.1f" % r["press"]]
                      for r in rows]
    print_rows(lines)
    print()
    print("The default panel (five gauges, %d x %d, the simulation on) in headless Chromium; "
          "%d s a count, %d trials of each input." % (rows[0]["size"] + (SECONDS, TRIALS)))

    print()
    print_rows([["Watched module", "Rebuild to picture ms (median, largest)"],
                ["kx_altimeter.gau replaced, serve --watch", "%.1f, %.1f" % rebuild]])
    print()
    print("From the module's file replaced by a changed build to the first frame on the page that shows it; "
          "%d replacements." % REBUILDS)

    used = rows[0]
    missed = []
    if min(used["still"], used["moving"]) < FPS_GOAL:
        missed.append("%.1f frames a second still, %.1f moving; the goal is 60" % (used["still"], used["moving"]))
    for key, what in [("picture", "a set"), ("pressed", "a press")]:
        if used[key][1] >= LATENCY_GOAL:
            missed.append("%.1f ms from %s to its picture at worst; the goal is under %.0f"
                          % (used[key][1], what, LATENCY_GOAL))
    if used["bytes"][1] >= BYTES_GOAL:
        missed.append("%d bytes in the largest frame; the goal is under %d" % (used["bytes"][1], BYTES_GOAL))
    print()
    if missed:
        print("Live goals missed:")
        for m in missed:
            print("- " + m)
        return 1
    print("Live goals met: 60 frames a second, under %.0f ms from input to picture, under 100 KB a frame."
          % LATENCY_GOAL)
    return 0

if __name__ == "__main__":
    sys.exit(main())
