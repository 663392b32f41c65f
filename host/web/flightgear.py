"""The live panel flown by FlightGear: its property tree drives the gauges'
variables, and the gauges' events go back to its properties.

The link talks to FlightGear's telnet property interface (`--telnet`, in
its `data` mode: one bare value a line for each `get`, nothing for a
`set`).  One exchange is one write of every queued `set` and a `get` of
every property of the table, and then the replies, read in order; the next
exchange starts when the last one is answered, so the link reads as fast as
FlightGear answers (two of its frames an exchange).  It runs as a task of
its own and never holds the frame loop up: the frame loop takes what the
link read last (`into`, before each tick, as a page's sets) and hands it
every frame's state (`heard`), whose events and variables tell what the
gauges changed.

Which token or event is which property, and how it converts, is the table
host/flightgear.tsv (read by tools/kxnames.py, the reader of
host/names.tsv, whose ranges and event targets are used with it).  A
gauge's event holds its target token against FlightGear's values for a
moment (HOLD seconds after the last such event), so that a value FlightGear
read before the change reached it does not set the gauge back; meanwhile
the host's own value of the target, as the frame shows it, is sent to the
property each time it changes.

Faults, each said once as it starts: FlightGear not answering at the
address (the link tries again every RETRY seconds, and the gauges keep
their last values), an answer past ANSWER_TIMEOUT (taken as FlightGear
gone), a property the aircraft lacks (its token keeps its value), a value
that is not a number or not finite (not taken).
"""
import asyncio
import json
import logging
import math
import os
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import kxnames  # noqa: E402

log = logging.getLogger("server")

TELNET_PORT = 5401          # the port the guide starts FlightGear's telnet interface on
ANSWER_TIMEOUT = 2.0        # seconds for FlightGear to answer one exchange
CONNECT_TIMEOUT = 2.0       # seconds to connect
RETRY = 1.0                 # seconds between two tries to join
HOLD = 1.0                  # seconds a gauge's change holds FlightGear's value of its token back
NOTICE_PERIOD = 0.5         # seconds between two notices of the link to the pages
START_TIMEOUT = 180         # seconds for a FlightGear we started to answer
COLUMNS = ("name", "property", "unit", "convert", "factor")

# Where a FlightGear the serve starts is put: in the air west of San
# Francisco's airport, 3000 feet, 100 knots, heading 280.
START_PLACE = ["--airport=KSFO", "--in-air", "--altitude=3000", "--vc=100", "--heading=280"]
# Nothing is drawn but the sky: the picture is never looked at, and the
# scenery drawn in software under Xvfb takes FlightGear's frames from it
# (the scenery is still loaded, for the ground under the aircraft).
START_OPTIONS = ["--aircraft=c172p", "--disable-sound", "--disable-terrasync", "--disable-splash-screen",
                 "--launcher=0", "--geometry=320x240", "--prop:/sim/frame-rate-throttle-hz=30",
                 "--timeofday=noon", "--disable-ai-traffic", "--disable-real-weather-fetch",
                 "--prop:/sim/rendering/draw-mask/terrain=false", "--prop:/sim/rendering/draw-mask/models=false",
                 "--prop:/sim/rendering/draw-mask/aircraft=false", "--prop:/sim/rendering/draw-mask/clouds=false"]


class LinkFault(Exception):
    pass


# ---- the table --------------------------------------------------------------

class Table:
    """host/flightgear.tsv over host/names.tsv."""

    def __init__(self, names_path=kxnames.PATH, path=kxnames.PROPERTIES):
        shown = os.path.relpath(path, os.path.join(HERE, "..", ".."))
        names = {r["name"]: r for r in kxnames.rows(names_path, "host/names.tsv")}
        self.tokens = {}            # token -> its row of host/names.tsv
        self.reads = []             # (property, token, convert, factor), in the table's order
        self.sends = {}             # event -> (property, target token)
        by_token = {}
        for row in kxnames.rows(path, shown, COLUMNS):
            name = names.get(row["name"])
            if name is None:
                raise kxnames.FileFault("%s: %s: no such token or event in host/names.tsv" % (shown, row["name"]))
            number = int(name["number"], 0)
            if name["kind"] == "token":
                if row["convert"] not in ("scale", "flag"):
                    raise kxnames.FileFault("%s: %s: a token converts by scale or flag, not %r"
                                            % (shown, row["name"], row["convert"]))
                try:
                    factor = float(row["factor"])
                except ValueError:
                    factor = math.nan
                if not math.isfinite(factor) or factor == 0:
                    raise kxnames.FileFault("%s: %s: the factor is not a number other than 0" % (shown, row["name"]))
                self.tokens[number] = name
                self.reads.append((row["property"], number, row["convert"], factor))
                by_token.setdefault(number, []).append((row["property"], row["convert"], factor))
        for row in kxnames.rows(path, shown, COLUMNS):
            name = names[row["name"]]
            if name["kind"] != "event":
                continue
            if row["convert"] != "send":
                raise kxnames.FileFault("%s: %s: an event's row is send" % (shown, row["name"]))
            target = int(names[name["target"]]["number"], 0)
            own = [r for r in by_token.get(target, ()) if r[0] == row["property"] and r[1] == "scale"]
            if not own:
                raise kxnames.FileFault("%s: %s: its target %s has no scale row of %s"
                                        % (shown, row["name"], name["target"], row["property"]))
            self.sends[int(name["number"], 0)] = (row["property"], target, own[0][2])

    def in_range(self, token, value):
        """`value` kept within the token's range as host/names.tsv gives it."""
        row = self.tokens[token]
        if row["ends"] == "-":
            return value
        low, high = float(row["minimum"]), float(row["maximum"])
        if row["ends"] == "clamp":
            return min(max(value, low), high)
        return low + (value - low) % (high - low)


def number_of(text):
    """A property's value as a number: true and false as 1 and 0; None for
    an empty answer (no such property); ValueError for another."""
    text = text.strip()
    if not text:
        return None
    if text in ("true", "false"):
        return 1.0 if text == "true" else 0.0
    return float(text)


def value_text(v):
    return ("%.10g" % v) if v != int(v) else "%d" % v


# ---- the link ---------------------------------------------------------------

class Link:
    def __init__(self, table, host, port):
        self.table = table
        self.host, self.port = host, port
        self.where = "%s:%d" % (host, port)
        self.read = {}              # token -> FlightGear's value, converted and in range
        self.given = {}             # token -> the value last given to the host
        self.sends = {}             # property -> its text, to send with the next exchange
        self.held = {}              # token -> time until which FlightGear's reads of it wait
        self.host_values = {}       # token -> the host's value, as its frames said it
        self.sent = {}              # token -> the host's value last sent to FlightGear
        self.lacking = set()        # properties the aircraft lacks, said once
        self.bad = set()            # properties whose value could not be taken, said once
        self.joined = False
        self.text = "joining FlightGear at %s" % self.where
        self.read_at = None         # time of the last answer
        self.exchanges = 0
        self.exchange_seconds = 0.0
        self.first_at = None        # when the first exchange began

    # what the frame loop calls: neither waits
    def into(self, pending):
        """FlightGear's values that changed since the last frame, as sets
        for the next frame."""
        now = time.monotonic()
        for token, v in self.read.items():
            if self.held.get(token, 0) > now or self.given.get(token) == v:
                continue
            self.given[token] = v
            pending[token] = value_text(v)

    def heard(self, json_bytes, events):
        """A frame of the host, its state's JSON and its count of events:
        its variables noted, and what its events changed sent to
        FlightGear."""
        state = frame_state(json_bytes, events)
        if state is None:
            return
        for v in state.get("variables", ()):
            try:
                value = float(v["value"])   # the host's number text
            except (KeyError, TypeError, ValueError):
                continue
            if math.isfinite(value):
                self.host_values[v.get("token")] = value
        now = time.monotonic()
        for e in state.get("events", ()):
            send = self.table.sends.get(e.get("id"))
            if send:
                self.held[send[1]] = now + HOLD
        for prop, target, factor in self.table.sends.values():
            if self.held.get(target, 0) > now and target in self.host_values:
                v = self.host_values[target]
                if self.sent.get(target) != v:
                    self.sent[target] = v
                    self.given[target] = v
                    self.sends[prop] = value_text(v / factor)

    def status(self):
        age = None if self.read_at is None else round((time.monotonic() - self.read_at) * 1000)
        return {"type": "flightgear", "joined": self.joined, "text": self.text, "age_ms": age,
                "where": self.where}

    def say(self, text, joined):
        if text != self.text or joined != self.joined:
            (log.info if joined else log.warning)("%s", text)
        self.text, self.joined = text, joined

    # the link's own task
    async def run(self):
        while True:
            try:
                async with asyncio.timeout(CONNECT_TIMEOUT):
                    reader, writer = await asyncio.open_connection(self.host, self.port)
            except (OSError, TimeoutError) as e:
                why = getattr(e, "strerror", None) or "no answer in %g s" % CONNECT_TIMEOUT
                self.say("FlightGear is not answering at %s (its telnet property interface): %s"
                         % (self.where, why), False)
                await asyncio.sleep(RETRY)
                continue
            try:
                writer.write(b"data\r\n")
                # FlightGear opens its port long before it answers: joined
                # once it has answered
                while True:
                    await self.exchange(reader, writer)
                    self.say("FlightGear drives the panel, from %s" % self.where, True)
            except (OSError, TimeoutError, LinkFault, asyncio.IncompleteReadError) as e:
                why = str(e) if isinstance(e, LinkFault) else (
                    "no answer in %g s" % ANSWER_TIMEOUT if isinstance(e, TimeoutError) else "the connection closed")
                self.say("FlightGear stopped answering at %s (%s): the gauges keep their last values" %
                         (self.where, why), False)
            finally:
                writer.close()
            await asyncio.sleep(RETRY)

    async def exchange(self, reader, writer):
        sends, self.sends = self.sends, {}
        if sends:
            log.debug("to FlightGear: %s", sends)
        props = list(dict.fromkeys(p for p, _, _, _ in self.table.reads))
        lines = ["set %s %s" % (p, v) for p, v in sends.items()] + ["get %s" % p for p in props]
        start = time.monotonic()
        writer.write(("\r\n".join(lines) + "\r\n").encode())
        answers = {}
        async with asyncio.timeout(ANSWER_TIMEOUT):
            await writer.drain()
            for p in props:
                line = await reader.readline()
                if not line:
                    raise LinkFault("the connection closed")
                answers[p] = line.decode("utf-8", "replace")
        self.read_at = time.monotonic()
        if self.first_at is None:
            self.first_at = start
        self.exchanges += 1
        self.exchange_seconds += self.read_at - start
        self.take(answers)

    def take(self, answers):
        flags = {}
        for prop, token, convert, factor in self.table.reads:
            try:
                v = number_of(answers[prop])
            except ValueError:
                v = math.nan
            if v is None:
                if prop not in self.lacking:
                    self.lacking.add(prop)
                    log.warning("FlightGear's aircraft has no %s: %s keeps its value",
                                prop, self.table.tokens[token]["name"])
                continue
            if not math.isfinite(v):
                if prop not in self.bad:
                    self.bad.add(prop)
                    log.warning("FlightGear's %s is %r, not a finite number: not taken", prop, answers[prop].strip())
                continue
            if convert == "flag":
                flags[token] = max(flags.get(token, 0.0), factor if v else 0.0)
            else:
                self.read[token] = self.table.in_range(token, v * factor)
        for token, v in flags.items():
            self.read[token] = self.table.in_range(token, v)


def frame_state(json_bytes, events):
    """The state of a host frame's JSON, or None for one that holds neither
    events nor variables."""
    if not events and b'"variables"' not in json_bytes:
        return None
    try:
        return json.loads(json_bytes)
    except ValueError:
        return None


def host_word(text):
    """A word of a host's line: quoted when it holds a space, a quote or a '#'."""
    if text and not any(c in text for c in ' \t"#\\'):
        return text
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class Recording:
    """FlightGear's flight recorded by the host (its `record-flight`) into a
    flight file that `run`, `animate` and the page play without FlightGear:
    from the first frame that shows FlightGear's values on, RATE samples a
    second of the host's clock, which the frame loop runs at real time; the
    host writes the file whole once a second and at the end."""

    def __init__(self, link, live, path, rate):
        self.link, self.live, self.path, self.rate = link, live, os.path.abspath(path), rate
        self.started = False
        self.asking = False         # a command of its own under way, which is never broken into

    async def run(self):
        while not (self.link.joined and self.link.given):
            await asyncio.sleep(0.1)
        # the values the link gave go to the host with the next frame
        for _ in range(2):
            await self.live.framed.wait()
        self.asking = True
        header, _ = await self.live.host.ask("record-flight on %s %d" % (host_word(self.path), self.rate))
        self.asking = False
        if header.startswith("ok"):
            self.started = True
            log.info("recording FlightGear's flight into %s, %d samples a second", self.path, self.rate)
        else:
            log.warning("the host cannot record FlightGear's flight: %s", header)

    async def stop(self):
        if not self.started:
            return
        self.started = False
        header, _ = await self.live.host.ask("record-flight off")
        if header.startswith("ok"):
            log.info("recorded FlightGear's flight into %s: %s s", self.path, header.split()[-1])
        else:
            log.warning("the host could not end the recording: %s", header)


async def tell_pages(link, live):
    """The link's state to every page, twice a second."""
    while True:
        live.broadcast(link.status())
        await asyncio.sleep(NOTICE_PERIOD)


# ---- a FlightGear of the serve's own ----------------------------------------

def fgfs_program():
    found = shutil.which("fgfs") or ("/usr/games/fgfs" if os.access("/usr/games/fgfs", os.X_OK) else None)
    if not found:
        raise LinkFault("FlightGear is not installed: install Debian's package flightgear (tools/setup does)")
    return found


def fgfs_version():
    """Debian's version of the package, for what a measurement names."""
    try:
        return subprocess.run(["dpkg-query", "-W", "-f=${Version}", "flightgear"], capture_output=True,
                              text=True, timeout=30).stdout.strip() or "unknown"
    except OSError:
        return "unknown"


def start_command(port, program="fgfs", place=START_PLACE):
    """FlightGear's command line for the link, on telnet port PORT."""
    return [program] + START_OPTIONS + place + ["--telnet=socket,bi,60,127.0.0.1,%d,tcp" % port]


class Started:
    """A FlightGear (and an X server, where there is no display) that the
    serve started, in a process group of its own, ended with the serve."""

    def __init__(self, port, log_path, place=START_PLACE):
        self.port = port
        self.log_path = log_path
        self.place = place
        self.procs = []

    def start(self):
        program = fgfs_program()
        env = dict(os.environ)
        out = open(self.log_path, "ab")
        if not env.get("DISPLAY"):
            if not shutil.which("Xvfb"):
                raise LinkFault("there is no display and no Xvfb: install Debian's package xvfb (tools/setup does)")
            r, w = os.pipe()
            x = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "640x480x24", "-nolisten", "tcp"],
                                 pass_fds=(w,), stdout=out, stderr=out, start_new_session=True)
            os.close(w)
            self.procs.append(x)
            number = b""
            with os.fdopen(r, "rb") as f:
                number = f.readline().strip()
            if not number:
                raise LinkFault("Xvfb did not start")
            env["DISPLAY"] = ":" + number.decode()
        argv = start_command(self.port, program, self.place)
        if shutil.which("dbus-run-session"):
            argv = ["dbus-run-session", "--"] + argv
        self.procs.append(subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                           start_new_session=True))
        out.close()
        log.info("started FlightGear (%s), its telnet interface on 127.0.0.1:%d; its log %s",
                 " ".join(self.place), self.port, self.log_path)

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for p in reversed(self.procs):
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()


def free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def parse_address(text):
    host, _, port = text.rpartition(":")
    if not host or not port.isdigit() or not 0 < int(port) < 65536:
        raise LinkFault("--flightgear %s: give HOST:PORT of FlightGear's telnet interface" % text)
    return host, int(port)


# ---- the serve's side -------------------------------------------------------

async def attach(args, live):
    """The link of `serve --flightgear`, running, with what the serve ends
    it by; None without --flightgear."""
    if not args.flightgear:
        return None
    table = Table()
    started = None
    if args.flightgear == "start":
        started = Started(free_port(), os.path.abspath(args.flightgear_log))
        started.start()
        where = ("127.0.0.1", started.port)
    else:
        where = parse_address(args.flightgear)
    # the gauges' events take effect on the host's variables, whose values
    # then go to FlightGear, and the clock runs the marker lamps' blink
    header, _ = await live.host.ask("simulation on")
    if not header.startswith("ok"):
        raise LinkFault("the host refused the simulation: " + header)
    link = Link(table, *where)
    live.flightgear = link
    tasks = [asyncio.ensure_future(link.run()), asyncio.ensure_future(tell_pages(link, live))]
    recording = None
    if args.flightgear_record:
        recording = Recording(link, live, args.flightgear_record, args.flightgear_rate)
        tasks.append(asyncio.ensure_future(recording.run()))
    return link, tasks, started, recording


async def finish(joined):
    """The recording ended while the host still runs."""
    if joined and joined[3]:
        task, recording = joined[1][-1], joined[3]
        if not recording.asking:
            task.cancel()
        await asyncio.gather(task, return_exceptions=True)
        try:
            await recording.stop()
        except Exception as e:      # the host gone: it said why already
            log.warning("the recording of FlightGear's flight did not end: %s", e)


async def detach(joined):
    if not joined:
        return
    link, tasks, started, recording = joined
    for t in tasks:
        t.cancel()
    await asyncio.gather(*tasks, return_exceptions=True)
    if link.exchanges:
        log.info("FlightGear link: %d exchanges in %.1f s, %.1f ms each", link.exchanges,
                 link.read_at - link.first_at, 1000 * link.exchange_seconds / link.exchanges)
    if started:
        await asyncio.get_running_loop().run_in_executor(None, started.stop)
