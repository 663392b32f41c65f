#!/usr/bin/python3
"""The live panel served to a second screen (`server.py --listen`), over
the native tree's live host, on 127.0.0.1 only: the address it prints
carries a secret token, and without it there is no page, no file of the
page, no download and no WebSocket; with it the page's answer sets the
token's cookie, which the page's files and its WebSocket then carry; Host
and Origin are still checked; frames go compressed (per-message deflate)
and arrive whole.  Addresses of no local network, and words that are no
address, are refused with one line.  Without --listen nothing changes but
that --compress compresses.

usage: check_listen.py LIVE_HOST MODULES_DIR WORK_DIR
"""
import asyncio
import os
import re
import struct
import subprocess
import sys

import aiohttp

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
SERVER = os.path.join(ROOT, "host", "web", "server.py")
LIVE_HOST, MODULES, work = (os.path.abspath(a) for a in sys.argv[1:4])
HEAD = struct.Struct("<4sIHHIII")
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def command(*options):
    return ["/usr/bin/python3", SERVER, "--port", "0", *options, "--command", LIVE_HOST, "--dist", MODULES,
            "live", "--panel", os.path.join(ROOT, "panels", "default.panel")]


class Serve:
    def __init__(self, *options):
        self.log = os.path.join(work, "server%s.log" % "".join(options).replace("-", "_").replace(".", "_"))
        self.proc = subprocess.Popen(command(*options), stdout=subprocess.PIPE, stderr=open(self.log, "w"),
                                     text=True)
        self.line = self.proc.stdout.readline()

    def stop(self):
        self.proc.terminate()
        return self.proc.wait(20)


async def frames_of(ws, count):
    """The first `count` binary frames: whether each is a whole frame of the host."""
    whole = []
    async with asyncio.timeout(10):
        async for m in ws:
            if m.type == aiohttp.WSMsgType.BINARY:
                magic, _, _, _, _, size, _ = HEAD.unpack_from(m.data)
                whole.append(magic == b"KXL1" and len(m.data) >= HEAD.size + size)
                if len(whole) == count:
                    break
    return whole


async def second_screen():
    serve = Serve("--listen", "127.0.0.1")
    try:
        m = re.search(r"(http://127\.0\.0\.1:(\d+))/\?token=([A-Za-z0-9_-]{20,})\s", serve.line)
        check(m is not None, "the address printed carries a token (%r)" % serve.line.strip())
        if not m:
            return
        url, port, token = m.group(1), m.group(2), m.group(3)
        # the token with its last letter changed (one token in 64 ends in x)
        wrong = token[:-1] + ("y" if token.endswith("x") else "x")
        async with aiohttp.ClientSession(cookie_jar=aiohttp.DummyCookieJar()) as bare:
            for path, what in [("/", "no token"), ("/?token=" + wrong, "a wrong token"),
                               ("/live.js", "no token"), ("/recorded/x.txt", "no token"),
                               ("/?token=", "an empty token")]:
                async with bare.get(url + path) as r:
                    check(r.status == 403, "%s with %s: refused (%d)" % (path[:12], what, r.status))
            try:
                async with bare.ws_connect(url + "/ws", origin=url):
                    refused = False
            except aiohttp.WSServerHandshakeError as e:
                refused = e.status == 403
            check(refused, "the WebSocket without the token is refused")
            # the token in the address, but Host naming the machine otherwise
            async with bare.get(url + "/?token=" + token, headers={"Host": "localhost:" + port}) as r:
                check(r.status == 403, "Host must name the address listened on (%d)" % r.status)

        async with aiohttp.ClientSession(cookie_jar=aiohttp.CookieJar(unsafe=True)) as page:
            async with page.get(url + "/?token=" + token) as r:
                cookie = r.headers.get("Set-Cookie", "")
                check(r.status == 200 and "kx_token=" + token in cookie and "HttpOnly" in cookie
                      and "SameSite=Strict" in cookie,
                      "the page with the token, which its answer sets as an HttpOnly, strict cookie (%s)"
                      % cookie.replace(token, "TOKEN"))
            async with page.get(url + "/live.js") as r:
                check(r.status == 200, "the page's files carry the cookie (%d)" % r.status)
            try:
                async with page.ws_connect(url + "/ws", origin="http://evil.example"):
                    refused = False
            except aiohttp.WSServerHandshakeError as e:
                refused = e.status == 403
            check(refused, "the token does not stand for the Origin: another site's page is refused")
            async with page.ws_connect(url + "/ws", origin=url, compress=15) as ws:
                whole = await frames_of(ws, 3)
                check(ws.compress == 15 and whole == [True] * 3,
                      "the WebSocket with the cookie: frames compressed (deflate %s) and whole (%s)"
                      % (ws.compress, whole))
    finally:
        check(serve.stop() == 0, "the serve stops cleanly")


async def loopback():
    serve = Serve("--compress")
    try:
        m = re.search(r"(http://127\.0\.0\.1:\d+)/\s", serve.line)
        check(m is not None, "without --listen the address has no token (%r)" % serve.line.strip())
        if not m:
            return
        url = m.group(1)
        async with aiohttp.ClientSession() as page:
            async with page.get(url + "/") as r:
                check(r.status == 200 and "Set-Cookie" not in r.headers, "the page without a token, and no cookie")
            async with page.ws_connect(url + "/ws", origin=url, compress=15) as ws:
                whole = await frames_of(ws, 2)
                check(ws.compress == 15 and whole == [True] * 2,
                      "--compress compresses on 127.0.0.1 (deflate %s)" % ws.compress)
    finally:
        serve.stop()


def refusals():
    for address, says in [("8.8.8.8", "not an address of a local network"), ("0.0.0.0", "not an address of a local network"),
                          ("tablet", "not an IP address")]:
        done = subprocess.run(command("--listen", address), capture_output=True, text=True, timeout=30)
        lines = done.stderr.strip().splitlines()
        check(done.returncode == 2 and says in done.stderr and len(lines) <= 2,
              "--listen %s refused (%d): %s" % (address, done.returncode, lines[-1:] or ""))


async def main():
    os.makedirs(work, exist_ok=True)
    refusals()
    await second_screen()
    await loopback()


if __name__ == "__main__":
    asyncio.run(main())
    print("%d failed" % len(failures) if failures else "all passed")
    sys.exit(1 if failures else 0)
