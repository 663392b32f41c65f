#!/usr/bin/python3
"""results.write rewrites its own section of the results file and nothing
else: the header, the other sections and their order stay as they were, a
new section goes at the end, and a section keeps its markers when written
again.  Exit status 1 with the file as written when it does not."""
import os
import sys
import tempfile

import results

BEFORE = """# Measured results

Header text.

<!-- begin bench -->
## Old bench
old bench figures
<!-- end bench -->

<!-- begin live -->
## Live
live figures, kept
<!-- end live -->
"""


def main():
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "results.md")
        with open(path, "w") as f:
            f.write(BEFORE)
        results.write("bench", "New bench", "make bench", "| a |\n|---|\n| 1 |\n", path)
        results.write("fuzz", "Fuzzing", "make fuzz", "fuzz figures\n", path)
        results.write("fuzz", "Fuzzing", "make fuzz", "fuzz figures again\n", path)
        with open(path) as f:
            text = f.read()
    head, rest = text.split("<!-- begin bench -->", 1)
    bench, rest = rest.split("<!-- end bench -->", 1)
    checks = [
        (head == BEFORE.split("<!-- begin bench -->")[0], "the header changed"),
        ("old bench" not in bench and "## New bench" in bench and "| 1 |" in bench, "bench not replaced"),
        ("Written by `make bench` on " in bench and ", commit " in bench, "bench has no stamp"),
        ("<!-- begin live -->\n## Live\nlive figures, kept\n<!-- end live -->" in rest, "live not kept"),
        (rest.index("end live") < rest.index("begin fuzz"), "fuzz not after live"),
        (text.count("<!-- begin fuzz -->") == 1 and "fuzz figures again" in text
         and "fuzz figures\n" not in text, "fuzz not rewritten in place"),
    ]
    bad = [why for ok, why in checks if not ok]
    if bad:
        print("results: %s\n%s" % ("; ".join(bad), text))
        return 1
    print("results: a section is rewritten alone, a new one added at the end")
    return 0


if __name__ == "__main__":
    sys.exit(main())
