#!/usr/bin/python3
"""The live panel's web server over a stand-in host (fake_host.py), for
what needs no gauge: only the page's files are served; a bad message gets
an error reply and a line in the log and never reaches the host as a
command; a browser that goes away holding the button releases it and
another browser's pointer does not move it; two browsers get the same
frames and state; the server ends with its host, and on SIGINT ends it.

usage: check_server.py WORK_DIR
"""
import asyncio
import json
import os
import re
import signal
import subprocess
import sys
import time

import aiohttp

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "..", "host", "live", "server.py")
work = os.path.abspath(sys.argv[1])
os.makedirs(work, exist_ok=True)
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


class Server:
    """The server with a fresh fake host; its log and the host's record."""

    def __init__(self, name):
        self.record = os.path.join(work, name + ".commands")
        self.log = os.path.join(work, name + ".log")
        open(self.record, "w").close()
        self.proc = subprocess.Popen(
            ["/usr/bin/python3", SERVER, "--port", "0", "--command", "/usr/bin/python3",
             os.path.join(HERE, "fake_host.py"), self.record],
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
        for headers in [{"Origin": "http://example.invalid"}, {"Host": "attacker.invalid:%d" % server.port}]:
            try:
                async with s.ws_connect(server.url + "/ws", headers=headers):
                    refused = False
            except aiohttp.WSServerHandshakeError as e:
                refused = e.status == 403
            check(refused, "a WebSocket with %s is refused" % headers)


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
]


async def bad_messages(server):
    async with aiohttp.ClientSession() as s:
        async with s.ws_connect(server.url + "/ws") as ws:
            hello = await next_json(ws, "hello")
            check(hello is not None and "names" in hello, "a browser is greeted with the names and the state")
            for text, says in BAD_MESSAGES:
                await ws.send_str(text)
                m = await next_json(ws, "error")
                check(m is not None and says in m["error"], "%s gets an error reply (%s)" % (text, m and m["error"]))
            await ws.send_bytes(b"\x00\x01")
            m = await next_json(ws, "error")
            check(m is not None, "a binary message gets an error reply")
            # the connection still works
            await ws.send_str(json.dumps({"type": "set", "token": 74, "value": "nan", "id": 7}))
            m = await next_json(ws, "reply")
            check(m is not None and m["id"] == 7 and m["ok"] and m["text"] == "ok set 74 nan",
                  "after them a good message is answered (%s)" % m)
    commands = server.commands()
    check(not any("kill" in c for c in commands), "no bad message reached the host as a command")
    check("set 74 nan" in commands, "the good one did")
    check(server.logged().count("bad message") >= len(BAD_MESSAGES) + 1, "every bad message is logged")


async def the_button(server):
    async with aiohttp.ClientSession() as s:
        a = await s.ws_connect(server.url + "/ws")
        b = await s.ws_connect(server.url + "/ws")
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
        a = await s.ws_connect(server.url + "/ws")
        b = await s.ws_connect(server.url + "/ws")
        await next_json(a, "hello")
        await next_json(b, "hello")
        await a.send_str('{"type": "set", "token": 61, "value": 200}')
        sa = await next_json(a, "state")
        sb = await next_json(b, "state")
        check(sa == sb and sa and any(v["token"] == 61 and float(v["value"]) == 200 for v in sa["state"]["variables"]),
              "a value one browser sets shows in both")
        fa = await frames(a, 30)
        fb = await frames(b, 30)
        same = [f for f in fa if f in fb]
        check(len(fa) == 30 and len(same) >= 20, "both get the same frames (%d of %d)" % (len(same), len(fa)))
        numbers = [int.from_bytes(f[4:8], "little") for f in fa]
        check(numbers == sorted(numbers) and len(set(numbers)) == len(numbers), "frames come in order")
        await a.close()
        await b.close()


async def main():
    server = Server("server")
    try:
        await files_only(server)
        await bad_messages(server)
        await the_button(server)
        await two_browsers(server)
    finally:
        status = server.stop(signal.SIGINT)
    check(status == 0, "SIGINT stops the server, exit status 0 (%s)" % status)
    check(server.commands()[-1:] == ["end of input"], "and the server has ended its host")

    dying = Server("dying")
    async with aiohttp.ClientSession() as s:
        async with s.ws_connect(dying.url + "/ws") as ws:
            await ws.send_str('{"type": "set", "token": 666, "value": 1}')
            try:
                status = await asyncio.wait_for(asyncio.to_thread(dying.proc.wait), 15)
            except asyncio.TimeoutError:
                status = None
    dying.stop()
    check(status == 1 and "the host" in dying.logged(),
          "the server ends with its host, exit status 1 (%s): %s" % (status, dying.logged().strip()[-120:]))

    if failures:
        print("%d failed" % len(failures))
        sys.exit(1)


asyncio.run(main())
