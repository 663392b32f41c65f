"""docs/results.md: the measured figures, written by the tools that measure
them, never by hand.

How it works: the file is a header and one section a tool, each between
the markers

    <!-- begin NAME -->
    ...
    <!-- end NAME -->

A tool writes its section with write() (or records what it prints with
recorded()): the text between its own markers is replaced, everything
else in the file is kept as it stands, and a section the file does not
hold yet is added at the end.  Each section starts with the tool that
wrote it, when, at which commit and on what machine, so figures from
different runs never pass for one run.
"""
import contextlib
import datetime
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RESULTS = os.path.join(ROOT, "docs", "results.md")

HEADER = """\
# Measured results

This file is written by `make bench` (`bench/bench.py`, `bench/live_bench.py`)
and `make fuzz` (`tests/fuzz/record.py`), not by hand: each rewrites only its
own section, between its markers, and says when, at which commit and on what
machine it measured. What the figures mean and the goals they are held to are
in [development.md](development.md).
"""


def machine():
    """One line: the processor, its cores and the system."""
    cpu = "unknown processor"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    system = "unknown system"
    try:
        with open("/etc/os-release") as f:
            for line in f:
                if line.startswith("PRETTY_NAME="):
                    system = line.split("=", 1)[1].strip().strip('"')
    except OSError:
        pass
    return "%s, %d cores, %s" % (cpu, os.cpu_count() or 0, system)


def commit():
    """The commit measured, marked when the tree differs from it (this file
    aside)."""
    def git(*args):
        r = subprocess.run(["git", "-C", ROOT, *args], capture_output=True, text=True)
        return r.stdout.strip() if r.returncode == 0 else None

    head = git("rev-parse", "--short", "HEAD")
    if head is None:
        return "no commit"
    changed = git("status", "--porcelain", "--", ".", ":!docs/results.md")
    return head + (" with uncommitted changes" if changed else "")


def stamp(tool):
    when = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    return "Written by `%s` on %s, commit %s, on %s." % (tool, when, commit(), machine())


def replace(text, name, body):
    """TEXT with section NAME's body replaced by BODY (added at the end when
    TEXT has no such section)."""
    begin, end = "<!-- begin %s -->" % name, "<!-- end %s -->" % name
    section = "%s\n%s\n%s" % (begin, body.strip("\n"), end)
    found = re.compile(re.escape(begin) + r".*?" + re.escape(end), re.S)
    if found.search(text):
        return found.sub(lambda _: section, text, count=1)
    return text.rstrip("\n") + "\n\n" + section + "\n"


def write(name, title, tool, body, path=RESULTS):
    """Section NAME of PATH becomes the heading TITLE, the stamp of TOOL and
    BODY (Markdown)."""
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except FileNotFoundError:
        text = HEADER
    text = replace(text, name, "## %s\n\n%s\n\n%s" % (title, stamp(tool), body.strip("\n")))
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)
    shown = os.path.relpath(path, ROOT) if path.startswith(ROOT + os.sep) else path
    print("results: section %s of %s" % (name, shown))


class _Tee:
    def __init__(self, out):
        self.out, self.parts = out, []

    def write(self, s):
        self.parts.append(s)
        return self.out.write(s)

    def flush(self):
        self.out.flush()


@contextlib.contextmanager
def recorded(name, title, tool):
    """Everything printed inside the block goes to standard output and, when
    the block ends without an exception (a failed measurement exits), into
    section NAME."""
    tee = _Tee(sys.stdout)
    with contextlib.redirect_stdout(tee):
        yield
    write(name, title, tool, "".join(tee.parts))
