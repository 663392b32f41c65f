#!/usr/bin/python3
"""A thin proxy between the web server and the real live host, for the
server's tests: it starts the host, passes every line of its input to the
host and the host's output back byte for byte, and writes the line it was
started with ("started: ARGS", the host's arguments) and each line it
passes, then "end of input" when its input ends, to RECORD.  It reads no
reply: what the host says is the host's.

usage: proxy.py RECORD [--slow PREFIX MS]... [--die-on PREFIX] [--hang-on PREFIX] --run PROGRAM ARGS...

--slow PREFIX MS   a line that starts with PREFIX reaches the host MS
                   milliseconds late, as a slow host would answer it
--die-on PREFIX    a line that starts with PREFIX ends the proxy and the
                   host at once, exit status 3, as a host that crashes
--hang-on PREFIX   a line that starts with PREFIX is never answered: the
                   proxy reads nothing more and ends on no end of input or
                   signal it may ignore, as a module that never returns
"""
import os
import signal
import subprocess
import sys
import threading
import time


def main():
    args = sys.argv[1:]
    record_path, args = args[0], args[1:]
    slow, die_on, hang_on = [], None, None
    while args and args[0] != "--run":
        if args[0] == "--slow":
            slow.append((args[1], int(args[2]) / 1000))
            args = args[3:]
        elif args[0] == "--die-on":
            die_on, args = args[1], args[2:]
        elif args[0] == "--hang-on":
            hang_on, args = args[1], args[2:]
        else:
            sys.exit("proxy: unknown option %s" % args[0])
    program = args[1:]
    record = open(record_path, "a", buffering=1)
    record.write("started: %s\n" % " ".join(program[1:]))
    host = subprocess.Popen(program, stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)

    def replies():
        # the host's bytes as they come, to the proxy's own output
        while True:
            data = os.read(host.stdout.fileno(), 1 << 16)
            if not data:
                break
            view = memoryview(data)
            while view:
                view = view[os.write(sys.stdout.fileno(), view):]
    passing = threading.Thread(target=replies, daemon=True)
    passing.start()
    for line in sys.stdin.buffer:
        text = line.decode(errors="replace").rstrip("\r\n")
        record.write(text + "\n")
        if die_on is not None and text.startswith(die_on):
            host.send_signal(signal.SIGKILL)
            host.wait()
            os._exit(3)
        if hang_on is not None and text.startswith(hang_on):
            for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
                signal.signal(sig, signal.SIG_IGN)
            while True:
                time.sleep(1)
        for prefix, seconds in slow:
            if text.startswith(prefix):
                time.sleep(seconds)
        try:
            host.stdin.write(line)
        except BrokenPipeError:
            break
    record.write("end of input\n")
    try:
        host.stdin.close()
    except BrokenPipeError:
        pass
    status = host.wait()
    passing.join(10)
    sys.exit(status)


main()
