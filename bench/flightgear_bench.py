#!/usr/bin/python3
"""The live panel flown by FlightGear: `tools/panelhost serve --flightgear`
(FlightGear started headless, the c172p in the air), seen by one headless
Chromium page.

    bench/flightgear_bench.py [--build DIR] [--dist DIR] [--no-write]

- frames a second drawn by the page over SECONDS while FlightGear flies the
  panel, and with the page moving every gauge as the live bench does (the
  live goal: 59 or more);
- the age of a value from FlightGear's property to the page's picture:
  TRIALS times, NAV 1's audio key switched in FlightGear's property tree
  (its telnet interface, as the link reads it) until the first frame drawn
  on the page whose pixels in the audio panel's box differ, on the one
  clock of the machine; the median and the worst;
- what the link costs: the processor time of the live host and of the
  server while FlightGear flies the panel, against the same serve without
  FlightGear flying a flight of the host's own (the panel moving as much),
  in shares of one core, FlightGear's own beside them, and the link's
  exchanges a second and their mean time (from the server's log when it
  ends).

Where FlightGear is not installed it says so in one line and writes
nothing (exit 0).  Exit status 1 when the frame rate's goal is missed, 2
when it cannot measure.  The table goes to its section of docs/results.md
(bench/results.py) unless --no-write.
"""
import argparse
import contextlib
import os
import re
import signal
import socket
import statistics
import subprocess
import sys
import time

import results
from live_bench import FPS_GOAL, MEASURE, Cpu, browser, cpu_seconds, processes
from markdown import print_rows

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "host", "web"))
import flightgear  # noqa: E402

SECONDS = 6
TRIALS = 12
JOIN_TIMEOUT = 180
KEY = "/instrumentation/nav[0]/audio-btn"
FLIGHT = "climb_and_approach"

# From a change of the property to the first frame drawn on the page whose
# pixels in `box` differ from the ones before: the wall clock's ms then.
CHANGED = """
window.kxChangedAfter = (box, done) => {
  const ctx = document.getElementById('panel').getContext('2d');
  const pixels = () => ctx.getImageData(box.x, box.y, box.w, box.h).data;
  const before = pixels();
  const f = () => {
    if (pixels().some((v, i) => v !== before[i])) {
      kxLive.onFrame.splice(kxLive.onFrame.indexOf(f), 1);
      done(Date.now());
    }
  };
  kxLive.onFrame.push(f);
};
"""


def fail(message):
    print("FlightGear bench: " + message, file=sys.stderr)
    sys.exit(2)


def audio_box():
    for line in open(os.path.join(ROOT, "panels", "default.panel"), encoding="utf-8"):
        w = line.split("#")[0].split()
        if w[:2] == ["gauge", "kx_audiopanel"]:
            return {"x": int(w[2]), "y": int(w[3]), "w": 494, "h": 87}
    fail("no audio panel on panels/default.panel")


class Telnet:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.file = self.sock.makefile("rwb")
        self.file.write(b"data\r\n")

    def set(self, prop, value):
        self.file.write(("set %s %s\r\n" % (prop, value)).encode())
        self.file.flush()

    def get(self, prop):
        self.file.write(("get %s\r\n" % prop).encode())
        self.file.flush()
        return self.file.readline().decode().strip()


class Shares(Cpu):
    """Processor time of the live host, of the server and of the FlightGear
    the server started (with its X server), apart."""

    def split(self):
        p = processes(self.serve)
        server = [pid for pid, c in p.items() if "server.py" in c]
        fg = [pid for pid, c in p.items() if any(w in c for w in ("fgfs", "Xvfb", "dbus-"))]
        host = [pid for pid in p if pid not in server and pid not in fg and pid != self.serve]
        return cpu_seconds(host), cpu_seconds(server), cpu_seconds(fg)


def serve(env, log, *args):
    proc = subprocess.Popen([os.path.join(ROOT, "tools", "panelhost"), "serve", "--port", "0"] + list(args),
                            stdout=subprocess.PIPE, stderr=open(log, "w"), text=True, env=env)
    m = re.search(r"http://127\.0\.0\.1:\d+/", proc.stdout.readline())
    if not m:
        proc.kill()
        fail("the server did not start (%s)" % log)
    return proc, m.group(0)


def page_at(url):
    d = browser()
    d.set_script_timeout(120)
    d.get(url)
    for _ in range(200):
        if d.execute_script("return kxLive.frames > 3 && kxLive.state !== null"):
            break
        time.sleep(0.05)
    d.execute_script(MEASURE + CHANGED)
    return d


@contextlib.contextmanager
def served(env, log, *args):
    """(the serve started with `args`, its page) for the block; both ended after it."""
    proc, url = serve(env, log, *args)
    page = None
    try:
        page = page_at(url)
        yield proc, url, page
    finally:
        if page is not None:
            page.quit()
        proc.send_signal(signal.SIGINT)
        proc.wait(60)


def fly(page, name):
    page.execute_script("kxLive.send({type: 'fly', flight: arguments[0]}); kxLive.send({type: 'play'});", name)


def options():
    """The bench's command line."""
    p = argparse.ArgumentParser(description=sys.modules["__main__"].__doc__.split("\n")[0])
    p.add_argument("--build", default="build")
    p.add_argument("--dist", default="dist")
    p.add_argument("--no-write", action="store_true")
    return p.parse_args()


def rate(page, moving, seconds=SECONDS):
    """The frames a second the page draws over `seconds`, moving every gauge itself or not."""
    return page.execute_async_script("kxRun(arguments[0], arguments[1], arguments[2]);", seconds, moving)["fps"]


def measure(env, work):
    log = os.path.join(work, "flightgear-server.log")
    proc, url = serve(env, log, "--flightgear", "--flightgear-log", os.path.join(work, "flightgear.log"))
    page = None
    try:
        deadline = time.monotonic() + JOIN_TIMEOUT
        while "FlightGear drives the panel" not in open(log).read():
            if proc.poll() is not None or time.monotonic() > deadline:
                fail("FlightGear did not drive the panel in %d s (%s)" % (JOIN_TIMEOUT, log))
            time.sleep(0.5)
        port = int(re.search(r"127\.0\.0\.1:(\d+);", open(log).read()).group(1))
        fg = Telnet(port)
        time.sleep(8)               # the c172p's own in-air start done
        page = page_at(url)
        cpu = Shares(proc.pid)
        cpu.start()
        flown = rate(page, False)
        host_cpu, server_cpu, fg_cpu = cpu.shares()
        moving = rate(page, True)
        ages = []
        box = audio_box()
        on = fg.get(KEY) == "true"
        for _ in range(TRIALS):
            time.sleep(0.3)
            page.execute_script("window.kxSeen = null; kxChangedAfter(arguments[0], (t) => { window.kxSeen = t; });",
                                box)
            on = not on
            t0 = time.time() * 1000
            fg.set(KEY, "true" if on else "false")
            for _ in range(100):
                seen = page.execute_script("return window.kxSeen;")
                if seen is not None:
                    ages.append(seen - t0)
                    break
                time.sleep(0.02)
        if len(ages) < TRIALS // 2:
            fail("the page did not show FlightGear's key in %d of %d trials" % (TRIALS - len(ages), TRIALS))
    finally:
        if page is not None:
            page.quit()
        proc.send_signal(signal.SIGINT)
        try:
            proc.wait(60)
        except subprocess.TimeoutExpired:
            proc.kill()
    exchanges = re.findall(r"FlightGear link: (\d+) exchanges in ([\d.]+) s, ([\d.]+) ms each", open(log).read())
    return {"flown": flown, "moving": moving, "ages": ages, "host": host_cpu, "server": server_cpu, "fg": fg_cpu,
            "exchanges": exchanges[-1] if exchanges else None}


def without(env, work):
    """The same serve without FlightGear, flying a flight of the host's own."""
    with served(env, os.path.join(work, "plain-server.log")) as (proc, _, page):
        fly(page, FLIGHT)
        cpu = Cpu(proc.pid)
        cpu.start()
        rate(page, False)
        return cpu.shares()


def main():
    args = options()
    try:
        flightgear.fgfs_program()
    except flightgear.LinkFault as e:
        print("FlightGear bench: skipped: %s" % e)
        return 0
    env = dict(os.environ, KX_BUILD=os.path.abspath(args.build), KX_DIST=os.path.abspath(args.dist), DISPLAY="")
    work = os.path.join(os.path.abspath(args.build), "bench-flightgear")
    os.makedirs(work, exist_ok=True)
    got = measure(env, work)
    plain_host, plain_server = without(env, work)
    ages = sorted(got["ages"])
    missed = [] if got["flown"] >= FPS_GOAL and got["moving"] >= FPS_GOAL else \
        ["%.1f frames a second on the page with FlightGear attached (goal %d)" % (min(got["flown"], got["moving"]),
                                                                                  FPS_GOAL)]

    def report():
        rows = [["Measure", "With FlightGear", "Without"],
                ["Frames a second, FlightGear flying the panel", "%.1f" % got["flown"], "-"],
                ["Frames a second, the page moving every gauge too", "%.1f" % got["moving"], "-"],
                ["From FlightGear's property to the page's picture, median / worst (ms)",
                 "%.0f / %.0f" % (statistics.median(ages), ages[-1]), "-"],
                ["Host CPU (share of a core)", "%.3f" % got["host"], "%.3f" % plain_host],
                ["Server CPU (share of a core)", "%.3f" % got["server"], "%.3f" % plain_server],
                ["FlightGear and its X server (share of a core)", "%.3f" % got["fg"], "-"]]
        if got["exchanges"]:
            n, seconds, each = got["exchanges"]
            rows.append(["The link's exchanges with FlightGear", "%.1f a second, %s ms each"
                         % (int(n) / float(seconds), each), "-"])
        print_rows(rows)
        print()
        print("One headless Chromium page on `tools/panelhost serve --flightgear` (FlightGear %s, the c172p in "
              "the air, started headless by the serve). The age: NAV 1's audio key switched in FlightGear's "
              "property tree over its telnet interface until the first frame drawn on the page that shows it, "
              "%d trials. CPU while FlightGear flies the panel and the page only watches; without: the same serve "
              "without FlightGear flying flights/%s.flight, the page watching." % (flightgear.fgfs_version(), len(ages), FLIGHT))

    return reported(args, ("flightgear", "The live panel flown by FlightGear", "bench/flightgear_bench.py"), report,
                    missed, "%d or more frames a second on the page with FlightGear attached" % FPS_GOAL)


def reported(args, section, report, missed, met):
    """The report and the goals, printed and written into SECTION (name,
    title, tool) of docs/results.md unless --no-write; the exit status."""
    def whole():
        report()
        print()
        print("Goals missed: " + "; ".join(missed) if missed else "Goals met: %s." % met)

    if args.no_write:
        whole()
    else:
        with results.recorded(*section):
            whole()
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
