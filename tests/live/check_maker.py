#!/usr/bin/python3
"""The live panel as a panel maker's bench, in a real headless browser over
the shipped modules under the real host (tools/panelhost serve of a copy of
the default panel, its modules a copy of dist/ that the check may change),
one server and one browser for all of it:

- every load of the page gets the whole panel, 30 loads in a row against
  a panel that moves (its clock runs);
- before any press, the tip over a rectangle names the gauge, the
  rectangle and the event it sends;
- values are shown rounded to their unit in a column that does not widen,
  the exact value in the cell's title;
- the 1:1 and 2x views show the panel at one and two screen pixels a panel
  pixel, and the picture saved is the panel's own pixels whatever the view;
- the sound switch says what the system finds once it is unticked;
- with the watch on, the altimeter's module replaced by a changed build is
  reloaded, the page says so and shows its new picture, and the variables
  are kept;
- after that reload and a gauge moved, a recorded session (a click, a
  hold, a drag, a set) with its picture is offered for download, replays
  from another folder under tools/panelhost run with every expectation
  holding, fails on the picture with a difference drawn once a module's
  bitmap is changed, and fails once one of its values is changed;
- once the server stops, the page turns read-only under a banner and no
  control waits for a reply.

usage: check_maker.py PANELHOST WORK_DIR     (KX_BUILD, KX_DIST, KX_HOST set)
Exit status 77 (skipped) when Chromium, its driver or Selenium is missing.
"""
import base64
import io
import os
import re
import shutil
import signal
import subprocess
import sys
import urllib.request

from headless import HELPERS, ActionChains, By, Keys, browser, check, finish, wait
from modules import changed_copy
from processes import stop

panelhost = os.path.abspath(sys.argv[1])
work = os.path.abspath(sys.argv[2])
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
ROOT = os.path.dirname(os.path.dirname(panelhost))
PANEL = os.path.join(work, "bench.panel")
DIST = os.path.join(work, "dist")
LOADS = 30


def start():
    shutil.copytree(os.environ["KX_DIST"], DIST, ignore=shutil.ignore_patterns("previews", "*.txt"))
    for name in ["default.panel", "default_panel.png"]:
        shutil.copyfile(os.path.join(ROOT, "panels", name), os.path.join(work, name))
    os.replace(os.path.join(work, "default.panel"), PANEL)
    env = dict(os.environ, KX_DIST=DIST)
    serve = subprocess.Popen([panelhost, "serve", PANEL, "--port", "0"], stdout=subprocess.PIPE,
                             stderr=open(os.path.join(work, "serve.log"), "a"), text=True, env=env)
    line = serve.stdout.readline()
    m = re.search(r"http://127\.0\.0\.1:\d+/", line)
    if not m:
        serve.kill()
        sys.exit("the server did not start: %r\n%s" % (line, open(os.path.join(work, "serve.log")).read()))
    return serve, m.group(0), env


def main():
    serve, url, env = start()
    d = browser("maker")
    try:
        page = Page(d, url)
        whole_on_every_load(page)
        page.ready()
        tips(page)
        values(page)
        views(page)
        sound(page)
        watching(page)
        recording(page, url, env)
        serve.send_signal(signal.SIGINT)
        read_only(page)
        errors = [e for e in d.get_log("browser") if e["level"] == "SEVERE" and "/ws" not in e["message"]]
        check(not errors, "no error in the browser's console %s" % errors)
    finally:
        d.save_screenshot(os.path.join(work, "maker.png"))
        d.quit()
        stop(serve, 60)
    finish(os.path.join(work, "maker.png"))


class Page:
    def __init__(self, d, url):
        self.d, self.url = d, url
        self.js = d.execute_script

    def load(self):
        self.d.get(self.url)
        self.js(HELPERS)

    def ready(self):
        self.load()
        self.state = wait("the page gets the panel's state", lambda: self.js("return kxLive.state"))
        self.frames(3)
        self.gauges = {g["module"]: g for g in self.state["gauges"]}
        self.canvas = self.d.find_element(By.ID, "panel")

    def frames(self, n):
        start = self.js("return kxLive.frames")
        return wait("%d frames more" % n, lambda: self.js("return kxLive.frames") >= start + n)

    def at(self, px, py):
        """The offset from the canvas's centre of panel pixel (px, py)."""
        return self.js("""const c = arguments[0], r = c.getBoundingClientRect();
                          return [Math.round((arguments[1] + 0.5) * r.width / c.width - r.width / 2),
                                  Math.round((arguments[2] + 0.5) * r.height / c.height - r.height / 2)];""",
                       self.canvas, px, py)

    def centre(self, r, dy=0):
        return self.at(r["x"] + r["w"] // 2, r["y"] + r["h"] // 2 + dy)

    def rects(self, module):
        return sorted((r for r in self.js("return kxLive.state.rects") if r["gauge"] == self.gauges[module]["index"]),
                      key=lambda r: r["x"])

    def row(self, name):
        return self.d.find_element(By.XPATH, '//table[@id="variables"]//tr[td[@class="name" and text()="%s"]]' % name)

    def value(self, name):
        """(shown, exact) of a variable's cell."""
        return self.js("const td = arguments[0].querySelector('td.value'); return [td.textContent, td.title];",
                       self.row(name))

    def set(self, name, value):
        box = self.row(name).find_element(By.TAG_NAME, "input")
        box.clear()
        box.send_keys(value, Keys.ENTER)

    def text(self, id):
        return self.js("return document.getElementById(arguments[0]).textContent", id)

    def reply(self, message):
        """The server's reply to a message the page sends."""
        return self.d.execute_async_script(
            "const done = arguments[1]; if (!kxLive.send(arguments[0], done)) done(null);", message)


def whole_on_every_load(page):
    # The whole canvas is drawn: the panel's plate covers it, so a page
    # that got only the regions that changed shows holes.
    drawn = []
    for _ in range(LOADS):
        page.load()
        if not wait("the page draws frames", lambda: page.js("return kxLive.frames") >= 3):
            break
        drawn.append(page.js("const c = document.getElementById('panel');"
                             "return kxDrawn({x: 0, y: 0, width: c.width, height: c.height})"))
    whole = [f for f in drawn if f >= 0.999]
    check(len(whole) == LOADS, "%d loads of the page of %d show the whole panel (drawn shares %s)"
          % (len(whole), LOADS, sorted(set(round(f, 3) for f in drawn))))


def tips(page):
    up = page.rects("kx_altimeter")[1]
    throttle = page.rects("kx_quadrant")[0]
    for r, says in [(up, ["kx_altimeter", "rectangle %d" % up["rect"], "altimeter_pressure_up", "hold"]),
                    (throttle, ["kx_quadrant", "rectangle %d" % throttle["rect"], "throttle_lever_set", "drag"])]:
        ActionChains(page.d).move_to_element_with_offset(page.canvas, *page.centre(r)).perform()
        tip = page.js("const t = document.getElementById('tip'); return t.hidden ? '' : t.textContent")
        check(all(s in tip for s in says), "before any press the tip says %s: %r" % (", ".join(says), tip))
    ActionChains(page.d).move_by_offset(0, 400).perform()


def values(page):
    width = page.js("return document.getElementById('variables').offsetWidth")
    for name, value, shown in [("altitude_ft", "647.22222222222285", "647"),
                               ("pressure_setting_mb", "1013.2499999999", "1013.2"),
                               ("heading_bug_deg", "271.26", "271.3")]:
        page.set(name, value)
        seen = wait("%s shows %s" % (name, shown), lambda: page.value(name)[0] == shown and page.value(name))
        check(seen and float(seen[1]) == float(value),
              "%s set to %s shows %r, its title the exact value (%s)" % (name, value, shown, seen))
    now = page.js("return document.getElementById('variables').offsetWidth")
    check(now == width, "the table keeps its width (%d, then %d)" % (width, now))
    # the setting back where the knob works it within its range
    page.set("pressure_setting_mb", "1013")
    wait("the pressure setting is 1013", lambda: page.value("pressure_setting_mb")[0] == "1013.0")


def views(page):
    w, h = page.state["width"], page.state["height"]

    def drawn_width():
        return page.js("return Math.round(arguments[0].getBoundingClientRect().width)", page.canvas)

    fit = drawn_width()
    for zoom, want in [("1", w), ("2", 2 * w), ("fit", fit)]:
        page.d.find_element(By.CSS_SELECTOR, 'input[name="zoom"][value="%s"]' % zoom).click()
        check(drawn_width() == want, "the %s view draws the panel %d pixels wide (%d)" % (zoom, want, drawn_width()))
    # The saved picture, taken at 2x: the canvas's own pixels.
    page.d.find_element(By.CSS_SELECTOR, 'input[name="zoom"][value="2"]').click()
    saved = page.d.execute_async_script("""
        const done = arguments[0], c = document.getElementById('panel');
        const now = c.getContext('2d').getImageData(0, 0, c.width, c.height);
        kxLive.picturePNG().then(async (blob) => {
          const image = await createImageBitmap(blob, {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
          const o = new OffscreenCanvas(image.width, image.height).getContext('2d');
          o.drawImage(image, 0, 0);
          const back = o.getImageData(0, 0, image.width, image.height).data;
          let differ = 0;
          for (let i = 0; i < back.length; i++) if (back[i] !== now.data[i]) differ++;
          const bytes = new Uint8Array(await blob.arrayBuffer());
          let text = '';
          for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode(...bytes.subarray(i, i + 8192));
          done({differ, png: btoa(text)});
        });""")
    page.d.find_element(By.CSS_SELECTOR, 'input[name="zoom"][value="fit"]').click()
    from PIL import Image
    picture = Image.open(io.BytesIO(base64.b64decode(saved["png"])))
    check(picture.size == (w, h) and saved["differ"] == 0,
          "the picture saved in the 2x view is %d x %d, the panel's pixels one for one (%d bytes differ)"
          % (picture.size + (saved["differ"],)))


def sound(page):
    box = page.d.find_element(By.ID, "sound")
    box.click()
    said = wait("the page says the system finds none", lambda: "finds no sound library" in page.text("sound-loaded"))
    check(said, "unticked, the sound switch says %r" % page.text("sound-loaded"))
    box.click()
    wait("the library is offered again", lambda: page.js("return kxLive.state.sound") == "present")


def recording(page, url, env):
    # After a watched reload (watching) and a gauge moved, the recording
    # starts all the same, from the panel as it stands.
    asi = page.gauges["kx_ASI"]
    moved = page.reply({"type": "place", "gauge": asi["index"], "x": asi["x"] - 6, "y": asi["y"] + 3, "width": 0})
    check(moved and moved["ok"], "the airspeed indicator is moved (%s)" % moved)
    box = page.d.find_element(By.ID, "record-mode")
    box.click()
    wait("the page records", lambda: page.text("record-result").startswith("recording"))
    check(page.text("record-result").startswith("recording"), "after a move and a watched reload the page records "
                                                               "(%r)" % page.text("record-result"))
    down, up = page.rects("kx_altimeter")
    throttle = page.rects("kx_quadrant")[0]
    act = ActionChains(page.d)
    act.move_to_element_with_offset(page.canvas, *page.centre(up)).click().pause(0.3)
    act.move_to_element_with_offset(page.canvas, *page.centre(down)).click_and_hold().pause(0.8).release().pause(0.3)
    act.move_to_element_with_offset(page.canvas, *page.centre(throttle, throttle["h"] // 3)).click_and_hold()
    for _ in range(4):
        act.move_by_offset(0, -10)
    act.release().perform()
    page.frames(5)
    page.set("heading_bug_deg", "45")
    wait("the bug's setting is 45", lambda: page.value("heading_bug_deg")[0] == "45.0")
    page.frames(5)
    page.d.find_element(By.ID, "record-picture").click()
    box.click()
    link = wait("the recorded script is offered", lambda: page.d.find_elements(By.ID, "record-download"))
    picture = page.d.find_elements(By.ID, "record-picture-download")
    if not link or not picture:
        check(False, "the page offers the script and its picture: %r" % page.text("record-result"))
        return
    # both downloaded into a folder of their own, away from the panel
    away = os.path.join(work, "downloads")
    os.makedirs(away, exist_ok=True)
    for a in (link[0], picture[0]):
        with urllib.request.urlopen(a.get_attribute("href"), timeout=10) as r:
            with open(os.path.join(away, a.get_attribute("download")), "wb") as f:
                f.write(r.read())
    script = os.path.join(away, link[0].get_attribute("download"))
    text = open(script, encoding="utf-8").read()
    words = [line.split()[:1] for line in text.splitlines()]
    check(all([w] in words for w in ["panel-lines", "press", "set", "expect"]) and
          "expect picture " + picture[0].get_attribute("download") in text and
          "gauge kx_ASI %d %d" % (asi["x"] - 6, asi["y"] + 3) in text,
          "the script states the panel as it stood, the moved gauge where it was moved, and holds presses, sets "
          "and expectations, the picture's among them:\n" + text)
    run = subprocess.run([panelhost, "run", script], capture_output=True, text=True, env=env, timeout=120,
                         cwd=away)
    check(run.returncode == 0, "the recorded script replays from another folder and every expectation holds "
          "(%d): %s" % (run.returncode, (run.stdout + run.stderr).strip()[-400:]))
    # The airspeed indicator rebuilt with a changed bitmap: the replay
    # fails on the picture, and draws the difference.
    changed = os.path.join(work, "dist-changed")
    shutil.copytree(DIST, changed)
    changed_copy(os.path.join(changed, "kx_ASI.gau"), os.path.join(changed, "kx_ASI.gau"))
    run = subprocess.run([panelhost, "run", script], capture_output=True, text=True, env=dict(env, KX_DIST=changed),
                         timeout=120)
    said = (run.stdout + run.stderr).strip()
    diff = script[:-len(".txt")] + "-diff.png"
    check(run.returncode == 1 and "pixels differ" in said and os.path.exists(diff),
          "with a changed bitmap the replay fails on the picture and writes the difference (%d, %s): %s"
          % (run.returncode, os.path.exists(diff), said[-300:]))
    # One value expected changed: the replay fails on it.
    lines = text.splitlines()
    at = next((i for i, line in enumerate(lines) if line.startswith("expect value ")), None)
    if at is None:
        check(False, "the script expects values of elements")
        return
    w = lines[at].split()
    w[3] = repr(float(w[3]) + 1000)
    lines[at] = " ".join(w)
    with open(script, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    run = subprocess.run([panelhost, "run", script], capture_output=True, text=True, env=env, timeout=120)
    check(run.returncode != 0, "with %r the replay fails (%d): %s" % (lines[at], run.returncode,
                                                                       (run.stdout + run.stderr).strip()[-200:]))


def watching(page):
    page.d.find_element(By.ID, "watch").click()
    page.set("pressure_setting_mb", "1000")
    wait("the setting is 1000", lambda: page.value("pressure_setting_mb")[0] == "1000.0")
    page.frames(10)
    page.js("kxSnap('before')")
    reloads = page.js("return kxLive.reloads")
    module = os.path.join(DIST, "kx_altimeter.gau")
    changed_copy(module, module)
    said = wait("the page says it reloaded the altimeter", lambda: page.js("return kxLive.reloads") > reloads and
                "reloaded kx_altimeter" in page.text("reload-result"))
    page.frames(10)
    page.js("kxSnap('after')")
    diff = page.js("return kxDiff('before', 'after')")
    g = page.gauges["kx_altimeter"]
    inside = diff.get("n", 0) > g["width"] * g["height"] // 4 and g["x"] <= diff["x0"] and \
        diff["x1"] < g["x"] + g["width"] and g["y"] <= diff["y0"] and diff["y1"] < g["y"] + g["height"]
    check(said and inside, "the replaced altimeter is reloaded (%r) and drawn anew, only it (%s)"
          % (page.text("reload-result"), diff))
    check(page.value("pressure_setting_mb")[0] == "1000.0", "the variables are kept (%s)" % page.value("pressure_setting_mb"))


def read_only(page):
    banner = wait("the banner shows", lambda: page.js("return !document.getElementById('offline').hidden"), 60)
    live = page.js("return [...document.querySelectorAll('#side input, #side select, #side button')]"
                   ".filter(c => !c.disabled && c.id !== 'events-clear' && !c.closest('#view')).map(c => c.id || c.name)")
    check(banner and live == [], "the server stopped, the page is read-only under its banner (live controls: %s)" % live)
    reloading = page.js("return document.getElementById('reload-result').textContent")
    check("…" not in reloading, "nothing waits for a reply (%r)" % reloading)


main()
