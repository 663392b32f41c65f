#!/usr/bin/python3
"""Two builds of the same sources give the same modules, byte for byte.

    check_reproducible.py SOURCE DIST MODULE...

Copies SOURCE (without its build trees) into two temporary folders of
different depth, builds only the modules in each, one after the other
(so at different times) and under different time zones, and compares
every MODULE.gau of the two with each other and with the one in DIST.
It also holds every module in DIST to the rules that make this so: no
time stamp in the file header, the export directory or the resource
directories, no debug directory, no trace of a build folder's path, and
the header's checksum equal to the file's PE checksum.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pefile

SKIP = {".git", "dist", "__pycache__"}


def copy_source(source, to):
    def ignore(folder, names):
        if os.path.samefile(folder, source):
            return [n for n in names if n in SKIP or n.startswith("build")]
        return [n for n in names if n == "__pycache__"]
    shutil.copytree(source, to, ignore=ignore, symlinks=True)


def build(source, tree, modules, tz):
    env = dict(os.environ, TZ=tz)
    env.pop("SOURCE_DATE_EPOCH", None)
    toolchain = os.path.join(source, "cmake", "mingw-i686.cmake")
    dist = os.path.join(tree, "dist")
    for command in (["cmake", "-S", source, "-B", os.path.join(tree, "build"),
                     "-DCMAKE_TOOLCHAIN_FILE=" + toolchain, "-DKX_DIST=" + dist,
                     "-DCMAKE_BUILD_TYPE=Release"],
                    ["cmake", "--build", os.path.join(tree, "build"), "-j", "2", "--target", *modules]):
        done = subprocess.run(command, env=env, capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit(f"{' '.join(command)} failed:\n{done.stdout}{done.stderr}")
    return dist


def differences(a, b):
    """Names the header fields in which two module files differ."""
    pa, pb = pefile.PE(data=a), pefile.PE(data=b)
    fields = [("file header time stamp", lambda p: p.FILE_HEADER.TimeDateStamp),
              ("image base", lambda p: p.OPTIONAL_HEADER.ImageBase),
              ("checksum", lambda p: p.OPTIONAL_HEADER.CheckSum),
              ("size", lambda p: len(p.__data__))]
    named = [f"{what} {get(pa):#x} and {get(pb):#x}" for what, get in fields if get(pa) != get(pb)]
    first = next(i for i in range(min(len(a), len(b)) + 1) if i == min(len(a), len(b)) or a[i] != b[i])
    return "; ".join(named + [f"first differing byte at {first:#x}"])


def time_stamps(pe):
    """Every time stamp field of the file that a build could fill."""
    stamps = [("file header", pe.FILE_HEADER.TimeDateStamp)]
    if hasattr(pe, "DIRECTORY_ENTRY_EXPORT"):
        stamps.append(("export directory", pe.DIRECTORY_ENTRY_EXPORT.struct.TimeDateStamp))

    def walk(directory, where):
        stamps.append((where, directory.struct.TimeDateStamp))
        for entry in directory.entries:
            if hasattr(entry, "directory"):
                walk(entry.directory, f"{where}/{entry.id if entry.id is not None else entry.name}")
    if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        walk(pe.DIRECTORY_ENTRY_RESOURCE, "resource directory ")
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        stamps.append((f"import of {entry.dll.decode()}", entry.struct.TimeDateStamp))
    return stamps


def rule_problems(data, paths):
    pe = pefile.PE(data=data)
    problems = [f"{where} time stamp is {stamp:#x}, not 0" for where, stamp in time_stamps(pe) if stamp]
    if pe.OPTIONAL_HEADER.DATA_DIRECTORY[6].Size:
        problems.append("has a debug directory")
    if pe.OPTIONAL_HEADER.CheckSum != pe.generate_checksum():
        problems.append(f"checksum {pe.OPTIONAL_HEADER.CheckSum:#x}, the file's is {pe.generate_checksum():#x}")
    for path in paths:
        for encoding in ("ascii", "utf-16-le"):
            if path.encode(encoding) in data:
                problems.append(f"holds the path {path} ({encoding})")
    return problems


def main():
    source, dist, modules = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3:]
    problems = []
    with tempfile.TemporaryDirectory(prefix="kx-reproducible-") as scratch:
        sources = [os.path.join(scratch, "a", "src"),
                   os.path.join(scratch, "a-second-build", "somewhere", "deeper", "kx-gauges")]
        builds, zones = [], ["UTC0", "NZST-12"]
        for i, (copy, tz) in enumerate(zip(sources, zones)):
            if i:
                time.sleep(1.5)   # the two links fall in different seconds
            copy_source(source, copy)
            builds.append(build(copy, os.path.dirname(copy), modules, tz))
        for module in modules:
            name = module + ".gau"
            files = [open(os.path.join(folder, name), "rb").read() for folder in (*builds, dist)]
            if files[0] != files[1]:
                problems.append(f"{name}: the two builds differ: {differences(files[0], files[1])}")
            elif files[0] != files[2]:
                problems.append(f"{name}: the builds differ from {dist}/{name}: {differences(files[0], files[2])}")
            else:
                print(f"{name}: the same in both builds and in {dist}, {len(files[0])} bytes")
            problems += [f"{name}: {p}" for p in rule_problems(files[2], [source, *sources, scratch])]
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
