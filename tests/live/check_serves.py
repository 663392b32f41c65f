#!/usr/bin/python3
"""Two `tools/panelhost serve`s of one build tree side by side, with the
shipped modules under the real host:

- both start together, each with a live host of its own;
- a serve of a panel file that does not exist, and one of a panel file
  with a module no file has, each fail at once with one line naming the
  file, and the running serve goes on framing;
- the first serve stopped (SIGINT) ends with its own host, and the other
  still answers over its WebSocket, its host framing, until it is
  stopped in turn;
- a serve of a module that never returns from a call, or crashes its
  host, ends with one line naming the module and the call, and leaves
  nothing of its host behind.

usage: check_serves.py PANELHOST WORK_DIR     (KX_BUILD, KX_DIST, KX_HOST set)
"""
import asyncio
import os
import re
import signal
import subprocess
import sys
import time

import aiohttp

from processes import alive, host_of, processes, session_left

panelhost = os.path.abspath(sys.argv[1])
work = os.path.abspath(sys.argv[2])
os.makedirs(work, exist_ok=True)
PANEL = os.path.join(os.path.dirname(os.path.dirname(panelhost)), "panels", "default.panel")
QUICK = 5           # seconds a failing serve may take, Wine's start-up included
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


class Serve:
    def __init__(self, name, *args):
        self.log = os.path.join(work, name + ".log")
        self.started = time.monotonic()
        self.proc = subprocess.Popen([panelhost, "serve", "--port", "0"] + list(args),
                                     stdout=subprocess.PIPE, stderr=open(self.log, "w"), text=True)
        self.url = None

    def address(self):
        """The page's address once the serve says it (None: it did not)."""
        line = self.proc.stdout.readline()
        m = re.search(r"http://127\.0\.0\.1:\d+", line)
        self.url = m and m.group(0)
        return self.url

    def logged(self):
        return open(self.log).read()

    def end(self, timeout=30):
        """Exit status within the timeout (None: killed then)."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return None


async def frames_seen(url, seconds=1.0):
    """Binary frames received in the time, the panel kept moving by setting
    the airspeed (None: the socket could not be opened)."""
    n = 0
    try:
        async with aiohttp.ClientSession() as s:
            async with s.ws_connect(url + "/ws", headers={"Origin": url}) as ws:
                end = time.monotonic() + seconds
                knots = 40
                while time.monotonic() < end:
                    knots = 40 + (knots + 7) % 120
                    await ws.send_json({"type": "set", "token": 61, "value": knots})
                    try:
                        msg = await ws.receive(timeout=max(0.01, min(0.1, end - time.monotonic())))
                    except asyncio.TimeoutError:
                        continue
                    if msg.type == aiohttp.WSMsgType.BINARY:
                        n += 1
                    elif msg.type in (aiohttp.WSMsgType.CLOSE, aiohttp.WSMsgType.CLOSED, aiohttp.WSMsgType.ERROR):
                        break
    except (aiohttp.ClientError, OSError):
        return None
    return n


def frames(url):
    return asyncio.run(frames_seen(url))


def fails_at_once(serve, named, expected):
    """A serve that fails at once: 1 when the server refuses what it was
    given, 2 when the host does, with its one line."""
    status = serve.end()
    took = time.monotonic() - serve.started
    lines = serve.logged().splitlines()
    check(status == expected and took < QUICK,
          "a serve of %s fails within %d s (exit status %s, %.1f s)" % (named, QUICK, status, took))
    check(len(lines) == 1 and os.path.basename(named) in lines[0],
          "with one line naming the file: %r" % lines)


# (broken module, what the serve's last line says of it)
BROKEN = [
    ("loop_in_init", r"loop_in_init\.gau: its service routine for pre-initialise \(4\) did not return within 5 s$"),
    ("loop_in_entry", r"loop_in_entry\.gau: its entry routine \(attach\) did not return within 5 s$"),
    ("loop_in_frame", r"loop_in_frame\.gau: its service routine for pre-draw \(10\) did not return within 5 s$"),
    ("crash_in_frame", r"crash_in_frame\.gau: its service routine for pre-draw \(10\) crashed \(exception 0xC0000005\)$"),
]


def broken_modules():
    bad = os.path.join(os.environ["KX_BUILD"], "win", "tests", "faults", "bad")
    for fault, says in BROKEN:
        module = os.path.join(bad, fault + ".gau")
        serve = Serve(fault, module)
        host = None
        end = time.monotonic() + 10
        while host is None and serve.proc.poll() is None and time.monotonic() < end:
            host = host_of(serve.proc.pid)
            time.sleep(0.05)
        status = serve.end(60)
        time.sleep(0.5)
        lines = serve.logged().strip().splitlines()
        # the host may have ended before it was seen: none that names the module is left
        left = (session_left(host) if host else []) + named(module)
        check(status == 2 and lines and re.search(says, lines[-1]) and "Traceback" not in serve.logged() and
              "Register dump" not in serve.logged() and not left,
              "a serve of %s ends (%s) with %r, nothing left of its host (%s)" % (fault, status, lines[-1:], left))


def named(module):
    """The live processes whose command line names the module."""
    out = []
    for p in processes():
        try:
            if module.encode() in open("/proc/%d/cmdline" % p, "rb").read() and alive(p):
                out.append(p)
        except OSError:
            pass
    return out


def main():
    bad = os.path.join(work, "misspelt.panel")
    with open(bad, "w") as f:
        f.write("size 200 200\ngauge kx_nosuch 0 0\n")
    missing = os.path.join(work, "absent.panel")

    first, second = Serve("first", PANEL), Serve("second", PANEL)
    try:
        check(first.address() and second.address(), "two serves of one tree start together (%s, %s)"
              % (first.url, second.url))
        if not (first.url and second.url):
            print(first.logged() + second.logged())
            return
        hosts = host_of(first.proc.pid), host_of(second.proc.pid)
        check(None not in hosts and hosts[0] != hosts[1], "each with a host of its own %s" % (hosts,))
        seen = frames(second.url)
        check(seen and seen > 5, "the second serve frames (%s frames in a second)" % seen)

        fails_at_once(Serve("absent", missing), missing, 1)
        fails_at_once(Serve("misspelt", bad), bad, 2)
        seen = frames(second.url)
        check(seen and seen > 5, "after them the second serve still frames (%s in a second)" % seen)

        first.proc.send_signal(signal.SIGINT)
        status = first.end()
        check(status == 0, "SIGINT stops the first serve, exit status 0 (%s)" % status)
        check(hosts[0] and not session_left(hosts[0]), "its host and what it started have ended")
        seen = frames(second.url)
        check(seen and seen > 5, "the second serve still answers and frames (%s in a second)" % seen)
        check(hosts[1] and hosts[1] in session_left(hosts[1]) and second.proc.poll() is None,
              "its host and server run on")
        second.proc.send_signal(signal.SIGINT)
        status = second.end()
        check(status == 0, "then SIGINT stops the second, exit status 0 (%s)" % status)
        check(hosts[1] and not session_left(hosts[1]), "and so have its host and what it started")
    finally:
        for serve in (first, second):
            if serve.proc.poll() is None:
                serve.proc.kill()
    if failures:
        print("serve logs:\n" + first.logged() + second.logged())


main()
broken_modules()
print("%d failed" % len(failures) if failures else "all passed")
sys.exit(1 if failures else 0)
