#!/usr/bin/python3
"""The fuzz section of docs/results.md, from the run that make fuzz just made.

    tests/fuzz/record.py TREE SECONDS JOBS

TREE is the sanitized build tree.  Every gauge with a fuzz target
(tests/fuzz/fuzz_<gauge>.cpp) must have left TREE/tests/fuzz/<gauge>/summary
("executions seconds", written by run_fuzz.sh when its run ended without a
failure) for a run of SECONDS; otherwise nothing is written and the exit
status is 2, so a partial or older run never passes for this one.  make
fuzz runs this only when every target passed.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "bench"))

import results  # noqa: E402
from markdown import print_rows  # noqa: E402


def fail(message):
    print("fuzz record: " + message, file=sys.stderr)
    sys.exit(2)


def main():
    if len(sys.argv) != 4:
        fail("usage: record.py TREE SECONDS JOBS")
    tree, seconds, jobs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    try:
        with open(os.path.join(tree, "gauges.tsv")) as f:
            gauges = [line.rstrip("\n").split("\t") for line in f if not line.startswith("#")]
    except OSError as e:
        fail("no list of gauges in %s: %s" % (tree, e))
    runs = []
    for gauge, module in gauges:
        if not os.path.exists(os.path.join(HERE, "fuzz_%s.cpp" % gauge)):
            continue
        work = os.path.join(tree, "tests", "fuzz", gauge)
        try:
            with open(os.path.join(work, "summary")) as f:
                executions, ran = (int(x) for x in f.read().split())
        except (OSError, ValueError):
            fail("fuzz_%s left no summary of a finished run in %s" % (gauge, work))
        if ran != seconds:
            fail("fuzz_%s's summary is of a run of %d s, not %d" % (gauge, ran, seconds))
        runs.append((module, executions))
    if not runs:
        fail("no fuzz target to record")

    with results.recorded("fuzz", "Fuzzing", "make fuzz FUZZ_TIME=%d" % seconds):
        print_rows([[""] + ["`%s`" % m for m, _ in runs],
                    ["executions in %d s" % seconds] + ["%d" % n for _, n in runs],
                    ["executions a second"] + ["%.0f" % (n / seconds) for _, n in runs]])
        print()
        print("Each target %d s from its seed corpus, %d side by side, under AddressSanitizer and "
              "UndefinedBehaviorSanitizer: no failed check and no sanitizer report."
              % (seconds, min(jobs, len(runs))))


if __name__ == "__main__":
    main()
