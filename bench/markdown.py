"""The benches' tables, printed as Markdown."""


def print_rows(lines):
    """LINES: the head, then a list of cells a row, padded to each column's
    widest cell."""
    widths = [max(len(line[i]) for line in lines) for i in range(len(lines[0]))]
    for n, line in enumerate(lines):
        print("| " + " | ".join(c.ljust(w) for c, w in zip(line, widths)) + " |")
        if n == 0:
            print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
