#!/usr/bin/python3
"""The panel host and the files the user names, under Wine on the Linux
file system: names in any script open the file of that name (beside a
look-alike that must not be taken for it), a device's name is refused with
one line and exit 2 at once, the live host's save (serve's too) is safe (exclusive
temporary, links followed, permissions kept, hard links and changes on disk
refused, a killed save's temporary gone), a script with no expectation is
said to check nothing (and fails under --strict), and the small refusals:
an argument Wine cannot pass, a module named twice, an animation beyond a
command's frames, a flight's escapes and byte order mark.

usage: check_host_files.py PANELHOST WORK_DIR

PANELHOST is tools/panelhost (with KX_BUILD, KX_DIST and KX_HOST set);
WORK_DIR takes the files made here.
"""
import asyncio
import json
import os
import re
import select
import shutil
import stat
import struct
import subprocess
import sys

import aiohttp

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from replies import Tally, reply_problem  # noqa: E402

panelhost, work = (os.path.abspath(p) for p in sys.argv[1:3])
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)

tally = Tally(44, 6)
verdict = tally.verdict


def write(name, data):
    path = os.path.join(work, name)
    with open(path, "wb" if isinstance(data, bytes) else "w", encoding=None if isinstance(data, bytes) else "utf-8") as f:
        f.write(data)
    return path


def run(args, stdin=None, timeout=60):
    """Exit status, standard output and standard error, or None on a hang."""
    try:
        p = subprocess.run([panelhost] + args, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=timeout, cwd=work)
    except subprocess.TimeoutExpired:
        return None, "", "hung: no answer within %d seconds" % timeout
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def check(label, args, pattern, status=2, stdin=None, warning=None):
    """One line on standard output that says /pattern/, the exit status,
    and on standard error nothing, or one line saying /warning/."""
    got, out, err = run(args, stdin)
    errs = err.splitlines()
    problem = err if got is None else reply_problem(got, status, out.splitlines(), pattern)
    if problem is None and warning is None and errs:
        problem = "it said on standard error: %s" % errs[0]
    elif problem is None and warning is not None and (len(errs) != 1 or not re.search(warning, errs[0])):
        problem = "standard error is not the one line /%s/: %r" % (warning, err)
    verdict(label, problem, out + err)


def text_of(path):
    """The file's text, or None when it is gone."""
    return open(path, encoding="utf-8").read() if os.path.exists(path) else None


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return struct.unpack(">II", head[16:24]) if head[:8] == b"\x89PNG\r\n\x1a\n" else None


# What tools/winerun says on standard error while it prepares a fresh Wine
# prefix (the first live host of a tree): progress, not the host's reply.
PREPARING = re.compile(r"panelhost: (preparing Wine|Wine is ready|waiting)")


def reply_of(p, timeout=60):
    """The host's next line, or "hung" when none comes within the timeout."""
    while True:
        if not select.select([p.stdout], [], [], timeout)[0]:
            return "hung: no reply within %d seconds" % timeout
        line = p.stdout.readline().decode("utf-8", "replace").strip()
        if not PREPARING.match(line):
            return line


def live(args, commands, between=None):
    """The live host's replies to the commands, one each; `between` maps a
    command's index to what to do on disk before it is sent."""
    p = subprocess.Popen([panelhost, "live"] + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, cwd=work)
    replies = [reply_of(p)]
    for i, c in enumerate(commands):
        if replies[-1].startswith("hung"):
            p.kill()
            break
        if between and i in between:
            between[i]()
        try:
            p.stdin.write((c + "\n").encode())
            p.stdin.flush()
        except BrokenPipeError:         # a host that ended answers no more
            break
        replies.append(reply_of(p))
    try:
        p.stdin.close()
    except BrokenPipeError:
        pass
    p.wait(timeout=60)
    return replies + [""] * (len(commands) + 1 - len(replies))


# ---- names in any script ------------------------------------------------
# Each name beside "p", which Wine's ANSI code page maps the full-width p
# to; p's files are broken, so a host that took one for the other fails.
NAMES = ["\uff50", "\u65e5\u672c", "\u03b5\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac",
         "\u043a\u0438\u0440\u0438\u043b\u043b\u0438\u0446\u0430", "\u2708\ufe0f\U0001F600"]
write("p.panel", "gauge kx_no_such_module 0 0\n")
write("p.flight", "this is no flight\n")
for name in NAMES:
    panel = write(name + ".panel", "size 240 200\ngauge kx_ASI 10 10\n")
    flight = write(name + ".flight", "at 0 set airspeed_kt 80\nend 1\n")
    script = write(name + ".txt", "panel %s.panel\ngauge kx_ASI\nfly %s.flight\nframe 3\nexpect no-event\n" % (name, name))
    png = os.path.join(work, name + ".png")
    got, out, err = run(["render", "--panel", panel, "-o", png])
    verdict("render --panel %s.panel" % name,
            None if got == 0 and png_size(png) == (240, 200) else "exit %s, %s" % (got, png_size(png) if os.path.exists(png) else "no " + png),
            out + err)
    check("run %s.txt (panel, fly)" % name, ["run", script], r"^ok " + re.escape(script) + r" \(1 expectations\)$",
          status=0)
    anim = os.path.join(work, name + "-flight.png")
    got, out, err = run(["animate", "--panel", panel, "--flight", flight, "--frames", "2", "-o", anim])
    verdict("animate --flight %s.flight" % name, None if got == 0 and png_size(anim) == (240, 200) else
            "exit %s" % got, out + err)
    # the live host's save, as serve's page asks for it
    replies = live(["--panel", panel], ["place 0 20 30 0", "save"])
    text = open(panel, encoding="utf-8").read()
    verdict("live --panel %s.panel, save" % name,
            None if replies[1:] == ["ok place 0 20 30 0", "ok save " + panel] and "gauge kx_ASI 20 30" in text
            else "replies %r, the file now %r" % (replies, text))
    # and a message names the file with its own letters
    check("run %s-missing.txt" % name, ["run", os.path.join(work, name + "-missing.txt")],
          "^" + re.escape(os.path.join(work, name + "-missing.txt")) + ": cannot read the file: cannot open: ")

# A panel in a folder whose name Wine's ANSI code page cannot hold, under
# names with spaces: its plate is found beside it, a script with a byte
# order mark renders beside itself, and the live host's recording names
# the panel so that it replays.
folder = os.path.join(work, "Flugh\u00f6he")
os.makedirs(folder)
shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scenarios", "panel", "platte_\u00fc.png"),
            os.path.join(folder, "default_panel.png"))
spaced = os.path.join(folder, "my panel.panel")
with open(spaced, "w", encoding="utf-8") as f:
    f.write("size 220 180\nplate default_panel.png\ngauge kx_altimeter 0 0\n")
png = os.path.join(folder, "rendered.png")
got, out, err = run(["render", "--panel", spaced, "-o", png])
verdict("render --panel Flugh\u00f6he/my panel.panel", None if got == 0 and png_size(png) == (220, 180) else
        "exit %s" % got, out + err)
plated = os.path.join(folder, "my script.txt")
with open(plated, "w", encoding="utf-8-sig") as f:
    f.write('panel "my panel.panel"\ninit\nframe\nrender "my render.png"\n'
            "expect pixel 0 0 20 110 190    # the plate, under the see-through corner\n")
check("run Flugh\u00f6he/my script.txt (a BOM, the plate)", ["run", "--strict", plated],
      r"^ok " + re.escape(plated) + r" \(1 expectations\)$", status=0)
verdict("its render beside the script, none here",
        None if os.path.exists(os.path.join(folder, "my render.png")) and
        png_size(os.path.join(folder, "my render.png")) == (220, 180) and
        not os.path.exists(os.path.join(work, "my render.png")) else "not where the script said")
recorded = os.path.join(folder, "my panel-recorded-1.txt")
replies = live(["--panel", spaced], ["record on", "set pressure_setting_mb 1020", "frame 2", "record off"])
verdict("live --panel 'my panel.panel', record", None if replies[-1] == "ok record " + recorded else repr(replies))
check("run the recording", ["run", "--strict", recorded], r"^ok " + re.escape(recorded) + r" \(\d+ expectations\)$",
      status=0)


def serve_and_save(panel):
    """serve PANEL, then the page's place and save: the host's replies."""

    server = subprocess.Popen([panelhost, "serve", panel, "--port", "0"], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, cwd=work, start_new_session=True)
    try:
        url = None
        while url is None:
            line = reply_of(server, 120)
            if line.startswith("hung") or (not line and server.poll() is not None):
                return [line or "the server ended"]
            found = re.search(r"(http://127\.0\.0\.1:\d+/)", line)
            url = found and found.group(1)

        async def talk():
            got = []
            async with aiohttp.ClientSession() as s:
                async with s.ws_connect(url + "ws", origin=url.rstrip("/")) as ws:
                    for ident, message in enumerate([{"type": "place", "gauge": 0, "x": 30, "y": 40, "width": 0},
                                                     {"type": "save"}]):
                        await ws.send_str(json.dumps(dict(message, id=ident)))
                        while True:
                            m = await asyncio.wait_for(ws.receive(), 30)
                            if m.type != aiohttp.WSMsgType.TEXT:
                                continue
                            m = json.loads(m.data)
                            if m.get("type") in ("reply", "error") and m.get("id") == ident:
                                got.append(m.get("text") or m.get("error"))
                                break
            return got
        return asyncio.run(talk())
    finally:
        os.killpg(server.pid, 15)
        server.wait(timeout=60)


panel = os.path.join(work, NAMES[1] + ".panel")
replies = serve_and_save(panel)
verdict("serve %s.panel, place and save" % NAMES[1],
        None if replies == ["ok place 0 30 40 0", "ok save " + panel] and "gauge kx_ASI 30 40" in
        open(panel, encoding="utf-8").read() else repr(replies))
verdict("the look-alike p's files untouched",
        None if open(os.path.join(work, "p.panel")).read() == "gauge kx_no_such_module 0 0\n"
        and not os.path.exists(os.path.join(work, "p.png")) else "p.panel or p.png touched")

# ---- device names ---------------------------------------------------------
# Each read or written as a device by a host that opens what Windows opens:
# one line naming the device, exit 2, at once (a serial port would hang).
write("good.panel", "gauge kx_ASI 0 0\n")
write("good.flight", "end 1\n")
DEVICE = r"'%s' names a device, not a file"
DEVICES = [
    ("run nul.txt", ["run", "nul.txt"], r"^nul\.txt: cannot read the file: " + DEVICE % "nul"),
    ("run AUX.TXT", ["run", "AUX.TXT"], r"^AUX\.TXT: cannot read the file: " + DEVICE % "AUX"),
    ("run com1.txt", ["run", os.path.join(work, "com1.txt")], DEVICE % "com1"),
    ("render --panel aux.panel", ["render", "--panel", "aux.panel", "-o", "x.png"], DEVICE % "aux"),
    ("render --panel lpt1.panel", ["render", "--panel", "lpt1.panel", "-o", "x.png"], DEVICE % "lpt1"),
    ("render --panel nul.panel", ["render", "--panel", "nul.panel", "-o", "x.png"], DEVICE % "nul"),
    ("render -o nul.png", ["render", "kx_ASI", "-o", "nul.png"], r"cannot write nul\.png: " + DEVICE % "nul"),
    ("render -o aux.png", ["render", "--panel", "good.panel", "-o", "aux.png"], DEVICE % "aux"),
    ("render -o COM1.png", ["render", "kx_ASI", "-o", os.path.join(work, "COM1.png")], DEVICE % "COM1"),
    ("render -o 'prn .png'", ["render", "kx_ASI", "-o", "prn .png"], DEVICE % "prn"),
    ("render conout$.gau", ["render", "conout$.gau", "-o", "x.png"], DEVICE % "conout\\$"),
    ("animate --flight com1.flight", ["animate", "kx_ASI", "--flight", "com1.flight", "-o", "x.png"],
     DEVICE % "com1"),
    ("animate -o Lpt9.png", ["animate", "kx_ASI", "--flight", "good.flight", "-o", "Lpt9.png"], DEVICE % "Lpt9"),
    ("run: panel aux.panel", ["run", write("panel_aux.txt", "panel aux.panel\nexpect no-event\n")],
     r"panel_aux\.txt:1: cannot run 'panel aux\.panel': .*" + DEVICE % "aux"),
    ("run: fly com1.flight", ["run", write("fly_com1.txt", "load kx_ASI\nfly com1.flight\n")],
     r"fly_com1\.txt:2: cannot run 'fly com1\.flight': .*" + DEVICE % "com1"),
    ("run: load nul.gau", ["run", write("load_nul.txt", "load nul.gau\n")], DEVICE % "nul"),
    ("live --panel con.panel", ["live", "--panel", "con.panel"], r"^error live: .*" + DEVICE % "con"),
]
# and the Linux file system's own: a device, a pipe that would wait for a
# writer, a folder
if not os.path.exists(os.path.join(work, "pipe.flight")):
    os.mkfifo(os.path.join(work, "pipe.flight"))
NOT_REGULAR = r"not a regular file \(a device, a pipe or a folder\)"
DEVICES += [
    ("render --panel /dev/zero", ["render", "--panel", "/dev/zero", "-o", "x.png"], r"/dev/zero: " + NOT_REGULAR),
    ("run /dev/null", ["run", "/dev/null"], r"^/dev/null: cannot read the file: " + NOT_REGULAR),
    ("animate --flight pipe.flight", ["animate", "kx_ASI", "--flight", "pipe.flight", "-o", "x.png"], NOT_REGULAR),
    # Windows opens no folder as a file at all
    ("run: panel FOLDER", ["run", write("panel_folder.txt", "panel /tmp\nexpect no-event\n")],
     r"/tmp: (cannot open: Access denied|%s)" % NOT_REGULAR),
]
for label, args, says in DEVICES:
    check(label, args, says)
replies = live(["--panel", "good.panel"], ["fly com1.flight", "fly nul"])
verdict("live: fly com1.flight, fly nul", None if all(DEVICE.split("%s")[1] in r and r.startswith("error fly")
                                                       for r in replies[1:]) else repr(replies))
verdict("no file of a device's name made", None if not any(os.path.exists(os.path.join(work, n)) for n in
        ["nul.png", "aux.png", "COM1.png", "Lpt9.png"]) else "one was made")

# ---- the live host's save ---------------------------------------------------
GAUGE = "gauge kx_ASI 0 0\n"


def fresh(name, text=GAUGE, mode=0o644):
    path = os.path.join(work, name)
    for p in (path, path + ".saving"):
        if os.path.lexists(p):
            os.remove(p)
    write(name, text)
    os.chmod(path, mode)
    return path


def saved(args, between=None):
    return live(args, ["place 0 5 6 0", "save"], between)[2]


real = fresh("real.panel", mode=0o600)
if os.path.lexists(os.path.join(work, "link.panel")):
    os.remove(os.path.join(work, "link.panel"))
os.symlink("real.panel", os.path.join(work, "link.panel"))
reply = saved(["--panel", "link.panel"])
verdict("save through a symbolic link", None if reply == "ok save link.panel"
        and os.path.islink(os.path.join(work, "link.panel")) and "gauge kx_ASI 5 6" in open(real).read()
        else "%s; link.panel %s a link" % (reply, "is" if os.path.islink(os.path.join(work, "link.panel")) else "is no longer"))
for mode in (0o600, 0o640, 0o664, 0o400):
    path = fresh("mode.panel", mode=mode)
    reply = saved(["--panel", "mode.panel"])
    got = stat.S_IMODE(os.stat(path).st_mode)
    verdict("save keeps permissions %o" % mode, None if reply == "ok save mode.panel" and got == mode
            else "%s; now %o" % (reply, got))

victim = write("victim", "keep\n")
path = fresh("planted.panel")
os.symlink(victim, path + ".saving")
reply = saved(["--panel", "planted.panel"])
verdict("save beside a planted PANEL.saving link", None if reply == "ok save planted.panel"
        and text_of(victim) == "keep\n" and not os.path.lexists(path + ".saving")
        else "%s; victim %r" % (reply, text_of(victim)))
write("victim", "keep\n")
path = fresh("planted2.panel")
reply = saved(["--panel", "planted2.panel"], {1: lambda: os.symlink(victim, path + ".saving")})
verdict("save with a link planted while it runs", None if reply == "ok save planted2.panel"
        and text_of(victim) == "keep\n" else "%s; victim %r" % (reply, text_of(victim)))

path = fresh("hard.panel")
if os.path.exists(os.path.join(work, "hard2.panel")):
    os.remove(os.path.join(work, "hard2.panel"))
os.link(path, os.path.join(work, "hard2.panel"))
reply = saved(["--panel", "hard.panel"])
verdict("save refuses a hard-linked file", None if re.match(r"error save: hard\.panel: the file has 2 names "
                                                             r"\(hard links\)", reply)
        and open(os.path.join(work, "hard2.panel")).read() == GAUGE else reply)

path = fresh("edited.panel")
reply = saved(["--panel", "edited.panel"], {1: lambda: open(path, "a").write("# a comment added on disk\n")})
verdict("save refuses a file changed on disk, saying what each side has", None
        if reply.startswith("error save: edited.panel changed on disk since the host read it; not saved")
        and "Only on disk: 'gauge kx_ASI 0 0', '# a comment added on disk'. Only here: 'gauge kx_ASI 5 6'." in reply
        and "save over" in reply and "reload" in reply
        and open(path).read().endswith("# a comment added on disk\n") else reply)
path = fresh("twice.panel")
replies = live(["--panel", "twice.panel"], ["place 0 5 6 0", "save", "place 0 7 8 0", "save"])
verdict("save, move, save again", None if replies[2:] == ["ok save twice.panel", "ok place 0 7 8 0", "ok save twice.panel"]
        and "gauge kx_ASI 7 8" in open(path).read() else repr(replies))

# a killed save leaves its temporary; the next start removes it
path = fresh("killed.panel")
write("killed.panel.saving", "gauge kx_ASI 1")
replies = live(["--panel", "killed.panel"], ["state"])
verdict("a killed save's temporary gone at the next start", None if not os.path.exists(path + ".saving")
        else "still there after %r" % replies[0])
p = subprocess.Popen([panelhost, "live", "--panel", "killed.panel"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                     stderr=subprocess.STDOUT, cwd=work)
reply_of(p)
try:
    p.stdin.write(b"place 0 3 3 0\nsave\n")
    p.stdin.flush()
except BrokenPipeError:
    pass
p.kill()
p.wait()
replies = live(["--panel", "killed.panel"], ["state"])
verdict("a save killed as it runs: the file whole, no temporary", None if not os.path.exists(path + ".saving")
        and open(path).read() in (GAUGE, "gauge kx_ASI 3 3\n") else "%r, %s" % (open(path).read(), os.listdir(work)))

# ---- a script that checks nothing ------------------------------------------
empty = write("empty.txt", "")
quiet = write("quiet.txt", "load kx_ASI\nframe 3\n")
NOTHING = r"ran no expectation, so it checks nothing"
check("run empty.txt", ["run", empty], r"^ok " + re.escape(empty) + r" \(0 expectations\)$", status=0,
      warning="^" + re.escape(empty) + ": warning: " + NOTHING + "$")
check("run quiet.txt", ["run", quiet], r"^ok .*quiet\.txt \(0 expectations\)$", status=0, warning=NOTHING)
check("run --strict empty.txt", ["run", "--strict", empty], "^" + re.escape(empty) + ": " + NOTHING + r" \(--strict\)$")
check("run --strict quiet.txt", ["run", "--strict", quiet], NOTHING)
check("run --strict a script that checks", ["run", "--strict", write("checks.txt", "load kx_ASI\nexpect no-event\n")],
      r"^ok .* \(1 expectations\)$", status=0)

# ---- the small ones -----------------------------------------------------------
check("render with a 40000-character argument", ["render", "kx_ASI", "-o", "a" * 40000 + ".png"],
      r"^panelhost render: an argument of 40004 bytes, more than the 4096 one may have: a{40}\.\.\.$")
check("run with 30000 characters of arguments", ["run"] + ["x" * 1000] * 40,
      r"^panelhost run: the arguments run past the 30000 characters")
check("live kx_ASI kx_ASI", ["live", "kx_ASI", "kx_asi"], r"^error live: kx_asi is named twice \(as module 1 and 2\); "
      r"a module can be on a panel once: its records are static, so two instances would share one state$")
long_flight = write("long.flight", "end 3600\n")
check("animate a flight beyond a command's frames", ["animate", "kx_ASI", "--flight", long_flight, "--rate", "1000",
                                                       "-o", "x.png"], r"^panelhost animate: 3600000 frames, more than the 100000 one command runs")
check("animate --frames 100000 --every 1000", ["animate", "kx_ASI", "--flight", "good.flight", "--frames", "100000",
                                                "--every", "1000", "-o", "x.png"], r"^panelhost animate: 99999001 frames, more than")
bom = write("bom.flight", b"\xef\xbb\xbfat 0 set airspeed_kt 60\nend 1\n")
got, out, err = run(["animate", "kx_ASI", "--flight", bom, "--frames", "1", "-o", "bom.png"])
verdict("a flight with a byte order mark", None if got == 0 else "exit %s" % got, out + err)
escapes = write("escapes.flight", b"at 0 set airspeed_kt\xa0 60\nat \x1b[2J set airspeed_kt 60\n")
check("a flight's bytes quoted", ["animate", "kx_ASI", "--flight", escapes, "-o", "x.png"],
      r"escapes\.flight:1: no variable is named 'airspeed_kt\\xa0' \(nearest: ")

tally.end("of the host's files held")
