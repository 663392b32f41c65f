#!/usr/bin/python3
"""A gauge of one's own: tools/new-gauge makes one on the template in a
folder of the build tree (a copy of template/, cmake/ and VERSION beside
it, with a build line of one gauge), which builds as the shipped modules
build, dumps under the panel host, renders, and passes its scenario test at
once; a second make of the same name is refused and changes nothing, and so
is a name that is no module name; and run --junit writes its scenarios'
results, a failing and a broken script among them, as JUnit XML.

usage: check_new_gauge.py ROOT WORK_DIR   (KX_BUILD and KX_HOST set)
"""
import os
import shutil
import subprocess
import sys

ROOT = os.path.abspath(sys.argv[1])
work = os.path.abspath(sys.argv[2])
NAME = "my_lever"
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=300, **kw)


shutil.rmtree(work, ignore_errors=True)
tree = os.path.join(work, "tree")
os.makedirs(tree)
for part in ("template", "cmake"):
    shutil.copytree(os.path.join(ROOT, part), os.path.join(tree, part))
shutil.copyfile(os.path.join(ROOT, "VERSION"), os.path.join(tree, "VERSION"))

made = run([os.path.join(ROOT, "tools", "new-gauge"), NAME, "--root", tree])
check(made.returncode == 0 and "made " + NAME in made.stdout,
      "tools/new-gauge makes the gauge (%d): %s" % (made.returncode, (made.stdout + made.stderr)[-400:]))
listing = sorted(os.path.relpath(os.path.join(d, f), tree) for d, _, fs in os.walk(tree) for f in fs
                 if not d.startswith(os.path.join(tree, "template")) and not d.startswith(os.path.join(tree, "cmake")))
want = sorted(["VERSION", "gauges/%s/CMakeLists.txt" % NAME, "gauges/%s/%s.cpp" % (NAME, NAME),
               "gauges/%s/%s.rc" % (NAME, NAME), "gauges/%s/preview" % NAME, "resources/draw/%s.py" % NAME,
               "resources/draw/kxdraw.py", "resources/%s/face.bmp" % NAME, "resources/%s/knob.bmp" % NAME,
               "tests/scenarios/%s/basics.txt" % NAME])
check(listing == want, "its files: definition and logic, resource script, bitmaps and their drawing script, "
      "a scenario (%s)" % listing)

# A second time, or a bad name: refused, nothing changed.
again = run([os.path.join(ROOT, "tools", "new-gauge"), NAME, "--root", tree])
bad = run([os.path.join(ROOT, "tools", "new-gauge"), "My-Gauge", "--root", tree])
check(again.returncode == 2 and "exists already" in again.stderr and bad.returncode == 2 and
      "no module name" in bad.stderr,
      "the same name again and a bad name are refused (%d %r, %d %r)" % (again.returncode, again.stderr.strip(),
                                                                          bad.returncode, bad.stderr.strip()))

# The build line of one gauge, as the repository's top builds every gauge.
with open(os.path.join(tree, "CMakeLists.txt"), "w") as f:
    f.write("cmake_minimum_required(VERSION 3.20)\nproject(one_gauge LANGUAGES CXX)\n"
            "set(CMAKE_CXX_STANDARD 20)\nset(CMAKE_CXX_STANDARD_REQUIRED ON)\n"
            "set(KX_DIST ${PROJECT_SOURCE_DIR}/dist)\nenable_language(RC)\ninclude(cmake/gauge.cmake)\n"
            "add_subdirectory(gauges/%s)\n" % NAME)
build = os.path.join(work, "build")
configured = run(["cmake", "-S", tree, "-B", build,
                  "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(tree, "cmake", "mingw-i686.cmake")])
built = run(["cmake", "--build", build, "-j", "2"]) if configured.returncode == 0 else configured
module = os.path.join(tree, "dist", NAME + ".gau")
check(built.returncode == 0 and os.path.isfile(module),
      "it builds into %s (%d): %s" % (module, built.returncode, (built.stdout + built.stderr)[-600:]))
if failures:
    sys.exit(1)

env = dict(os.environ, KX_DIST=os.path.join(tree, "dist"))
panelhost = os.path.join(ROOT, "tools", "panelhost")
dump = run([panelhost, "dump", NAME], env=env)
check(dump.returncode == 0 and "0x100E5" in dump.stdout.upper().replace("0X", "0x"),
      "the panel host loads and dumps it (%d): %s" % (dump.returncode, (dump.stdout + dump.stderr)[-300:]))
scenario = os.path.join(tree, "tests", "scenarios", NAME, "basics.txt")
ran = run([panelhost, "run", "--strict", scenario], env=env)
check(ran.returncode == 0 and ran.stdout.startswith("ok "),
      "its scenario passes at once (%d): %s" % (ran.returncode, (ran.stdout + ran.stderr).strip()[-300:]))
preview = open(os.path.join(tree, "gauges", NAME, "preview")).read().split()
png = os.path.join(work, NAME + ".png")
render = run([panelhost, "render", NAME] + preview + ["-o", png], env=env)
check(render.returncode == 0 and open(png, "rb").read(4) == b"\x89PNG",
      "it renders at its preview's values (%d): %s" % (render.returncode, (render.stdout + render.stderr)[-300:]))

# Its scenarios as a build server runs them: every script, each a test
# case, a failure with its line and what it saw, an error for a script the
# host cannot run, names escaped.
import xml.etree.ElementTree as ET  # noqa: E402
folder = os.path.dirname(scenario)
with open(os.path.join(folder, "b & wrong.txt"), "w") as f:
    f.write("load %s\ninit\nset throttle_lever 8192\nframe\nexpect offset 1 0 -57\n" % NAME)
with open(os.path.join(folder, "c missing.txt"), "w") as f:
    f.write("load no_such_gauge\n")
junit = os.path.join(work, "results.xml")
ran = run([panelhost, "run", "--junit", junit, folder], env=env)
try:
    suite = ET.parse(junit).getroot()
    cases = {c.get("name").rsplit("/", 1)[-1].rsplit("\\", 1)[-1]: c for c in suite.iter("testcase")}
    failure, error = cases["b & wrong.txt"].find("failure"), cases["c missing.txt"].find("error")
    read = (suite.get("tests"), suite.get("failures"), suite.get("errors")) == ("3", "1", "1") and \
        cases["basics.txt"].find("failure") is None and failure is not None and \
        ":5: expect offset 1 0 -57: " in failure.get("message") and error is not None and \
        "no_such_gauge" in error.text
except (OSError, ET.ParseError, KeyError) as e:
    read = False
    print("the results: %s" % e)
check(ran.returncode == 2 and read, "run --junit runs every script and writes each one's result as JUnit XML "
      "(%d): %s" % (ran.returncode, open(junit).read() if os.path.exists(junit) else "no file"))

print("%d failed" % len(failures) if failures else "all held")
sys.exit(1 if failures else 0)
