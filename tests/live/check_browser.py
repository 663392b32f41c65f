#!/usr/bin/python3
"""The live panel in a real headless browser, with the shipped modules
under the real host (tools/panelhost serve, the default panel):

- the page shows the gauges;
- over a rectangle the pointer shows its cursor and a tip names the gauge
  and, once it has been pressed, its event;
- holding the altimeter knob's right half logs its event once on the press
  and once a frame while held;
- setting a variable by its control changes that gauge's picture and
  nothing else (the altimeter's strips, the gyro's heading bug);
- dragging the throttle box logs its event with values rising as the
  pointer goes up;
- the sound library switch goes off and on;
- reload loads the modules again and the picture comes back;
- the browser's console shows no error;
- Ctrl-C (SIGINT) stops the server, and so does the host's death, with no
  Wine process of the live prefix left behind.

usage: check_browser.py PANELHOST WORK_DIR     (KX_BUILD, KX_DIST, KX_HOST set)
Exit status 77 (skipped) when Chromium, its driver or Selenium is missing.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
except ImportError:
    print("skipped: python3-selenium is not installed (tools/setup installs it)")
    sys.exit(77)

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
DRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"
if not (os.path.exists(CHROMIUM) and os.path.exists(DRIVER)):
    print("skipped: chromium or chromium-driver is not installed (tools/setup installs them)")
    sys.exit(77)

panelhost = os.path.abspath(sys.argv[1])
work = os.path.abspath(sys.argv[2])
os.makedirs(work, exist_ok=True)
build = os.environ.get("KX_BUILD") or os.path.join(os.path.dirname(os.path.dirname(panelhost)), "build")
PREFIX = os.path.join(os.path.abspath(build), "wine-live")
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def wine_left():
    """Processes of the live prefix still running."""
    left = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            env = open("/proc/%s/environ" % pid, "rb").read().split(b"\0")
        except OSError:
            continue
        if ("WINEPREFIX=" + PREFIX).encode() in env:
            left.append(int(pid))
    return left


def live_host():
    """The live host's process (the Wine program of the live prefix)."""
    for pid in wine_left():
        try:
            if b"panelhost.exe" in open("/proc/%d/cmdline" % pid, "rb").read():
                return pid
        except OSError:
            pass
    return None


def start():
    serve = subprocess.Popen([panelhost, "serve", "--port", "0"], stdout=subprocess.PIPE,
                             stderr=open(os.path.join(work, "serve.log"), "a"), text=True)
    line = serve.stdout.readline()       # the first run may make the Wine prefix
    m = re.search(r"http://127\.0\.0\.1:\d+/", line)
    if not m:
        serve.kill()
        sys.exit("the server did not start: %r\n%s" % (line, open(os.path.join(work, "serve.log")).read()))
    return serve, m.group(0)


def wait(what, predicate, timeout=10):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        v = predicate()
        if v:
            return v
        time.sleep(0.05)
    check(False, "in %d s: %s" % (timeout, what))
    return None


def browser():
    o = webdriver.ChromeOptions()
    o.binary_location = CHROMIUM
    flags = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--window-size=1400,900",
             "--user-data-dir=" + tempfile.mkdtemp(prefix="kx-live-chromium-")]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")    # Chromium's sandbox refuses root
    for f in flags:
        o.add_argument(f)
    o.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(DRIVER), options=o)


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
  const d = document.getElementById('panel').getContext('2d').getImageData(box.x, box.y, box.w, box.h).data;
  let n = 0;
  for (let i = 3; i < d.length; i += 4) if (d[i]) n++;
  return n / (box.w * box.h);
};
"""


def main():
    serve, url = start()
    d = browser()
    try:
        scenario(d, url)
    finally:
        d.save_screenshot(os.path.join(work, "live.png"))
        d.quit()
        serve.send_signal(signal.SIGINT)
        try:
            status = serve.wait(60)
        except subprocess.TimeoutExpired:
            serve.kill()
            status = None
    check(status == 0, "SIGINT stops the server, exit status 0 (%s)" % status)
    check(not wine_left(), "no Wine process of the live prefix is left (%s)" % wine_left())

    serve, url = start()
    pid = wait("the live host runs", live_host)
    if pid:
        os.kill(pid, signal.SIGKILL)
    try:
        status = serve.wait(60)
    except subprocess.TimeoutExpired:
        serve.kill()
        status = None
    check(status == 1, "the host's death stops the server, exit status 1 (%s)" % status)
    check(not wine_left(), "no Wine process of the live prefix is left (%s)" % wine_left())
    if failures:
        print("%d failed; the page as it was: %s" % (len(failures), os.path.join(work, "live.png")))
        sys.exit(1)


def scenario(d, url):
    d.get(url)
    d.execute_script(HELPERS)
    js = d.execute_script
    state = wait("the page gets the panel's state", lambda: js("return kxLive.state"))
    wait("frames are drawn", lambda: js("return kxLive.frames") >= 3)
    gauges = {g["module"]: g for g in state["gauges"]}
    check(set(gauges) == {"kx_ASI", "kx_altimeter", "kx_DG", "kx_quadrant", "kx_audiopanel"},
          "the default panel holds the five gauges")
    check(js("return kxDrawn(arguments[0])", gauges["kx_altimeter"]) > 0.5, "the altimeter is drawn")
    canvas = d.find_element(By.ID, "panel")

    def rects(module):
        return [r for r in js("return kxLive.state.rects") if r["gauge"] == gauges[module]["index"]]

    def at(px, py):
        """The offset from the canvas's centre of panel pixel (px, py)."""
        return js("""const c = arguments[0], r = c.getBoundingClientRect();
                     return [Math.round((arguments[1] + 0.5) * r.width / c.width - r.width / 2),
                             Math.round((arguments[2] + 0.5) * r.height / c.height - r.height / 2)];""",
                  canvas, px, py)

    def centre(r):
        return at(r["x"] + r["w"] // 2, r["y"] + r["h"] // 2)

    def events(name):
        return js("""return [...document.querySelectorAll('#events li.event')]
                       .filter(li => li.textContent.startsWith(arguments[0] + ' '))
                       .map(li => Number(li.dataset.value)).reverse();""", name)

    # The pointer over rectangles: cursor and tip.
    down, up = sorted(rects("kx_altimeter"), key=lambda r: r["x"])
    throttle = min((r for r in rects("kx_quadrant") if r["drag"]), key=lambda r: r["x"])
    for r, cursor, module in [(up, "cursor-up.svg", "kx_altimeter"), (down, "cursor-down.svg", "kx_altimeter"),
                              (throttle, "pointer", "kx_quadrant")]:
        ActionChains(d).move_to_element_with_offset(canvas, *centre(r)).perform()
        shown = js("return [arguments[0].style.cursor, document.getElementById('tip').hidden, "
                   "document.getElementById('tip').textContent]", canvas)
        check(cursor in shown[0] and not shown[1] and shown[2].startswith(module + ":"),
              "over a rectangle the pointer is %s and the tip says %r" % (shown[0], shown[2]))

    # Holding the knob's right half: its event on the press and once a frame.
    ActionChains(d).move_to_element_with_offset(canvas, *centre(up)).click_and_hold().pause(0.5).release().perform()
    ups = wait("the held knob's events are logged", lambda: len(events("altimeter_pressure_up")) >= 10 and events("altimeter_pressure_up"))
    check(ups and set(ups) == {0} and not events("altimeter_pressure_down"),
          "holding the right half logs altimeter_pressure_up, value 0, %d times in half a second" % len(ups or []))
    ActionChains(d).move_by_offset(1, 0).move_to_element_with_offset(canvas, *centre(up)).perform()
    tip = js("return document.getElementById('tip').textContent")
    check("altimeter_pressure_up" in tip, "once pressed, its tip names its event: %r" % tip)

    # A variable set by its control: that gauge's picture changes, nothing else.
    for token, value, module in [(75, "990", "kx_altimeter"), (81, "90", "kx_DG")]:
        js("kxSnap('before')")
        box = d.find_element(By.CSS_SELECTOR, '#variables tr[data-token="%d"] input' % token)
        box.clear()
        box.send_keys(value, Keys.ENTER)
        shown = wait("token %d shows %s" % (token, value), lambda: js(
            "return document.querySelector('#variables tr[data-token=\"%d\"] td.value').textContent" % token) == value)
        n = js("return kxLive.frames")
        wait("frames after the change", lambda: js("return kxLive.frames") >= n + 3)
        js("kxSnap('after')")
        diff = js("return kxDiff('before', 'after')")
        g = gauges[module]
        inside = diff.get("n", 0) > 0 and g["x"] <= diff["x0"] and diff["x1"] < g["x"] + g["w"] and \
            g["y"] <= diff["y0"] and diff["y1"] < g["y"] + g["h"]
        check(shown and inside, "setting token %d to %s by its control changes %d pixels, all within %s" %
              (token, value, diff.get("n", 0), module))

    # Dragging the throttle box upwards: its event with rising values.
    x0, y0 = centre(throttle)
    ActionChains(d).move_to_element_with_offset(canvas, x0, y0 + throttle["h"] // 3).click_and_hold() \
        .move_by_offset(0, -10).move_by_offset(0, -10).move_by_offset(0, -10).move_by_offset(0, -10) \
        .release().perform()
    values = wait("the drag's events are logged", lambda: len(events("throttle_lever_set")) >= 5 and events("throttle_lever_set"))
    check(values and values == sorted(values) and len(set(values)) >= 4,
          "dragging the throttle box up logs throttle_lever_set with rising values %s" % values)

    # The sound library off and on, as the host has it.
    sound = d.find_element(By.ID, "sound")
    for want in ["absent", "present"]:
        sound.click()
        check(wait("the host has the sound library " + want, lambda: js("return kxLive.state.sound") == want),
              "the switch makes the sound library " + want)

    # Reload: the modules come again from their files; the picture comes back.
    js("kxSnap('before')")
    d.find_element(By.ID, "reload").click()
    wait("the reload is done", lambda: js("return document.getElementById('reload-result').textContent") == "reloaded")
    n = js("return kxLive.frames")
    wait("frames after the reload", lambda: js("return kxLive.frames") >= n + 3)
    js("kxSnap('after')")
    diff = js("return kxDiff('before', 'after')")
    check(diff.get("n") == 0, "after a reload the panel looks as before (%s)" % diff)

    errors = [e for e in d.get_log("browser") if e["level"] == "SEVERE"]
    check(not errors, "no error in the browser's console %s" % errors)
    check(js("return kxLive.errors") == [], "no request was refused: %s" % js("return kxLive.errors"))


main()
