#!/usr/bin/python3
"""The live panel's web server: the live host behind, browsers in front.

    server.py [--port N] [--dist DIR] [--flights DIR] [--default-panel FILE]
              --host PROGRAM [PANEL | MODULE...]
    server.py [options] --command COMMAND...
    --watch: from the start, reload a module when its file changes and the
             panel when the panel file changes (the page can switch it)

It starts the live host, asks it for the names of the tokens and events
(`names`) and for the rows it takes (`rows`: the page's messages are
checked by them, and the bounds the page keeps to are theirs), says `init`, and from then on
runs the frame loop about 60 times a second.  A frame is one exchange,
`tick MS` of the real time gone by, whose reply is the browser frame the
host made (host/front/live.h): the server passes it to every browser as it
is.  Input that comes while the loop waits at the still rate is framed at
once.  The host is `PROGRAM live --panel PANEL` for a panel file (a path
ending in .panel, or the default panel when no module is named), `PROGRAM
live MODULE...` for modules (every module in DIR by default), or COMMAND as
it stands.  It serves the page and its files on 127.0.0.1 and nothing
else (or, with --listen, on an address of the local network with a secret
token: second_screen.py), and carries frames and input over a WebSocket
at /ws, from pages of its own origin only.

The flights offered are the files NAME.flight in the flights folder, NAME
letters, digits, `_`, `-` and `.` and no device's name (aux, nul, com1...),
each a regular file of one name (no symbolic or hard link, which could
reach a file outside the folder); a browser chooses one by its NAME, and
the host is given the file's path as the server found it.

Server to browser:
  binary   a frame as the host made it ("KXL1": its number, the panel's
           size, the state's changes as JSON with the events since, the
           picture's changed boxes as runs; host/front/live.h).  A
           browser's first frame, and its next after it fell behind, is
           the host's whole frame (the state whole, the whole panel).
  {"type": "hello", "names": {...}, "limits": {...}, "flights": [NAME...],
   "watch": bool, "frame_rate": 60}     on connecting: the host's names (its
                                        `names`) and its rows' bounds
  {"type": "flights", "flights": [NAME...]}   the flights, read again
  {"type": "events", "events": [], "dropped": N}   events in frames dropped
                                        for a browser behind
  {"type": "watch", "on": bool}        whether files are watched, when it changes
  {"type": "reloaded", "what": [NAME...], "ok": bool, "text": "..."}
                                        what the watch reloaded, and the host's line
  {"type": "reply", "id": ID, "ok": bool, "text": "..."}   to a request with an id
  {"type": "error", "error": "...", "id": ID}             to a bad request

A browser's frames never wait for another's: the frames waiting for a
browser are bounded, and past MAX_FRAMES_WAITING (or two whole panels'
bytes) they are dropped, their events counted, and it is given the host's
whole frame once it reads again; one that reads nothing for BEHIND_LIMIT
seconds is closed.  Its messages are read MAX_MESSAGES_A_FRAME a frame, and
sets past MAX_SETS_WAITING a frame (or past MAX_TOKENS_WAITING tokens of all
browsers) are refused with an error.  Its other requests of the host have
a share a second (PAGE_SHARE, and ALL_SHARE for every browser together):
one past it is refused with an error.  A reload asked while one waits, and
the flights, are answered once for all who ask; the flights folder is read
off the frame loop, again only once it has changed.  Each browser's sets
go to the host as lines of their own, which the host may refuse for a
token that is not the panel's.

Every route checks Host as the WebSocket does, and Origin wherever one is
named.  The log is bounded (a kind of line once a second, those held back
counted, LOG_LINES_A_SECOND in all, no traceback for bad input); a
connection with no request under way for IDLE_TIMEOUT seconds is closed,
and past MAX_CONNECTIONS the oldest idle one makes room.  The host runs in
a session of its own, dies with the server, and its session is killed when
the serve ends, however it ends; the largest reply taken is the whole
frame of the largest panel the host's rows allow.  The page's own save of
the panel file is not taken by the watch for a change.

Browser to server (JSON text, "id" optional): a host row the page may name
(its `rows` with "page"), by its name as "type" and its words by their
keys, each checked by the row's range for it before it reaches the host:
  {"type": "press"|"move", "x": X, "y": Y}   panel pixels
  {"type": "release"}
  {"type": "set", "token": T, "value": V}    V a number or "nan", "inf", "-inf"
  {"type": "sound", "library": "present"|"absent"|"no-terminate"}
  {"type": "reload"}                         every module again from its file (and the
                                             panel file, where the host reads it again)
  {"type": "simulation", "on": true|false}   the simulation on or off
  {"type": "rate", "rate": N}                frames a second of its clock, 1 to 1000
  {"type": "fly", "flight": NAME}            a flight offered, by its name
  {"type": "play"|"pause"|"step"}            the flight; a step is one frame, paused
  {"type": "place", "gauge": G, "x": X, "y": Y, "width": W}
                                             gauge G's top-left at panel pixel
                                             X,Y, drawn W wide (0: its own width)
  {"type": "save"}                           the panel file written back
  {"type": "record", "on": true|false, ["picture": "picture"]}
                                             what the user does, as a scenario script;
                                             off writes it beside the panel file and the
                                             reply's FILE ("ok record FILE") is offered
                                             at /recorded/FILE, with "picture" the PNG it
                                             expects too, FILE's name with .png
and the server's own:
  {"type": "drawn", "frame": F, "late": MS}  the page has put frame F on its screen, MS
                                             after its display's refresh began (its
                                             row's words checked, the host not told): at
                                             the full rate the next frame waits, at most
                                             PACE_LATEST after the last, until every page
                                             that says so has drawn the newest frame sent
                                             to it, so that each draws every frame once in
                                             its own animation frame
  {"type": "state"}                          the whole frame again, with the next frame
  {"type": "flights"}                        the flights offered, read again
  {"type": "watch", "on": true|false}        a module reloaded when its file changes, the
                                             panel when the panel file changes

GET /recorded/NAME serves a script the host has recorded in this run (or its
picture), by the name it gave, from the panel file's folder and nothing else: a regular file,
no other name, no path.

A request the host refuses gets {"type": "reply", "ok": false, "text":
"error ..."} with the host's line, with or without an id.

A press first spends the wall time since the last tick in a tick of its
own, so that the host counts a held rectangle's repeats from the press.

One button serves every browser: the last press holds it, and only that
browser moves and releases it; a browser that goes away holding it
releases it.  The server ends, exit status 1, when the host dies (2 when the
host ended with 2 and its one line: a module that does not return or
crashes), and
status 0 on SIGINT or SIGTERM after the host has ended.
"""
import argparse
import asyncio
import collections
import ctypes
import glob
import json
import logging
import math
import os
import re
import signal
import stat
import struct
import sys
import time
from urllib.parse import quote

from aiohttp import WSMsgType, web

import flightgear
import second_screen

HERE = os.path.dirname(os.path.abspath(__file__))
# The page and its files: all that is served, by name.
FILES = {
    "index.html": "text/html",
    "live.js": "text/javascript",
    "runs.js": "text/javascript",
    "live.css": "text/css",
    "cursor-up.svg": "image/svg+xml",
    "cursor-down.svg": "image/svg+xml",
}
# The default panel, in this order, of the modules that are built.
DEFAULT_PANEL = ["kx_ASI", "kx_altimeter", "kx_DG", "kx_quadrant", "kx_audiopanel"]
FRAME_PERIOD = 1 / 60
CATCH_UP = 6                # frames the loop may fall behind and make up
MAX_MESSAGE = 4096          # bytes of a browser's message
MAX_REPLY = 64 << 20        # bytes of one host reply
HOST_TIMEOUT = 20           # seconds for one host reply
START_TIMEOUT = 120         # seconds for the host to start (Wine may make its prefix)
# What one browser may have waiting; past these its input is refused or it
# is closed, so a browser that is slow or floods the server holds up no other.
BEHIND_LIMIT = 10           # seconds a browser may take over one message before it is closed
MAX_REPLIES = 256           # replies waiting to go to one browser; its input waits past them
MAX_FRAMES_WAITING = 30    # frames waiting for one browser; past them (or two whole panels' bytes)
                            # they are dropped, their events counted, for the whole frame
MAX_MESSAGES_A_FRAME = 32   # messages of one browser read a frame; past them it waits for the next
MAX_SETS_WAITING = 16       # sets of one browser for the next frame; past them a set is refused
MAX_TOKENS_WAITING = 256    # tokens set for the next frame by every browser together
EARLY_FRAME = FRAME_PERIOD / 2  # the least time between frames when input asks for one at once
# A panel that draws nothing is framed less often; input, a browser joining
# and a reload frame it at once and bring the full rate back, and so do two
# frames in a row that draw (one now and then, a slow drift, keeps it slow).
PACE_EARLIEST = 0.8 * FRAME_PERIOD      # the least time between paced frames: pages on faster displays get 60
PACE_LATEST = 1.5 * FRAME_PERIOD        # the most a frame waits for the pages to draw the last
PACE_MARGIN = 0.005         # seconds a frame is sent before a page's next refresh, beyond the host's time
STILL_AFTER = 30            # frames that drew nothing before the loop slows
STILL_PERIOD = 0.1          # seconds between the frames of a still panel
FLIGHT_NAME = re.compile(r"[A-Za-z0-9_][A-Za-z0-9_.-]{0,63}\Z")
QUEUED = object()
WATCH_PERIOD = 0.1          # seconds between two looks at the watched files
RECORDED_NAME = re.compile(r"[^/\\\x00]{1,255}\Z")
# What every page may ask of the host beside the pointer and the sets, and
# what all pages may together: past them a request gets an error reply and
# the frame loop keeps its rate for the others.
SHARE_PERIOD = 1.0          # seconds a share is counted over
PAGE_SHARE = {"reload": 4, "save": 4, "record": 4, "place": 60, "step": 60, "fly": 8, "sound": 8,
              "simulation": 8, "rate": 20, "play": 20, "pause": 20, "flights": 8}
ALL_SHARE = {"reload": 8, "save": 8, "record": 8, "fly": 16, "flights": 64}
# Connections: idle ones (no request under way: slow headers, a keep-alive
# left open) are closed, and there are at most so many at once.
IDLE_TIMEOUT = 10           # seconds a connection may hold no request
KEEPALIVE_TIMEOUT = 5       # seconds a finished request's connection is kept
MAX_CONNECTIONS = 256       # connections at once; past them a new one is closed
# Handshakes the kernel completes before the server takes them: room for
# every connection the server keeps and more, so that a burst of them is
# taken at once and measured by the bounds above, not dropped to come back
# seconds later as the client sends its SYN again
LISTEN_BACKLOG = 4 * MAX_CONNECTIONS
# The log: a kind of line at most once a second, repeats counted and told
# with the next, and at most so many lines a second of every kind.
LOG_LINES_A_SECOND = 10

log = logging.getLogger("live")


class BoundedLog(logging.Filter):
    """What the server logs is bounded whatever comes in: each kind of
    line (its logger and format) at most once a second, the ones held back
    counted and told with the next of their kind, and at most
    LOG_LINES_A_SECOND lines a second in all.  Bad input is told in its
    line, never with a traceback."""

    def __init__(self):
        super().__init__()
        self.kinds = {}             # (logger, format) -> [time last told, held back since]
        self.second, self.lines = 0.0, 0

    def filter(self, record):
        now = time.monotonic()
        if now - self.second >= 1:
            self.second, self.lines = now, 0
        key = (record.name, str(record.msg)[:80])
        kind = self.kinds.get(key)
        if kind is None:
            if len(self.kinds) >= 256:
                self.kinds.clear()
            kind = self.kinds[key] = [now - 2, 0]
        if now - kind[0] < 1 or self.lines >= LOG_LINES_A_SECOND:
            kind[1] += 1
            return False
        self.lines += 1
        if record.exc_info and record.name != "live":
            # the web library's own account of a bad request: its line, not its stack
            e = record.exc_info[1]
            record.msg, record.args = "%s: %s", (record.getMessage(), e.__class__.__name__ + (": %s" % e if str(e) else ""))
            record.exc_info = record.exc_text = None
        if kind[1]:
            record.msg, record.args = "%s (and %d more like it)", (record.getMessage(), kind[1])
        kind[0], kind[1] = now, 0
        return True


class Shares:
    """How often each page, and all pages together, asked for each kind of
    request over the last SHARE_PERIOD."""

    def __init__(self):
        self.asked = collections.defaultdict(collections.deque)    # (who, kind) -> times

    def take(self, who, kind):
        """None when the request is within its shares (and counts it), or
        the refusal's reason."""
        now = time.monotonic()
        for key, most in (((who, kind), PAGE_SHARE.get(kind)), ((None, kind), ALL_SHARE.get(kind))):
            if most is None:
                continue
            times = self.asked[key]
            while times and now - times[0] > SHARE_PERIOD:
                times.popleft()
            if len(times) >= most:
                return "too many %s requests (%d a second %s): this one is not taken" % (
                    kind, most, "for a page" if key[0] is not None else "for every page together")
        for key in ((who, kind), (None, kind)):
            self.asked[key].append(now)
        return None

    def forget(self, who):
        for key in [k for k in self.asked if k[0] is who]:
            del self.asked[key]


def guard_connections(server):
    """Bounds the web server's connections: at most MAX_CONNECTIONS at
    once (a new one past them is closed at once), and one that holds no
    request for IDLE_TIMEOUT seconds (a slow header, a half-open
    connection) is closed; a WebSocket is a request under way, which its
    heartbeat keeps honest.  Returns the sweeper's task."""
    since = {}
    made, lost = server.connection_made, server.connection_lost

    def connection_made(handler, transport):
        made(handler, transport)
        since[handler] = time.monotonic()
        if len(since) > MAX_CONNECTIONS:
            # the oldest that asks nothing makes room; none: the new one goes
            idle = [h for h in since if getattr(h, "_current_request", None) is None and h is not handler]
            gone = min(idle, key=since.get) if idle else handler
            log.warning("closed a connection: %d are open", MAX_CONNECTIONS)
            since.pop(gone, None)
            (gone.transport or transport).abort()

    def connection_lost(handler, exc):
        since.pop(handler, None)
        lost(handler, exc)

    async def sweep():
        while True:
            await asyncio.sleep(1)
            now = time.monotonic()
            for handler, at in list(since.items()):
                if getattr(handler, "_current_request", None) is not None:
                    since[handler] = now
                elif now - at > IDLE_TIMEOUT:
                    log.warning("closed a connection that asked nothing for %d s", IDLE_TIMEOUT)
                    since.pop(handler, None)
                    if handler.transport is not None:
                        handler.transport.abort()
    server.connection_made, server.connection_lost = connection_made, connection_lost
    return asyncio.ensure_future(sweep())


def die_with_parent():
    """In the host's process before it runs: it is killed when the server
    dies, however the server dies (Linux's parent-death signal)."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)     # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


async def unless_stopped(stopping, work):
    """The result of `work`, or HostError once the serve is told to stop."""
    task = asyncio.ensure_future(work)
    stop = asyncio.ensure_future(stopping.wait())
    await asyncio.wait([task, stop], return_when=asyncio.FIRST_COMPLETED)
    stop.cancel()
    if not task.done():
        task.cancel()
        await asyncio.gather(task, return_exceptions=True)
        raise HostError("stopped while the host started its gauges")
    return task.result()


class HostError(Exception):
    def __init__(self, text, line=""):
        super().__init__(text)
        self.line = line        # the host's first line, when it did not start


class Host:
    """The live host's process: one command at a time, one reply each."""

    def __init__(self, argv):
        self.argv = argv
        self.proc = None
        self.lock = asyncio.Lock()
        self.max_reply = MAX_REPLY      # bytes of one reply, raised to the largest panel's once its rows are read

    async def start(self):
        # A session of its own: Ctrl-C on the terminal reaches the server,
        # which ends the host by closing its input.
        self.proc = await asyncio.create_subprocess_exec(
            *self.argv, stdin=asyncio.subprocess.PIPE, stdout=asyncio.subprocess.PIPE,
            start_new_session=True, limit=MAX_REPLY, preexec_fn=die_with_parent)
        try:
            line = await asyncio.wait_for(self.proc.stdout.readline(), START_TIMEOUT)
        except asyncio.CancelledError:
            await self.stop()       # the server stopped while the host started
            raise
        if not line.startswith(b"ok live"):
            text = line.decode(errors="replace").strip()
            raise HostError("the host did not start: " + (text or "no output"), text)
        return line.decode(errors="replace").strip()

    async def ask(self, command):
        """(header line, body bytes) of the host's reply to one command."""
        async with self.lock:
            if self.proc is None or self.proc.returncode is not None:
                raise HostError("the host has ended")
            try:
                self.proc.stdin.write(command.encode() + b"\n")
                await self.proc.stdin.drain()
                # one deadline for the whole reply, with no task of its own
                async with asyncio.timeout(HOST_TIMEOUT):
                    header = await self.proc.stdout.readline()
                    if not header.endswith(b"\n"):
                        raise HostError("the host ended")
                    words = header.split()
                    body = b""
                    size = None
                    if words and words[0] in (b"state", b"names", b"rows") and len(words) == 2:
                        size = int(words[1])
                    elif words and words[0] in (b"tick", b"picture") and len(words) == 3:
                        size = int(words[2])
                    if size is not None:
                        if not 0 <= size <= self.max_reply:
                            raise HostError("the host announced %d bytes" % size)
                        body = await self.proc.stdout.readexactly(size)
            except (ConnectionError, asyncio.IncompleteReadError, BrokenPipeError) as e:
                raise HostError("the host ended (%s)" % e.__class__.__name__)
            except asyncio.TimeoutError:
                raise HostError("the host did not answer %r within %d s" % (command, HOST_TIMEOUT))
            return header.decode(errors="replace").strip(), body

    async def stop(self):
        """Ends the host: end of input first, then a kill."""
        if self.proc is None or self.proc.returncode is not None:
            return
        try:
            self.proc.stdin.close()
        except (ConnectionError, RuntimeError):
            pass
        try:
            await asyncio.wait_for(self.proc.wait(), 10)
        except asyncio.TimeoutError:
            log.warning("the host did not end; killing it")
            self.kill()
            await self.proc.wait()
        self.kill()                 # what it started in its session, left behind

    def kill(self):
        """Ends the host's session, the host and whatever it started,
        at once."""
        if self.proc is not None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass


def number_text(v):
    """A variable's value as the host reads it, from JSON: a number or
    "nan", "inf", "-inf", or a decimal string."""
    if isinstance(v, bool):
        raise ValueError("not a number")
    if isinstance(v, int) and not -2**1023 < v < 2**1023:
        raise ValueError("value is too large for a number")
    if isinstance(v, (int, float)):
        f = float(v)
    elif isinstance(v, str) and len(v) <= 40:
        f = float(v.strip())        # float() reads nan, inf and -inf too
    else:
        raise ValueError("not a number")
    if math.isnan(f):
        return "nan"
    if math.isinf(f):
        return "inf" if f > 0 else "-inf"
    return repr(f)


def stamp(path):
    """What tells a file's change: its inode, size and time, or None."""
    try:
        st = os.stat(path)
    except OSError:
        return None
    return st.st_ino, st.st_size, st.st_mtime_ns


def whole_number(message, key, low, high):
    v = message.get(key)
    if isinstance(v, bool) or not isinstance(v, int) or not low <= v <= high:
        raise ValueError("%s must be a whole number from %d to %d" % (key, low, high))
    return v


# The names Windows takes for devices, with any extension: the host refuses
# them (host/core/files.cpp's list, which tests/unit/check_devices.py holds
# this one to).
DEVICES = {"con", "prn", "aux", "nul", "conin$", "conout$"} | {d + n for d in ("com", "lpt") for n in "123456789\u00b9\u00b2\u00b3"}


def list_flights(folder):
    """{NAME: path} of the flight files in the folder whose names are fit
    for the page and the host's command line: regular files of one name
    only, so no symbolic or hard link reaches a file outside the folder,
    and no device's name."""
    out = {}
    if not folder or not os.path.isdir(folder):
        return out
    for entry in sorted(os.listdir(folder)):
        name, ext = os.path.splitext(entry)
        path = os.path.join(folder, entry)
        if ext != ".flight":
            continue
        try:
            st = os.lstat(path)
        except OSError:
            continue
        if not stat.S_ISREG(st.st_mode) or st.st_nlink != 1:
            log.warning("flight %r is not offered: it is not a regular file of its own", path)
            continue
        # the host takes the path as one word of its command line
        shown = os.path.relpath(path)
        if (not FLIGHT_NAME.match(name) or name.split(".")[0].rstrip(" ").lower() in DEVICES
                or any(c.isspace() or not c.isprintable() for c in shown)):
            log.warning("flight %r is not offered: its name or path has a space, a sign or a device's name", path)
            continue
        out[name] = shown
    return out


FRAME_HEAD = struct.Struct("<4sIHHIII")    # the host's browser frame (host/front/live.h)


def frame_parts(frame):
    """(number, flags, JSON bytes, events, runs bytes) of a browser frame."""
    if len(frame) < FRAME_HEAD.size:
        raise HostError("the host's frame is cut short")
    magic, number, _, _, flags, size, events = FRAME_HEAD.unpack_from(frame)
    if magic != b"KXL1" or FRAME_HEAD.size + size > len(frame):
        raise HostError("the host's frame is not one")
    at = FRAME_HEAD.size + size
    return number, flags, frame[FRAME_HEAD.size:at], events, len(frame) - at


def limits_of(rows):
    """The bounds of the host's commands by the rows that hold them: set's
    pairs, a tick's milliseconds, the rate, a place and a width, the
    gauges of a panel."""
    def high(name, key):
        return next(w["high"] for w in rows[name]["words"] if w["key"] == key)
    return {"sets": rows["set"]["max"] // 2, "tick": high("tick", "ms"), "rate": high("rate", "rate"),
            "place": high("place", "x"), "width": high("place", "width"), "gauges": high("place", "gauge") + 1}


def reply_bound(limits):
    """Bytes of the largest host reply: the whole frame of the largest
    panel the host takes (a side one past the highest place), at most two
    words a pixel of runs, and room for the state."""
    side = limits["place"] + 1
    return max(MAX_REPLY, 8 * side * side + (16 << 20))


class Client:
    """One browser and what waits to go to it.  Nothing it does holds up
    another: its own sender task writes to it, and what waits is bounded.
    Its replies go in order (its input waits while MAX_REPLIES wait); the
    host's frames go as the host made them, in order; past a bound of
    frames waiting the waiting ones are dropped, their events counted, and
    it is given the host's whole frame when it is ready for one.  A
    browser that takes longer than BEHIND_LIMIT over one message is
    closed."""

    def __init__(self, ws, transport, peer):
        self.ws, self.transport, self.peer = ws, transport, peer
        self.replies = collections.deque()
        self.room = asyncio.Event()             # set while replies have room
        self.room.set()
        self.frames = collections.deque()       # the host's frames, as they go
        self.frame_bytes = 0
        self.dropped = 0                        # events of frames dropped, not yet told
        self.need_whole = True                  # its next frame must be the whole frame
        self.sets = 0                           # its sets waiting for the next frame
        self.messages = 0                       # its messages read since the last frame
        self.sending_since = None
        self.posted = 0                         # the number of the newest frame posted to it
        self.drawn = -1                         # the newest it said it has drawn
        self.refreshed = 0.0                    # when its display's refresh it drew in began
        self.paced = False                      # it says what it draws, and is waited for
        self.wake = asyncio.Event()
        self.task = None
        self.closed = False                     # its sender has ended: nothing more goes to it

    def post(self, message):
        if self.closed:
            return
        self.replies.append(message)
        if len(self.replies) >= MAX_REPLIES:
            self.room.clear()
        self.wake.set()

    async def reply(self, message):
        """A reply to its own message: its input waits while it does not
        read what it is sent."""
        await self.room.wait()      # set for good once it is closed
        self.post(message)

    def post_frame(self, frame, events, bound, whole=False, number=0):
        """A frame of the host's, as it is; past the bound those waiting
        are dropped for the whole frame later.  `number`: the frame's, for
        a page to draw before the next (pace)."""
        self.posted = max(self.posted, number)
        if whole:
            self.frames.clear()
            self.frame_bytes = 0
            self.need_whole = False
        self.frames.append((frame, events))
        self.frame_bytes += len(frame)
        if self.frame_bytes > bound or len(self.frames) > MAX_FRAMES_WAITING:
            self.dropped += sum(e for _, e in self.frames)
            self.frames.clear()
            self.frame_bytes = 0
            self.need_whole = True
        self.wake.set()

    def busy(self):
        return self.sending_since is not None

    async def run(self, live):
        try:
            while True:
                await self.wake.wait()
                self.wake.clear()
                while self.replies or self.frames or (self.dropped and not self.need_whole):
                    if self.replies:
                        data = json.dumps(self.replies.popleft())
                        if len(self.replies) < MAX_REPLIES:
                            self.room.set()
                    elif self.dropped and not self.need_whole:
                        # told before the frame that follows the ones dropped
                        data = json.dumps({"type": "events", "events": [], "dropped": self.dropped})
                        self.dropped = 0
                    else:
                        data, _ = self.frames.popleft()
                        self.frame_bytes -= len(data)
                    self.sending_since = time.monotonic()
                    if isinstance(data, bytes):
                        await self.ws.send_bytes(data)
                    else:
                        await self.ws.send_str(data)
                    self.sending_since = None
        except (ConnectionError, RuntimeError):
            pass            # it is going; its handler cleans up
        finally:
            # nothing waits for it any more: its input is let through and
            # dropped, and what is posted to it is not kept
            self.sending_since = None
            self.closed = True
            self.room.set()
            self.replies.clear()
            self.frames.clear()


class Live:
    def __init__(self, host, names, rows, flights_folder=None):
        self.host = host
        # the host's names of tokens and events, for the page
        self.names = {"tokens": names["tokens"], "events": names["events"]}
        # the host's rows that the page's messages name, by name: their
        # words' keys and ranges (the host's `rows`), and the bounds the
        # page and the frame loop keep to, from the same rows
        self.rows = {r["name"]: r for r in rows if r.get("page")}
        self.limits = limits_of({r["name"]: r for r in rows})
        self.clients = {}           # ws -> Client
        self.holder = None          # the browser that holds the button
        # what the server reads of the host's state: the parts of the last
        # frame that said them (the panel's size, its file, the gauges)
        self.parts = {}
        self.stopping = asyncio.Event()
        self.failure = None
        # sets for the next frame, one value a token however often it was
        # set; and the browsers that asked for a reply: (client, id, token, value)
        self.pending = {}
        self.waiting = []
        self.last_tick = time.monotonic()
        self.owed_ms = 0.0          # wall time gone by and not yet sent in a tick
        self.poke = asyncio.Event()     # input waits: frame now when the loop is idle
        self.still = 0              # frames in a row that drew nothing
        self.drawing = 0            # frames in a row that drew
        self.framed = asyncio.Event()   # set, and made anew, at each frame
        self.drew = asyncio.Event()     # set when a page says it has drawn a frame
        self.host_time = 0.0            # seconds a tick's frame takes the host, lately
        # a frame, its picture and its state at a time, not broken into by a browser joining
        self.exchange = asyncio.Lock()
        self.flights_folder = flights_folder
        self.flights = list_flights(flights_folder)
        self.flights_stamp = stamp(flights_folder) if flights_folder else None
        self.listing = None         # the reading of the folder under way, shared by all who ask
        self.shares = Shares()
        self.reloading = None       # the reload under way, its reply shared by all who asked
        self.own_saves = {}         # path -> the stamp of the file the page's save wrote
        self.watching = False       # files watched: reloaded when they change
        self.recorded = set()       # names of the scripts recorded in this run
        self.folder = os.getcwd()   # where they are: the panel file's folder
        self.flightgear = None      # the link when FlightGear drives the panel (flightgear.py)

    # ---- talking to browsers -------------------------------------------------

    def frame_bound(self):
        """Bytes of frames that may wait for one browser: two whole panels."""
        return 2 * 4 * self.parts.get("width", 1024) * self.parts.get("height", 1024) + (1 << 20)

    def broadcast(self, message):
        """A notice to every browser, after what is already waiting for it."""
        for c in self.clients.values():
            c.post(message)

    def close_behind(self):
        now = time.monotonic()
        for c in list(self.clients.values()):
            if c.busy() and now - c.sending_since > BEHIND_LIMIT:
                log.warning("closed the WebSocket of %s: it read nothing for %d s", c.peer, BEHIND_LIMIT)
                c.transport.abort()

    # ---- the frame loop ------------------------------------------------------

    async def host_frame(self, command, answer):
        """(frame bytes, number, the state's JSON bytes, events, runs' bytes)
        of the host's reply to a `tick` or `picture`, the parts of its state
        the server reads kept."""
        header, body = await self.host.ask(command)
        if header.split()[:1] != [answer]:
            raise HostError("the host answered %s with: %s" % (command.split()[0], header))
        number, _, state, events, runs = frame_parts(body)
        # the server reads the panel's size, its file and the gauges' files
        # (for the watch and the recordings), which change seldom
        if any(k in state for k in (b'"width"', b'"panel"', b'"gauges"')):
            try:
                said = json.loads(state)
            except ValueError:
                raise HostError("the host's frame holds no JSON")
            self.parts.update((k, said[k]) for k in ("width", "height", "panel", "gauges") if k in said)
        return body, number, state, events, runs

    async def flush_sets(self):
        pending, waiting = self.pending, self.waiting
        self.pending, self.waiting = {}, []
        for c in self.clients.values():
            c.sets = 0
        # each browser's sets go as lines of their own, by the browser
        # that set each token last, so that a set the host refuses costs
        # only the browser that sent it its sets
        by_client = collections.defaultdict(list)
        for token, said in pending.items():
            # (browser, value), or a value alone the server set itself (FlightGear's)
            client, value = said if isinstance(said, tuple) else (None, said)
            by_client[id(client)].append((token, value))
        refused = {}
        most = self.limits["sets"]
        for pairs in by_client.values():
            for at in range(0, len(pairs), most):
                batch = pairs[at:at + most]
                header, _ = await self.host.ask("set " + " ".join("%d %s" % (t, v) for t, v in batch))
                if not header.startswith("ok"):
                    log.warning("the host refused a set: %s", header)
                    refused.update((t, header) for t, _ in batch)
        for client, ident, token, value in waiting:
            why = refused.get(token)
            if ident is not None or why:
                client.post({"type": "reply", "id": ident, "ok": not why,
                             "text": why or "ok set %d %s" % (token, value)})

    def tick_command(self):
        """`tick MS` of the wall time since the last tick in whole
        milliseconds, the rest kept for the next, at most the host's bound."""
        now = time.monotonic()
        self.owed_ms += (now - self.last_tick) * 1000
        self.last_tick = now
        ms = int(self.owed_ms)
        self.owed_ms -= ms
        return "tick %d" % min(ms, self.limits["tick"])

    async def frame(self, alone=True):
        """One frame; whether it drew anything for a browser.  A frame not
        `alone` is not waited for: the pages may draw it with the next."""
        async with self.exchange:
            # what comes from here on is for the next frame, at once
            self.poke.clear()
            if self.flightgear:
                self.flightgear.into(self.pending)
            await self.flush_sets()
            asked = time.monotonic()
            frame, number, state, events, runs = await self.host_frame(self.tick_command(), "tick")
            # the host's time for a frame, lately: what a paced frame is sent ahead by
            self.host_time += (min(time.monotonic() - asked, FRAME_PERIOD / 2) - self.host_time) / 8
            if self.flightgear:
                self.flightgear.heard(state, events)
            self.framed.set()
            self.framed = asyncio.Event()
            for c in self.clients.values():
                c.messages = 0
            bound = self.frame_bound()
            for c in self.clients.values():
                if not c.need_whole:
                    c.post_frame(frame, events, bound, number=number if alone else 0)
            # a browser that joined or fell behind: the whole frame, made
            # by the host after this tick, once it reads again
            whole = [c for c in self.clients.values() if c.need_whole and not c.busy()]
            if whole:
                picture, number, _, _, _ = await self.host_frame("picture", "picture")
                for c in whole:
                    c.post_frame(picture, 0, bound, True, number)
            self.close_behind()
            return bool(runs or whole)

    async def pace(self):
        """Until the next frame while pages say what they draw.  A page
        draws in its animation frame, once a refresh of its display, and
        says so at once, with how long after the refresh began: the next
        frame goes once every page waited for has drawn the newest frame
        posted to it, at once when input waits for it, else the host's
        time for a frame and PACE_MARGIN before the first of those pages'
        next refresh, so that the frame lands in that refresh; at the
        latest PACE_LATEST after the last tick.  A page that has not drawn
        by then (a tab hidden, a slow display) is not waited for again
        until it says it has drawn.  Never sooner than PACE_EARLIEST after
        the last tick."""
        start = self.last_tick
        await asyncio.sleep(max(0.0, start + PACE_EARLIEST - time.monotonic()))
        while not self.stopping.is_set():
            paced = [c for c in self.clients.values() if c.paced]
            late = [c for c in paced if c.drawn < c.posted]
            now = time.monotonic()
            if not paced:
                return
            if late:
                until = start + PACE_LATEST
                if now >= until:
                    for c in late:
                        c.paced = False
                    return
            elif self.poke.is_set():
                return
            else:
                until = min(c.refreshed for c in paced) + FRAME_PERIOD - self.host_time - PACE_MARGIN
                if now >= until:
                    return
            # a page's drawing, or input while they are all ready
            self.drew.clear()
            waits = [asyncio.ensure_future(self.drew.wait())]
            if not late:
                waits.append(asyncio.ensure_future(self.poke.wait()))
            try:
                await asyncio.wait(waits, timeout=until - now, return_when=asyncio.FIRST_COMPLETED)
            finally:
                for w in waits:
                    w.cancel()

    def drawn(self, client, message):
        """A page has put a frame on its screen (the host's row `drawn`
        checks its words): it is waited for from now on, once it has drawn
        the newest frame posted to it."""
        row = self.rows.get("drawn")
        if row is None:
            raise ValueError("unknown message type 'drawn'")
        words = [self.word(row, shape, message) for shape in row["words"]]
        client.drawn = int(words[0])
        client.refreshed = time.monotonic() - int(words[1]) / 1000
        # waited for once it keeps up: a page that joined, or fell behind,
        # holds up no other while it catches up
        if client.drawn >= client.posted:
            client.paced = True
        self.drew.set()

    async def start_frames(self):
        """The first exchange, a tick of no time."""
        await self.host_frame("tick 0", "tick")
        self.last_tick = time.monotonic()

    async def run_frames(self):
        try:
            next_at = time.monotonic()
            woken = False
            while not self.stopping.is_set():
                drew = await self.frame()
                self.drawing = self.drawing + 1 if drew else 0
                if not drew:
                    self.still += 1
                elif woken or self.still < STILL_AFTER or self.drawing > 1:
                    self.still = 0
                woken = False
                # Pages that say what they draw pace the full rate: the
                # next frame once they have drawn the last (pace).  Else
                # frames keep the clock: a late one is made up at once,
                # unless the panel has fallen far behind.  A panel that
                # has drawn nothing for a while is framed at the still
                # rate, and input that comes while it waits is framed at
                # once; at the full rate input goes with the next frame,
                # at most a frame away, so that it never adds frames.
                still = self.still >= STILL_AFTER
                if not still and any(c.paced for c in self.clients.values()):
                    await self.pace()
                    next_at = time.monotonic()
                    continue
                next_at += STILL_PERIOD if still else FRAME_PERIOD
                delay = next_at - time.monotonic()
                if delay < -CATCH_UP * FRAME_PERIOD:
                    next_at = time.monotonic()
                    delay = 0
                if still and delay > EARLY_FRAME:
                    await asyncio.sleep(EARLY_FRAME)
                    try:
                        async with asyncio.timeout(delay - EARLY_FRAME):
                            await self.poke.wait()
                        next_at = time.monotonic()
                        woken = True
                    except TimeoutError:
                        pass
                else:
                    await asyncio.sleep(max(delay, 0))
        except HostError as e:
            if not self.stopping.is_set():
                self.failure = str(e)
                self.stopping.set()
        except Exception as e:      # a fault of the server: say it, stop cleanly
            log.exception("the frame loop failed")
            self.failure = "the frame loop failed: %s" % e
            self.stopping.set()

    # ---- watched files -------------------------------------------------------

    def watched(self):
        """{what: path} of the files to watch: each gauge's module by its
        index, and the panel file as None."""
        out = {}
        for g in self.parts.get("gauges") or []:
            if g.get("file"):
                out[g["index"]] = g["file"]
        panel = self.parts.get("panel") or {}
        if panel.get("file"):
            out[None] = panel["file"]
        return out

    async def run_watch(self):
        """While watching, a file whose stamp has changed and then stood
        still for a look (a build may still be writing it) is reloaded."""
        seen = {}
        while not self.stopping.is_set():
            await asyncio.sleep(WATCH_PERIOD)
            if not self.watching:
                seen = {}
                continue
            changed = []
            for what, path in self.watched().items():
                now = stamp(path)
                before = seen.get(path)
                if before is None:
                    seen[path] = [now, now]     # first look: the file as it is
                elif now is not None and now == self.own_saves.get(path):
                    before[0] = before[1] = now     # the page's own save: the panel shown
                elif now != before[1]:
                    before[1] = now             # changing: wait for it to stand
                elif now != before[0] and now is not None:
                    before[0] = now
                    changed.append(what)
            if changed:
                try:
                    await self.reload_watched(changed)
                except HostError as e:
                    self.failure = str(e)
                    self.stopping.set()

    async def reload_watched(self, changed):
        # between frames, as a browser's command is
        async with self.exchange:
            await self.reload_between_frames(changed)

    async def reload_between_frames(self, changed):
        # the panel file brings every module with it
        if None in changed:
            commands, what = ["reload"], [os.path.basename(self.watched()[None])]
        else:
            commands = ["reload %d" % g for g in changed]
            what = [self.parts["gauges"][g]["module"] for g in changed]
        ok, text = True, ""
        for command in commands:
            header, _ = await self.host.ask(command)
            ok, text = ok and header.startswith("ok"), header
            if not header.startswith("ok"):
                log.warning("the host refused %r: %s", command, header)
                break
        self.poke.set()
        log.info("reloaded %s: %s", ", ".join(what), text)
        self.broadcast({"type": "reloaded", "what": what, "ok": ok, "text": text})

    def set_watch(self, on):
        if on != self.watching:
            self.watching = on
            self.broadcast({"type": "watch", "on": on})

    # ---- recordings ----------------------------------------------------------

    def note_recorded(self, header):
        """The host's "ok record FILE": FILE offered by its name alone."""
        words = header.split(None, 2)
        if len(words) == 3 and words[1] == "record" and words[2] not in ("on", "off"):
            name = re.split(r"[/\\]", words[2])[-1]
            if RECORDED_NAME.match(name):
                panel = self.parts.get("panel") or {}
                self.folder = os.path.dirname(panel["file"]) if panel.get("file") else os.getcwd()
                self.recorded.add(name)
                return name
        return None

    def note_picture(self, name, command):
        """The picture a recording asked for it expects, beside its script
        by the same name (NAME.png for NAME.txt), offered as the script is."""
        if not command.endswith(" picture") or not name.endswith(".txt"):
            return None
        picture = name[:-len(".txt")] + ".png"
        self.recorded.add(picture)
        return picture

    def recorded_path(self, name):
        """The path of a recorded script by its name, or None: a name the
        host gave in this run, in the panel's folder, a regular file of one
        name (no link, which could reach a file elsewhere)."""
        if name not in self.recorded:
            return None
        path = os.path.join(self.folder, name)
        try:
            st = os.lstat(path)
        except OSError:
            return None
        return path if stat.S_ISREG(st.st_mode) and st.st_nlink == 1 else None

    # ---- flights -------------------------------------------------------------

    async def read_flights(self):
        """The flights offered, read again only when the folder changed
        since, off the frame loop, one reading for all who ask meanwhile."""
        now = stamp(self.flights_folder) if self.flights_folder else None
        if now == self.flights_stamp and now is not None:
            return self.flights
        if self.listing is None:
            async def listing():
                try:
                    self.flights = await asyncio.to_thread(list_flights, self.flights_folder)
                    self.flights_stamp = now
                finally:
                    self.listing = None
            self.listing = asyncio.ensure_future(listing())
        await asyncio.shield(self.listing)
        return self.flights

    # ---- requests ------------------------------------------------------------

    def word(self, row, shape, message):
        """A word of a host row from the browser's message, by the row's
        key and range for it."""
        key, kind = shape["key"], shape["kind"]
        if kind == "whole":
            high = shape["high"]
            if key == "gauge" and self.parts.get("gauges"):
                # the row's bound is the most a panel holds; this one holds these
                high = min(high, len(self.parts["gauges"]) - 1)
            return "%d" % whole_number(message, key, shape["low"], high)
        if kind == "number":
            return number_text(message.get(key))
        if kind == "choice":
            if message.get(key) not in shape["choices"]:
                raise ValueError("%s must be %s" % (key, " or ".join(shape["choices"])))
            return message[key]
        if kind == "switch":
            if not isinstance(message.get(key), bool):
                raise ValueError("%s must be true or false" % key)
            return "on" if message[key] else "off"
        if kind == "name" and row["name"] == "fly":
            # a flight offered then and gone since is not flown (the
            # listing is read again when the folder has changed)
            name = message.get(key)
            if not isinstance(name, str) or name not in self.flights:
                raise ValueError("flight must be one of %s" % (", ".join(self.flights) or "none: no flight is offered"))
            return self.flights[name]
        raise ValueError("%s: the server takes no word of kind %s" % (key, kind))

    async def command(self, client, message):
        """The host command for one browser message, or None for none;
        ValueError when the message is not one.  A message names a host row
        the page may name, its words by the row's keys (the host's `rows`),
        or it is one of the server's own: state, flights, watch."""
        ws = client.ws
        kind = message.get("type")
        if kind == "state":
            # the whole frame, with the next frame
            client.need_whole = True
            self.poke.set()
            await self.framed.wait()
            return None
        if kind == "drawn":
            # the frame loop's pacing; the host is not told
            self.drawn(client, message)
            return None
        if kind == "flights":
            refused = self.shares.take(client, kind)
            if refused:
                raise ValueError(refused)
            await self.read_flights()
            await client.reply({"type": "flights", "flights": list(self.flights)})
            return None
        if kind == "watch":
            on = message.get("on")
            if not isinstance(on, bool):
                raise ValueError("on must be true or false")
            self.set_watch(on)
            return None
        row = self.rows.get(kind) if isinstance(kind, str) else None
        if row is None:
            raise ValueError("unknown message type %r" % (kind,))
        if kind == "fly":
            await self.read_flights()
        words = []
        for n, shape in enumerate(row.get("words", ())):
            if n >= row["min"] and shape["key"] not in message:
                break
            words.append(self.word(row, shape, message))
        refused = self.shares.take(client, kind)
        if refused:
            raise ValueError(refused)
        if kind == "press":
            self.holder = ws
        elif kind in ("move", "release") and self.holder is not ws:
            return None             # another browser's pointer: not on the button
        elif kind == "release":
            self.holder = None
        elif kind == "set":
            # Sets wait for the next frame and go to the host together, one
            # value a token: a host command costs a round trip through Wine.
            token, value = int(words[0]), words[1]
            if client.sets >= MAX_SETS_WAITING:
                raise ValueError("too many sets before the next frame (%d): this one is not taken" % MAX_SETS_WAITING)
            if token not in self.pending and len(self.pending) >= MAX_TOKENS_WAITING:
                raise ValueError("too many tokens set before the next frame (%d): this one is not taken"
                                 % MAX_TOKENS_WAITING)
            client.sets += 1
            self.pending[token] = (client, value)
            self.waiting.append((client, message.get("id"), token, value))
            self.poke.set()
            return QUEUED
        return " ".join([kind] + words)

    async def handle(self, client, text):
        peer = client.peer
        # a browser that sends faster than this is read no faster: the rest
        # waits in its connection, and no other browser waits for it
        while client.messages >= MAX_MESSAGES_A_FRAME and not self.stopping.is_set():
            await self.framed.wait()
        client.messages += 1
        try:
            message = json.loads(text)
            if not isinstance(message, dict):
                raise ValueError("not a JSON object")
        except (ValueError, RecursionError) as e:
            # RecursionError: nested past what the reader follows
            if isinstance(e, RecursionError):
                e = "nested too deep"
            log.warning("bad message from %s: %s", peer, e)
            await client.reply({"type": "error", "error": "not a JSON object: %s" % e})
            return
        ident = message.get("id")
        if not (ident is None or isinstance(ident, str) and len(ident) <= 64 or
                isinstance(ident, int) and not isinstance(ident, bool) and -10**18 < ident < 10**18):
            ident = None
        try:
            command = await self.command(client, message)
        except (ValueError, TypeError, OverflowError) as e:
            log.warning("bad message from %s: %s: %s", peer, e, text[:200])
            await client.reply({"type": "error", "error": str(e), "id": ident})
            return
        if command is QUEUED:
            return
        if command is None:
            if ident is not None:
                await client.reply({"type": "reply", "id": ident, "ok": True, "text": ""})
            return
        if message.get("type") == "press":
            await self.frame_before_press()
        if command == "reload":
            header = await self.shared_reload()
        else:
            # between frames: a browser's picture taken after a tick is that
            # tick's, whatever another browser asks
            async with self.exchange:
                header, _ = await self.host.ask(command)
        ok = header.startswith("ok")
        if ok and command == "save":
            self.note_own_save()
        if not ok:
            log.warning("the host refused %r from %s: %s", command, peer, header)
        reply = {"type": "reply", "id": ident, "ok": ok, "text": header}
        if ok and command.startswith("record off"):
            name = self.note_recorded(header)
            if name:
                reply["recorded"] = name
                picture = self.note_picture(name, command)
                if picture:
                    reply["picture"] = picture
        if ident is not None or not ok:
            await client.reply(reply)
        # the next frame, at once, brings what the command changed
        self.poke.set()

    async def shared_reload(self):
        """The host's reply to a reload of the panel: one reload for all
        the pages that ask while it waits for its turn or runs."""
        if self.reloading is None:
            async def reload():
                try:
                    async with self.exchange:
                        header, _ = await self.host.ask("reload")
                    return header
                finally:
                    self.reloading = None
            self.reloading = asyncio.ensure_future(reload())
        return await asyncio.shield(self.reloading)

    def note_own_save(self):
        """The panel file as the page's save left it, which the watch does
        not take for a change from outside."""
        path = (self.parts.get("panel") or {}).get("file")
        if path:
            self.own_saves[path] = stamp(path)

    async def frame_before_press(self):
        """The wall time gone by since the last tick, spent in a tick of its
        own before a press: the host counts a held rectangle's repeats from
        the press, in the ticks after it, so time from before the press must
        not reach the first of them."""
        if time.monotonic() - self.last_tick >= 0.001:
            # no page need draw this frame alone: it goes with the press's
            # own, which then waits for no refresh more
            await self.frame(alone=False)

    async def release_for(self, ws):
        if self.holder is ws:
            self.holder = None
            try:
                await self.host.ask("release")
            except HostError:
                pass


def make_app(live, port_box, access=None):
    access = access or second_screen.Access()

    @web.middleware
    async def same_site(request, handler):
        # Every route, as the WebSocket: a name for this machine in Host
        # (a page of another site that rebinds its name to 127.0.0.1 names
        # its own), and this server's origin wherever a browser names one.
        origin = request.headers.get("Origin")
        if not local(request.host) or origin is not None and origin != "http://" + request.host:
            log.warning("refused a request for host %s from origin %s", request.host[:80], (origin or "")[:80])
            raise web.HTTPForbidden()
        # a second screen's: from the local network, with the token
        if not access.admits(request):
            log.warning("refused a request from %s without the token", request.remote)
            raise web.HTTPForbidden()
        response = await handler(request)
        access.grant(response)
        return response

    async def page(request):
        name = request.match_info.get("name") or "index.html"
        if name not in FILES:
            raise web.HTTPNotFound()
        return web.FileResponse(os.path.join(HERE, name), headers={
            "Content-Type": FILES[name], "Cache-Control": "no-cache"})

    async def recorded(request):
        path = live.recorded_path(request.match_info["name"])
        if path is None:
            raise web.HTTPNotFound()
        kind = "image/png" if path.endswith(".png") else "text/plain; charset=utf-8"
        return web.FileResponse(path, headers={
            "Content-Type": kind, "Cache-Control": "no-cache",
            "Content-Disposition": "attachment; filename*=UTF-8''%s" % quote(os.path.basename(path))})

    def local(value):
        # what a browser on this machine names the server by
        port = port_box[0]
        return value in access.hosts(port)

    async def socket(request):
        # Only pages of this server: a page of any other site could reach a
        # server on 127.0.0.1 from the user's browser, and every browser
        # names the page's origin; a client that names none is no page's.
        origin = request.headers.get("Origin")
        if not local(request.host) or origin != "http://" + request.host:
            log.warning("refused a WebSocket from origin %s for host %s", origin, request.host)
            raise web.HTTPForbidden()
        # a browser that does not answer the closing handshake holds a stop
        # up for two seconds at most
        # permessage-deflate for a page on another computer (second_screen.py);
        # on the loopback it would only spend the frame loop's time, once a
        # browser for every frame
        ws = web.WebSocketResponse(max_msg_size=MAX_MESSAGE, heartbeat=20, timeout=2, compress=access.compress)
        await ws.prepare(request)
        client = Client(ws, request.transport, request.remote)
        client.post({"type": "hello", "names": live.names, "limits": live.limits,
                     "flights": list(live.flights), "watch": live.watching,
                     "frame_rate": round(1 / FRAME_PERIOD)})
        client.task = asyncio.ensure_future(client.run(live))
        live.clients[ws] = client
        live.poke.set()             # its whole frame with the next frame, now
        try:
            async for msg in ws:
                if msg.type == WSMsgType.TEXT:
                    try:
                        await live.handle(client, msg.data)
                    except HostError as e:
                        live.failure = str(e)
                        live.stopping.set()
                        break
                elif msg.type == WSMsgType.BINARY:
                    log.warning("bad message from %s: binary", client.peer)
                    await client.reply({"type": "error", "error": "messages are JSON text"})
                elif msg.type == WSMsgType.ERROR:
                    log.warning("WebSocket of %s: %s", client.peer, ws.exception())
        finally:
            live.clients.pop(ws, None)
            live.shares.forget(client)
            client.task.cancel()
            await live.release_for(ws)
        return ws

    app = web.Application(client_max_size=MAX_MESSAGE, middlewares=[same_site])
    app.router.add_get("/ws", socket)
    app.router.add_get("/recorded/{name}", recorded)
    app.router.add_get("/", page)
    app.router.add_get("/{name}", page)
    return app


def default_modules(args):
    built = {os.path.basename(p)[:-4] for p in glob.glob(os.path.join(args.dist or "dist", "*.gau"))}
    modules = [m for m in DEFAULT_PANEL if m in built]
    if not modules:
        sys.exit("server: no modules in %s; build them with make" % (args.dist or "dist"))
    return modules


def host_command(args):
    """The host's command line."""
    if args.command:
        return args.command
    panels = [m for m in args.modules if m.endswith(".panel")]
    if panels:
        if len(args.modules) > 1:
            sys.exit("server: name one panel file or modules, not both")
        if not os.path.isfile(panels[0]):
            sys.exit("server: %s: no such panel file" % panels[0])
        panel = panels[0]
    elif not args.modules and args.default_panel and os.path.isfile(args.default_panel):
        panel = args.default_panel
    else:
        panel = None
    if panel:
        return [args.host, "live", "--panel", os.path.abspath(panel)]
    modules = args.modules or default_modules(args)
    for m in modules:
        if os.path.isfile(m) and not m.endswith(".gau"):
            sys.exit("server: %s: neither a module (.gau) nor a panel file (.panel)" % m)
    return [args.host, "live"] + modules


async def start_host(args, argv):
    """The started host and its first line."""
    host = Host(argv)
    try:
        return host, await host.start()
    except (HostError, asyncio.TimeoutError, OSError) as e:
        await host.stop()
        e.status = host.proc.returncode if host.proc is not None else None
        raise


async def serve(args):
    # Ctrl-C and SIGTERM are heard from the start: a host still starting
    # (Wine may be preparing its prefix) is stopped as a running one is.
    stopping = asyncio.Event()
    loop = asyncio.get_running_loop()
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        loop.add_signal_handler(sig, stopping.set)
    argv = host_command(args)
    starting = asyncio.ensure_future(start_host(args, argv))
    stop = asyncio.ensure_future(stopping.wait())
    await asyncio.wait([starting, stop], return_when=asyncio.FIRST_COMPLETED)
    stop.cancel()
    if not starting.done():
        starting.cancel()
        await asyncio.gather(starting, return_exceptions=True)
        print("server: stopped", flush=True)
        return 0
    try:
        host, greeting = starting.result()
    except (HostError, asyncio.TimeoutError, OSError) as e:
        print("server: %s" % (e or "the host did not start in time"), file=sys.stderr)
        return ended_status(getattr(e, "status", None))
    log.info("%s", greeting)
    try:
        status = await serve_host(args, host, stopping)
    finally:
        # however the serve ends, its host ends with it
        await host.stop()
    return ended_status(host.proc.returncode) if status == 1 else status


def ended_status(host_status):
    """The serve's exit status when it failed: 2 when its host ended with
    2, the host's one line for what it could not do (a module that does not
    return or crashes), and 1 otherwise."""
    return 2 if host_status == 2 else 1


async def serve_host(args, host, stopping):
    try:
        header, body = await host.ask("names")
        if header.split()[:1] != ["names"]:
            raise HostError("the host gave no names: " + header)
        names = json.loads(body)
        header, body = await host.ask("rows")
        if header.split()[:1] != ["rows"]:
            raise HostError("the host gave no rows: " + header)
        rows = json.loads(body)
    except (HostError, ValueError) as e:
        print("server: %s" % e, file=sys.stderr)
        await host.stop()
        return 1
    live = Live(host, names, rows, args.flights)
    live.stopping = stopping
    live.watching = args.watch
    host.max_reply = reply_bound(live.limits)
    try:
        header, _ = await unless_stopped(stopping, host.ask("init"))
        if not header.startswith("ok"):
            raise HostError("the host could not start the gauges: " + header)
        await unless_stopped(stopping, live.start_frames())
    except HostError as e:
        print("server: %s" % e, file=sys.stderr)
        return 1
    try:
        joined = await flightgear.attach(args, live)
    except flightgear.LinkFault as e:
        print("server: %s" % e, file=sys.stderr)
        return 1

    port_box = [args.port]
    access = second_screen.Access(args.listen, args.compress)
    runner = web.AppRunner(make_app(live, port_box, access), access_log=None, handle_signals=False,
                           keepalive_timeout=KEEPALIVE_TIMEOUT)
    await runner.setup()
    sweeping = guard_connections(runner.server)
    site = web.TCPSite(runner, access.address, args.port, backlog=LISTEN_BACKLOG)
    try:
        await site.start()
    except OSError as e:
        print("server: cannot listen on %s: %s" % (access.where(args.port), e.strerror), file=sys.stderr)
        await runner.cleanup()
        await host.stop()
        await flightgear.detach(joined)
        return 1
    port_box[0] = runner.addresses[0][1]
    print("live panel at %s  (Ctrl-C stops it)" % access.url(port_box[0]), flush=True)

    frames = asyncio.ensure_future(live.run_frames())
    watching = asyncio.ensure_future(live.run_watch())
    watch = asyncio.ensure_future(host.proc.wait())
    stop = asyncio.ensure_future(live.stopping.wait())
    await asyncio.wait([watch, stop], return_when=asyncio.FIRST_COMPLETED)
    if watch.done() and not live.failure:
        live.failure = "the host died (exit status %s)" % host.proc.returncode
    live.stopping.set()
    await asyncio.gather(frames, return_exceptions=True)
    watching.cancel()
    sweeping.cancel()
    await asyncio.gather(watching, sweeping, return_exceptions=True)
    for ws in list(live.clients):
        await ws.close()
    await runner.cleanup()
    await flightgear.finish(joined)
    await host.stop()
    await flightgear.detach(joined)
    watch.cancel()
    if live.failure:
        print("server: " + live.failure, file=sys.stderr)
        return 1
    print("server: stopped", flush=True)
    return 0


def main():
    p = argparse.ArgumentParser(description="The live panel's web server.")
    p.add_argument("--port", type=int, default=8017)
    p.add_argument("--dist", help="where the modules are (the default panel)")
    p.add_argument("--flights", default=os.path.join(HERE, "..", "..", "flights"),
                   help="the folder of flight files offered (flights/)")
    p.add_argument("--default-panel", help="the panel file when no module is named (panels/default.panel)")
    p.add_argument("--watch", action="store_true",
                   help="reload a module when its file changes, the panel when the panel file does")
    p.add_argument("--flightgear", nargs="?", const="start", metavar="HOST:PORT",
                   help="FlightGear drives the panel: joined at HOST:PORT (its telnet interface), or started")
    p.add_argument("--flightgear-log", default="flightgear.log", help="where a FlightGear started writes its log")
    p.add_argument("--flightgear-record", metavar="FILE.flight",
                   help="records FlightGear's flight into a flight file, played without FlightGear")
    p.add_argument("--flightgear-rate", type=int, default=10, metavar="N",
                   help="samples a second of --flightgear-record (default 10, 1 to 60)")
    p.add_argument("--listen", metavar="ADDRESS",
                   help="serve the local network on this machine's ADDRESS, with a secret token in the address")
    p.add_argument("--compress", action="store_true",
                   help="frames compressed (WebSocket per-message deflate) on 127.0.0.1 too; --listen compresses")
    p.add_argument("--host", help="the panel host program (tools/panelhost)")
    p.add_argument("--command", nargs=argparse.REMAINDER,
                   help="the live host's whole command line instead")
    p.add_argument("modules", nargs="*", metavar="PANEL | MODULE")
    # modules and options in any order, but the host's command line as it stands
    args = p.parse_args() if "--command" in sys.argv else p.parse_intermixed_args()
    if not args.command and not args.host:
        p.error("name --host or --command")
    if not 0 <= args.port <= 65535:
        p.error("--port from 0 to 65535")
    if args.flightgear_record and not args.flightgear:
        p.error("--flightgear-record records a flight of --flightgear")
    if not 1 <= args.flightgear_rate <= 60:
        p.error("--flightgear-rate from 1 to 60")
    try:
        second_screen.Access(args.listen)
    except second_screen.ListenFault as e:
        print("server: %s" % e, file=sys.stderr)
        sys.exit(2)
    logging.basicConfig(level=logging.DEBUG if os.environ.get("KX_SERVER_DEBUG") else logging.INFO, format="server: %(message)s", stream=sys.stderr)
    for handler in logging.getLogger().handlers:
        handler.addFilter(BoundedLog())
    sys.exit(asyncio.run(serve(args)))


if __name__ == "__main__":
    main()
