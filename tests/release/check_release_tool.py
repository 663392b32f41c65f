#!/usr/bin/python3
"""tools/release on a small copy of the source: what it refuses, and which
time the archive carries.

    check_release_tool.py SOURCE

Each case copies the files tools/release reads (VERSION, CHANGELOG.md,
LICENSE, docs/guide.md, host/names.tsv, the gauges' CMakeLists.txt) into
a fresh git repository committed at a fixed date, with a stand-in module
for every gauge in its dist/, changes one thing and runs the tool.  A
refusal is lines of "release: ..." and nothing else, never a traceback, and
the build (cmake/version.cmake) takes the case's VERSION just when the tool
does.  On a machine without git the copy is no repository: the cases of
tags are skipped and the archive's time is the earliest a zip file holds;
without cmake the build's reading is not compared.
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
HAVE_CMAKE = shutil.which("cmake") is not None
COMMITTED = 1767225600          # 2026-01-01 00:00:00 UTC, the copy's commit date
EARLIEST = 315532800            # 1980-01-01 00:00:00 UTC
FILES = ["VERSION", "CHANGELOG.md", "LICENSE", "docs/guide.md", "host/names.tsv", "tools/release",
         "tools/kxnames.py"]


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


def write(path, text):
    """The file holds just `text` ({version} the copy's version), byte for byte."""
    def change(root, version):
        with open(os.path.join(root, path), "w", encoding="utf-8", newline="") as f:
            f.write(text.format(version=version))
    return change


def changelog(body):
    return write("CHANGELOG.md", "# Changelog\n\n" + body)


def garble(path):
    """A first line that is not UTF-8 (e9 is Latin-1's e acute)."""
    def change(root, version):
        full = os.path.join(root, path)
        data = open(full, "rb").read()
        open(full, "wb").write(b"caf\xe9\n" + data)
    return change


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

    # VERSION is MAJOR.MINOR.PATCH and at most one newline, as the build reads it
    ("VERSION without its newline", write("VERSION", "{version}"), {}, 0, "kx-gauges-"),
    ("VERSION after a blank", write("VERSION", " {version}\n"), {}, 1, "VERSION holds ' {version}'"),
    ("VERSION before a blank line", write("VERSION", "{version}\n\n"), {}, 1, "VERSION holds '{version}\\n'"),
    ("VERSION with a carriage return", write("VERSION", "{version}\r\n"), {}, 1, "VERSION holds '{version}\\r'"),
    ("VERSION after a byte order mark", write("VERSION", "\ufeff{version}\n"), {}, 1, "VERSION holds"),
    ("VERSION and a second line", write("VERSION", "{version}\n1.0.1\n"), {}, 1, "VERSION holds"),

    # every level-two heading of the changelog outside code is a release, once, on a real day
    ("a release in brackets", changelog("## [{version}] - 2026-12-20\n"), {}, 0, "kx-gauges-"),
    ("a release without its date", changelog("## {version}\n\nThe first.\n"), {}, 1,
     "CHANGELOG.md: line 3: the heading '{version}' is not a release, '## MAJOR.MINOR.PATCH - YYYY-MM-DD'"),
    ("a release on no day", changelog("## {version} - 2026-02-30\n"), {}, 1,
     "CHANGELOG.md: line 3: 2026-02-30 is no day of the calendar"),
    ("a later heading that is no release", changelog("## {version} - 2026-12-20\n\n## Notes\n"), {}, 1,
     "CHANGELOG.md: line 5: the heading 'Notes' is not a release"),
    ("the same release twice",
     changelog("## {version} - 2026-12-20\n\nAgain.\n\n## 0.9.0 - 2026-11-01\n\n## {version} - 2026-10-01\n"),
     {}, 1, "CHANGELOG.md: line 9: {version} again, first at line 3"),
    ("headings in code blocks are no releases",
     changelog("````markdown\n```\n## 9.9.9 - 2026-01-01\n```\n## 9.9.8 - 2026-02-30\n````\n\n"
               "~~~\n## 9.9.7\n~~~\n\n## {version} - 2026-12-20\n"), {}, 0, "kx-gauges-"),
    ("a release only in a code block", changelog("```\n## {version} - 2026-12-20\n```\n"), {}, 1,
     "CHANGELOG.md: the first release is missing, VERSION says {version}"),

    # a file the tool cannot read is one line naming it
    ("no VERSION", remove("VERSION"), {}, 1, "release: VERSION: cannot read: No such file or directory"),
    ("no CHANGELOG.md", remove("CHANGELOG.md"), {}, 1, "release: CHANGELOG.md: cannot read"),
    ("no guide", remove("docs/guide.md"), {}, 1, "release: docs/guide.md: cannot read"),
    ("no table of names", remove("host/names.tsv"), {}, 1, "release: host/names.tsv: cannot read"),
    ("no LICENSE", remove("LICENSE"), {}, 1, "release: LICENSE: cannot read"),
    ("VERSION not UTF-8", garble("VERSION"), {}, 1, "release: VERSION: line 1: not UTF-8 (byte 0xe9)"),
    ("CHANGELOG.md not UTF-8", garble("CHANGELOG.md"), {}, 1, "release: CHANGELOG.md: line 1: not UTF-8"),
    ("the guide not UTF-8", garble("docs/guide.md"), {}, 1, "release: docs/guide.md: line 1: not UTF-8"),
    ("the table of names not UTF-8", garble("host/names.tsv"), {}, 1,
     "release: host/names.tsv: line 1: not UTF-8"),
    ("an empty table of names", write("host/names.tsv", "# nothing\n"), {}, 1,
     "release: host/names.tsv: no header row"),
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


def build_takes_version(root):
    """Whether the build's reading of VERSION (cmake/version.cmake) takes the copy's."""
    script = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                          "cmake", "version.cmake")
    done = subprocess.run(["cmake", f"-DKX_VERSION_FILE={os.path.join(root, 'VERSION')}", "-P", script],
                          capture_output=True)
    return done.returncode == 0


def refusal_problems(done):
    """What is wrong with the form of the tool's answer, whatever it says."""
    if "Traceback" in done.stderr:
        return ["a traceback"]
    if done.returncode != 0 and not all(l.startswith("release: ") for l in done.stderr.splitlines()):
        return ["a line that is not 'release: ...'"]
    return []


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
            faults = refusal_problems(done)
            if done.returncode != status or text.format(version=version) not in said:
                faults.append(f"want exit {status} and {text.format(version=version)!r}")
            if HAVE_CMAKE and os.path.exists(os.path.join(root, "VERSION")):
                tool_takes = "release: VERSION" not in done.stderr
                if build_takes_version(root) != tool_takes:
                    faults.append(f"the build {'takes' if not tool_takes else 'refuses'} this VERSION")
            print(f"{'FAILED' if faults else 'ok'}: {what}: exit {done.returncode}: {said.strip()}")
            for fault in faults:
                print(f"    {fault}")
            if faults:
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
