#!/usr/bin/python3
"""Opens the release archive as a user would and checks what it promises.

    check_archive.py SOURCE DIST PANELHOST MODULE...

Unpacks DIST/kx-gauges-VERSION.zip (VERSION from SOURCE/VERSION) into a
temporary folder and checks:
- it holds one folder, kx-gauges-VERSION/, with exactly MODULE.gau for
  every MODULE, its picture MODULE.png (the golden preview), guide.md,
  LICENSE, CHANGELOG.md and SHA256SUMS, in name
  order, all with one time;
- SHA256SUMS lists every other file, and sha256sum -c accepts it there;
- every .gau equals DIST's, and the texts equal the source's;
- the guide's section of every module names each token and event that
  SOURCE/host/names.tsv gives the module (number and name, the columns
  found by their header names), and gives the size and the mouse boxes
  that the panel host reads from the unpacked module;
- tools/release, run again now, writes the same archive byte for byte.
"""
import glob
import hashlib
import os
import re
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                "tools"))
import kxnames  # noqa: E402


def names_of(module, rows):
    return [r for r in rows if kxnames.uses(r, module)]


def section(guide, module):
    """The guide's text under the heading that names `module`, to the next heading."""
    match = re.search(rf"^(#+) [^\n]*`{re.escape(module)}`[^\n]*\n(.*?)(?=^#{{1,3}} |\Z)", guide, re.M | re.S)
    return match.group(2) if match else None


def as_the_host_reads(panelhost, gau):
    dump = subprocess.run([panelhost, "dump", gau], capture_output=True, text=True)
    if dump.returncode != 0:
        sys.exit(f"panelhost dump {gau} failed:\n{dump.stdout}{dump.stderr}")
    size = re.search(r"header version \d+, (\d+) x (\d+) pixels", dump.stdout).groups()
    boxes = re.findall(r"^\s+\d+ child \((-?\d+),(-?\d+),(-?\d+),(-?\d+)\)", dump.stdout, re.M)
    return tuple(map(int, size)), sorted(tuple(map(int, b)) for b in boxes)


def main():
    source, dist, panelhost, modules = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    version = open(os.path.join(source, "VERSION")).read().strip()
    path = os.path.join(dist, f"kx-gauges-{version}.zip")
    if not os.path.isfile(path):
        sys.exit(f"{path} is missing: make release writes it")
    folder = f"kx-gauges-{version}/"
    texts = {"guide.md": "docs/guide.md", "LICENSE": "LICENSE", "CHANGELOG.md": "CHANGELOG.md"}
    # each gauge's picture, its golden preview, by the folder of its module
    folders = {}
    for cmake in glob.glob(os.path.join(source, "gauges", "*", "CMakeLists.txt")):
        m = re.search(r"kx_gauge\(\s*([A-Za-z0-9_]+)", open(cmake).read())
        if m:
            folders[m.group(1)] = os.path.basename(os.path.dirname(cmake))
    for module in modules:
        texts[module + ".png"] = os.path.join("tests", "scenarios", folders.get(module, "?"), "preview.png")
    want = sorted([m + ".gau" for m in modules] + list(texts) + ["SHA256SUMS"])
    problems = []

    with zipfile.ZipFile(path) as z, tempfile.TemporaryDirectory(prefix="kx-archive-") as scratch:
        infos = z.infolist()
        got = [i.filename for i in infos]
        if got != [folder + n for n in want]:
            problems.append(f"the archive holds {got}, want {[folder + n for n in want]} in that order")
        if len({i.date_time for i in infos}) != 1:
            problems.append(f"the entries carry different times: {sorted({i.date_time for i in infos})}")
        z.extractall(scratch)
        here = os.path.join(scratch, folder)
        present = set(os.listdir(here))

        sums = {}
        for line in open(os.path.join(here, "SHA256SUMS"), encoding="ascii").read().splitlines():
            digest, name = line.split("  ", 1)
            sums[name] = digest
        unlisted = present - set(sums) - {"SHA256SUMS"}
        if unlisted:
            problems.append(f"SHA256SUMS does not list {sorted(unlisted)}")
        problems += [f"SHA256SUMS lists {n}, which the archive lacks" for n in sorted(set(sums) - present)]
        check = subprocess.run(["sha256sum", "-c", "--strict", "SHA256SUMS"], cwd=here,
                               capture_output=True, text=True)
        if check.returncode != 0:
            problems.append(f"sha256sum -c SHA256SUMS:\n{check.stdout}{check.stderr}")
        for name, digest in sums.items():   # the same again without sha256sum's reading of the file
            if name in present and hashlib.sha256(open(os.path.join(here, name), "rb").read()).hexdigest() != digest:
                problems.append(f"{name}: its checksum does not hold")

        def same(name, other):
            if name in present and open(os.path.join(here, name), "rb").read() != open(other, "rb").read():
                problems.append(f"{name} differs from {other}")
        for module in modules:
            same(module + ".gau", os.path.join(dist, module + ".gau"))
        for name, in_source in texts.items():
            same(name, os.path.join(source, in_source))

        guide = open(os.path.join(here, "guide.md"), encoding="utf-8").read() if "guide.md" in present else ""
        names = kxnames.rows(os.path.join(source, "host", "names.tsv"))
        for module in modules:
            text = section(guide, module)
            if text is None:
                problems.append(f"guide.md has no section for {module}")
                continue
            lines = text.splitlines()
            for row in names_of(module, names):
                number = re.compile(rf"(?<![\w`]){re.escape(row['number'])}(?![\w`])")
                if not any(number.search(l) and f"`{row['name']}`" in l for l in lines):
                    problems.append(f"guide.md, {module}: no line names {row['kind']} {row['number']} "
                                    f"`{row['name']}`")
            if module + ".gau" not in present:
                continue
            (width, height), boxes = as_the_host_reads(panelhost, os.path.join(here, module + ".gau"))
            if f"{width} x {height} pixels" not in text:
                problems.append(f"guide.md, {module}: the size {width} x {height} pixels is not given")
            written = sorted(tuple(map(int, b)) for b in
                             re.findall(r"\((-?\d+), (-?\d+), (-?\d+), (-?\d+)\)", text))
            if written != boxes:
                problems.append(f"guide.md, {module}: mouse boxes {written}, the module's are {boxes}")

        again = os.path.join(scratch, "again.zip")
        run = subprocess.run(["/usr/bin/python3", os.path.join(source, "tools", "release"),
                              "--dist", dist, "--out", again], capture_output=True, text=True)
        if run.returncode != 0:
            problems.append(f"tools/release again failed:\n{run.stdout}{run.stderr}")
        elif open(again, "rb").read() != open(path, "rb").read():
            problems.append(f"tools/release again gives another archive than {path}")

    for p in problems:
        print(p)
    if not problems:
        data = open(path, "rb").read()
        print(f"{path}: {len(infos)} files, {len(data)} bytes, sha256 {hashlib.sha256(data).hexdigest()}")
        for info in infos:
            print(f"  {info.file_size:6d}  {info.filename}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
