#!/usr/bin/python3
"""The live panel's web server over the real live host of the native tree
(tests/live/live_host.cpp) behind a thin proxy (proxy.py) that writes down
every command the host gets and stands in for a slow or a dying host: only
the page's files are served; a bad message gets an error reply and a line
in the log and never reaches the host as a command (the messages are
checked by the host's own rows); a browser that goes away holding the
button releases it and another browser's pointer does not move it; two
browsers get the same frames, the host's bytes as they are; a browser that
falls behind has its frames dropped for the host's whole frame; the server
ends with its host, and on SIGINT ends it.  The simulation's and the
panel's messages reach the host as its commands, a flight only by a name
the server offers, and a refusal of the host comes back as an error reply.
A recorded script is served by the name the host gave and nothing else;
watched files are reloaded when they change, a module by its gauge, the
panel file whole, and not while the watch is off.

usage: check_server.py LIVE_HOST MODULES_DIR WORK_DIR
"""
import asyncio
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time

import struct

import aiohttp

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "..", "host", "web", "server.py")
sys.path.insert(0, HERE)
import frames as host_frames       # noqa: E402
import processes                   # noqa: E402
LIVE_HOST = os.path.abspath(sys.argv[1])
MODULES = os.path.abspath(sys.argv[2])
work = os.path.abspath(sys.argv[3])
os.makedirs(work, exist_ok=True)
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


FLIGHTS = os.path.join(work, "flights")
DIST = os.path.join(work, "dist")
PANEL = os.path.join(work, "edit.panel")
PANEL_TEXT = """# a panel to edit
size 300 200

gauge kx_ASI 10 20   # the airspeed indicator
# the quadrant, scaled
gauge kx_quadrant 180 0 width 100
"""


def fixtures():
    os.makedirs(FLIGHTS, exist_ok=True)
    os.makedirs(DIST, exist_ok=True)
    for name, text in [("short.flight", "end 2\n"), ("with space.flight", "end 1\n"),
                       ("notes.txt", ""), (".hidden.flight", "end 1\n")]:
        with open(os.path.join(FLIGHTS, name), "w") as f:
            f.write(text)
    # what the chooser must not offer: links in and out of the folder (a
    # hard one to a file beside it), device names, a folder
    def link(kind, target, name):
        path = os.path.join(FLIGHTS, name)
        if os.path.lexists(path):
            os.remove(path)
        kind(target, path)
    link(os.symlink, "/etc/passwd", "passwd.flight")
    link(os.symlink, "short.flight", "inside.flight")
    with open(os.path.join(work, "outside.flight"), "w") as f:
        f.write("end 3\n")
    link(os.link, os.path.join(work, "outside.flight"), "twin.flight")
    for name in ["aux.flight", "COM1.flight", "nul.x.flight", "Lpt9.flight"]:
        with open(os.path.join(FLIGHTS, name), "w") as f:
            f.write("end 1\n")
    os.makedirs(os.path.join(FLIGHTS, "folder.flight"), exist_ok=True)
    # the native modules, in a folder of the test's own, whose files the
    # watch may change (each with its resource script, which names its bitmaps)
    for module in ["kx_ASI", "kx_DG", "kx_quadrant"]:
        for ext in (".so", ".rc"):
            shutil.copyfile(os.path.join(MODULES, module + ext), os.path.join(DIST, module + ext))
    with open(PANEL, "w") as f:
        f.write(PANEL_TEXT)


class Server:
    """The server over the live host behind the proxy; its log and the
    proxy's record of the host's commands.  With `program` the server makes
    the host's command line itself; without, it is given `host_args`.
    `proxy` are the proxy's options (a slow or a dying host)."""

    def __init__(self, name, args=(), host_args=(), program=False, proxy=(), flights=FLIGHTS):
        self.record = os.path.join(work, name + ".commands")
        self.log = os.path.join(work, name + ".log")
        open(self.record, "w").close()
        host = ["/usr/bin/python3", os.path.join(HERE, "proxy.py"), self.record] + list(proxy) + \
            ["--run", LIVE_HOST, "--dist", DIST]
        if program:
            wrapper = os.path.join(work, name + ".host")
            with open(wrapper, "w") as f:
                f.write("#!/bin/sh\nexec %s \"$@\"\n" % " ".join("'%s'" % a for a in host))
            os.chmod(wrapper, 0o755)
            command = ["--dist", DIST, "--host", wrapper]
        else:
            command = ["--command"] + host + list(host_args)
        self.proc = subprocess.Popen(
            ["/usr/bin/python3", SERVER, "--port", "0", "--flights", flights] + list(args) + command,
            stdout=subprocess.PIPE, stderr=open(self.log, "w"), text=True)
        line = self.proc.stdout.readline()
        m = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
        if not m:
            sys.exit("the server did not start: %r\n%s" % (line, open(self.log).read()))
        self.port = int(m.group(1))
        self.url = "http://127.0.0.1:%d" % self.port

    def commands(self):
        return open(self.record).read().splitlines()

    def logged(self):
        return open(self.log).read()

    def stop(self, sig=signal.SIGINT):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
        try:
            return self.proc.wait(15)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return None


async def next_json(ws, kind, timeout=5):
    """The next text message of one type, skipping frames and others."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        msg = await ws.receive(timeout=end - time.monotonic())
        if msg.type == aiohttp.WSMsgType.TEXT:
            m = json.loads(msg.data)
            if m.get("type") == kind:
                return m
        elif msg.type in (aiohttp.WSMsgType.CLOSE, aiohttp.WSMsgType.CLOSED, aiohttp.WSMsgType.ERROR):
            return None
    return None


async def frames(ws, n, timeout=5):
    out = []
    end = time.monotonic() + timeout
    while len(out) < n and time.monotonic() < end:
        msg = await ws.receive(timeout=end - time.monotonic())
        if msg.type == aiohttp.WSMsgType.BINARY:
            out.append(msg.data)
    return out


async def until(predicate, timeout=5):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return True
        await asyncio.sleep(0.05)
    return predicate()


async def get(server, path):
    """Status and body of a GET of the path as it stands (no client
    normalises it)."""
    reader, writer = await asyncio.open_connection("127.0.0.1", server.port)
    writer.write(("GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nConnection: close\r\n\r\n"
                  % (path, server.port)).encode())
    response = await reader.read()
    writer.close()
    head, _, body = response.partition(b"\r\n\r\n")
    return int(head.split()[1]), body


async def files_only(server):
    for path in ["/", "/index.html", "/live.js", "/live.css", "/cursor-up.svg"]:
        status, _ = await get(server, path)
        check(status == 200, "GET %s is served (%d)" % (path, status))
    for path in ["/server.py", "/../server.py", "/%2e%2e/server.py", "/..%2fserver.py", "/./server.py",
                 "/live/index.html", "/index.html/", "/etc/passwd", "/%2fetc%2fpasswd", "//etc/passwd",
                 "/.git", "/favicon.ico", "/ws/x", "/index.html%00"]:
        status, body = await get(server, path)
        check(status == 404 and b"import" not in body and b"root:" not in body, "GET %s is 404 (%d)" % (path, status))
    async with aiohttp.ClientSession() as s:
        # a page of another site may not drive the panel from the user's browser
        for headers in [{"Origin": "http://example.invalid"}, {"Host": "attacker.invalid:%d" % server.port}, {}]:
            try:
                async with s.ws_connect(server.url + "/ws", headers=headers):
                    refused = False
            except aiohttp.WSServerHandshakeError as e:
                refused = e.status == 403
            check(refused, "a WebSocket with %s is refused" % (headers or "no Origin"))
    # every route checks Host as the WebSocket does, and Origin where one is named
    for headers in ["Host: evil.example\r\n", "Host: 127.0.0.1:%d\r\nOrigin: http://evil.example\r\n" % server.port]:
        status, _ = await raw_get(server, "/index.html", headers)
        check(status == 403, "GET /index.html with %r is refused (%d)" % (headers.strip(), status))


async def raw_get(server, path, headers):
    reader, writer = await asyncio.open_connection("127.0.0.1", server.port)
    writer.write(("GET %s HTTP/1.1\r\n%sConnection: close\r\n\r\n" % (path, headers)).encode())
    response = await reader.read()
    writer.close()
    return int(response.split()[1]), response.partition(b"\r\n\r\n")[2]


# (message as sent, what the error says)
BAD_MESSAGES = [
    ("not json", "not a JSON object"),
    ("[1, 2]", "not a JSON object"),
    ('"press"', "not a JSON object"),
    ('{"type": "warp"}', "unknown message type"),
    ('{"x": 1}', "unknown message type"),
    ('{"type": "press", "x": "1", "y": 2}', "x must be"),
    ('{"type": "press", "x": 1.5, "y": 2}', "x must be"),
    ('{"type": "press", "x": true, "y": 2}', "x must be"),
    ('{"type": "move", "x": 1, "y": 4294967296}', "y must be"),
    ('{"type": "set", "token": 0, "value": 1}', "token must be"),
    ('{"type": "set", "token": 74}', "not a number"),
    ('{"type": "set", "token": 74, "value": "1 kill"}', "could not convert"),
    ('{"type": "set", "token": 74, "value": "1\\nkill"}', "could not convert"),
    ('{"type": "set", "token": 74, "value": [1]}', "not a number"),
    ('{"type": "sound", "library": "maybe"}', "library must be"),
    ('{"type": "simulation", "on": "yes"}', "on must be"),
    ('{"type": "simulation", "on": 1}', "on must be"),
    ('{"type": "rate", "rate": 0}', "rate must be"),
    ('{"type": "rate", "rate": 1001}', "rate must be"),
    ('{"type": "rate", "rate": 2.5}', "rate must be"),
    ('{"type": "rate"}', "rate must be"),
    ('{"type": "drawn", "frame": -1, "late": 0}', "frame must be"),
    ('{"type": "drawn", "frame": 4294967296, "late": 0}', "frame must be"),
    ('{"type": "drawn", "frame": 3}', "late must be"),
    ('{"type": "drawn", "frame": 3, "late": 1001}', "late must be"),
    ('{"type": "fly", "flight": "nope"}', "flight must be one of short"),
    ('{"type": "fly", "flight": "short.flight"}', "flight must be"),
    ('{"type": "fly", "flight": "../flights/short"}', "flight must be"),
    ('{"type": "fly", "flight": "%s"}' % os.path.join(FLIGHTS, "short.flight"), "flight must be"),
    ('{"type": "fly", "flight": "with space"}', "flight must be"),
    ('{"type": "fly", "flight": ".hidden"}', "flight must be"),
    ('{"type": "fly", "flight": ["short"]}', "flight must be"),
    ('{"type": "fly"}', "flight must be"),
    ('{"type": "fly", "flight": "passwd"}', "flight must be one of short"),
    ('{"type": "fly", "flight": "inside"}', "flight must be one of short"),
    ('{"type": "fly", "flight": "twin"}', "flight must be one of short"),
    ('{"type": "fly", "flight": "aux"}', "flight must be one of short"),
    ('{"type": "fly", "flight": "COM1"}', "flight must be one of short"),
    ('{"type": "fly", "flight": "folder"}', "flight must be one of short"),
    ('{"type": "place", "gauge": 1, "x": 0, "y": 0, "width": 0}', "gauge must be"),   # the panel has one
    ('{"type": "place", "gauge": -1, "x": 0, "y": 0, "width": 0}', "gauge must be"),
    ('{"type": "place", "gauge": 0, "x": -1, "y": 0, "width": 0}', "x must be"),
    ('{"type": "place", "gauge": 0, "x": 0, "y": 4096, "width": 0}', "y must be"),
    ('{"type": "place", "gauge": 0, "x": 0, "y": 0, "width": 4097}', "width must be"),
    ('{"type": "place", "gauge": 0, "x": 0, "y": 0, "width": -1}', "width must be"),
    ('{"type": "place", "gauge": 0, "x": 0, "y": 0}', "width must be"),
    ('{"type": "place", "gauge": 0, "x": "1 1", "y": 0, "width": 0}', "x must be"),
    ('{"type": "set", "token": 74, "value": 1%s}' % ("0" * 400), "too large"),
    ('{"type": "place", "gauge": 0, "x": 1%s, "y": 0, "width": 0}' % ("0" * 400), "x must be"),
    ('{"type": "set", "token": 74, "value": %s1%s}' % ("[" * 1000, "]" * 1000), "nested too deep"),
    ("[" * 1000 + "]" * 1000, "nested too deep"),
]


async def bad_messages(server):
    async with aiohttp.ClientSession() as s:
        # offered permessage-deflate, as a browser does, and not given it:
        # deflating every frame for every browser would cost the frame loop
        async with s.ws_connect(server.url + "/ws", origin=server.url, compress=15) as ws:
            check(ws.compress == 0, "frames go to a browser uncompressed (compress %s)" % ws.compress)
        async with s.ws_connect(server.url + "/ws", origin=server.url) as ws:
            hello = await next_json(ws, "hello")
            check(hello is not None and "names" in hello, "a browser is greeted with the names")
            check(hello and hello["flights"] == ["short"],
                  "the flights offered are the .flight files with fit names (%s)" % (hello and hello["flights"]))
            for text, says in BAD_MESSAGES:
                await ws.send_str(text)
                m = await next_json(ws, "error")
                check(m is not None and says in m["error"], "%s gets an error reply (%s)" % (
                    text if len(text) < 80 else text[:60] + "... (%d bytes)" % len(text), m and m["error"]))
            await ws.send_bytes(b"\x00\x01")
            m = await next_json(ws, "error")
            check(m is not None, "a binary message gets an error reply")
            # the connection still works
            await ws.send_str(json.dumps({"type": "set", "token": 74, "value": "nan", "id": 7}))
            m = await next_json(ws, "reply")
            check(m is not None and m["id"] == 7 and m["ok"] and m["text"] == "ok set 74 nan",
                  "after them a good message is answered (%s)" % m)
    commands = server.commands()
    check(not any("kill" in c or c.split()[:1] in (["simulation"], ["rate"], ["fly"], ["place"], ["drawn"])
                  for c in commands), "no bad message reached the host as a command")
    check("set 74 nan" in commands, "the good one did")
    logged = server.logged().count("bad message")
    check(1 <= logged < len(BAD_MESSAGES) and "Traceback" not in server.logged(),
          "bad messages are logged, a kind of fault a line a second at most (%d lines for %d)"
          % (logged, len(BAD_MESSAGES) + 1))


async def the_button(server):
    async with aiohttp.ClientSession() as s:
        a = await s.ws_connect(server.url + "/ws", origin=server.url)
        b = await s.ws_connect(server.url + "/ws", origin=server.url)
        await a.send_str('{"type": "press", "x": 1, "y": 1}')
        await a.send_str('{"type": "move", "x": 2, "y": 3}')
        await b.send_str('{"type": "move", "x": 9, "y": 9}')
        await b.send_str('{"type": "release"}')
        await a.send_str('{"type": "move", "x": 2, "y": 4}')
        await until(lambda: "move 2 4" in server.commands())
        c = server.commands()
        check("move 9 9" not in c and c.count("release") == 0,
              "another browser's pointer neither moves nor releases the button")
        await a.close()         # mid-drag
        def released():
            c = server.commands()
            return "release" in c[c.index("move 2 4") + 1:]
        check(await until(released), "a browser that goes away mid-drag releases the button")
        await b.close()


async def two_browsers(server):
    async with aiohttp.ClientSession() as s:
        a = await s.ws_connect(server.url + "/ws", origin=server.url)
        b = await s.ws_connect(server.url + "/ws", origin=server.url)
        await next_json(a, "hello")
        await next_json(b, "hello")
        first = [host_frames.parts(f) for f in await frames(a, 1) + await frames(b, 1)]
        check(len(first) == 2 and all(f["whole"] and f["state"]["gauges"] for f in first),
              "each browser's first frame is the host's whole frame")
        await a.send_str('{"type": "set", "token": 61, "value": 200}')

        async def with_set(ws):
            for f in await frames(ws, 30):
                if "variables" in host_frames.parts(f)["state"]:
                    return f
        fa, fb = await with_set(a), await with_set(b)
        said = fa and host_frames.parts(fa)["state"]
        check(fa is not None and fa == fb and [v["token"] for v in said["variables"]] == [61] and
              float(said["variables"][0]["value"]) == 200 and set(said) == {"variables"},
              "a value one browser sets comes to both in the same frame, as the one variable that changed (%s)"
              % said)
        fa = await frames(a, 30)
        fb = await frames(b, 30)
        same = [f for f in fa if f in fb]
        check(len(fa) == 30 and len(same) >= 20, "both get the same frames (%d of %d)" % (len(same), len(fa)))
        numbers = [host_frames.parts(f)["number"] for f in fa]
        check(numbers == sorted(numbers) and len(set(numbers)) == len(numbers), "frames come in order")
        await a.close()
        await b.close()


def resident(pid):
    """Kilobytes of memory the process holds."""
    for line in open("/proc/%d/status" % pid):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def frames_counted(ws, box):
    """Counts the frames the browser gets into box[0] until it is closed."""
    async def count():
        async for msg in ws:
            if msg.type == aiohttp.WSMsgType.BINARY:
                box[0] += 1
    return asyncio.ensure_future(count())


async def rate(box, seconds):
    n = box[0]
    await asyncio.sleep(seconds)
    return (box[0] - n) / seconds


def moved(ws, period):
    """A browser moving the quadrant's throttle (token 128, throttle_lever)
    every `period` seconds, until cancelled."""
    async def move():
        i = 0
        while True:
            i += 1
            await ws.send_str(json.dumps({"type": "set", "token": 128, "value": 997 * i % 16384}))
            await asyncio.sleep(period)
    return asyncio.ensure_future(move())


async def input_adds_no_frames(server):
    """Sets far faster than frames, on a moving panel: each goes with the
    next frame, and the host is asked for no more than the full rate."""
    async with aiohttp.ClientSession() as s:
        ws = await s.ws_connect(server.url + "/ws", origin=server.url)
        reading = frames_counted(ws, [0])

        moving = moved(ws, 0.004)
        await asyncio.sleep(1)
        before = len(server.commands())
        await asyncio.sleep(2)
        ticks = sum(1 for c in server.commands()[before:] if c.startswith("tick "))
        check(40 < ticks / 2 <= 63, "sets every 4 ms on a moving panel: %.0f frames a second, the full rate"
              % (ticks / 2))
        moving.cancel()
        reading.cancel()
        await ws.close()


async def paced_by_pages(server):
    """Pages that say what they draw pace the frames: a page that draws
    each frame a little more than a frame of the clock after it comes is
    sent no frame before it has drawn the last, and no drawn reaches the
    host; one that stops drawing holds
    the frames up no longer than PACE_LATEST, and is not waited for
    again."""
    head = struct.Struct("<4sI")
    async with aiohttp.ClientSession() as s:
        mover = await s.ws_connect(server.url + "/ws", origin=server.url)
        reading = frames_counted(mover, [0])
        moving = moved(mover, 0.004)
        ws = await s.ws_connect(server.url + "/ws", origin=server.url)
        came = asyncio.Queue()

        async def read():
            async for msg in ws:
                if msg.type == aiohttp.WSMsgType.BINARY:
                    came.put_nowait((time.monotonic(), head.unpack_from(msg.data)[1]))
        reader = asyncio.ensure_future(read())
        before = len(server.commands())
        early, drawn, said = 0, 0, 0.0
        end = time.monotonic() + 1.5
        while time.monotonic() < end:
            at, number = await asyncio.wait_for(came.get(), 2)
            if drawn and at < said:
                early += 1          # a frame came before the one before it was drawn
            # at once for a while, as a page does, so that it is waited for;
            # then longer than a frame of the clock, shorter than PACE_LATEST
            await asyncio.sleep(0.019 if at > end - 1.0 else 0.002)
            if at > end - 1.0:
                drawn += 1
            await ws.send_str(json.dumps({"type": "drawn", "frame": number, "late": 0}))
            said = time.monotonic()
        check(drawn > 30 and early <= drawn // 10,
              "a page that draws each frame 19 ms after it comes is sent none before it has drawn the last "
              "(%d drawn, %d sent early)" % (drawn, early))
        check(not any(c.startswith("drawn") for c in server.commands()[before:]), "and no drawn reaches the host")
        # it stops drawing: the next frame waits for it, once
        times = [said]
        end = said + 1.0
        while time.monotonic() < end:
            try:
                times.append((await asyncio.wait_for(came.get(), 2))[0])
            except asyncio.TimeoutError:
                break
        gaps = [b - a for a, b in zip(times, times[1:])] + [0, 0]
        check(len(gaps) > 50 and gaps[1] > 0.020,
              "one that stops drawing holds the next frame up and is then not waited for "
              "(%d frames in a second, the second %.0f ms after the first)" % (len(gaps) - 2, 1000 * gaps[1]))
        moving.cancel()
        reading.cancel()
        reader.cancel()
        await ws.close()
        await mover.close()


async def slow_and_flood(server):
    """A browser that never reads, and browsers that flood the server with
    sets, while the panel moves: the others keep getting frames and the
    server's memory stays bounded."""
    async with aiohttp.ClientSession() as s:
        watch = await s.ws_connect(server.url + "/ws", origin=server.url)
        seen = [0]
        counting = frames_counted(watch, seen)
        mover = await s.ws_connect(server.url + "/ws", origin=server.url)
        # it reads what it is sent, as a page does: a browser that reads
        # nothing is closed, and the panel would stand still
        reading = frames_counted(mover, [0])

        moving = moved(mover, 1 / 60)
        await asyncio.sleep(1)
        memory = resident(server.proc.pid)
        alone = await rate(seen, 2)

        # a browser with a small receive buffer that never reads
        slow = socket.socket()
        slow.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 2048)
        slow.connect(("127.0.0.1", server.port))
        slow.sendall(("GET /ws HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nOrigin: %s\r\nUpgrade: websocket\r\n"
                      "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                      "Sec-WebSocket-Version: 13\r\n\r\n" % (server.port, server.url)).encode())
        await asyncio.sleep(1)
        beside_slow = await rate(seen, 3)
        check(alone > 20 and beside_slow > alone / 2,
              "a browser that never reads does not hold the others up: %.0f frames a second beside it, "
              "%.0f before" % (beside_slow, alone))
        closed = await until(lambda: "read nothing" in server.logged(), 15)
        check(closed, "and it is closed when it stays behind")
        slow.close()

        # browsers that flood the server with sets and read nothing meanwhile
        floods = [await s.ws_connect(server.url + "/ws", origin=server.url) for _ in range(4)]

        async def flood(ws, k):
            for i in range(20000):
                await ws.send_str('{"type": "set", "token": %d, "value": %d}' % (1000 + (k * 20000 + i) % 5000, i))
        flooding = asyncio.ensure_future(asyncio.gather(*(flood(ws, k) for k, ws in enumerate(floods))))
        await asyncio.sleep(1)
        during = await rate(seen, 2)
        grown = resident(server.proc.pid) - memory
        check(during > alone / 2, "a flood of sets does not hold the others up: %.0f frames a second during it"
              % during)
        check(grown < 40 * 1024, "and the server's memory stays bounded (%d KB more)" % grown)
        flooding.cancel()
        await asyncio.gather(flooding, return_exceptions=True)
        m = await next_json(floods[0], "error", 15)
        check(m is not None and "too many" in m["error"], "a flooding browser is told its sets are refused (%s)"
              % (m and m["error"]))
        # they read nothing: the server ends them once they stay behind
        await asyncio.gather(*(ws.close() for ws in floods))
        after = await rate(seen, 2)
        check(after > alone / 2, "after the flood the panel keeps its rate (%.0f frames a second)" % after)
        moving.cancel()
        counting.cancel()
        reading.cancel()
        await mover.close()
        await watch.close()


class Others:
    """A browser watching a moving panel (another moves the throttle each
    frame, as a person would): its frame rate, and the server's memory."""

    def __init__(self, server):
        self.server = server

    async def __aenter__(self):
        self.session = aiohttp.ClientSession()
        self.watch = await self.session.ws_connect(self.server.url + "/ws", origin=self.server.url)
        self.seen = [0]
        self.counting = frames_counted(self.watch, self.seen)
        self.mover = await self.session.ws_connect(self.server.url + "/ws", origin=self.server.url)
        self.reading = frames_counted(self.mover, [0])
        self.moving = moved(self.mover, 1 / 60)
        await asyncio.sleep(1)
        self.alone = await rate(self.seen, 2)
        self.memory = resident(self.server.proc.pid)
        return self

    async def rate(self, seconds=2):
        return await rate(self.seen, seconds)

    def grown(self):
        return resident(self.server.proc.pid) - self.memory

    async def __aexit__(self, *exc):
        for task in (self.moving, self.counting, self.reading):
            task.cancel()
        await self.session.close()


def page(s, server):
    return s.ws_connect(server.url + "/ws", origin=server.url, max_msg_size=0)


async def drain(ws, box):
    """Reads everything a page is sent, the text replies' errors counted
    by what they say into box."""
    async for msg in ws:
        if msg.type == aiohttp.WSMsgType.TEXT:
            m = json.loads(msg.data)
            text = m.get("error") or (m.get("text") if m.get("ok") is False else None)
            if text:
                box.append(text)


def asking(ws, message):
    """A page sending the message 32 times a frame, until cancelled."""
    async def ask():
        while True:
            for _ in range(32):
                await ws.send_str(message)
            await asyncio.sleep(1 / 60)
    return asyncio.ensure_future(ask())


async def shared_variables(server):
    """Pages that set thousands of distinct tokens, 16 a frame each: every
    token that is not the panel's is refused naming the nearest, and the
    variables listed stay the panel's, so the others keep their rate."""
    async with Others(server) as others, aiohttp.ClientSession() as s:
        hello = None
        pages = [await page(s, server) for _ in range(4)]
        errors = []
        draining = [asyncio.ensure_future(drain(ws, errors)) for ws in pages]

        async def setting(ws, k):
            for i in range(1500):
                await ws.send_str('{"type": "set", "token": %d, "value": 1e300}' % (1 + k * 1500 + i))
                if i % 16 == 15:
                    await asyncio.sleep(1 / 60)
        flooding = asyncio.ensure_future(asyncio.gather(*(setting(ws, k) for k, ws in enumerate(pages))))
        await asyncio.sleep(1)
        during = await others.rate()
        await flooding
        await asyncio.sleep(0.5)
        after = await others.rate()
        async with page(s, server) as ws:
            hello = await next_json(ws, "hello")
            whole = host_frames.parts((await frames(ws, 1))[0])["state"]
        listed = len(whole.get("variables", []))
        named = len(hello["names"]["tokens"])
        refusal = next((e for e in errors if "no variable of this panel" in e), "")
        check(listed <= named + 64 and "nearest" in refusal,
              "6,000 distinct tokens set: the panel lists %d variables (%d named); one not the panel's is refused: %s"
              % (listed, named, refusal))
        check(during > 0.75 * others.alone and after > 0.75 * others.alone and others.grown() < 20 * 1024,
              "the others keep their rate: %.0f frames a second during, %.0f after, %.0f before; "
              "the server's memory %d KB more" % (during, after, others.alone, others.grown()))
        for t in draining:
            t.cancel()


async def shared_reloads(server):
    """A page that keeps asking for a reload, 32 waiting at a time: it is
    refused past its share and the others keep their rate."""
    async with Others(server) as others, aiohttp.ClientSession() as s:
        ws = await page(s, server)
        errors = []
        draining = asyncio.ensure_future(drain(ws, errors))
        before = len(server.commands())
        flooding = asking(ws, '{"type": "reload"}')
        await asyncio.sleep(0.5)
        during = await others.rate(3)
        flooding.cancel()
        reloads = sum(1 for c in server.commands()[before:] if c.startswith("reload"))
        check(during > 0.75 * others.alone and reloads <= 16 and any("too many reload" in e for e in errors),
              "a page asking for reloads without end: %d reloads in 3.5 s, the others %.0f frames a second "
              "(%.0f before); the server's memory %d KB more" % (reloads, during, others.alone, others.grown()))
        draining.cancel()
        await ws.close()


async def shared_flights(server, folder):
    """A folder of 3,000 flights and a page asking for them 32 times a
    frame: the folder is read once until it changes, off the frame loop,
    and the others keep their rate."""
    async with Others(server) as others, aiohttp.ClientSession() as s:
        ws = await page(s, server)
        lists = []

        async def reading():
            async for msg in ws:
                if msg.type == aiohttp.WSMsgType.TEXT:
                    m = json.loads(msg.data)
                    if m["type"] == "flights":
                        lists.append(len(m["flights"]))
        read = asyncio.ensure_future(reading())
        flooding = asking(ws, '{"type": "flights"}')
        await asyncio.sleep(0.5)
        during = await others.rate(3)
        with open(os.path.join(folder, "added.flight"), "w") as f:
            f.write("end 1\n")
        await asyncio.sleep(0.2)
        flooding.cancel()
        await asyncio.sleep(1.2)        # a share's time
        await ws.send_str('{"type": "flights"}')
        await asyncio.sleep(0.5)
        check(during > 0.75 * others.alone and lists and lists[-1] == 3001,
              "a page asking for 3,000 flights 32 times a frame: the others %.0f frames a second (%.0f before); "
              "a flight added is offered (%s); the server's memory %d KB more"
              % (during, others.alone, lists[-1:], others.grown()))
        read.cancel()
        await ws.close()


async def bounded_log(server):
    """Bad requests by the thousand: the log grows by a line a kind of
    fault a second, a count beside it, and no traceback."""
    size = os.path.getsize(server.log)
    long_path = "/" + "a" * 9000

    async def bad_get():
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", server.port)
            writer.write(("GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % (long_path, server.port)).encode())
            await reader.read()
            writer.close()
        except OSError:
            pass
    for _ in range(30):
        await asyncio.gather(*(bad_get() for _ in range(100)))
    async with aiohttp.ClientSession() as s:
        async with page(s, server) as ws:
            for i in range(3000):
                await ws.send_str("not json %d" % i)
            await asyncio.sleep(1.5)
            await ws.send_str("not json, once more")
            await next_json(ws, "error")
    await asyncio.sleep(0.3)
    grown = os.path.getsize(server.log) - size
    text = open(server.log).read()
    check(grown < 16 * 1024 and "Traceback" not in text and "more like it" in text,
          "3,000 long GETs and 3,000 bad messages grow the log by %d bytes, counted, no traceback" % grown)


async def idle_connections(server):
    """Connections that never finish their request: past the bound the
    oldest idle one makes room, a browser still gets in, and each is
    closed once it has asked nothing for the idle time."""
    idle = []
    for _ in range(400):
        c = socket.socket()
        c.setblocking(False)
        try:
            c.connect(("127.0.0.1", server.port))
        except BlockingIOError:
            pass
        idle.append(c)
    await asyncio.sleep(0.5)
    for c in idle:
        try:
            c.send(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n")
        except OSError:
            pass
    async with aiohttp.ClientSession() as s:
        try:
            async with page(s, server) as ws:
                hello = await next_json(ws, "hello")
        except aiohttp.ClientError:
            hello = None
    check(hello is not None, "a browser gets in beside 400 idle connections")

    def closed(c):
        try:
            return c.recv(1 << 16) == b""
        except BlockingIOError:
            return False
        except OSError:
            return True
    # one whose handshake the full backlog held back (its SYN sent again
    # seconds later) is taken late, and idle from then on
    await until(lambda: all(closed(c) for c in idle), 30)
    left = sum(1 for c in idle if not closed(c))
    check(left == 0, "idle connections are closed (%d of 400 left open)" % left)
    for c in idle:
        c.close()


def children(pid):
    return [p for p in processes.processes() if (processes.stat(p) or (0, 0, 0))[1] == pid]


async def nothing_outlives():
    """However the serve ends, nothing it started is left: a host that
    never answers init, a first tick that fails, the server killed."""
    for name, proxy, sig in [("hang", ["--hang-on", "init"], signal.SIGTERM),
                             ("hang-hup", ["--hang-on", "init"], signal.SIGHUP),
                             ("first-tick", ["--die-on", "tick 0"], None)]:
        record = os.path.join(work, name + ".commands")
        log_path = os.path.join(work, name + ".log")
        open(record, "w").close()
        server = subprocess.Popen(
            ["/usr/bin/python3", SERVER, "--port", "0", "--command", "/usr/bin/python3",
             os.path.join(HERE, "proxy.py"), record] + proxy + ["--run", LIVE_HOST, "--dist", DIST, "live", "kx_ASI"],
            stdout=subprocess.PIPE, stderr=open(log_path, "w"), text=True)
        await until(lambda: any(c.startswith("init") or c.startswith("tick 0")
                                for c in open(record).read().splitlines()) if os.path.exists(record) else False, 10)
        started = children(server.pid)
        started += [g for c in started for g in children(c)]
        if sig is not None:
            server.send_signal(sig)
        status = processes.ended(server, 15)
        await asyncio.sleep(0.3)
        left = [p for p in started if processes.alive(p)]
        err = open(log_path).read().strip()
        check(status == 1 and "Traceback" not in err and not left,
              "%s: the serve ends (%s) in a line (%r), nothing left of %s" % (name, status, err.splitlines()[-1:], started))
        for p in left:
            os.kill(p, signal.SIGKILL)
    server = Server("killed", host_args=["live", "kx_ASI"])
    started = children(server.proc.pid)
    started += [g for c in started for g in children(c)]
    server.proc.kill()
    server.proc.wait()
    await until(lambda: not any(processes.alive(p) for p in started), 5)
    left = [p for p in started if processes.alive(p)]
    check(started and not left, "a server killed leaves nothing of %s (%s)" % (started, left))
    for p in left:
        os.kill(p, signal.SIGKILL)


def noise_plate(path, side):
    """A PNG of `side` pixels a side of noise: every pixel its own."""
    import zlib
    row = side * 3
    data = os.urandom(row * side)
    raw = b"".join(b"\0" + data[y * row:(y + 1) * row] for y in range(side))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 0)) + chunk(b"IEND", b""))


async def largest_panel():
    """The largest panel the host takes, every pixel its own, reaches a
    browser whole."""
    folder = os.path.join(work, "large")
    os.makedirs(folder, exist_ok=True)
    noise_plate(os.path.join(folder, "noise.png"), 4096)
    panel = os.path.join(folder, "large.panel")
    with open(panel, "w") as f:
        f.write("size 4096 4096\nplate noise.png\ngauge kx_ASI 0 0 width 8\n")
    server = Server("large", host_args=["live", "--panel", panel])
    try:
        async with aiohttp.ClientSession() as s:
            async with page(s, server) as ws:
                got = await frames(ws, 1, 60)
        first = host_frames.parts(got[0]) if got else None
        check(first is not None and first["whole"] and len(got[0]) > 64 << 20 and server.proc.poll() is None,
              "a 4096 x 4096 panel of noise reaches a browser whole (%s bytes), the server still serving (%s)"
              % (got and len(got[0]), server.proc.poll()))
    finally:
        server.stop()
    shutil.rmtree(folder)


def falling_behind():
    """A browser that reads less than the frames come: past the bound its
    waiting frames are dropped, their events counted, and its next frame
    is the host's whole frame, told after the count; the frames are the
    host's bytes throughout."""
    sys.path.insert(0, os.path.dirname(SERVER))
    import server
    c = server.Client(None, None, "test")
    c.post_frame(b"whole", 0, 1 << 20, True)
    kept = [b"f%d" % i for i in range(server.MAX_FRAMES_WAITING - 1)]
    for f in kept:
        c.post_frame(f, 2, 1 << 20)
    check(not c.need_whole and list(c.frames) == [(b"whole", 0)] + [(f, 2) for f in kept],
          "frames up to the bound wait for a browser as the host made them")
    c.post_frame(b"one more", 1, 1 << 20)
    check(c.need_whole and not c.frames and c.dropped == 2 * len(kept) + 1,
          "one past it drops those waiting and counts their events (%d)" % c.dropped)
    c.post_frame(b"x" * 600, 0, 1000)
    c.post_frame(b"x" * 600, 3, 1000)
    check(not c.frames and c.dropped == 2 * len(kept) + 4, "so do more bytes than the bound")
    c.post_frame(b"whole again", 0, 1 << 20, True)
    check(not c.need_whole and list(c.frames) == [(b"whole again", 0)],
          "the whole frame follows, alone")


async def ask(ws, message):
    """The reply to one request with an id."""
    message["id"] = ask.n = getattr(ask, "n", 0) + 1
    await ws.send_str(json.dumps(message))
    end = time.monotonic() + 5
    while time.monotonic() < end:
        m = await next_json(ws, "reply", end - time.monotonic())
        if m is None or m["id"] == message["id"]:
            return m
    return None


async def flight_and_panel(server):
    """The simulation's and the panel's requests over a panel file: the
    host's command for each, its refusals as error replies, and the panel
    file written back."""
    async with aiohttp.ClientSession() as s:
        async with s.ws_connect(server.url + "/ws", origin=server.url) as ws:
            await next_json(ws, "hello")
            # (request, the host's command, whether the host takes it)
            for message, command, ok in [
                    ({"type": "simulation", "on": True}, "simulation on", True),
                    ({"type": "rate", "rate": 1000}, "rate 1000", True),
                    ({"type": "rate", "rate": 1}, "rate 1", True),
                    ({"type": "play"}, "play", False),              # no flight yet
                    ({"type": "fly", "flight": "short"}, "fly " + os.path.relpath(os.path.join(FLIGHTS, "short.flight")), True),
                    ({"type": "play"}, "play", True),
                    ({"type": "step"}, "step", False),              # only while paused
                    ({"type": "pause"}, "pause", True),
                    ({"type": "step"}, "step", True),
                    ({"type": "simulation", "on": False}, "simulation off", True),
                    ({"type": "place", "gauge": 1, "x": 5, "y": 6, "width": 0}, "place 1 5 6 0", True),
                    ({"type": "place", "gauge": 0, "x": 299, "y": 199, "width": 4096}, "place 0 299 199 4096", True),
                    ({"type": "place", "gauge": 0, "x": 300, "y": 0, "width": 0}, "place 0 300 0 0", False),  # off the panel
                    ({"type": "place", "gauge": 0, "x": 40, "y": 50, "width": 80}, "place 0 40 50 80", True),
                    ({"type": "save"}, "save", True)]:
                before = len(server.commands())
                m = await ask(ws, message)
                sent = [c for c in server.commands()[before:] if c.split()[0] not in ("frame", "tick", "picture", "state")]
                check(sent[:1] == [command] and m is not None and m["ok"] == ok and
                      m["text"].startswith("ok" if ok else "error"),
                      "%s sends %r, and the host's %s comes back (%s)" % (
                          message, command, "ok" if ok else "refusal", m and m["text"]))
            # a refusal comes back without an id too
            await ws.send_str('{"type": "play"}')
            await ws.send_str('{"type": "step"}')
            m = await next_json(ws, "reply")
            check(m is not None and m["id"] is None and not m["ok"] and m["text"].startswith("error step"),
                  "a refusal of a request without an id comes back too (%s)" % m)
            # the whole frame again, on asking
            await ws.send_str('{"type": "state"}')
            state = None
            for f in await frames(ws, 30):
                f = host_frames.parts(f)
                if f["whole"]:
                    state = f["state"]
                    break
            g = state["gauges"]
            check((g[0]["x"], g[0]["y"], g[0]["width"], g[1]["x"], g[1]["y"], g[1]["width"]) == (40, 50, 80, 5, 6, g[1]["native_width"])
                  and state["simulation"]["flight"]["name"] == "short" and state["simulation"]["rate"] == 1,
                  "the state shows the gauges placed and the flight chosen (%s)" % state["gauges"])
    saved = open(PANEL).read()
    check(saved == PANEL_TEXT.replace("gauge kx_ASI 10 20", "gauge kx_ASI 40 50 width 80")
          .replace("gauge kx_quadrant 180 0 width 100", "gauge kx_quadrant 5 6"),
          "save writes the panel file back, comments kept:\n" + saved)


async def recorded(server):
    """A script recorded by the host is offered by its name, as an
    attachment, from the panel file's folder; no other file or name is."""
    async with aiohttp.ClientSession() as s:
        async with s.ws_connect(server.url + "/ws", origin=server.url) as ws:
            await next_json(ws, "hello")
            m = await ask(ws, {"type": "record", "on": True})
            check(m is not None and m["ok"] and m["text"] == "ok record on", "record on is the host's (%s)" % m)
            await ask(ws, {"type": "set", "token": 61, "value": 80})
            m = await ask(ws, {"type": "record", "on": False})
            name = (m or {}).get("recorded") or ""
            check(m is not None and m["ok"] and re.fullmatch(r"edit-recorded-\d+\.txt", name) and
                  os.path.isfile(os.path.join(work, name)),
                  "record off names the script the host wrote beside the panel file (%s)" % m)
            status, body = await raw_get(server, "/recorded/" + name, "Host: evil.example\r\n")
            check(status == 403 and b"set 61" not in body,
                  "a recorded script is not served to another host's name (%d)" % status)
            async with s.get(server.url + "/recorded/" + name) as r:
                body = await r.read()
                check(r.status == 200 and "attachment" in r.headers.get("Content-Disposition", "") and
                      body == open(os.path.join(work, name), "rb").read() and b"set 61 80" in body,
                      "the script is downloaded as an attachment (%d, %r)" % (r.status, body[:60]))
            await ws.send_str('{"type": "record", "on": "yes"}')
            m = await next_json(ws, "error")
            check(m is not None and "true or false" in m["error"], "a record switch that is not true or false is refused")
    for path in ["/recorded/edit.panel", "/recorded/..%2fedit.panel", "/recorded/%2e%2e", "/recorded/",
                 "/recorded/%s/" % name, "/recorded/.%%2f%s" % name, "/recorded/%s" % name.upper()]:
        status, _ = await get(server, path)
        check(status == 404, "GET %s is 404: no name the host did not give (%d)" % (path, status))
    # the name stays, but what stands there now is no regular file
    script = os.path.join(work, name)
    os.replace(script, script + ".kept")
    os.symlink(PANEL, script)
    status, _ = await get(server, "/recorded/" + name)
    os.remove(script)
    os.link(PANEL, script)
    status2, _ = await get(server, "/recorded/" + name)
    os.remove(script)
    os.mkdir(script)
    status3, _ = await get(server, "/recorded/" + name)
    os.rmdir(script)
    check((status, status2, status3) == (404, 404, 404),
          "a link, a hard link or a folder by that name is not served (%d, %d, %d)" % (status, status2, status3))


async def watched(server):
    """While the watch is on, a changed module is reloaded by its gauge and
    a changed panel file reloads the panel; with it off nothing is."""
    def changed(path):
        with open(path, "ab") as f:
            f.write(b"# changed\n" if path.endswith(".panel") else b"changed")

    def reloads(before):
        return [c for c in server.commands()[before:] if c.startswith("reload")]

    async with aiohttp.ClientSession() as s:
        async with s.ws_connect(server.url + "/ws", origin=server.url) as ws:
            hello = await next_json(ws, "hello")
            check(hello["watch"] is False, "the watch starts off")
            await ws.send_str('{"type": "watch", "on": true}')
            m = await next_json(ws, "watch")
            check(m is not None and m["on"], "every browser hears the watch is on")
            await asyncio.sleep(0.3)        # the first look at the files
            for path, command, what in [(os.path.join(DIST, "kx_quadrant.so"), "reload 1", ["kx_quadrant"]),
                                        (PANEL, "reload", ["edit.panel"])]:
                before = len(server.commands())
                changed(path)
                m = await next_json(ws, "reloaded")
                check(m is not None and m["what"] == what and m["ok"] and reloads(before) == [command],
                      "a change to %s sends %r and says so (%s)" % (os.path.basename(path), command, m))
            # the page's own save is the panel shown: nothing is reloaded for it
            await ask(ws, {"type": "place", "gauge": 0, "x": 12, "y": 22, "width": 0})
            before = len(server.commands())
            m = await ask(ws, {"type": "save"})
            await asyncio.sleep(0.6)
            check(m is not None and m["ok"] and reloads(before) == [],
                  "the page's own save reloads nothing (%s)" % reloads(before))
            await ws.send_str('{"type": "watch", "on": false}')
            await next_json(ws, "watch")
            before = len(server.commands())
            changed(os.path.join(DIST, "kx_ASI.so"))
            await asyncio.sleep(0.5)
            check(reloads(before) == [], "with the watch off a change reloads nothing")


async def flight_swapped(server):
    """A flight swapped for a link to a file elsewhere between the
    server's look and the host's open: the host opens it without following
    the link, so nothing of that file reaches a page."""
    import threading
    path = os.path.join(FLIGHTS, "swap.flight")
    regular, link = path + ".regular", path + ".link"
    stop = threading.Event()

    def swapping():
        while not stop.is_set():
            with open(regular, "w") as f:
                f.write("end 1\n")
            os.replace(regular, path)
            if os.path.lexists(link):
                os.remove(link)
            os.symlink("/etc/passwd", link)
            os.replace(link, path)
    with open(path, "w") as f:
        f.write("end 1\n")
    swapper = threading.Thread(target=swapping)
    swapper.start()
    said = []
    try:
        async with aiohttp.ClientSession() as s:
            pages = [await page(s, server) for _ in range(4)]
            draining = [asyncio.ensure_future(drain(ws, said)) for ws in pages]
            end = time.monotonic() + 4
            while time.monotonic() < end:
                for ws in pages:
                    await ws.send_str('{"type": "fly", "flight": "swap"}')
                await asyncio.sleep(0.01)
            await asyncio.sleep(0.5)
            for t in draining:
                t.cancel()
            await asyncio.gather(*(ws.close() for ws in pages))
    finally:
        stop.set()
        swapper.join()
        os.remove(path)
    tried = sum(1 for c in server.commands() if c.startswith("fly") and "swap" in c)
    leaked = [t for t in said if "root" in t]
    check(tried > 0 and not leaked, "a flight swapped for a link is never read through it (%d tries, %d leaks: %s)"
          % (tried, len(leaked), leaked[:1]))


async def whole_on_connect(server):
    """Browsers that connect while the host draws (slowly here) each get
    the whole frame first."""
    got = []
    async with aiohttp.ClientSession() as s:
        for _ in range(8):
            async with s.ws_connect(server.url + "/ws", origin=server.url) as ws:
                await next_json(ws, "hello")
                first = await frames(ws, 3)
                got.append(bool(first) and host_frames.parts(first[0])["whole"])
            await asyncio.sleep(0.013)      # another place against the frame loop
    check(all(got), "every browser that connects gets the whole panel at once (%s)" % got)


async def no_panel_file(server):
    async with aiohttp.ClientSession() as s:
        async with s.ws_connect(server.url + "/ws", origin=server.url) as ws:
            await next_json(ws, "hello")
            m = await ask(ws, {"type": "save"})
            check(m is not None and not m["ok"] and m["text"].startswith("error save"),
                  "save without a panel file gets the host's error (%s)" % (m and m["text"]))


async def first_state(server):
    async with aiohttp.ClientSession() as s:
        async with s.ws_connect(server.url + "/ws", origin=server.url) as ws:
            await next_json(ws, "hello")
            return host_frames.parts((await frames(ws, 1))[0])["state"]


async def starting():
    """How the host is started: a panel file by --panel, the default panel
    when no module is named; a wrong panel argument stops the server at
    once."""
    for name, args, starts, panel in [
            ("default-panel", ["--default-panel", PANEL], ["--dist %s live --panel %s" % (DIST, PANEL)], PANEL),
            ("modules", ["kx_DG"], ["--dist %s live kx_DG" % DIST], None)]:
        server = Server(name, args, program=True)
        try:
            state = await first_state(server)
            started = [c[len("started: "):] for c in server.commands() if c.startswith("started: ")]
            check(started == starts and (state.get("panel") or {}).get("file") == panel,
                  "%s: the host is started as %s (%s)" % (name, starts, started))
        finally:
            server.stop()
    for args, says in [(["missing.panel"], "no such panel file"), ([PANEL, "kx_DG"], "not both")]:
        server = subprocess.run(["/usr/bin/python3", SERVER, "--port", "0", "--host", "/bin/false"] + args,
                                capture_output=True, text=True, timeout=20)
        check(server.returncode != 0 and says in server.stderr, "%s: %s" % (args, server.stderr.strip()))


async def main():
    fixtures()
    falling_behind()
    server = Server("server", host_args=["live", "kx_ASI"])
    try:
        await files_only(server)
        await bad_messages(server)
        await the_button(server)
        await two_browsers(server)
    finally:
        status = server.stop(signal.SIGINT)
    check(status == 0, "SIGINT stops the server, exit status 0 (%s)" % status)
    check(server.commands()[-1:] == ["end of input"], "and the server has ended its host")

    panel = Server("panel", host_args=["live", "--panel", PANEL])
    try:
        await recorded(panel)
        await flight_and_panel(panel)
        await watched(panel)
        await flight_swapped(panel)
    finally:
        panel.stop()
    moving = Server("moving", host_args=["live", "kx_quadrant", "kx_DG"])
    try:
        await input_adds_no_frames(moving)
        await paced_by_pages(moving)
        await slow_and_flood(moving)
        await shared_variables(moving)
        await shared_reloads(moving)
        await bounded_log(moving)
        await idle_connections(moving)
    finally:
        moving.stop()
    many = os.path.join(work, "many")
    os.makedirs(many, exist_ok=True)
    for i in range(3000):
        open(os.path.join(many, "flight%04d.flight" % i), "w").close()
    listing = Server("listing", host_args=["live", "kx_quadrant", "kx_DG"], flights=many)
    try:
        await shared_flights(listing, many)
    finally:
        listing.stop()
        shutil.rmtree(many)
    await nothing_outlives()
    await largest_panel()
    plain = Server("plain", host_args=["live", "kx_ASI"])
    try:
        await no_panel_file(plain)
    finally:
        plain.stop()
    await starting()

    slow = Server("slow", host_args=["live", "kx_ASI"], proxy=["--slow", "picture", "40"])
    try:
        await whole_on_connect(slow)
    finally:
        slow.stop()

    dying = Server("dying", host_args=["live", "kx_ASI"], proxy=["--die-on", "set 666 "])
    async with aiohttp.ClientSession() as s:
        async with s.ws_connect(dying.url + "/ws", origin=dying.url) as ws:
            await ws.send_str('{"type": "set", "token": 666, "value": 1}')
            try:
                status = await asyncio.wait_for(asyncio.to_thread(dying.proc.wait), 15)
            except asyncio.TimeoutError:
                status = None
    dying.stop()
    check(status == 1 and "the host" in dying.logged(),
          "the server ends with its host, exit status 1 (%s): %s" % (status, dying.logged().strip()[-120:]))

    if failures:
        # named again at the end, where a build log's tail shows them
        print("%d failed:" % len(failures))
        for what in failures:
            print("FAIL " + what)
        sys.exit(1)


asyncio.run(main())
