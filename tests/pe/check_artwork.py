#!/usr/bin/python3
"""Runs a drawing script on a copy of resources/ and checks that it gives
the committed bitmaps byte for byte, so the BMPs in the repository are the
script's output and nothing else.

    check_artwork.py RESOURCES_DIR SCRIPT_NAME
"""
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
import time


def main():
    resources, script = os.path.abspath(sys.argv[1]), sys.argv[2]
    gauge = os.path.splitext(script)[0]
    with tempfile.TemporaryDirectory() as tmp:
        copy = os.path.join(tmp, "resources")
        shutil.copytree(resources, copy)
        started = time.time() - 1
        subprocess.run(["/usr/bin/python3", os.path.join(copy, "draw", script)], check=True, cwd=tmp)
        problems = []
        committed = sorted(f for f in os.listdir(os.path.join(resources, gauge)) if f.endswith(".bmp"))
        for f in committed:
            made = os.path.join(copy, gauge, f)
            if os.path.getmtime(made) < started:
                problems.append(f"{gauge}/{f}: not drawn by {script}")
            elif not filecmp.cmp(made, os.path.join(resources, gauge, f), shallow=False):
                problems.append(f"{gauge}/{f}: differs from what {script} draws")
        for p in problems:
            print(p)
        print(f"{script}: {len(committed)} bitmaps, {'ok' if not problems else f'{len(problems)} problems'}")
        return 1 if problems or not committed else 0


if __name__ == "__main__":
    sys.exit(main())
