#!/usr/bin/python3
"""Runs a drawing script on a copy of resources/ and checks that it gives
the committed bitmaps byte for byte, so the BMPs in the repository are the
script's output and nothing else.

    check_artwork.py RESOURCES_DIR SCRIPT_NAME
    check_artwork.py RESOURCES_DIR SCRIPT_NAME --pictures FOLDER

With --pictures, the script draws a panel's pictures rather than a gauge's
bitmaps: it is run with a scratch folder as its argument and every PNG of
FOLDER (panels/) that it writes there must come out the same.
"""
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
import time


def pictures(resources, script, folder):
    """The --pictures check: the script's PNGs against FOLDER's."""
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["/usr/bin/python3", os.path.join(resources, "draw", script), tmp], check=True, cwd=tmp)
        made = sorted(f for f in os.listdir(tmp) if f.endswith(".png"))
        problems = [f"{f}: drawn by {script} but not in {folder}" for f in made
                    if not os.path.exists(os.path.join(folder, f))]
        problems += [f"{f}: differs from what {script} draws" for f in made
                     if os.path.exists(os.path.join(folder, f))
                     and not filecmp.cmp(os.path.join(tmp, f), os.path.join(folder, f), shallow=False)]
        for p in problems:
            print(p)
        print(f"{script}: {len(made)} pictures, {'ok' if not problems else f'{len(problems)} problems'}")
        return 1 if problems or not made else 0


def main():
    resources, script = os.path.abspath(sys.argv[1]), sys.argv[2]
    if sys.argv[3:4] == ["--pictures"]:
        return pictures(resources, script, os.path.abspath(sys.argv[4]))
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
