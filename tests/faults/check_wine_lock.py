#!/usr/bin/python3
"""A host that hangs holds the tree's Wine lock for a while, never for
good: with a Windows program that never ends standing in for the host
(Wine's command interpreter, waiting on an input that never comes), a
command of the tree started beside it waits for the lock's bound and then
runs; once the hung program is ended, the next runs at once.

usage: check_wine_lock.py PANELHOST WORK_DIR     (KX_BUILD, KX_DIST, KX_HOST set)
"""
import os
import signal
import subprocess
import sys
import time

panelhost = os.path.abspath(sys.argv[1])
work = os.path.abspath(sys.argv[2])
os.makedirs(work, exist_ok=True)
HOLD = 10           # seconds a program holds the lock at most (tools/winerun)
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def dump():
    """(exit status, first line, seconds) of a dump of a shipped module;
    status None when it did not end within three bounds."""
    began = time.monotonic()
    try:
        p = subprocess.run([panelhost, "dump", "kx_ASI"], capture_output=True, text=True, timeout=3 * HOLD)
    except subprocess.TimeoutExpired:
        return None, "", time.monotonic() - began
    return p.returncode, (p.stdout.splitlines() or [""])[0], time.monotonic() - began


def comm(pid):
    try:
        return open("/proc/%d/comm" % pid).read().strip()
    except OSError:
        return ""


def main():
    build = os.environ["KX_BUILD"]
    status, line, _ = dump()
    check(status == 0 and line.startswith("module kx_ASI"), "a dump runs (%s, %r)" % (status, line))

    hung = subprocess.Popen([panelhost, "run", "never.txt"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True, cwd=work,
                            env=dict(os.environ, KX_HOST=os.path.join(build, "wine", "drive_c", "windows",
                                                                      "system32", "cmd.exe")))
    try:
        end = time.monotonic() + 3 * HOLD
        while comm(hung.pid) != "cmd.exe" and hung.poll() is None and time.monotonic() < end:
            time.sleep(0.05)
        check(comm(hung.pid) == "cmd.exe", "the program that hangs has started under Wine")
        status, line, took = dump()
        check(status == 0 and line.startswith("module kx_ASI"),
              "a dump beside it runs (%s, %r, after %.1f s)" % (status, line, took))
        check(HOLD / 2 < took < HOLD + 10,
              "once the lock's bound of %d s has passed (%.1f s)" % (HOLD, took))
        check(hung.poll() is None, "the hung program is still running")
        # the program killed alone: its lock's keeper sees it gone
        os.kill(hung.pid, signal.SIGKILL)
        hung.wait()
        status, line, took = dump()
        check(status == 0 and took < HOLD / 2, "with it ended a dump runs at once (%s, %.1f s)" % (status, took))
    finally:
        try:
            os.killpg(hung.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        hung.wait()


main()
print("%d failed" % len(failures) if failures else "all passed")
sys.exit(1 if failures else 0)
