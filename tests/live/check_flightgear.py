#!/usr/bin/python3
"""The live panel flown by a real FlightGear (`server.py --flightgear`, over
the native tree's live host): one FlightGear, started by the server headless
and ended with it, shared by every check.  FlightGear's airspeed, altitude
and heading reach the gauges' variables; a drag of the throttle in the page
moves FlightGear's throttle and then its engine speed; the altimeter's knob
changes FlightGear's altimeter setting, which the altimeter's variable
shows; FlightGear killed in mid-flight, the page is told, the gauges keep
their values and the serve goes on; the flight the host recorded from the
panel's first FlightGear values on (record-flight) replays in the page
without FlightGear and ends with its end.  FlightGear is read beside the
server through its own telnet interface, as the link reads it.

usage: check_flightgear.py LIVE_HOST MODULES_DIR WORK_DIR
Exit 77 (skipped) where FlightGear is not installed.
"""
import asyncio
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import time

import aiohttp

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
SERVER = os.path.join(ROOT, "host", "web", "server.py")
LIVE_HOST, MODULES, work = (os.path.abspath(a) for a in sys.argv[1:4])
recorded = os.path.join(work, "recorded.flight")
HEAD = struct.Struct("<4sIHHIII")
JOIN_TIMEOUT = 150          # seconds for FlightGear to start and answer
failures = []

AIRSPEED, ALTITUDE, SETTING, HEADING, THROTTLE = 61, 74, 75, 81, 128
QUADRANT, ALTIMETER = (565, 92), (376, 131)     # panels/default.panel


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


class Telnet:
    """FlightGear's telnet property interface, in its data mode."""

    async def open(self, port):
        self.r, self.w = await asyncio.open_connection("127.0.0.1", port)
        self.w.write(b"data\r\n")

    async def get(self, *props):
        self.w.write("".join("get %s\r\n" % p for p in props).encode())
        out = []
        for _ in props:
            line = (await asyncio.wait_for(self.r.readline(), 5)).decode().strip()
            out.append(1.0 if line == "true" else 0.0 if line == "false" else float(line))
        return out if len(out) > 1 else out[0]


class Page:
    """A page's WebSocket: the variables as its frames say them, the link's notices."""

    def __init__(self):
        self.values, self.notice, self.frames = {}, None, 0
        self.airspeeds = []         # every airspeed its frames said, in order
        self.replies = []

    async def open(self, session, url):
        self.ws = await session.ws_connect(url + "/ws", headers={"Origin": url})
        self.task = asyncio.ensure_future(self.read())

    async def read(self):
        async for m in self.ws:
            if m.type == aiohttp.WSMsgType.BINARY:
                _, _, _, _, _, size, _ = HEAD.unpack_from(m.data)
                state = json.loads(m.data[HEAD.size:HEAD.size + size])
                self.frames += 1
                for v in state.get("variables", ()):
                    self.values[v["token"]] = float(v["value"])
                    if v["token"] == AIRSPEED:
                        self.airspeeds.append(float(v["value"]))
            else:
                j = json.loads(m.data)
                if j.get("type") == "flightgear":
                    self.notice = j
                elif j.get("type") in ("reply", "error"):
                    self.replies.append(j)

    async def send(self, **m):
        await self.ws.send_str(json.dumps(m))


async def until(test, seconds, step=0.1):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        got = await test()
        if got:
            return got
        await asyncio.sleep(step)
    return None


async def run(page, port_of_fg):
    fg = Telnet()
    await fg.open(port_of_fg)

    async def joined():
        return page.notice and page.notice["joined"] and page.notice["age_ms"] is not None
    check(await until(joined, 60), "the page is told that FlightGear drives the panel")

    async def flying():
        return await fg.get("/instrumentation/airspeed-indicator/indicated-speed-kt") > 60
    check(bool(await until(flying, 30, 0.5)), "FlightGear flies (%.0f kt)"
          % await fg.get("/instrumentation/airspeed-indicator/indicated-speed-kt"))

    # FlightGear's values reach the gauges' variables within 2 s
    props = ("/instrumentation/airspeed-indicator/indicated-speed-kt",
             "/instrumentation/altimeter/indicated-altitude-ft", "/orientation/heading-magnetic-deg")
    # each token near FlightGear's value of the moment (read again at each
    # look: the in-air start still changes them quickly)
    for token, prop, within in zip((AIRSPEED, ALTITUDE, HEADING), props, (2.0, 25.0, 2.0)):
        want = [None]

        async def near():
            want[0] = await fg.get(prop)
            v = page.values.get(token)
            return v is not None and (abs(v - want[0]) <= within or
                                      token == HEADING and abs(abs(v - want[0]) - 360) <= within)
        check(await until(near, 3), "FlightGear's %s reaches token %d within 3 s (FlightGear %.1f, the token %s)"
              % (prop, token, want[0], page.values.get(token)))

    # the engine runs (the aircraft starts it in an in-air start); a drag
    # of the throttle box to the bottom closes FlightGear's throttle and
    # the engine slows down, a drag to the top opens it fully and the
    # engine speeds up again
    # The c172p's in-air start is done 5 s after it began: it then sets its
    # throttle and flaps (0.75 and full, near the airport), over whatever was
    # set before
    async def running():
        return (await fg.get("/engines/engine[0]/running") and await fg.get("/engines/engine[0]/rpm") > 1000
                and await fg.get("/controls/flight/flaps") > 0)
    check(bool(await until(running, 30, 0.5)), "FlightGear's engine runs and its in-air start is done (%.0f rpm)"
          % await fg.get("/engines/engine[0]/rpm"))
    x = QUADRANT[0] + 10

    async def drag(y0, y1):
        await page.send(type="press", x=x, y=QUADRANT[1] + y0)
        step = 8 if y1 > y0 else -8
        for y in range(y0, y1, step):
            await page.send(type="move", x=x, y=QUADRANT[1] + y)
            await asyncio.sleep(0.03)
        await page.send(type="move", x=x, y=QUADRANT[1] + y1)
        await page.send(type="release")

    async def throttle_at(test):
        async def at():
            t = await fg.get("/controls/engines/engine[0]/throttle")
            return test(t) and (t, )
        got = await until(at, 3)
        return got[0] if got else await fg.get("/controls/engines/engine[0]/throttle")

    await drag(2, 90)
    # the box's bottom row is 0.112 of the lever's travel
    closed = await throttle_at(lambda t: t < 0.15)
    check(closed < 0.15 and abs(page.values.get(THROTTLE, 0) - 16384 * closed) < 400,
          "a drag to the bottom closes the throttle of FlightGear's engine as far as the lever goes "
          "(it reads %.3f, the lever %s)" % (closed, page.values.get(THROTTLE)))
    await asyncio.sleep(4)              # the engine winds down
    rpm_idle = await fg.get("/engines/engine[0]/rpm")
    await drag(90, 2)
    full = await throttle_at(lambda t: t > 0.95)
    check(full > 0.95, "a drag to the top opens it fully (it reads %.3f)" % full)
    check(abs(page.values.get(THROTTLE, 0) - 16384 * full) < 400,
          "the throttle lever shows FlightGear's throttle (%s)" % page.values.get(THROTTLE))

    async def faster():
        rpm = await fg.get("/engines/engine[0]/rpm")
        return rpm > rpm_idle + 300 and rpm
    faster_rpm = await until(faster, 10, 0.5)
    check(bool(faster_rpm), "then FlightGear's engine speeds up (from %.0f rpm at idle to %s)"
          % (rpm_idle, faster_rpm or await fg.get("/engines/engine[0]/rpm")))

    # the altimeter's knob, right half, held 1.5 s: the setting rises in
    # FlightGear, and the altimeter's variable shows FlightGear's value
    before = await fg.get("/instrumentation/altimeter/setting-inhg")
    await page.send(type="press", x=ALTIMETER[0] + 20, y=ALTIMETER[1] + 125)
    await asyncio.sleep(1.5)
    await page.send(type="release")

    async def risen():
        v = await fg.get("/instrumentation/altimeter/setting-inhg")
        return v > before + 0.05 and v
    after = await until(risen, 3)
    check(bool(after), "the knob raises FlightGear's altimeter setting (from %.2f to %s inHg)" % (before, after))
    await asyncio.sleep(1.5)
    after = await fg.get("/instrumentation/altimeter/setting-inhg")
    shown = page.values.get(SETTING)
    check(shown is not None and abs(shown - after * 33.8638866667) < 0.6,
          "the altimeter shows FlightGear's setting (%.2f inHg, %.1f mb; token 75 is %s)"
          % (after, after * 33.8638866667, shown))



def fgfs_pids(port):
    pids = []
    for pid in os.listdir("/proc"):
        try:
            cmd = open("/proc/%s/cmdline" % pid, "rb").read().split(b"\0")
        except OSError:
            continue
        if cmd and os.path.basename(cmd[0]) == b"fgfs" and \
                any(b"127.0.0.1,%d,tcp" % port in a for a in cmd):
            pids.append(int(pid))
    return pids


async def main():
    log_path = os.path.join(work, "server.log")
    if os.path.exists(recorded):
        os.remove(recorded)
    proc = subprocess.Popen(
        ["/usr/bin/python3", SERVER, "--port", "0", "--flightgear", "--flightgear-log",
         os.path.join(work, "flightgear.log"), "--flightgear-record", recorded, "--flights", work,
         "--command", LIVE_HOST, "--dist", MODULES,
         "live", "--panel", os.path.join(ROOT, "panels", "default.panel")],
        stdout=subprocess.PIPE, stderr=open(log_path, "w"), text=True, env=dict(os.environ, DISPLAY=""))
    try:
        line = proc.stdout.readline()
        m = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
        if not m:
            sys.exit("the server did not start: %r\n%s" % (line, open(log_path).read()))
        server = "http://127.0.0.1:%s" % m.group(1)
        fg_port = int(re.search(r"127\.0\.0\.1:(\d+);", open(log_path).read()).group(1))
        started = time.monotonic()

        async def answers():
            return "FlightGear drives the panel" in open(log_path).read()
        if not await until(answers, JOIN_TIMEOUT, 1):
            sys.exit("FlightGear did not answer in %d s\n%s" % (JOIN_TIMEOUT, open(log_path).read()))
        print("FlightGear answered %.0f s after the server started" % (time.monotonic() - started))
        # one page open throughout, FlightGear killed in mid-flight included
        async with aiohttp.ClientSession() as session:
            page = Page()
            await page.open(session, server)
            await run(page, fg_port)

            # FlightGear killed in mid-flight: the page says so, the gauges
            # keep their values, the serve goes on
            pids = fgfs_pids(fg_port)
            check(bool(pids), "the server's FlightGear is running")
            for pid in pids:
                os.kill(pid, signal.SIGKILL)

            async def told():
                return page.notice and not page.notice["joined"]
            check(bool(await until(told, 3)) and not page.task.done(),
                  "the open page is told within 3 s that FlightGear is gone (%s; its reader %s)"
                  % (page.notice, "ended" if page.task.done() else "reading"))
            kept = page.values.get(ALTITUDE)
            frames = page.frames
            await asyncio.sleep(1.5)
            check(page.values.get(ALTITUDE) == kept and page.frames > frames,
                  "the gauges keep their last values while the page still has frames (%d more)"
                  % (page.frames - frames))
            check(proc.poll() is None, "the serve goes on")

            # the flight the host recorded meanwhile replays in the page
            # without FlightGear: its first airspeed, then its last
            lines = [line.split() for line in open(recorded)]
            speeds = []
            for w in lines:
                if w[:1] == ["at"] and w[3] == "airspeed_kt":
                    speeds.append(float(w[4]))
                elif w[:1] == ["from"] and w[5] == "airspeed_kt":
                    speeds += [float(w[6]), float(w[7])]
            length = float(lines[-1][1]) if lines and lines[-1][:1] == ["end"] else 0
            check(length > 5 and len(speeds) > 1 and max(speeds) - min(speeds) > 1,
                  "the host records FlightGear's flight as it flies (%.1f s so far, airspeeds %.1f to %.1f kt)"
                  % (length, min(speeds or [0]), max(speeds or [0])))
            del page.airspeeds[:]
            await page.send(type="flights")
            await page.send(type="fly", flight="recorded")
            await page.send(type="play")

            async def replayed():
                seen = page.airspeeds
                # a recording's first sample may be the host's value from
                # before FlightGear's first airspeed, a step the ramp after it
                # replaces at the same time, which no frame shows: either
                # counts as the start
                i = next((n for n, v in enumerate(seen) if any(abs(v - s) < 0.3 for s in speeds[:2])), None)
                return i is not None and any(abs(v - speeds[-1]) < 0.01 for v in seen[i:])
            check(bool(speeds) and bool(await until(replayed, 30, 0.25)),
                  "the page plays it: the airspeed goes from its first recorded value to its last (%s)"
                  % [r for r in page.replies if not r.get("ok", True) or r.get("type") == "error"][:2])
            page.task.cancel()
    finally:
        if proc.poll() is None:
            proc.send_signal(signal.SIGINT)
        try:
            code = proc.wait(30)
        except subprocess.TimeoutExpired:
            proc.kill()
            code = None
    check(code == 0, "the server stops cleanly on SIGINT (%s)" % code)
    last = open(recorded).read().splitlines()[-1:]
    check(last[:1] and last[0].startswith("end "), "the recording ends with its end (%s)" % last)
    check(not fgfs_pids(fg_port), "no FlightGear outlives the serve")


if __name__ == "__main__":
    if not (shutil.which("fgfs") or os.access("/usr/games/fgfs", os.X_OK)):
        print("skipped: FlightGear is not installed (tools/setup installs Debian's flightgear)")
        sys.exit(77)
    os.makedirs(work, exist_ok=True)
    asyncio.run(main())
    print("%d failed" % len(failures) if failures else "all passed")
    sys.exit(1 if failures else 0)
