#!/usr/bin/python3
"""The gauges' named tokens and events against host/names.tsv.

    check_names.py GAUGES.tsv

Every gauge source (gauges/<gauge>/<gauge>.cpp, the gauges of the build's
list) names the tokens it reads and the events it sends as constants,
`constexpr UINT32 NAME = number;`, NAME the upper-case form of the name in
host/names.tsv.  Each constant must be a row of the table with the same
number, token or event as the number reads, that names the gauge's module;
and every row that names the module must be a constant of its source.
Prints what differs and exits 1, or one line and 0.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import kxnames  # noqa: E402

CONSTANT = re.compile(r"^constexpr UINT32 ([A-Z0-9_]+)\s*=\s*(0x[0-9A-Fa-f]+|\d+);", re.M)


def table():
    return {row["name"]: (row["kind"], int(row["number"], 0), set(kxnames.gauges(row)))
            for row in kxnames.rows()}


def number_text(kind, n):
    return f"{n:#X}".replace("0X", "0x") if kind == "event" else str(n)


def main():
    try:
        rows = table()
    except kxnames.FileFault as e:
        print(e)
        return 1
    wrong = []
    with open(sys.argv[1]) as f:
        gauges = [line.rstrip("\n").split("\t") for line in f if not line.startswith("#")]
    for gauge, module in gauges:
        source = os.path.join("gauges", gauge, gauge + ".cpp")
        with open(os.path.join(ROOT, source)) as f:
            named = {m.group(1).lower(): int(m.group(2), 0) for m in CONSTANT.finditer(f.read())}
        for name, number in sorted(named.items()):
            kind = "event" if number > 0xFFFF else "token"
            row = rows.get(name)
            if row is None:
                wrong.append(f"{source}: {name.upper()} is no name of host/names.tsv")
            elif row[:2] != (kind, number) or module not in row[2]:
                wrong.append(f"{source}: {name.upper()} = {number_text(kind, number)} is {row[0]} "
                             f"{number_text(row[0], row[1])} of {', '.join(sorted(row[2]))} in host/names.tsv")
        for name, (kind, number, modules) in sorted(rows.items()):
            if module in modules and name not in named:
                wrong.append(f"{source}: no constant {name.upper()} for {kind} {number_text(kind, number)}")
    for w in wrong:
        print(w)
    if wrong:
        return 1
    print(f"the named tokens and events of {len(gauges)} gauges agree with host/names.tsv")
    return 0


if __name__ == "__main__":
    sys.exit(main())
