#!/usr/bin/python3
"""The live page in a real headless browser over the web server and the
native tree's live host (live_host.cpp, behind proxy.py, which writes
down the host's commands) with a panel file of native modules and a
flight:

- the flight's controls are enabled by the state's simulation and send
  their commands: the simulation switch, a flight chosen by name, play,
  pause, step, the rate;
- in edit mode a gauge dragged by its outline is placed where the pointer
  took it at the page's scale, one dragged by its corner is scaled with its
  aspect kept, a drag past the panel's edge stops at it, and no mouse input
  reaches the gauges; save writes the panel file and its reply is shown;
  a save over a file edited on disk shows both sides' lines, and keep
  mine writes the page's edit over it, take the disk's reloads the file's;
- out of edit mode a press goes to the gauges again;
- the areas switch outlines every mouse area with its kind, and the
  page's legend tells the status line, the areas and the gyro's start;
- in edit mode the arrow keys nudge the selected gauge (shift to the
  grid), the box places it as typed, undo takes the moves back, and a
  gauge over another's mouse area is warned of;
- a press held 0.45 s on a repeat rectangle is one call, 20 times of 20,
  and one held a second repeats;
- the page opened again and again while the panel moves shows the host's
  picture whole every time, pixel for pixel: its first frame the host's
  whole frame, then each frame's changes laid on it;
- moving, it puts the frames on its canvas in its animation frames and in
  each says once that it has drawn the newest frame it laid;
- the browser's console shows no error.

usage: check_page.py LIVE_HOST MODULES_DIR WORK_DIR
Exit status 77 (skipped) when Chromium, its driver or Selenium is missing.
"""
import asyncio
import base64
import json
import math
import os
import re
import subprocess
import sys
import threading

import aiohttp

from headless import ActionChains, By, Keys, Select, browser, check, finish, wait
from processes import stop
import frames as host_frames

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "..", "host", "web", "server.py")
LIVE_HOST = os.path.abspath(sys.argv[1])
MODULES = os.path.abspath(sys.argv[2])
work = os.path.abspath(sys.argv[3])
os.makedirs(os.path.join(work, "flights"), exist_ok=True)
RECORD = os.path.join(work, "page.commands")
PANEL = os.path.join(work, "page.panel")
PANEL_TEXT = """# the page's panel
size 400 240
gauge kx_ASI 20 40
gauge kx_quadrant 200 20 width 130   # scaled
"""


def commands():
    """The host's commands but the frame loop's."""
    return [c for c in open(RECORD).read().splitlines()
            if c.split()[:1] not in (["frame"], ["tick"], ["picture"], ["state"])]


def page_round(v):
    """Math.round."""
    return math.floor(v + 0.5)


def flight(d, js):
    ids = ["simulation", "flight-choose", "flight-rate"]
    check(wait("the flight controls are enabled",
               lambda: not any(js("return document.getElementById(arguments[0]).disabled", i) for i in ids)),
          "the state's simulation enables the switch, the chooser and the rate")
    check(all(js("return document.getElementById(arguments[0]).disabled", b)
              for b in ["flight-play", "flight-pause", "flight-step"]),
          "with no flight chosen play, pause and step are disabled")
    path = os.path.relpath(os.path.join(work, "flights", "short.flight"))

    def choose():
        Select(d.find_element(By.ID, "flight-choose")).select_by_value("short")

    def rate():
        box = d.find_element(By.ID, "flight-rate")
        box.send_keys(Keys.CONTROL, "a")        # what it shows, replaced
        box.send_keys("30", Keys.TAB)

    def click(button):
        return lambda: d.find_element(By.ID, button).click()

    # (what the page is made to do, the command the host gets, what the state
    # shows after); a panel file's aircraft runs from the start
    playing = "return !document.getElementById('flight-pause').disabled && " \
              "document.getElementById('flight-step').disabled && document.getElementById('flight-play').disabled"
    paused = "return !document.getElementById('flight-step').disabled && " \
             "!document.getElementById('flight-play').disabled"
    for act, command, shown in [
            (click("simulation"), "simulation off",
             "return !kxLive.state.simulation.on && !document.getElementById('simulation').checked"),
            (click("simulation"), "simulation on",
             "return kxLive.state.simulation.on && document.getElementById('simulation').checked"),
            (choose, "fly " + path, "return kxLive.state.simulation.flight.name === 'short' && " + playing[7:]),
            (click("flight-pause"), "pause", paused),
            (click("flight-step"), "step", "return true"),
            (click("flight-play"), "play", playing),
            (click("flight-pause"), "pause", paused),
            (rate, "rate 30", "return document.getElementById('flight-speed').textContent.includes('1.67')")]:
        before = len(commands())
        act()
        sent = wait("the page sends %r" % command, lambda: commands()[before:])
        check(sent == [command] and wait("the page shows it", lambda: js(shown)),
              "the page sends %r and shows the host's answer (%s)" % (command, sent))
    time_text = js("return document.getElementById('flight-time').textContent")
    check(time_text.startswith("short: ") and "paused" in time_text, "the flight's time is shown: %r" % time_text)


def held_presses(d, js):
    """A press held 0.45 s on a repeat rectangle is its one call, 20 times
    of 20 however the server ticks (a still panel is ticked ten a second),
    and one held a second repeats."""
    rect = next((r for r in js("return kxLive.state.rects") if r["repeat"] and r["events"]), None)
    if rect is None:
        check(False, "the panel has a repeat rectangle that sends an event")
        return
    canvas = d.find_element(By.ID, "panel")
    offset = js("""const c = arguments[0], r = c.getBoundingClientRect();
                   return [Math.round((arguments[1] + 0.5) * r.width / c.width - r.width / 2),
                           Math.round((arguments[2] + 0.5) * r.height / c.height - r.height / 2)];""",
                canvas, rect["x"] + rect["w"] // 2, rect["y"] + rect["h"] // 2)
    js("window.kxCalls = 0; kxLive.onEvents.push(es => { for (const e of es) "
       "if (e.gauge === arguments[0] && e.id === arguments[1]) window.kxCalls++; });", rect["gauge"], rect["events"][0])

    def press(seconds):
        js("window.kxCalls = 0")
        ActionChains(d).move_to_element_with_offset(canvas, *offset).click_and_hold().pause(seconds) \
            .release().perform()
        # the frames after the release bring the last of its events
        start = js("return kxLive.frames")
        wait("frames after the release", lambda: js("return kxLive.frames") >= start + 4)
        return js("return window.kxCalls")

    # the panel still, so that the server ticks at its slow rate
    wait("the panel is still", lambda: js("return kxLive.lastFrame && kxLive.lastFrame.regions === 0"))
    calls = [press(0.45) for _ in range(20)]
    check(calls == [1] * 20, "a press held 0.45 s is one call, 20 of 20 (calls: %s)" % calls)
    held = press(1.0)
    check(5 <= held <= 8, "a press held a second repeats after half a second, ten a second (%d calls)" % held)


def areas(d, js):
    """The switch outlines every mouse area over the canvas where the host
    has it, labelled with its kind, and takes them away again."""
    d.find_element(By.ID, "show-areas").click()
    rects = js("return kxLive.state.rects")
    shown = wait("the areas are outlined", lambda: js(
        "const l = document.getElementById('areas-layer'); return !l.hidden && l.children.length === arguments[0] && "
        "[...l.children].map(a => [+a.dataset.gauge, +a.dataset.rect, a.className, a.textContent, "
        "parseFloat(a.style.left), parseFloat(a.style.width)])", len(rects)))
    width = js("return document.getElementById('panel').width")
    want = [[r["gauge"], r["rect"], "area " + ("drag" if r["drag"] else "hold" if r["repeat"] else "click"),
             "drag" if r["drag"] else "click or hold" if r["repeat"] else "click"] for r in rects]
    placed = shown and all(abs(a[4] - 100 * r["x"] / width) < 0.01 and abs(a[5] - 100 * r["w"] / width) < 0.01
                           for a, r in zip(shown, rects))
    check(bool(shown) and [a[:4] for a in shown] == want and placed and len(rects) >= 4,
          "the switch outlines the %d mouse areas where the host has them, each with its kind (%s)"
          % (len(rects), shown and [a[2:4] for a in shown]))
    d.find_element(By.ID, "show-areas").click()
    check(wait("the areas go", lambda: js("return document.getElementById('areas-layer').hidden")),
          "unticked, the outlines go")
    legend = js("return document.getElementById('legend').textContent")
    check(all(w in legend for w in ("frames a second", "click or hold", "start-up offset")),
          "the page's legend tells the status line, the areas and the gyro's start")


def edit(d, js):
    check(js("return !document.getElementById('edit-mode').disabled && document.getElementById('edit-save').disabled"),
          "the state's panel enables edit mode; save waits for it")
    d.find_element(By.ID, "edit-mode").click()
    outlines = d.find_elements(By.CSS_SELECTOR, "#edit-layer .outline")
    check(len(outlines) == 2 and js("return !document.getElementById('edit-save').disabled"),
          "edit mode outlines both gauges and enables save")
    start = len(open(RECORD).read().splitlines())
    canvas = d.find_element(By.ID, "panel")
    scale = js("const c = arguments[0], r = c.getBoundingClientRect(); return [c.width / r.width, c.height / r.height];", canvas)
    check(abs(scale[0] - 1) > 0.1, "the panel is drawn scaled (%.3f panel pixels a page pixel)" % scale[0])

    # (gauge, its corner or its outline, pointer offset in page pixels)
    for gauge, corner, dx, dy in [(0, False, 95, 47), (1, True, 60, 46), (0, True, -40, -40), (0, False, -150, -150)]:
        g = js("return kxLive.state.gauges[arguments[0]]", gauge)
        x, y, w, h = g["x"], g["y"], g["width"], g["height"]
        px, py = dx * scale[0], dy * scale[1]
        if corner:
            t = ((w + px) * w + (h + py) * h) / (w * w + h * h)
            w = min(4096, max(8, page_round(w * t)))
        else:
            x, y = min(399, max(0, page_round(x + px))), min(239, max(0, page_round(y + py)))
        want = "place %d %d %d %d" % (gauge, x, y, 0 if w == g["native_width"] else w)
        target = d.find_elements(By.CSS_SELECTOR, "#edit-layer .outline" + (" .corner" if corner else ""))[gauge]
        before = len(commands())
        ActionChains(d).move_to_element(target).click_and_hold().move_by_offset(dx // 2, dy // 2) \
            .move_by_offset(dx - dx // 2, dy - dy // 2).release().perform()
        sent = wait("the drag sends a place", lambda: commands()[before:])
        check(sent == [want], "dragging gauge %d's %s by %d, %d sends %r (%s)"
              % (gauge, "corner" if corner else "outline", dx, dy, want, sent))
        placed = wait("the state has it", lambda: js(
            "const g = kxLive.state.gauges[arguments[0]]; return g.x === arguments[1] && g.y === arguments[2] && "
            "g.width === arguments[3] && g", gauge, x, y, w))
        if placed:
            left = js("return parseFloat(arguments[0].style.left)", outlines[gauge])
            check(abs(left - 100 * x / 400) < 0.01 and round(w * placed["native_height"] / placed["native_width"]) ==
                  placed["height"], "its outline stands where the host put it, its aspect kept")
    d.save_screenshot(os.path.join(work, "edit.png"))
    sent = open(RECORD).read().splitlines()[start:]
    check(not any(c.split()[0] in ("press", "move", "release") for c in sent),
          "edit mode sends no mouse input to the gauges")

    d.find_element(By.ID, "edit-save").click()
    shown = wait("the save's reply is shown",
                 lambda: js("return document.getElementById('edit-result').textContent").startswith("ok save"))
    state = js("return kxLive.state.gauges")
    lines = open(PANEL).read().splitlines()
    want = ["gauge kx_ASI %d %d width %d" % (state[0]["x"], state[0]["y"], state[0]["width"]),
            "gauge kx_quadrant %d %d width %d   # scaled" % (state[1]["x"], state[1]["y"], state[1]["width"])]
    check(shown and lines[0] == "# the page's panel" and lines[2:] == want,
          "save writes the panel file as the page shows it: %s" % lines)

    save_choices(d, js, outlines)
    edit_aids(d, js, outlines)

    d.find_element(By.ID, "edit-mode").click()
    check(js("return document.getElementById('edit-layer').hidden"), "out of edit mode the outlines go")
    before = len(commands())
    ActionChains(d).move_to_element(canvas).click().perform()
    check(wait("a press", lambda: [c.split()[0] for c in commands()[before:]][:2] == ["press", "release"]),
          "out of edit mode a press reaches the gauges again")


def save_choices(d, js, outlines):
    """A save over a file edited on disk is refused with both sides' lines
    shown; keep mine writes the page's move over it, take the disk's
    reloads the disk's edit; neither loses an edit the page did not show."""
    def nudge(dx):
        """Gauge 0 dragged by dx page pixels: its place, as the host has it."""
        g = js("return kxLive.state.gauges[0]")
        ActionChains(d).move_to_element(outlines[0]).click_and_hold().move_by_offset(dx, 0).release().perform()
        return wait("the move", lambda: js("const g = kxLive.state.gauges[0]; return g.x !== arguments[0] && g",
                                            g["x"]))

    def disk_edit(line):
        text = open(PANEL).read().splitlines()
        with open(PANEL, "w") as f:
            f.write("\n".join(text[:1] + [line] + text[1:]) + "\n")

    def refused():
        d.find_element(By.ID, "edit-save").click()
        return wait("the refusal and its choices", lambda: js(
            "return !document.getElementById('save-choices').hidden && "
            "document.getElementById('edit-result').textContent"))

    for choice, disk_line in [("save-over", "background #102030"), ("save-take", "background #203040")]:
        mine = nudge(20)
        disk_edit(disk_line)
        said = refused() or ""
        mine_line = "gauge kx_ASI %d %d width %d" % (mine["x"], mine["y"], mine["width"])
        check(repr(disk_line) in said and repr(mine_line) in said,
              "the refusal shows the line only on disk and the line only here (%r)" % said)
        d.find_element(By.ID, choice).click()
        if choice == "save-over":
            done = wait("written over", lambda: js("return document.getElementById('edit-result').textContent")
                        .startswith("ok save"))
            text = open(PANEL).read()
            check(done and mine_line in text and disk_line not in text,
                  "keep mine writes the page's move over the disk's edit, which the refusal showed:\n" + text)
        else:
            done = wait("the disk's taken", lambda: js("return document.getElementById('edit-result').textContent")
                        .startswith("took the file on disk"))
            text = open(PANEL).read()
            # the page's state follows with the reload's whole frame
            g = wait("the reload's frame", lambda: js(
                "const g = kxLive.state.gauges[0]; return g.x !== arguments[0] && g", mine["x"])) or \
                js("return kxLive.state.gauges[0]")
            check(done and disk_line in text and mine_line not in text and g["x"] != mine["x"],
                  "take the disk's keeps the file's edit and the page reloads it (gauge at %d)" % g["x"])


def edit_aids(d, js, outlines):
    """The selected gauge nudged by the arrow keys (shift: to the 8-pixel
    grid), placed by the typed box, the moves undone in turn, and a warning
    while a gauge covers another's mouse area."""
    def place_of(i):
        g = js("return kxLive.state.gauges[arguments[0]]", i)
        return g["x"], g["y"], g["width"]

    def after(what, want, i=1):
        return wait(what, lambda: place_of(i) == want) and True

    ActionChains(d).move_to_element(outlines[1]).click().perform()
    x, y, w = place_of(1)
    steps = []
    ActionChains(d).send_keys(Keys.ARROW_RIGHT).perform()
    steps.append(after("nudged right", (x + 1, y, w)))
    ActionChains(d).key_down(Keys.SHIFT).send_keys(Keys.ARROW_DOWN).key_up(Keys.SHIFT).perform()
    snapped = (y // 8 + 1) * 8 if y % 8 == 0 else round((y + 8) / 8) * 8
    steps.append(after("shift snaps down", (x + 1, snapped, w)))
    form = d.find_element(By.ID, "edit-place")
    for name, value in (("x", "0"), ("y", "0"), ("width", "200")):
        box = form.find_element(By.NAME, name)
        box.clear()
        box.send_keys(value)
    form.find_element(By.ID, "edit-place-set").click()
    steps.append(after("placed as typed", (0, 0, 200)))
    covers = wait("the warning", lambda: js("const n = document.getElementById('edit-covers'); "
                                            "return !n.hidden && n.textContent"))
    check(all(steps) and bool(covers) and "covers kx_ASI's area" in covers,
          "arrow keys nudge, shift snaps, the box places, and covering the indicator's areas warns (%s; %r)"
          % (steps, covers))
    undo = d.find_element(By.ID, "edit-undo")
    undone = []
    for want in [(x + 1, snapped, w), (x + 1, y, w), (x, y, w)]:
        undo.click()
        undone.append(after("undone to %s" % (want,), want))
    gone = wait("the warning goes", lambda: js("return document.getElementById('edit-covers').hidden"))
    check(all(undone) and gone,
          "undo takes the moves back in turn, to where the gauge was, and the warning goes (%s)" % undone)


# The canvas's pixels, their bytes red, green, blue, alpha, as base64.
CANVAS = """
const c = document.getElementById('panel');
const p = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
let s = '';
for (let i = 0; i < p.length; i += 0x8000) s += String.fromCharCode.apply(null, p.subarray(i, i + 0x8000));
return [c.width, c.height, kxLive.lastFrame.number, btoa(s)];
"""


def moving(url, stop, paused):
    """Moves the throttle and the airspeed needle every 16 ms until stop
    is set, standing while paused is."""
    async def run():
        async with aiohttp.ClientSession() as s:
            async with s.ws_connect(url + "ws", origin=url.rstrip("/")) as ws:
                i = 0
                while not stop.is_set():
                    if not paused.is_set():
                        i += 1
                        await ws.send_str(json.dumps({"type": "set", "token": 128, "value": 997 * i % 16384}))
                        await ws.send_str(json.dumps({"type": "set", "token": 61, "value": 40 + i % 100}))
                    await asyncio.sleep(0.016)
    asyncio.run(run())


def host_picture(url):
    """(width, height, number, bytes) of the panel as the host draws it now:
    its whole frame, as a browser that joins is sent it."""
    async def run():
        async with aiohttp.ClientSession() as s:
            async with s.ws_connect(url + "ws", origin=url.rstrip("/")) as ws:
                async for msg in ws:
                    if msg.type == aiohttp.WSMsgType.BINARY:
                        return host_frames.parts(msg.data)
    f = asyncio.run(run())
    pixels = host_frames.lay([0] * (f["width"] * f["height"]), f["width"], f["runs"])
    return f["width"], f["height"], f["number"], b"".join(p.to_bytes(4, "little") for p in pixels)


def whole_every_time(d, js, url):
    stop, paused = threading.Event(), threading.Event()
    mover = threading.Thread(target=moving, args=(url, stop, paused))
    mover.start()
    try:
        shown = []
        for _ in range(6):
            paused.clear()
            d.get(url)
            wait("the page draws", lambda: js("return kxLive.state && kxLive.frames > 0 && "
                                               "kxLive.lastFrame.drawn !== null"))
            js("kxLive.frames = 0")
            wait("it draws while the panel moves", lambda: js("return kxLive.frames") >= 5)
            # the panel stands: what the page shows then is what the host draws
            paused.set()
            drawn = None
            for _ in range(30):
                if drawn == js("return kxLive.framesWithRegions"):
                    break
                drawn = js("return kxLive.framesWithRegions")
                threading.Event().wait(0.3)
            w, h, _, page = js(CANVAS)
            hw, hh, _, host = host_picture(url)
            page = base64.b64decode(page)
            bad = sum(1 for i in range(0, len(page), 4) if page[i:i + 4] != host[i:i + 4]) if len(page) == len(host) else -1
            shown.append({"bad": bad, "size": [w, h], "host": [hw, hh], "picture": hash(host)})
        check(all(w["bad"] == 0 and w["size"] == [400, 240] == w["host"] for w in shown) and
              len({w["picture"] for w in shown}) > 1,
              "opened six times while the panel moves, the page shows the host's picture whole every time "
              "(pixels not so: %s; %d pictures)" % ([w["bad"] for w in shown], len({w["picture"] for w in shown})))
    finally:
        stop.set()
        mover.join()


HOOKS = """
const H = {puts: 0, outside: 0, drawn: [], frame: 0};
window.kxHooks = H;
const raf = window.requestAnimationFrame.bind(window);
let inFrame = false;
window.requestAnimationFrame = (cb) => raf((t) => {
  inFrame = true;
  H.frame++;
  try { cb(t); } finally { inFrame = false; }
});
const P = CanvasRenderingContext2D.prototype, put = P.putImageData;
// from the first animation frame of the hooks on: one asked for before
// them runs unhooked
P.putImageData = function (...a) {
  if (H.frame > 0) {
    H.puts++;
    if (!inFrame) H.outside++;
  }
  return put.apply(this, a);
};
const send = WebSocket.prototype.send;
WebSocket.prototype.send = function (data) {
  const m = JSON.parse(data);
  if (m.type === 'drawn' && H.frame > 0)
    H.drawn.push({frame: m.frame, late: m.late, inFrame, at: H.frame, newest: kxLive.lastFrame.number});
  return send.call(this, data);
};
"""


def drawn_in_animation_frames(d, js, url):
    """While the panel moves the page puts the frames on its canvas in its
    animation frames, and in each it says it has drawn the newest frame
    it laid, once."""
    stop, paused = threading.Event(), threading.Event()
    mover = threading.Thread(target=moving, args=(url, stop, paused))
    mover.start()
    try:
        js(HOOKS)
        threading.Event().wait(1.5)
        h = js("return kxHooks")
    finally:
        stop.set()
        mover.join()
    drawn = h["drawn"]
    check(h["puts"] > 30 and h["outside"] == 0,
          "moving, the page puts its frames in its animation frames (%d puts, %d outside them)"
          % (h["puts"], h["outside"]))
    check(len(drawn) > 30 and all(m["inFrame"] and m["frame"] == m["newest"] and 0 <= m["late"] <= 1000
                                  for m in drawn) and
          len({m["at"] for m in drawn}) == len(drawn) and
          all(a["frame"] < b["frame"] for a, b in zip(drawn, drawn[1:])),
          "and in each says once it has drawn the newest frame it laid (%d said, %s)"
          % (len(drawn), [m for m in drawn if not m["inFrame"] or m["frame"] != m["newest"]][:3]))


def main():
    with open(PANEL, "w") as f:
        f.write(PANEL_TEXT)
    with open(os.path.join(work, "flights", "short.flight"), "w") as f:
        f.write("end 60\n")
    open(RECORD, "w").close()
    log = open(os.path.join(work, "page.log"), "w")
    server = subprocess.Popen(
        ["/usr/bin/python3", SERVER, "--port", "0", "--flights", os.path.join(work, "flights"), "--command",
         "/usr/bin/python3", os.path.join(HERE, "proxy.py"), RECORD, "--run", LIVE_HOST, "--dist", MODULES,
         "live", "--panel", PANEL],
        stdout=subprocess.PIPE, stderr=log, text=True)
    m = re.search(r"http://127\.0\.0\.1:\d+/", server.stdout.readline())
    if not m:
        server.kill()
        sys.exit("the server did not start:\n" + open(os.path.join(work, "page.log")).read())
    d = browser("page")
    try:
        d.get(m.group(0))
        js = d.execute_script
        wait("the page gets the panel's state", lambda: js("return kxLive.state && kxLive.frames > 0"))
        whole_every_time(d, js, m.group(0))
        drawn_in_animation_frames(d, js, m.group(0))
        flight(d, js)
        held_presses(d, js)
        areas(d, js)
        edit(d, js)
        errors = [e for e in d.get_log("browser") if e["level"] == "SEVERE"]
        check(not errors, "no error in the browser's console %s" % errors)
        # but the saves over the file edited on disk, refused on purpose
        refused = [e for e in js("return kxLive.errors") if "changed on disk" not in e.get("text", "")]
        check(refused == [], "no other request was refused: %s" % refused)
    finally:
        d.save_screenshot(os.path.join(work, "page.png"))
        d.quit()
        stop(server, 15)
    finish(os.path.join(work, "page.png"))


main()
