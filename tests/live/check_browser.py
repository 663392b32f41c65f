#!/usr/bin/python3
"""The live panel in a real headless browser, with the shipped modules
under the real host (tools/panelhost serve, a copy of the default panel in
the work folder, the simulation on):

- the page shows the gauges where the panel file puts them;
- over a rectangle the pointer shows its cursor and a tip names the gauge
  and its event;
- a click on the altimeter knob's right half logs its event once; held, it
  logs it on the press and again from half a second on, ten a second, and
  the aircraft answers: the pressure setting rises and the altimeter's
  strips move;
- with the simulation off, setting a variable by its control changes that
  gauge's picture and nothing else (the altimeter's strips, the gyro);
- dragging the throttle box logs its event with values rising as the
  pointer goes up, the throttle variable follows and the lever is drawn
  higher;
- the sound library switch goes off and on;
- the heading set on its row found by name turns the gyro's card, once the
  running clock has let the gyro settle;
- a gauge dragged in edit mode and saved: the panel file's line for it
  holds its new place, and every other line is as it was;
- reload loads the modules again and the picture comes back (the gyro
  with a new start-up offset);
- the browser's console shows no error;
- Ctrl-C (SIGINT) stops the server, and so does the host's death, with
  nothing of its host's left behind (Wine's server and services stay for
  the prefix's other hosts).

usage: check_browser.py PANELHOST WORK_DIR     (KX_BUILD, KX_DIST, KX_HOST set)
Exit status 77 (skipped) when Chromium, its driver or Selenium is missing.
"""
import os
import re
import shutil
import signal
import subprocess
import sys

from headless import HELPERS, ActionChains, By, Keys, browser, check, finish, wait
from processes import ended, host_of, session_left

panelhost = os.path.abspath(sys.argv[1])
work = os.path.abspath(sys.argv[2])
os.makedirs(work, exist_ok=True)
PANEL = os.path.join(work, "live.panel")        # the panel the page edits: a copy
SOURCE_PANEL = os.path.join(os.path.dirname(os.path.dirname(panelhost)), "panels", "default.panel")
PLATE = "default_panel.png"                     # the plate it names, beside it


def start():
    shutil.copyfile(SOURCE_PANEL, PANEL)
    shutil.copyfile(os.path.join(os.path.dirname(SOURCE_PANEL), PLATE), os.path.join(work, PLATE))
    serve = subprocess.Popen([panelhost, "serve", PANEL, "--port", "0"], stdout=subprocess.PIPE,
                             stderr=open(os.path.join(work, "serve.log"), "a"), text=True)
    line = serve.stdout.readline()       # the first run may make the Wine prefix
    m = re.search(r"http://127\.0\.0\.1:\d+/", line)
    if not m:
        serve.kill()
        sys.exit("the server did not start: %r\n%s" % (line, open(os.path.join(work, "serve.log")).read()))
    return serve, m.group(0)


def main():
    serve, url = start()
    host = host_of(serve.pid)
    d = browser("live")
    try:
        scenario(d, url)
    finally:
        d.save_screenshot(os.path.join(work, "live.png"))
        d.quit()
        serve.send_signal(signal.SIGINT)
        status = ended(serve, 60)
    check(status == 0, "SIGINT stops the server, exit status 0 (%s)" % status)
    check(host and not session_left(host), "its live host and what it started have ended (%s: %s)"
          % (host, host and session_left(host)))

    serve, url = start()
    host = wait("the live host runs", lambda: host_of(serve.pid))
    if host:
        os.kill(host, signal.SIGKILL)
    status = ended(serve, 60)
    check(status == 1, "the host's death stops the server, exit status 1 (%s)" % status)
    check(host and not session_left(host), "nothing of the host's is left (%s: %s)" % (host, host and session_left(host)))
    finish(os.path.join(work, "live.png"))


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

    def variable(token):
        return js("const td = document.querySelector('#variables tr[data-token=\"%d\"] td.value');"
                  "return td && td.title ? Number(td.title) : null;" % token)

    def settled(frames=3):
        n = js("return kxLive.frames")
        wait("%d frames more" % frames, lambda: js("return kxLive.frames") >= n + frames)

    def within(diff, module):
        g = gauges[module]
        return diff.get("n", 0) > 0 and g["x"] <= diff["x0"] and diff["x1"] < g["x"] + g["width"] and \
            g["y"] <= diff["y0"] and diff["y1"] < g["y"] + g["height"]

    areas = {(g["x"], g["y"], g["width"], g["height"]) for g in state["gauges"]}
    check(state["panel"]["file"] == PANEL and (24, 132, 157, 157) in areas and (565, 92, 259, 200) in areas,
          "the gauges stand where the panel file %s puts them" % state["panel"]["file"])
    check(state["simulation"]["on"], "the simulation is on")

    # A click on the knob's right half is one step; holding it, its event on
    # the press, then again from half a second on, ten a second, and the
    # aircraft's pressure setting rises with them.
    wait("the pressure setting is listed", lambda: variable(75) is not None)
    # The gyro's card turns by itself once, when its start-up offset goes out
    # three clock seconds in (wall seconds, as the page runs in real time):
    # the pictures compared below are taken after it.  On a loaded machine
    # the page may open after the event went out, so the drift it set is
    # what tells.
    wait("the gyro's start-up offset is sent", lambda: variable(85) not in (None, 0), timeout=20)
    settled()
    pressure = variable(75)
    ActionChains(d).move_to_element_with_offset(canvas, *centre(up)).click().perform()
    one = wait("the click's event is logged", lambda: events("altimeter_pressure_up"))
    settled(30)
    clicked = events("altimeter_pressure_up")
    check(one and clicked == [0], "a click sends altimeter_pressure_up once (%d times)" % len(clicked or []))
    js("kxSnap('before')")
    ActionChains(d).move_to_element_with_offset(canvas, *centre(up)).click_and_hold().pause(1.5).release().perform()
    settled()
    ups = events("altimeter_pressure_up")[1:]
    check(ups and set(ups) == {0} and 8 <= len(ups) <= 14 and not events("altimeter_pressure_down"),
          "holding the right half 1.5 s logs altimeter_pressure_up, value 0, %d times (1 + 1 + 10)" % len(ups or []))
    risen = wait("the pressure setting rises", lambda: variable(75) is not None and variable(75) >= pressure + 5 and variable(75))
    settled()
    js("kxSnap('after')")
    diff = js("return kxDiff('before', 'after')")
    check(risen and within(diff, "kx_altimeter"),
          "the pressure setting went from %s to %s and the altimeter's strips moved (%s)" % (pressure, risen, diff))
    ActionChains(d).move_by_offset(1, 0).move_to_element_with_offset(canvas, *centre(up)).perform()
    tip = js("return document.getElementById('tip').textContent")
    check("altimeter_pressure_up" in tip, "once pressed, its tip names its event: %r" % tip)

    # A variable set by its control: that gauge's picture changes, nothing
    # else, with the aircraft's clock standing.
    simulation = d.find_element(By.ID, "simulation")
    simulation.click()
    wait("the simulation is off", lambda: not js("return kxLive.state.simulation.on"))
    for token, value, module in [(75, "990", "kx_altimeter"), (81, "90", "kx_DG")]:
        js("kxSnap('before')")
        box = d.find_element(By.CSS_SELECTOR, '#variables tr[data-token="%d"] input' % token)
        box.clear()
        box.send_keys(value, Keys.ENTER)
        shown = wait("token %d shows %s" % (token, value), lambda: js(
            "return document.querySelector('#variables tr[data-token=\"%d\"] td.value').title" % token) == value)
        n = js("return kxLive.frames")
        wait("frames after the change", lambda: js("return kxLive.frames") >= n + 3)
        js("kxSnap('after')")
        diff = js("return kxDiff('before', 'after')")
        g = gauges[module]
        inside = diff.get("n", 0) > 0 and g["x"] <= diff["x0"] and diff["x1"] < g["x"] + g["width"] and \
            g["y"] <= diff["y0"] and diff["y1"] < g["y"] + g["height"]
        check(shown and inside, "setting token %d to %s by its control changes %d pixels, all within %s" %
              (token, value, diff.get("n", 0), module))
    simulation.click()
    check(wait("the simulation is on again", lambda: js("return kxLive.state.simulation.on")),
          "the switch turns the simulation off and on")

    # Dragging the throttle box upwards: its event with rising values, and
    # the lever follows.
    throttle_before = variable(128)
    js("kxSnap('before')")
    x0, y0 = centre(throttle)
    ActionChains(d).move_to_element_with_offset(canvas, x0, y0 + throttle["h"] // 3).click_and_hold() \
        .move_by_offset(0, -10).move_by_offset(0, -10).move_by_offset(0, -10).move_by_offset(0, -10) \
        .release().perform()
    values = wait("the drag's events are logged", lambda: len(events("throttle_lever_set")) >= 5 and events("throttle_lever_set"))
    check(values and values == sorted(values) and len(set(values)) >= 4,
          "dragging the throttle box up logs throttle_lever_set with rising values %s" % values)
    lever = wait("the throttle variable follows", lambda: (variable(128) or 0) > (throttle_before or 0) and variable(128))
    settled()
    js("kxSnap('after')")
    diff = js("return kxDiff('before', 'after')")
    check(lever and within(diff, "kx_quadrant"),
          "the throttle went from %s to %s and only the quadrant was drawn again (%s)" % (throttle_before, lever, diff))

    # The sound library off and on, as the host has it.
    sound = d.find_element(By.ID, "sound")
    for want in ["absent", "present"]:
        sound.click()
        check(wait("the host has the sound library " + want, lambda: js("return kxLive.state.sound") == want),
              "the switch makes the sound library " + want)

    # The heading set by name: the gyro's card turns to it.  The gyro holds
    # its card until the clock's second has changed three times, which the
    # running clock has long done by now.
    row = d.find_element(By.XPATH, '//table[@id="variables"]//tr[td[@class="name" and text()="heading_deg"]]')
    dg = gauges["kx_DG"]
    js("kxSnap('still-a')")
    settled(10)
    js("kxSnap('still-b')")
    still = js("return kxDiff('still-a', 'still-b')").get("n", 0)
    box = row.find_element(By.TAG_NAME, "input")
    box.clear()
    box.send_keys("270", Keys.ENTER)
    turned = wait("the heading shows 270", lambda: variable(81) == 270)
    settled(10)
    js("kxSnap('turned')")
    diff = js("return kxDiff('still-b', 'turned')")
    check(turned and within(diff, "kx_DG") and diff["n"] > 10 * still + 1000,
          "setting heading_deg on its row turns the card: %d pixels of the gyro change (%d standing)" %
          (diff.get("n", 0), still))

    # Edit mode: the airspeed indicator dragged right and down, then saved.
    original = open(PANEL, encoding="utf-8").read().splitlines()
    d.find_element(By.ID, "edit-mode").click()
    asi = gauges["kx_ASI"]
    outline = wait("the outlines are shown", lambda: d.find_elements(
        By.CSS_SELECTOR, '#edit-layer .outline[data-gauge="%d"]' % asi["index"]))
    scale = js("return arguments[0].getBoundingClientRect().width / arguments[0].width", canvas)
    ActionChains(d).move_to_element(outline[0]).click_and_hold().move_by_offset(round(30 * scale), round(12 * scale)) \
        .move_by_offset(round(10 * scale), round(4 * scale)).release().perform()
    moved = wait("the gauge is placed", lambda: [g for g in js("return kxLive.state.gauges")
                                                  if g["module"] == "kx_ASI" and g["x"] != asi["x"]])
    d.find_element(By.ID, "edit-save").click()
    saved = wait("the panel file is saved", lambda: js("return document.getElementById('edit-result').textContent")
                 .startswith("ok save"))
    d.find_element(By.ID, "edit-mode").click()
    now = open(PANEL, encoding="utf-8").read().splitlines()
    changed = [(a, b) for a, b in zip(original, now) if a != b]
    if moved:
        g = moved[0]
        want = "gauge kx_ASI %d %d" % (g["x"], g["y"])
        check(saved and len(now) == len(original) and changed == [("gauge kx_ASI 24 132", want)] and
              35 <= g["x"] - asi["x"] <= 45 and 12 <= g["y"] - asi["y"] <= 20,
              "the gauge dragged by (%d, %d) is saved: the file changed in %s" %
              (g["x"] - asi["x"], g["y"] - asi["y"], changed))

    # Reload: the modules come again from their files; the picture comes back.
    js("kxSnap('before')")
    d.find_element(By.ID, "reload").click()
    wait("the reload is done", lambda: js("return document.getElementById('reload-result').textContent") == "reloaded")
    # the gyro starts again and settles as the clock runs (18 frames a second)
    settled(90)
    js("kxSnap('after')")
    diff = js("return kxDiff('before', 'after')")
    # The gyro starts again too, and takes a new start-up offset from the
    # clock's second as it stands: its card may stand elsewhere.
    check(diff.get("n") == 0 or within(diff, "kx_DG"),
          "after a reload the panel looks as before but for the gyro's card (%s)" % diff)

    errors = [e for e in d.get_log("browser") if e["level"] == "SEVERE"]
    check(not errors, "no error in the browser's console %s" % errors)
    check(js("return kxLive.errors") == [], "no request was refused: %s" % js("return kxLive.errors"))


main()
