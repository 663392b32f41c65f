"""What the checks of the page in a headless Chromium share: Selenium,
Chromium and its driver (exit status 77, skipped, where one is missing),
check and wait, which note what failed, the browser itself, and the end
of a run.
"""
import os
import shutil
import sys
import tempfile
import time

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains  # noqa: F401 (for the checks)
    from selenium.webdriver.common.by import By  # noqa: F401
    from selenium.webdriver.common.keys import Keys  # noqa: F401
    from selenium.webdriver.support.ui import Select  # noqa: F401
except ImportError:
    print("skipped: python3-selenium is not installed (tools/setup installs it)")
    sys.exit(77)

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
DRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"
if not (os.path.exists(CHROMIUM) and os.path.exists(DRIVER)):
    print("skipped: chromium or chromium-driver is not installed (tools/setup installs them)")
    sys.exit(77)

failures = []

# Page helpers: a snapshot of the canvas, and the box of what differs
# between two.
HELPERS = """
window.kxSnap = (name) => {
  const c = document.getElementById('panel');
  (window.kxSnaps = window.kxSnaps || {})[name] = c.getContext('2d').getImageData(0, 0, c.width, c.height);
};
window.kxDiff = (a, b) => {
  const A = kxSnaps[a], B = kxSnaps[b];
  if (A.width !== B.width || A.height !== B.height) return {size: true};
  let n = 0, x0 = 1e9, y0 = 1e9, x1 = -1, y1 = -1;
  for (let y = 0; y < A.height; y++) for (let x = 0; x < A.width; x++) {
    const i = 4 * (y * A.width + x);
    if (A.data[i] !== B.data[i] || A.data[i+1] !== B.data[i+1] || A.data[i+2] !== B.data[i+2] || A.data[i+3] !== B.data[i+3]) {
      n++; x0 = Math.min(x0, x); y0 = Math.min(y0, y); x1 = Math.max(x1, x); y1 = Math.max(y1, y);
    }
  }
  return {n, x0, y0, x1, y1};
};
window.kxDrawn = (box) => {
  const d = document.getElementById('panel').getContext('2d').getImageData(box.x, box.y, box.width, box.height).data;
  let n = 0;
  for (let i = 3; i < d.length; i += 4) if (d[i]) n++;
  return n / (box.width * box.height);
};
"""


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def wait(what, predicate, timeout=10):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        v = predicate()
        if v:
            return v
        time.sleep(0.05)
    check(False, "in %d s: %s" % (timeout, what))
    return None


def browser(name):
    """A headless Chromium with its own profile (kx-NAME-chromium-*) and the
    console's log kept."""
    o = webdriver.ChromeOptions()
    o.binary_location = CHROMIUM
    flags = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--window-size=1400,900",
             "--user-data-dir=" + tempfile.mkdtemp(prefix="kx-%s-chromium-" % name)]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")    # Chromium's sandbox refuses root
    for f in flags:
        o.add_argument(f)
    o.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(DRIVER), options=o)


def finish(picture):
    """Exit status 1 where a check failed, naming the page's last picture."""
    if failures:
        print("%d failed; the page as it was: %s" % (len(failures), picture))
        sys.exit(1)
