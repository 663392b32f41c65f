#!/usr/bin/python3
"""A host that hangs holds the tree's Wine lock for a while, never for
good.  A Windows program that never ends stands in for the host (Wine's
command interpreter, waiting on an input that never comes): once Wine has
started it, the lock is still held for it (by a process of its session
holding the lock file), until the lock's bound, and then given up while it
hangs on; a command of the tree started beside it runs to its end.  One
killed before the bound gives the lock up at once.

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
BUILD = os.path.abspath(os.environ["KX_BUILD"])
LOCK = os.path.join(BUILD, "wine.lock")
HOLD = 10           # seconds a program holds the lock at most (tools/winerun)
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def session(sid):
    """The processes of the session."""
    out = []
    for p in filter(str.isdigit, os.listdir("/proc")):
        try:
            if int(open("/proc/%s/stat" % p).read().rsplit(")", 1)[1].split()[3]) == sid:
                out.append(int(p))
        except (OSError, IndexError, ValueError):
            continue
    return out


def session_holders(sid):
    """The processes of the session with the tree's Wine lock file open."""
    out = []
    for p in session(sid):
        try:
            fds = os.listdir("/proc/%d/fd" % p)
            if any(os.path.realpath("/proc/%d/fd/%s" % (p, fd)) == LOCK for fd in fds):
                out.append(p)
        except OSError:
            continue
    return out


def comm(pid):
    try:
        return open("/proc/%d/comm" % pid).read().strip()
    except OSError:
        return ""


def hang():
    """A program that hangs, once Wine has started it (comm cmd.exe), and
    when that was seen: its lock's bound was counting from before then."""
    p = subprocess.Popen([panelhost, "run", "never.txt"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, start_new_session=True, cwd=work,
                         env=dict(os.environ, KX_HOST=os.path.join(BUILD, "wine", "drive_c", "windows",
                                                                   "system32", "cmd.exe")))
    end = time.monotonic() + 6 * HOLD
    while time.monotonic() < end and p.poll() is None:
        if "cmd.exe" in map(comm, session(p.pid)):
            break
        time.sleep(0.05)
    return p, time.monotonic()


def end(p):
    try:
        os.killpg(p.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    p.wait()


def main():
    hung, began = hang()
    try:
        check(hung.poll() is None, "the program that hangs runs under Wine")
        check(session_holders(hung.pid), "the lock is held for it (%s)" % session_holders(hung.pid))
        beside = subprocess.Popen([panelhost, "dump", "kx_ASI"], stdout=subprocess.PIPE, text=True)
        time.sleep(max(0, began + HOLD / 2 - 1 - time.monotonic()))
        check(session_holders(hung.pid), "half the bound on, it still is")
        time.sleep(max(0, began + HOLD + 3 - time.monotonic()))
        check(not session_holders(hung.pid) and hung.poll() is None,
              "past the bound it is given up, the program hanging on (%s)" % session_holders(hung.pid))
        try:
            out, _ = beside.communicate(timeout=6 * HOLD)
        except subprocess.TimeoutExpired:
            beside.kill()
            out, _ = beside.communicate()
        check(beside.returncode == 0 and out.startswith("module kx_ASI"),
              "a dump started beside it has run (%s, %r)" % (beside.returncode, out[:20]))
    finally:
        end(hung)

    # killed alone, long before the bound: the lock's keeper sees it gone
    hung, _ = hang()
    try:
        held = session_holders(hung.pid)
        os.kill(hung.pid, signal.SIGKILL)
        hung.wait()
        killed = time.monotonic()
        while session_holders(hung.pid) and time.monotonic() < killed + 1:
            time.sleep(0.05)
        check(held and not session_holders(hung.pid),
              "one killed gives the lock up at once (held by %s, %.1f s after the kill: %s)"
              % (held, time.monotonic() - killed, session_holders(hung.pid)))
    finally:
        end(hung)


main()
print("%d failed" % len(failures) if failures else "all passed")
sys.exit(1 if failures else 0)
