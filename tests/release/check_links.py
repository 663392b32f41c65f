#!/usr/bin/python3
"""Every relative link of the project's Markdown resolves.

    check_links.py ROOT

How it works: each relative link of README.md and docs/*.md, inline
([text](target), ![alt](target)) or by reference ([name]: target), outside
code, must name a file of the repository (git's list of files, or the
folder's files where there is no git) or one of the files that make
writes (MADE), and a #anchor must be a heading of the file it names.
Links with a scheme (https:, mailto:) are not followed.  One line a dead
link, exit status 1.

Before the repository, the check runs on a small tree of its own whose
dead links it must find, so a checker that finds nothing fails too.
"""
import os
import re
import subprocess
import sys
import tempfile


def made(root):
    """The files that make writes and the documents may show."""
    gauges = sorted(g for g in os.listdir(os.path.join(root, "gauges"))
                    if os.path.exists(os.path.join(root, "gauges", g, "CMakeLists.txt")))
    files = ["dist/previews/panel.png", "dist/previews/panel-flight.png"]
    for g in gauges:
        files += ["dist/previews/%s.png" % g, "dist/previews/%s-flight.png" % g]
    return files


def repository_files(root):
    r = subprocess.run(["git", "-C", root, "ls-files", "-z"], capture_output=True)
    if r.returncode == 0:
        return set(r.stdout.decode().split("\0")) - {""}
    return {os.path.relpath(os.path.join(d, f), root)
            for d, _, fs in os.walk(root) if "/." not in d + "/" for f in fs}


FENCE = re.compile(r"^(```|~~~).*?^\1[^\n]*$", re.M | re.S)
CODE = re.compile(r"(`+).*?\1", re.S)
INLINE = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s|$)", re.M)
HEADING = re.compile(r"^ {0,3}#{1,6}\s+(.*?)\s*#*\s*$", re.M)


def prose(text):
    """TEXT without its code blocks and code spans."""
    return CODE.sub("", FENCE.sub("", text))


def anchors(text):
    """The anchors of TEXT's headings, as a Markdown page names them:
    lower case, punctuation dropped, spaces as hyphens, -1, -2 on repeats."""
    seen, out = {}, set()
    for title in HEADING.findall(FENCE.sub("", text)):
        slug = re.sub(r"[^\w\- ]", "", title.replace("`", "").lower()).replace(" ", "-")
        n = seen.get(slug, 0)
        seen[slug] = n + 1
        out.add(slug if n == 0 else "%s-%d" % (slug, n))
    return out


def dead_links(root, documents, known):
    """[(document, target, why)] for every link of DOCUMENTS (paths from
    ROOT) that does not resolve to KNOWN (paths from ROOT)."""
    folders = {os.path.dirname(f) for f in known}
    while "" not in folders and folders:
        folders |= {os.path.dirname(f) for f in folders}
    dead = []
    for doc in documents:
        with open(os.path.join(root, doc), encoding="utf-8") as f:
            text = f.read()
        body = prose(text)
        for target in INLINE.findall(body) + REFERENCE.findall(body):
            if not target or re.match(r"[A-Za-z][A-Za-z0-9+.-]*:", target):
                continue
            path, _, anchor = target.partition("#")
            if path:
                name = os.path.normpath(os.path.join(os.path.dirname(doc), path))
                if name.startswith(".."):
                    dead.append((doc, target, "outside the repository"))
                    continue
                if name not in known and name not in folders:
                    dead.append((doc, target, "no such file"))
                    continue
            else:
                name = doc
            if anchor and name.endswith(".md"):
                full = os.path.join(root, name)
                if not os.path.exists(full):
                    dead.append((doc, target, "made by make, its headings unknown here"))
                    continue
                with open(full, encoding="utf-8") as f:
                    if anchor not in anchors(f.read()):
                        dead.append((doc, target, "no such heading"))
    return dead


SELF_TEST = {
    "README.md": "[ok](docs/a.md#two-words) ![ok](dist/made.png) [ok](docs/)\n"
                 "[dead](docs/gone.md) [dead](docs/a.md#nowhere) [dead](../outside.md)\n"
                 "`[code](not/a/link.md)` [ok](https://example.org/x) [ok](#title)\n"
                 "```\n[fenced](not/a/link.md)\n```\n[dead]: missing.png\n# Title\n",
    "docs/a.md": "## Two `words`\n[ok](../README.md) [dead](b.md)\n",
}


def self_test():
    with tempfile.TemporaryDirectory() as tmp:
        for name, text in SELF_TEST.items():
            os.makedirs(os.path.join(tmp, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(tmp, name), "w") as f:
                f.write(text)
        found = dead_links(tmp, sorted(SELF_TEST), set(SELF_TEST) | {"dist/made.png"})
    want = [("README.md", "docs/gone.md", "no such file"), ("README.md", "docs/a.md#nowhere", "no such heading"),
            ("README.md", "../outside.md", "outside the repository"), ("README.md", "missing.png", "no such file"),
            ("docs/a.md", "b.md", "no such file")]
    if sorted(found) != sorted(want):
        print("check_links: on its own tree it found %s, not %s" % (found, want))
        return False
    return True


def main():
    if len(sys.argv) != 2:
        print("usage: check_links.py ROOT", file=sys.stderr)
        return 2
    root = sys.argv[1]
    if not self_test():
        return 1
    documents = ["README.md"] + sorted("docs/" + f for f in os.listdir(os.path.join(root, "docs"))
                                       if f.endswith(".md"))
    dead = dead_links(root, documents, repository_files(root) | set(made(root)))
    for doc, target, why in dead:
        print("%s: %s: %s" % (doc, target, why))
    if dead:
        return 1
    print("check_links: every relative link of %d documents resolves" % len(documents))
    return 0


if __name__ == "__main__":
    sys.exit(main())
