#!/usr/bin/python3
"""The panel host on bad input: every case gives exit status 2 and one line
that names the script and its line, or the module file and the record that
is wrong; nothing crashes (a crash shows as "the host died") or hangs.

usage: check_host_input.py PANELHOST BAD_DIR WORK_DIR

PANELHOST is tools/panelhost (with KX_BUILD, KX_DIST and KX_HOST set),
BAD_DIR holds the broken modules built from bad_gauge.cpp, WORK_DIR takes
the scripts and files made here.  The control, bad/none.gau, must load and
run, so each failure is its module's one fault.
"""
import os
import re
import struct
import subprocess
import sys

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
    ("unknown_command", "load kx_altimeter\nfly 3\n", 2, r"no command 'fly'"),
    ("unknown_expectation", "load kx_altimeter\nexpect miracle 3\n", 2, r"no command 'expect miracle'"),
    ("bad_frame_count", "load kx_altimeter\nframe many\n", 2, r"not a number of frames: many"),
    ("negative_frame_count", "load kx_altimeter\nframe -1\n", 2, r"not a number of frames: -1"),
    ("bad_value", "set 74 twelve\n", 1, r"not a value: twelve"),
    ("bad_token", "set -5 1\n", 1, r"not a variable token: -5"),
    ("pixel_beyond_32_bits", "load kx_altimeter\nclick 4294967296 5\n", 2, r"not a gauge pixel: 4294967296"),
    ("service_beyond_32_bits", "load kx_altimeter\nservice 2147483648\n", 2, r"service id: 2147483648"),
    ("bad_event_value", "expect event 0x1015B zero\n", 1, r"not a signed 32-bit value: zero"),
    ("missing_argument", "load kx_altimeter\nset 74\n", 2, r"cannot read: set TOKEN VALUE"),
    ("missing_argument_drag", "load kx_altimeter\ndrag 1 2 3 4\n", 2, r"cannot read: drag X1 Y1 X2 Y2 STEPS"),
    ("extra_argument", "load kx_altimeter\ninit now\n", 2, r"cannot read: init"),
    ("no_module_loaded", "init\n", 1, r"no module is loaded"),
    ("module_that_does_not_exist", "load kx_nothing\n", 1, r"kx_nothing\.gau: cannot load it"),
    ("binary_script", "\x00\x01\x02MZ\x90\n", 1, r"no command"),
]
for name in files:
    SCRIPTS.append((name, "load %s\ninit\nframe\n" % name, 1, re.escape(name) + r": cannot load it"))

# The broken modules: what the line says about each one's fault.
MODULES = [
    ("no_linkage", r"it exports no Linkage"),
    ("no_header", r"its Linkage names no gauge header"),
    ("header_outside", r"its Linkage names a gauge header outside the module"),
    ("no_root", r"the gauge header names no root element"),
    ("empty_root", r"the gauge header names no root element"),
    ("open_root", r"the gauge header's root list names 0xDEAD0001, outside the module, at entry 1"),
    ("open_chain", r"the child list of element 0 names 0xDEAD0001, outside the module, at entry 1"),
    ("element_outside", r"the child list of element 0 names 0xDEAD0000, outside the module, at entry 0"),
    ("loop_chain", r"the element tree is deeper than 64 \(a loop in the child lists\?\)"),
    ("open_failures", r"element 0's failure list is not closed"),
    ("short_needle_table", r"element 1's needle table of 4096 entries runs outside the module"),
    ("open_mouse", r"the mouse table is not closed within the module or 4096 records"),
    ("mouse_outside", r"the gauge header's mouse table lies outside the module"),
    ("callback_outside", r"element 1 names a callback outside the module"),
    ("name_outside", r"the gauge name in the gauge header is not a string in the module"),
]


def run(args):
    try:
        p = subprocess.run([panelhost] + args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           timeout=120)
    except subprocess.TimeoutExpired:
        return None, "hung: no answer within 120 seconds"
    return p.returncode, p.stdout.decode("utf-8", "replace")


failures = []


def check(label, args, pattern):
    status, out = run(args)
    lines = out.splitlines()
    problem = None
    if status is None:
        problem = out
    elif status != 2:
        problem = "exit status %d, not 2" % status
    elif len(lines) != 1:
        problem = "%d lines, not one" % len(lines)
    elif "the host died" in lines[0]:
        problem = "the host crashed"
    elif not re.search(pattern, lines[0]):
        problem = "the line does not say /%s/" % pattern
    print("%-28s %s" % (label, "ok" if problem is None else "FAILED: " + problem))
    for line in lines[:8]:
        print("    " + line)
    if problem is not None:
        failures.append(label)


for name, text, line, says in SCRIPTS:
    script = write(name + ".txt", text)
    check(name, ["run", script], re.escape(script) + r":%d: .*%s" % (line, says))
check("script_that_does_not_exist", ["run", os.path.join(work, "nothing.txt")],
      re.escape(os.path.join(work, "nothing.txt")) + r": cannot read the file")

for fault, says in MODULES:
    module = os.path.join(bad, fault + ".gau")
    script = write("load_" + fault + ".txt", "load %s\ninit\nframe\nkill\n" % module)
    check(fault, ["run", script], re.escape(script) + r":1: cannot run 'load .*': " + re.escape(module) +
          ": " + says)
    check(fault + " (dump)", ["dump", module], re.escape(fault + ".gau") + ": " + says)

control = write("control.txt", "load %s\ninit\nframe 3\nclick 5 5\nkill\nunload\n" % os.path.join(bad, "none.gau"))
status, out = run(["run", control])
print("%-28s %s" % ("control", "ok" if status == 0 else "FAILED: exit status %s" % status))
if status != 0:
    print(out)
    failures.append("control")

if failures:
    sys.exit("%d of the cases failed: %s" % (len(failures), ", ".join(failures)))
print("all %d cases give one line and exit status 2" % (len(SCRIPTS) + 1 + 2 * len(MODULES)))
