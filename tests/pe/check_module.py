#!/usr/bin/python3
"""Checks a built gauge module as a 32-bit Windows loader and the panel
system see it: PE32 i386 DLL, its export directory and two data exports,
KERNEL32.dll as the only import, ASLR and DEP, every bitmap resource with
its id, language, size and format, the see-through rules of each bitmap,
and the version resource.

    check_module.py MODULE.gau EXPECT.py

EXPECT.py names the module's bitmaps: BITMAPS = {id: (width, height,
[rule, ...])}, each rule a function of a Bitmap that returns a list of
complaints (empty when it holds).  The rules below are the usual ones.
"""
import importlib.util
import os
import struct
import sys

import pefile

KERNEL_SERVICES = {b"LoadLibraryA", b"GetModuleHandleA", b"GetProcAddress", b"FreeLibrary"}
BLACK = (0, 0, 0)


class Bitmap:
    """An 8-bit bottom-up DIB from a bitmap resource; pixel(x, y) counts
    rows from the top, as the gauge does."""

    def __init__(self, data):
        (self.header_size, self.width, self.height, self.planes, self.bits, self.compression,
         self.image_size, _, _, self.colours_used, _) = struct.unpack_from("<IiiHHIIiiII", data)
        self.data = data
        n = self.colours_used or 256
        self.palette = [tuple(data[40 + 4 * i + k] for k in (2, 1, 0)) for i in range(n)]
        self.stride = (self.width + 3) & ~3
        self.pixels_at = 40 + 4 * n

    def index(self, x, y):
        row = self.height - 1 - y
        return self.data[self.pixels_at + row * self.stride + x]

    def pixel(self, x, y):
        return self.palette[self.index(x, y)]

    def all(self):
        for y in range(self.height):
            for x in range(self.width):
                yield x, y, self.pixel(x, y)


# -- the usual see-through rules -------------------------------------------
def no_black(bmp):
    """Opaque everywhere: no pixel is pure black."""
    bad = [(x, y) for x, y, c in bmp.all() if c == BLACK]
    return [f"{len(bad)} pure black pixels, first at {bad[0]}"] if bad else []


def all_black(bmp):
    """Draws nothing: every pixel is pure black."""
    bad = [(x, y) for x, y, c in bmp.all() if c != BLACK]
    return [f"{len(bad)} pixels are not pure black, first at {bad[0]}"] if bad else []


def black_at(*points):
    def rule(bmp):
        return [f"({x},{y}) is {bmp.pixel(x, y)}, not see-through" for x, y in points
                if bmp.pixel(x, y) != BLACK]
    rule.__doc__ = f"see-through at {points}"
    return rule


def opaque_at(*points):
    def rule(bmp):
        return [f"({x},{y}) is see-through" for x, y in points if bmp.pixel(x, y) == BLACK]
    rule.__doc__ = f"opaque at {points}"
    return rule


def colour_at(x, y, rgb, tolerance=0):
    def rule(bmp):
        c = bmp.pixel(x, y)
        if max(abs(a - b) for a, b in zip(c, rgb)) > tolerance:
            return [f"({x},{y}) is {c}, want {rgb} within {tolerance}"]
        return []
    rule.__doc__ = f"colour {rgb} at ({x},{y})"
    return rule


def some_pixels(predicate, what, at_least=1, region=None):
    """At least `at_least` pixels (within region (x0, y0, x1, y1) inclusive) satisfy predicate."""
    def rule(bmp):
        x0, y0, x1, y1 = region or (0, 0, bmp.width - 1, bmp.height - 1)
        n = sum(1 for y in range(y0, y1 + 1) for x in range(x0, x1 + 1) if predicate(bmp.pixel(x, y)))
        return [] if n >= at_least else [f"only {n} pixels are {what} in {(x0, y0, x1, y1)}"]
    rule.__doc__ = f"{what} in {region}"
    return rule


# -- the checks ---------------------------------------------------------------
def check(path, expect):
    problems = []
    name = os.path.basename(path)
    pe = pefile.PE(path)

    def want(ok, what):
        if not ok:
            problems.append(what)

    want(pe.FILE_HEADER.Machine == 0x14C, "machine is not i386")
    want(pe.OPTIONAL_HEADER.Magic == 0x10B, "not PE32")
    want(pe.FILE_HEADER.Characteristics & 0x2000, "not a DLL")
    dll = pe.OPTIONAL_HEADER.DllCharacteristics
    want(dll & 0x40, "DYNAMIC_BASE is off")
    want(dll & 0x100, "NX_COMPAT is off")
    want(pe.OPTIONAL_HEADER.DATA_DIRECTORY[5].Size > 0, "no base relocations")
    want(pe.OPTIONAL_HEADER.DATA_DIRECTORY[9].Size == 0, "has a TLS directory")

    exports = pe.DIRECTORY_ENTRY_EXPORT
    want(exports.name == name.encode(), f"export directory names {exports.name!r}")
    got = sorted((s.ordinal, s.name) for s in exports.symbols)
    want(got == [(1, b"Linkage"), (2, b"ImportTable")], f"exports are {got}")
    for s in exports.symbols:
        section = pe.get_section_by_rva(s.address)
        want(section is not None and not section.Characteristics & 0x20000000,
             f"{s.name!r} is not data")

    imports = getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])
    dlls = [i.dll for i in imports]
    want(dlls == [b"KERNEL32.dll"], f"imports from {dlls}")
    for i in imports:
        for f in i.imports:
            want(f.name in KERNEL_SERVICES, f"imports {f.name!r}")

    bitmaps, versions = {}, []
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for entry in kind.directory.entries:
            for lang in entry.directory.entries:
                data = pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size)
                if kind.id == 2:
                    bitmaps.setdefault(entry.id, []).append((lang.id, data))
                elif kind.id == 16:
                    versions.append((entry.id, lang.id))
                else:
                    problems.append(f"unexpected resource of type {kind.id}")

    want(sorted(bitmaps) == sorted(expect.BITMAPS),
         f"bitmap ids {[hex(i) for i in sorted(bitmaps)]}, want {[hex(i) for i in sorted(expect.BITMAPS)]}")
    for rid, (width, height, rules) in sorted(expect.BITMAPS.items()):
        found = bitmaps.get(rid, [])
        if len(found) != 1:
            continue
        lang, data = found[0]
        tag = f"bitmap {rid:#06x}"
        want(lang == 1033, f"{tag}: language {lang}")
        b = Bitmap(data)
        want(b.header_size == 40, f"{tag}: header of {b.header_size} bytes")
        want((b.width, b.height) == (width, height), f"{tag}: {b.width}x{b.height}, want {width}x{height}")
        want(b.height > 0, f"{tag}: not bottom-up")
        want(b.planes == 1 and b.bits == 8, f"{tag}: {b.bits} bits per pixel")
        want(b.compression == 0, f"{tag}: compressed")
        want(b.colours_used in (0, 256), f"{tag}: a palette of {b.colours_used}")
        want(len(data) >= b.pixels_at + b.stride * abs(b.height), f"{tag}: pixels cut short")
        if problems and problems[-1].startswith(tag):
            continue
        for rule in rules:
            for p in rule(b):
                problems.append(f"{tag} ({rule.__doc__}): {p}")

    want(versions == [(1, 1033)], f"version resources {versions}")
    fixed = pe.VS_FIXEDFILEINFO[0]
    want((fixed.FileVersionMS, fixed.FileVersionLS) == (0x10000, 0), "file version is not 1.0.0.0")
    want((fixed.ProductVersionMS, fixed.ProductVersionLS) == (0x10000, 0), "product version is not 1.0.0.0")
    want((fixed.FileFlagsMask, fixed.FileFlags) == (0x3F, 0), "file flags")
    want(fixed.FileOS == 0x10004, f"file OS {fixed.FileOS:#x}")
    want((fixed.FileType, fixed.FileSubtype) == (1, 0), "file type")
    strings, translation = {}, None
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                want(table.LangID == b"040904b0", f"string table {table.LangID!r}")
                strings = {k.decode(): v.decode() for k, v in table.entries.items()}
        elif info.Key == b"VarFileInfo":
            translation = info.Var[0].entry.get(b"Translation")
    want(translation == "0x0409 0x04b0", f"translation {translation}")
    want(strings.get("FileVersion") == "1.0", "FileVersion")
    want(strings.get("ProductVersion") == "1.0", "ProductVersion")
    want(strings.get("ProductName") == "Flightsimulator gauge", "ProductName")
    desc = strings.get("FileDescription", "")
    want(desc.startswith("Flightsimulator gauge") and len(desc) > len("Flightsimulator gauge") + 5,
         f"FileDescription {desc!r}")
    want(len(strings.get("CompanyName", "")) > 0, "no CompanyName")
    want(len(strings) >= 7, f"{len(strings)} version strings")
    return problems


def main():
    path, expect_path = sys.argv[1], sys.argv[2]
    source = importlib.util.spec_from_file_location("expect", expect_path)
    expect = importlib.util.module_from_spec(source)
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    source.loader.exec_module(expect)
    problems = check(path, expect)
    for p in problems:
        print(f"{os.path.basename(path)}: {p}")
    print(f"{os.path.basename(path)}: {'ok' if not problems else f'{len(problems)} problems'}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
