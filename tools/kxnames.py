"""kxnames: the rows of host/names.tsv, for tools/release and the checks.

How it works: the table is UTF-8 text, one row a line, fields separated by
tabs.  Lines that start with '#' and blank lines are comments; the first
other line is the header, which names the columns, and every line after it
is a row with as many fields as the header.  rows() gives the rows as dicts
by header name, so a reader finds its columns by name and columns added to
the table change nothing for it.  Whatever keeps a file from being read so
is a FileFault: one line naming the file, the line where there is one, and
the fault.  read_text() and read_bytes() give the same for any other file
a tool reads.

    import kxnames
    for row in kxnames.rows():
        if kxnames.uses(row, "kx_ASI"): ...
"""
import os

PATH = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "host", "names.tsv")
# which token or event is which property of FlightGear (host/web/flightgear.py)
PROPERTIES = os.path.join(os.path.dirname(PATH), "flightgear.tsv")
COLUMNS = ("kind", "number", "name", "gauges", "meaning")   # what every reader may count on


class FileFault(Exception):
    pass


def read_bytes(path, shown):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError as e:
        raise FileFault(f"{shown}: cannot read: {e.strerror or e}") from None


def read_text(path, shown):
    """The file's text, from UTF-8."""
    data = read_bytes(path, shown)
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError as e:
        line = data.count(b"\n", 0, e.start) + 1
        raise FileFault(f"{shown}: line {line}: not UTF-8 (byte 0x{data[e.start]:02x})") from None


def rows(path=PATH, shown="host/names.tsv", columns=COLUMNS):
    """Every row of the table as a dict by header name, in the file's order;
    the header must name every one of `columns`."""
    header, found = None, []
    for n, line in enumerate(read_text(path, shown).split("\n"), 1):
        line = line.removesuffix("\r")
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split("\t")
        if header is None:
            header = fields
            twice = sorted({c for c in header if header.count(c) > 1})
            if twice:
                raise FileFault(f"{shown}: line {n}: the header names {', '.join(twice)} twice")
            missing = [c for c in columns if c not in header]
            if missing:
                raise FileFault(f"{shown}: line {n}: the header has no column {', '.join(missing)}")
            continue
        if len(fields) != len(header):
            raise FileFault(f"{shown}: line {n}: {len(fields)} fields, the header has {len(header)}")
        found.append(dict(zip(header, fields)))
    if header is None:
        raise FileFault(f"{shown}: no header row")
    return found


def gauges(row):
    """The modules a row names in its gauges column."""
    return [g.strip() for g in row["gauges"].split(",")]


def uses(row, module):
    return module in gauges(row)
