#!/usr/bin/python3
"""The live panel on a second screen: the bytes a second that go to a page
of the moving default panel at 1x, with the frames compressed as they go
to a page on another computer (`serve --compress`, the WebSocket's
per-message deflate that `serve --listen` uses), against the same without.

    bench/second_screen_bench.py [--build DIR] [--dist DIR] [--no-write]

One headless Chromium page on 127.0.0.1 (the bench never reaches another
address), the panel moving two ways: flying flights/climb_and_approach.flight
at 1x (every gauge moves in it, as in an aircraft) for FLIGHT_SECONDS, and
every gauge moved as the live bench moves them (the page sets every
gauge's variables once each frame it draws, the gyro's card turning 3
degrees a frame) for SECONDS.  For each, the bytes the server's
socket to the page sent and had acknowledged in that time (the kernel's
count, `ss`), so the bytes on the wire whatever the compression; the
frames a second the page drew; the server's processor time in shares of a
core.  Goal: under 1 MB a second compressed, flying the flight.  Exit status 1 when it is
missed, 2 when it cannot measure.  The table goes to its section of
docs/results.md (bench/results.py) unless --no-write.
"""
import os
import re
import subprocess
import sys
import time

from flightgear_bench import fly, options, rate, reported, served
from live_bench import Cpu
from markdown import print_rows

SECONDS = 6
FLIGHT_SECONDS = 15
FLIGHT = "climb_and_approach"
BYTES_GOAL = 1_000_000


def fail(message):
    print("second-screen bench: " + message, file=sys.stderr)
    sys.exit(2)


def acked(port):
    """Bytes acknowledged on the server's established connections of PORT."""
    out = subprocess.run(["ss", "-tinH", "state", "established", "( sport = :%d )" % port],
                         capture_output=True, text=True).stdout
    return sum(int(n) for n in re.findall(r"bytes_acked:(\d+)", out))


def measure(env, work, compress, flying):
    log = os.path.join(work, "server-%s-%s.log" % ("compressed" if compress else "plain",
                                                   "flying" if flying else "moving"))
    with served(env, log, *(["--compress"] if compress else [])) as (proc, url, page):
        port = int(re.search(r":(\d+)/", url).group(1))
        cpu = Cpu(proc.pid)
        if flying:
            fly(page, FLIGHT)
        before, t0 = acked(port), time.monotonic()
        cpu.start()
        fps = rate(page, not flying, FLIGHT_SECONDS if flying else SECONDS)
        sent = (acked(port) - before) / (time.monotonic() - t0)
        _, server = cpu.shares()
        if sent <= 0:
            fail("no bytes counted on the server's socket (ss)")
        return {"bytes": sent, "fps": fps, "server": server}


def main():
    args = options()
    env = dict(os.environ, KX_BUILD=os.path.abspath(args.build), KX_DIST=os.path.abspath(args.dist))
    work = os.path.join(os.path.abspath(args.build), "bench-second-screen")
    os.makedirs(work, exist_ok=True)
    got = {(c, f): measure(env, work, c, f) for f in (True, False) for c in (True, False)}
    packed = got[True, True]
    missed = [] if packed["bytes"] < BYTES_GOAL else \
        ["%.0f bytes a second compressed flying the flight (goal under %d)" % (packed["bytes"], BYTES_GOAL)]

    def report():
        rows = [["The default panel at 1x", "Frames", "Bytes a second to the page", "Frames a second",
                 "Server CPU (share of a core)"]]
        for (c, f), r in got.items():
            rows.append(["flying %s.flight" % FLIGHT if f else "every gauge set each frame",
                         "compressed (per-message deflate)" if c else "as the host made them",
                         "%.0f" % r["bytes"], "%.1f" % r["fps"], "%.3f" % r["server"]])
        print_rows(rows)
        print()
        print("One headless Chromium page on 127.0.0.1, the flight played from its start for %d s, the gauges "
              "set by the page for %d s; bytes on the wire, as the kernel counts them acknowledged on the "
              "server's socket. Compressed is how `serve --listen` sends them to a page on another computer "
              "(forced here with `--compress`)." % (FLIGHT_SECONDS, SECONDS))

    return reported(args, ("second-screen", "The live panel on a second screen", "bench/second_screen_bench.py"),
                    report, missed, "under %d bytes a second compressed, flying the flight" % BYTES_GOAL)


if __name__ == "__main__":
    sys.exit(main())
