#!/usr/bin/python3
"""tools/release on a small copy of the source: what it refuses, and which
time the archive carries.

    check_release_tool.py SOURCE

Each case copies the files tools/release reads (VERSION, CHANGELOG.md,
LICENSE, docs/guide.md, host/names.tsv, the gauges' CMakeLists.txt) into
a fresh git repository committed at a fixed date, with a stand-in module
for every gauge in its dist/, changes one thing and runs the tool.  On a
machine without git the copy is no repository: the cases of tags are
skipped and the archive's time is the earliest a zip file holds.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

HAVE_GIT = shutil.which("git") is not None
COMMITTED = 1767225600          # 2026-01-01 00:00:00 UTC, the copy's commit date
EARLIEST = 315532800            # 1980-01-01 00:00:00 UTC
FILES = ["VERSION", "CHANGELOG.md", "LICENSE", "docs/guide.md", "host/names.tsv", "tools/release"]


def edit(path, old, new):
    def change(root, version):
        full = os.path.join(root, path)
        text = open(full, encoding="utf-8").read()
        if not re.search(old, text, re.M):
            raise AssertionError(f"the case's pattern {old!r} is not in {path}")
        open(full, "w", encoding="utf-8").write(re.sub(old, new, text, count=1, flags=re.M))
    return change


def remove(path):
    return lambda root, version: os.remove(os.path.join(root, path))


def git(root, *args, env=None):
    subprocess.run(["git", "-C", root, "-c", "user.name=kx", "-c", "user.email=kx@localhost", *args],
                   check=True, capture_output=True, env=env)


def tag(name):
    def change(root, version):
        git(root, "tag", name.format(version=version))
    change.needs_git = True
    return change


def columns_moved(root, version):
    """A column added in front and the meaning column moved to the end."""
    path = os.path.join(root, "host", "names.tsv")
    out = []
    for line in open(path, encoding="utf-8").read().splitlines():
        if line.startswith("#") or not line.strip():
            out.append(line)
            continue
        fields = line.split("\t")
        meaning = fields.pop(4)
        out.append("\t".join(["added" if fields[0] == "kind" else "x"] + fields + [meaning]))
    open(path, "w", encoding="utf-8").write("\n".join(out) + "\n")


def first_meaning_changed(root, version):
    edit("host/names.tsv", r"^(token\t74\t[^\t]*\t[^\t]*\t)[^\t\n]*", r"\1indicated altitude, metres")(root, version)


# (what, change, environment, exit status, text that must appear in the tool's output)
CASES = [
    ("the source as it is", None, {}, 0, "kx-gauges-"),
    ("columns added and moved in the table of names", columns_moved, {}, 0, "kx-gauges-"),
    ("the commit tagged with its version", tag("v{version}"), {}, 0, "kx-gauges-"),
    ("VERSION of two numbers", edit("VERSION", r".*", "1.0"), {}, 1, "VERSION holds '1.0'"),
    ("VERSION beyond a version resource", edit("VERSION", r"^\d+", "65536"), {}, 1, "VERSION holds"),
    ("a changelog whose first release is another", edit("CHANGELOG.md", r"^## \S+", "## 0.9.0"), {}, 1,
     "CHANGELOG.md: the first release is 0.9.0, VERSION says {version}"),
    ("the commit tagged with another version", tag("v9.9.9"), {}, 1, "the commit is tagged v9.9.9"),
    ("a meaning changed in the table of names", first_meaning_changed, {}, 1,
     "docs/guide.md: its tables differ from host/names.tsv"),
    ("a gauge without its table in the guide", edit("docs/guide.md", r"^<!-- names of kx_ASI\b", "<!-- gone"),
     {}, 1, "docs/guide.md has no table of names for kx_ASI"),
    ("a module not built", remove("dist/kx_ASI.gau"), {}, 1, "kx_ASI.gau is not built"),
]


def copy(source, root):
    for path in FILES:
        os.makedirs(os.path.dirname(os.path.join(root, path)) or root, exist_ok=True)
        shutil.copy2(os.path.join(source, path), os.path.join(root, path))
    modules = []
    for gauge in sorted(os.listdir(os.path.join(source, "gauges"))):
        cmake = os.path.join(source, "gauges", gauge, "CMakeLists.txt")
        if os.path.isfile(cmake):
            os.makedirs(os.path.join(root, "gauges", gauge))
            shutil.copy2(cmake, os.path.join(root, "gauges", gauge))
            modules += re.findall(r"^\s*kx_gauge\(\s*([A-Za-z0-9_]+)", open(cmake).read(), re.M)
    os.makedirs(os.path.join(root, "dist"))
    for module in modules:
        open(os.path.join(root, "dist", module + ".gau"), "wb").write(b"MZ stand-in for " + module.encode())
    if not HAVE_GIT:
        return modules
    git(root, "init", "-q")
    git(root, "add", "-A")
    stamp = f"@{COMMITTED} +0000"
    git(root, "commit", "-q", "-m", "copy", env=dict(os.environ, GIT_AUTHOR_DATE=stamp, GIT_COMMITTER_DATE=stamp))
    return modules


def run(root, env):
    environment = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
    environment.update(env)
    return subprocess.run(["/usr/bin/python3", os.path.join(root, "tools", "release")], cwd=root,
                          capture_output=True, text=True, env=environment)


def times_of(root, version):
    with zipfile.ZipFile(os.path.join(root, "dist", f"kx-gauges-{version}.zip")) as z:
        return {i.date_time for i in z.infolist()}


def main():
    source = os.path.abspath(sys.argv[1])
    version = open(os.path.join(source, "VERSION")).read().strip()
    problems = []
    with tempfile.TemporaryDirectory(prefix="kx-release-") as scratch:
        for n, (what, change, env, status, text) in enumerate(CASES):
            if not HAVE_GIT and getattr(change, "needs_git", False):
                print(f"skipped: {what}: no git")
                continue
            root = os.path.join(scratch, str(n))
            copy(source, root)
            if change:
                change(root, version)
            done = run(root, env)
            said = done.stdout + done.stderr
            ok = done.returncode == status and text.format(version=version) in said
            print(f"{'ok' if ok else 'FAILED'}: {what}: exit {done.returncode}: {said.strip()}")
            if not ok:
                problems.append(what)

        # The entries carry SOURCE_DATE_EPOCH when it is set, the commit's time when not.
        root = os.path.join(scratch, "times")
        copy(source, root)
        for env, when in (({}, COMMITTED if HAVE_GIT else EARLIEST),
                          ({"SOURCE_DATE_EPOCH": "1700000001"}, 1700000000)):
            done = run(root, env)
            got = times_of(root, version) if done.returncode == 0 else done.stderr
            want = {time.gmtime(when)[:6]}
            print(f"{'ok' if got == want else 'FAILED'}: times with {env or 'no SOURCE_DATE_EPOCH'}: {got}")
            if got != want:
                problems.append(f"times with {env}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
