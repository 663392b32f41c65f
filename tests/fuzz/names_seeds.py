#!/usr/bin/python3
"""Writes the names target's seeds from host/names.tsv: OUT/<name>, one a row.

    names_seeds.py OUT

Each seed is the row's name and its number as the host's input writes it
(decimal for a token, 0x hex for an event), so the fuzzer starts from every
word the host knows.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                "tools"))
import kxnames  # noqa: E402


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    try:
        rows = kxnames.rows()
    except kxnames.FileFault as fault:
        sys.exit(str(fault))
    for row in rows:
        with open(os.path.join(out, row["name"]), "w", encoding="utf-8") as f:
            f.write(f"{row['name']} {row['number']}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
