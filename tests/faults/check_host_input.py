#!/usr/bin/python3
"""The panel host on bad input: every case gives exit status 2 and one short
line that names the script and its line, or the module file and the record
that is wrong; nothing crashes (a crash shows as "the host died") or hangs.
A module that ends the host's process or crashes it is reported the same
way, with the script line it was running.  Beside them, the inputs that
the host once got wrong and now runs: relative module paths, negative
zero, an icon with 2^32 - 1 images.

usage: check_host_input.py PANELHOST BAD_DIR WORK_DIR

PANELHOST is tools/panelhost (with KX_BUILD, KX_DIST and KX_HOST set),
BAD_DIR holds the broken modules built from bad_gauge.cpp, WORK_DIR takes
the scripts and files made here.  The control, bad/none.gau, must load and
run, so each failure is its module's one fault.
"""
import os
import re
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from replies import Tally, reply_problem  # noqa: E402

panelhost, bad, work = (os.path.abspath(p) for p in sys.argv[1:4])
dist = os.environ["KX_DIST"]
os.makedirs(work, exist_ok=True)


def pe32_plus_dll():
    """A small well-formed 64-bit DLL: headers and one section of code."""
    dos = b"MZ" + bytes(0x3A) + struct.pack("<I", 0x40)
    coff = struct.pack("<HHIIIHH", 0x8664, 1, 0, 0, 0, 240, 0x2022)
    optional = struct.pack("<HBBIIIII", 0x20B, 14, 0, 0x200, 0, 0, 0x1000, 0x1000)
    optional += struct.pack("<QII", 0x180000000, 0x1000, 0x200)
    optional += struct.pack("<HHHHHHI", 6, 0, 0, 0, 6, 0, 0)
    optional += struct.pack("<IIIHH", 0x2000, 0x200, 0, 2, 0x160)
    optional += struct.pack("<QQQQII", 0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
    optional += bytes(16 * 8)
    section = b".text\0\0\0" + struct.pack("<IIIIIIHHI", 0x10, 0x1000, 0x200, 0x200, 0, 0, 0, 0, 0x60000020)
    headers = dos + b"PE\0\0" + coff + optional + section
    return headers + bytes(0x200 - len(headers)) + b"\xC3" * 0x200


def write(name, data):
    path = os.path.join(work, name)
    with open(path, "wb" if isinstance(data, bytes) else "w") as f:
        f.write(data)
    return path


# a panel file that names a module twice, for a script beside it
write("bad.panel", "gauge kx_ASI 0 0\ngauge kx_asi 10 10\n")
real = open(os.path.join(dist, "kx_altimeter.gau"), "rb").read()
files = {
    "not_a_dll.gau": write("not_a_dll.gau", "load kx_altimeter\nframe\n"),
    "empty.gau": write("empty.gau", b""),
    "truncated_headers.gau": write("truncated_headers.gau", real[:300]),
    "truncated_half.gau": write("truncated_half.gau", real[:len(real) // 2]),
    "pe32_plus.gau": write("pe32_plus.gau", pe32_plus_dll()),
}

# Scripts that cannot be read or run: (name, text, line, what the line says).
SCRIPTS = [
    ("unknown_command", "load kx_altimeter\nsoar 3\n", 2, r"no command 'soar'"),
    ("unknown_expectation", "load kx_altimeter\nexpect miracle 3\n", 2, r"no command 'expect miracle'"),
    ("bad_frame_count", "load kx_altimeter\nframe many\n", 2, r"not a number of frames: many"),
    ("negative_frame_count", "load kx_altimeter\nframe -1\n", 2, r"not a number of frames: -1"),
    ("bad_value", "set 74 twelve\n", 1, r"not a value: twelve"),
    ("bad_token", "set -5 1\n", 1, r"not a token number: -5"),
    ("unknown_name", "load kx_altimeter\nset altitude 500\n", 2,
     r"no token is named altitude \(nearest: altitude_ft, "),
    ("event_named_as_token", "set altimeter_pressure_up 1\n", 1, r"altimeter_pressure_up is an event, not a token$"),
    ("unknown_event_name", "expect event altimeter_up 0\n", 1, r"no event is named altimeter_up \(nearest: "),
    ("bad_rate", "rate 0\n", 1, r"not a rate of 1 to 1000 frames a second: 0$"),
    ("bad_simulation", "simulation maybe\n", 1, r"simulation on or off, not maybe$"),
    ("flight_that_does_not_exist", "fly nothing.flight\n", 1, r"nothing\.flight"),
    ("pixel_beyond_32_bits", "load kx_altimeter\nclick 4294967296 5\n", 2, r"not a gauge pixel: 4294967296"),
    ("service_beyond_32_bits", "load kx_altimeter\nservice 2147483648\n", 2, r"service id: 2147483648"),
    ("bad_event_value", "expect event 0x1015B zero\n", 1, r"not a signed 32-bit value: zero"),
    ("missing_argument", "load kx_altimeter\nset 74\n", 2, r"cannot read: set TOKEN VALUE"),
    ("missing_argument_drag", "load kx_altimeter\ndrag 1 2 3 4\n", 2, r"cannot read: drag X1 Y1 X2 Y2 STEPS"),
    ("extra_argument", "load kx_altimeter\ninit now later\n", 2, r"cannot read: init \[GAUGE\]"),
    # a gauge named that the panel does not hold (a module alone is a panel of its one gauge)
    ("gauge_not_on_the_panel", "load kx_altimeter\ninit now\n", 2, r"cannot run 'init now': no gauge now on the panel$"),
    ("bad_panel_line", "panel bad.panel\n", 1, r"bad\.panel:2: "),
    ("no_module_loaded", "init\n", 1, r"no module is loaded"),
    ("module_that_does_not_exist", "load kx_nothing\n", 1, r"kx_nothing\.gau: no such file \(nearest: kx_"),
    ("binary_script", "\x01\x02MZ\x90\xff\n", 1, r"cannot read: control character '\\x01' at column 1$"),
    ("escape_in_line", "load kx_altimeter\nfr\x1b[2Jame\n", 2, r"cannot read: control character '\\x1b' at column 3$"),
    ("nul_in_line", "load kx_altimeter\x00garbage\ninit\n", 1, r"cannot read: a NUL byte at column 18$"),
    ("frames_beyond_limit", "load kx_DG\nframe 1000000000\n", 2,
     r"more frames than the 100000 one command runs: 1000000000$"),
    ("time_beyond_limit", "load kx_DG\ntime 100001\n", 2, r"more frames than the 100000 one command runs: 100001$"),
    ("hold_beyond_limit", "load kx_altimeter\nhold 20 125 1000000000\n", 2,
     r"more frames than the 100000 one command runs: 1000000000$"),
    ("drag_beyond_limit", "load kx_quadrant\ndrag 10 10 10 90 4294967295\n", 2,
     r"more steps than the 100000 one command runs: 4294967295$"),
    ("too_many_lookups", "load kx_DG\nexpect lookups" + " 81" * 65537 + "\n", 2,
     r"the host keeps 65536 lookups, not 65537$"),
]
for name in files:
    SCRIPTS.append((name, "load %s\ninit\nframe\n" % name, 1, re.escape(name) + r": cannot load it"))

# The broken modules: the start of what the line says about each one's
# fault (refusals.tsv, which the native tests read too).
MODULES = []
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "refusals.tsv")) as table:
    for row in table:
        if row.strip() and not row.startswith("#"):
            fault, says = row.rstrip("\n").split("\t")
            MODULES.append((fault, re.escape(says)))

# The modules that end the host's process in a service call: how it ends,
# and what was running of the script "load, init, frame, kill" and of a
# render.
ENDINGS = [
    ("exit_in_kill", "ended", "exit status 0", 4, "'kill'", "calling pre-kill of"),
    ("fail_in_kill", "ended", "exit status 1", 4, "'kill'", "calling pre-kill of"),
]

# The modules whose call never returns or crashes the host: the one line
# naming the module and the call, exit status 2, under the commands that
# make that call.
NOT_RETURNING = [
    ("loop_in_init", r"its service routine for pre-initialise \(4\) did not return within 5 s", ["run", "render"]),
    ("loop_in_frame", r"its service routine for pre-draw \(10\) did not return within 5 s", ["run", "render"]),
    ("loop_in_mouse", r"a mouse function did not return within 5 s", ["run", "dump"]),
    ("loop_in_entry", r"its entry routine \(attach\) did not return within 5 s", ["run", "render", "dump"]),
    ("crash_in_frame", r"its service routine for pre-draw \(10\) crashed \(exception 0xC0000005\)", ["run", "render"]),
]


def run(args, cwd=None):
    try:
        p = subprocess.run([panelhost] + args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           timeout=120, cwd=cwd)
    except subprocess.TimeoutExpired:
        return None, "hung: no answer within 120 seconds"
    return p.returncode, p.stdout.decode("utf-8", "replace")


tally = Tally(28, 8)


def check(label, args, pattern, status=2, cwd=None, more=False):
    """One line that says /pattern/ (with `more`, the first line of several)
    and the exit status; no line for None."""
    got, out = run(args, cwd)

    def long_or_unreported(line):
        if len(line) > 600:
            return "a line of %d characters" % len(line)
        if re.search(r"the host (died|ended)", line) and not re.search(r"the host (died|ended)", pattern):
            return "the host crashed or ended without its report"
        return None

    problem = out if got is None else reply_problem(got, status, out.splitlines(), pattern, more, long_or_unreported)
    tally.verdict(label, problem, out)


for name, text, line, says in SCRIPTS:
    script = write(name + ".txt", text)
    check(name, ["run", script], re.escape(script) + r":%d: .*%s" % (line, says))
check("script_that_does_not_exist", ["run", os.path.join(work, "nothing.txt")],
      re.escape(os.path.join(work, "nothing.txt")) + r": cannot read the file")

# A word of 50 MB is quoted by its start, and soon.
script = write("huge_word.txt", "load kx_altimeter\n" + "w" * (50 << 20) + "\n")
check("huge_word", ["run", script], re.escape(script) + r":2: cannot read: no command 'w{40}\.\.\. \(52428800 bytes\)'$")
os.remove(script)
check("render_unknown_name", ["render", "kx_altimeter", "altitude=500", "-o", os.path.join(work, "x.png")],
      r"^panelhost render: no token is named altitude \(nearest: altitude_ft, .*\)$")
check("render_unread_token", ["render", "kx_altimeter", "altitude_ft=500", "9999=1", "-o", os.path.join(work, "x.png")],
      r"^panelhost render: warning: no loaded gauge reads token 9999; it is set all the same", status=0)
unread = write("unread_token.txt", "set 9999 1\nload kx_altimeter\nset heading_deg 5\nset altitude_ft 5\n")
got, out = run(["run", unread])
want = [re.escape(unread) + r":2: warning: no loaded gauge reads token 9999;",
        re.escape(unread) + r":3: warning: no loaded gauge reads token 81 \(heading_deg\);",
        r"^ok " + re.escape(unread) + r" \(0 expectations\)$",
        r"^" + re.escape(unread) + r": warning: ran no expectation, so it checks nothing$"]
lines = out.splitlines()
ok = got == 0 and len(lines) == len(want) and all(re.search(w, l) for w, l in zip(want, lines))
tally.verdict("unread_token", None if ok else "exit %s, printed %r" % (got, out))
check("render_frames_beyond_limit", ["render", "kx_DG", "--frames", "1000000000", "-o", os.path.join(work, "x.png")],
      r"^panelhost render: more frames than the 100000 one render runs: 1000000000$")

for fault, says in MODULES:
    module = os.path.join(bad, fault + ".gau")
    script = write("load_" + fault + ".txt", "load %s\ninit\nframe\nkill\n" % module)
    check(fault, ["run", script], re.escape(script) + r":1: cannot run 'load .*': " + re.escape(module) +
          ": " + says)
    check(fault + " (dump)", ["dump", module], re.escape(fault + ".gau") + ": " + says)

control = write("control.txt", "load %s\ninit\nframe 3\nexpect value 1 0\nclick 5 5\nexpect no-event\nkill\nunload\n"
                % os.path.join(bad, "none.gau"))
check("control", ["run", control], r"^ok " + re.escape(control) + r" \(2 expectations\)$", status=0)

for fault, ends, status, line, running, step in ENDINGS:
    module = os.path.join(bad, fault + ".gau")
    script = write("run_" + fault + ".txt", "load %s\ninit\nframe\nkill\nexpect no-event\n" % module)
    check(fault, ["run", script], r"^%s:%d: the host %s without its report while running %s \(%s\)$"
          % (re.escape(script), line, ends, re.escape(running), status))
    check(fault + " (render)", ["render", module, "-o", os.path.join(work, fault + ".png")],
          r"^panelhost render: the host %s without its report while %s %s \(%s\)$"
          % (ends, step, re.escape(module), status))
for fault, says, commands in NOT_RETURNING:
    module = os.path.join(bad, fault + ".gau")
    script = write("run_" + fault + ".txt", "load %s\ninit\nframe\nclick 5 5\nkill\n" % module)
    line = r"^%s\.gau: %s$" % (fault, says)
    for command in commands:
        args = {"run": ["run", script], "render": ["render", module, "-o", os.path.join(work, fault + ".png")],
                "dump": ["dump", module]}[command]
        check("%s (%s)" % (fault, command), args, line)
# beside a good file the run is no better
check("exit_in_kill, control", ["run", os.path.join(work, "run_exit_in_kill.txt"), control],
      "^" + re.escape(os.path.join(work, "run_exit_in_kill.txt")) + r":4: the host ended without its report")

# What the host once got wrong: a module's path relative to the current
# folder or to the script's, -0, and the last image of 2^32 - 1.
beside = os.path.join(work, "beside")
os.makedirs(beside, exist_ok=True)
shutil.copy(os.path.join(bad, "none.gau"), beside)
write("beside/beside.txt", "load none.gau\ninit\nframe\nexpect value 1 0\nkill\nunload\n")
check("script_beside_its_module", ["run", "beside/beside.txt"], r"^ok beside/beside\.txt \(1 expectations\)$",
      status=0, cwd=work)
relative_png = os.path.join(work, "relative.png")
if os.path.exists(relative_png):
    os.remove(relative_png)
check("render ./MODULE", ["render", "./none.gau", "-o", relative_png], None, status=0, cwd=bad)
if not os.path.exists(relative_png):
    print("render ./MODULE: FAILED: no %s" % relative_png)
    tally.failures.append("render ./MODULE")
check("dump FOLDER/MODULE", ["dump", "bad/none.gau"], r"^module none\.gau$", status=0, cwd=os.path.dirname(bad),
      more=True)
NEGATIVE_ZERO = "load kx_altimeter\nset 74 -0\nframe\nexpect value 3 %s\n"
check("negative_zero", ["run", write("negative_zero.txt", NEGATIVE_ZERO % "-0")],
      r"^ok .*negative_zero\.txt \(1 expectations\)$", status=0)
check("negative_zero_is_not_zero", ["run", write("negative_zero_is_not_zero.txt", NEGATIVE_ZERO % "0")],
      r":4: expect value 3 0: saw -0$", status=1)
ICON = "load %s\ninit\nframe\nexpect image 2 %%s\n" % os.path.join(bad, "huge_icon.gau")
check("huge_icon", ["run", write("huge_icon.txt", ICON % "2147483647")], r"^ok .* \(1 expectations\)$", status=0)
check("huge_icon_is_not_negative", ["run", write("huge_icon_is_not_negative.txt", ICON % "-2")],
      r":4: expect image 2 -2: saw image 2147483647$", status=1)

tally.end("give the one line and the exit status they should")
