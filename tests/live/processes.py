"""What the live checks see of a serve's processes, through /proc: its live
host among the serve's descendants, and what is left of the session the
server starts the host in (the host and what it started; Wine's server and
services live in sessions of their own)."""
import os
import signal
import subprocess


def stat(pid):
    """(state, parent, session) of a process, or None when it is gone."""
    try:
        fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return None
    return fields[0], int(fields[1]), int(fields[3])


def processes():
    return [int(p) for p in os.listdir("/proc") if p.isdigit()]


def host_of(pid):
    """The live host below the serve's process: the panelhost.exe among its
    descendants (None: none)."""
    todo = [pid]
    while todo:
        p = todo.pop()
        try:
            if b"panelhost.exe" in open("/proc/%d/cmdline" % p, "rb").read().split(b"\0")[0]:
                return p
        except OSError:
            continue
        todo += [c for c in processes() if (stat(c) or (0, 0, 0))[1] == p]
    return None


def alive(pid):
    s = stat(pid)
    return s is not None and s[0] != "Z"


def ended(proc, seconds):
    """The process's exit status within `seconds`, or None (killed then)."""
    try:
        return proc.wait(seconds)
    except subprocess.TimeoutExpired:
        proc.kill()
        return None


def stop(proc, seconds):
    """SIGINT to a process still running, then ended()."""
    if proc.poll() is None:
        proc.send_signal(signal.SIGINT)
    return ended(proc, seconds)


def session_left(host):
    """The live processes of the host's session."""
    return [p for p in processes() if alive(p) and stat(p)[2] == host]
