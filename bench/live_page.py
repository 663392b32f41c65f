#!/usr/bin/python3
"""Where a frame's time goes in the live page: the default panel at the
sizes asked under tools/panelhost serve, every gauge moving (the live
bench's mover), one headless Chromium.

    bench/live_page.py [--build DIR] [--dist DIR] [--scales 2,3] [--seconds N]

For each size, two parts:

- live: over SECONDS of the panel moving, frames received and drawn a
  second, the page's own animation frames a second, bytes, boxes and
  pixels put a frame, and ms a frame drawn of each step the page takes:
  the binary messages' handling, kxRuns.apply within it, putImageData,
  the text messages' handling (state, events), and of the main thread's
  work as the browser counts it (tasks, script, layout, style);
- replay: the frames of the live part kept as they came, drawn again in
  the page with nothing else to do, as fast as it goes and then one an
  animation frame, from the picture they were laid on: ms a frame of
  apply and of putImageData, and animation frames a second;
- reader: the same server and mover seen by a plain WebSocket reader (the
  server's frames counted, nothing drawn), which tells what the server
  and the host give: where the page draws as many, it is not what holds
  the rate.

A tool for looking into the page, not a figure of the README: it writes
nothing but what it prints.
"""
import argparse
import asyncio
import json
import os
import shutil
import sys
import tempfile
import time

import live_bench
from markdown import print_rows

ROOT = live_bench.ROOT
KEPT = 240      # frames kept for the replay

# Before the page's own scripts: its WebSocket's handler timed, by kind of
# message, and putImageData timed wherever the page calls it.
BEFORE = """
(() => {
  const T = window.kxT = {bin: 0, bins: 0, text: 0, texts: 0, put: 0, puts: 0, putPixels: 0,
                          apply: 0, applies: 0, boxes: 0, raf: 0, kept: [], keep: 0,
                          pngs: 0, pngBytes: 0, empty: 0};
  const now = () => performance.now();
  const P = CanvasRenderingContext2D.prototype, put = P.putImageData;
  P.putImageData = function (...a) {
    const t = now();
    put.apply(this, a);
    T.put += now() - t;
    T.puts++;
    T.putPixels += a.length >= 7 ? a[5] * a[6] : a[0].width * a[0].height;
  };
  const WS = window.WebSocket;
  const Timed = function (...a) {
    const ws = new WS(...a);
    let handler = null;
    Object.defineProperty(ws, 'onmessage', {
      get: () => handler,
      set: (f) => {
        handler = f;
        ws.addEventListener('message', (e) => {
          const bin = typeof e.data !== 'string';
          if (bin && e.data.byteLength >= 16) {
            const v = new DataView(e.data);
            if (v.getUint32(0) === 0x4B584631) { T.pngs++; T.pngBytes += e.data.byteLength; }
            else if (e.data.byteLength === 16) T.empty++;
          }
          if (bin && T.keep > 0) { T.keep--; T.kept.push(e.data.slice(0)); }
          const t = now();
          f(e);
          const d = now() - t;
          if (bin) { T.bin += d; T.bins++; } else { T.text += d; T.texts++; }
        });
      },
    });
    return ws;
  };
  Timed.prototype = WS.prototype;
  for (const k of ['CONNECTING', 'OPEN', 'CLOSING', 'CLOSED']) Timed[k] = WS[k];
  window.WebSocket = Timed;
  const tick = () => { T.raf++; requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
})();
"""

# After them: kxRuns.apply timed, and the replay.
AFTER = """
const T = kxT;
if (!kxRuns.timed) {
  const apply = kxRuns.apply;
  kxRuns.apply = (...a) => {
    const t = performance.now();
    const found = apply(...a);
    T.apply += performance.now() - t;
    T.applies++;
    T.boxes += found.length;
    return found;
  };
  kxRuns.timed = true;
}
// The counters alone (not the frames kept nor their picture).
window.kxCounts = () => {
  const out = {frames: kxLive.frames, received: kxLive.received, bytes: kxLive.bytes, at: performance.now()};
  for (const [k, v] of Object.entries(T)) if (typeof v === 'number') out[k] = v;
  return out;
};
// Keeps the next KEPT frames as they come, with the picture they are laid on.
window.kxKeep = (n) => {
  const c = document.getElementById('panel');
  T.base = c.getContext('2d').getImageData(0, 0, c.width, c.height);
  T.kept = [];
  T.keep = n;
};
// The frames kept, drawn again on a canvas of the panel's size in the
// panel's place, made with `options` (getContext's): `paced`, one an
// animation frame, else one after another; `union`, each frame's boxes put
// as the one box around them.
window.kxReplay = async (paced, options, union, done) => {
  T.keep = 0;                   // the same frames for every replay
  const panel = document.getElementById('panel');
  const c = document.createElement('canvas');
  c.width = panel.width;
  c.height = panel.height;
  c.style.cssText = panel.style.cssText;
  c.className = panel.className;
  c.id = 'replay';
  panel.style.display = 'none';
  panel.after(c);
  const ctx = c.getContext('2d', options);
  const image = new ImageData(new Uint8ClampedArray(T.base.data), T.base.width, T.base.height);
  const pixels = new Uint32Array(image.data.buffer);
  ctx.putImageData(image, 0, 0);
  await new Promise((r) => requestAnimationFrame(r));
  const runs = T.kept.filter((b) => new DataView(b).getUint32(0) === 0x4B585231);
  let apply = 0, put = 0;
  const t0 = performance.now(), raf0 = T.raf;
  for (const b of runs) {
    if (paced) await new Promise((r) => requestAnimationFrame(r));
    let t = performance.now();
    let found = kxRuns.apply(pixels, image.width, image.height, new Uint8Array(b, 16));
    apply += performance.now() - t;
    t = performance.now();
    if (union && found.length) {
      const x = Math.min(...found.map((r) => r.x)), y = Math.min(...found.map((r) => r.y));
      const x1 = Math.max(...found.map((r) => r.x + r.w)), y1 = Math.max(...found.map((r) => r.y + r.h));
      found = [{x, y, w: x1 - x, h: y1 - y}];
    }
    for (const r of found) ctx.putImageData(image, 0, 0, r.x, r.y, r.w, r.h);
    put += performance.now() - t;
  }
  await new Promise((r) => requestAnimationFrame(r));
  const s = (performance.now() - t0) / 1000;
  c.remove();
  panel.style.display = '';
  done({frames: runs.length, apply: apply / runs.length, put: put / runs.length,
        fps: runs.length / s, raf: (T.raf - raf0) / s});
};
"""

# The canvas's context and how a frame's boxes are put, in the replay.
REPLAYS = (("2d, each box", {}, False),
           ("2d, each frame's boxes as one", {}, True),
           ("alpha: false", {"alpha": False}, False),
           ("desynchronized (the page's)", {"desynchronized": True}, False),
           ("willReadFrequently", {"willReadFrequently": True}, False))

METRICS = ("TaskDuration", "ScriptDuration", "LayoutDuration", "RecalcStyleDuration", "LayoutCount",
           "RecalcStyleCount")


# The live bench's mover, from a reader: what every gauge is set to, the
# step's number i.
MOVES = ((61, lambda i: 40 + i % 120), (62, lambda i: i % 100), (74, lambda i: i * 20), (75, lambda i: 950 + i % 100),
         (81, lambda i: (i * 3) % 360), (107, lambda i: i % 360), (128, lambda i: (i * 100) % 16384),
         (129, lambda i: (i * 70) % 16384), (130, lambda i: (i * 50) % 16384), (354, lambda i: (i >> 4) % 4),
         (877, lambda i: (i >> 5) % 2))


def reader(url, seconds):
    """Frames a second and bytes a frame a WebSocket reader gets, moving."""
    import aiohttp

    async def run():
        async with aiohttp.ClientSession() as session:
            async with session.ws_connect(url.replace("http://", "ws://") + "ws", origin=url.rstrip("/"),
                                          max_msg_size=0) as ws:
                async def mover():
                    i = 0
                    while True:
                        i += 1
                        for token, value in MOVES:
                            await ws.send_str(json.dumps({"type": "set", "token": token, "value": value(i)}))
                        await asyncio.sleep(0.016)
                moving = asyncio.ensure_future(mover())
                start, frames, size = time.monotonic(), 0, 0
                async for m in ws:
                    now = time.monotonic() - start
                    if m.type == aiohttp.WSMsgType.BINARY and now >= 1:
                        frames, size = frames + 1, size + len(m.data)
                    if now >= 1 + seconds:
                        break
                moving.cancel()
                return frames / seconds, size / max(frames, 1) / 1024
    return asyncio.run(run())


def browser_cpu(d):
    """Processor seconds of every process of the browser."""
    return live_bench.cpu_seconds(live_bench.processes(d.service.process.pid))


def metrics(d):
    got = d.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]
    return {m["name"]: m["value"] for m in got if m["name"] in METRICS}


def page(env, scale, seconds, folder):
    serve, url = live_bench.start_serve(env, live_bench.scaled_panel(scale, folder))
    pages = []
    try:
        d = live_bench.browser()
        pages.append(d)
        d.set_script_timeout(120)
        d.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": BEFORE})
        d.execute_cdp_cmd("Performance.enable", {})
        d.get(url)
        for _ in range(200):
            if d.execute_script("return kxLive.frames > 3 && kxLive.state !== null"):
                break
            time.sleep(0.05)
        d.execute_script(live_bench.MEASURE)
        d.execute_script(AFTER.replace("KEPT", str(KEPT)))
        size = d.execute_script("return [kxLive.state.width, kxLive.state.height]")
        # moving a second before counting, then keeping frames as it counts
        d.execute_script("window.kxDone = null; kxRun(arguments[0], true, (r) => { window.kxDone = r; })",
                         seconds + 1)
        time.sleep(1)
        d.execute_script("kxKeep(arguments[0])", KEPT)
        a, ma = d.execute_script("return kxCounts()"), metrics(d)
        time.sleep(seconds)
        b, mb = d.execute_script("return kxCounts()"), metrics(d)
        while not d.execute_script("return window.kxDone"):
            time.sleep(0.1)
        time.sleep(0.5)
        replays = []
        for name, options, union in REPLAYS:
            fast = d.execute_async_script("kxReplay(false, arguments[0], arguments[1], arguments[2])", options,
                                          union)
            m0, c0 = metrics(d), browser_cpu(d)
            paced = d.execute_async_script("kxReplay(true, arguments[0], arguments[1], arguments[2])", options,
                                           union)
            m1, c1 = metrics(d), browser_cpu(d)
            paced["task"] = 1000 * (m1["TaskDuration"] - m0["TaskDuration"]) / paced["frames"]
            paced["cpu"] = 1000 * (c1 - c0) / paced["frames"]
            replays.append((name, fast, paced))
        d.quit()
        pages.clear()
        read = reader(url, seconds)         # alone on the server
    finally:
        live_bench.stop(serve, pages)
    s = (b["at"] - a["at"]) / 1000
    drawn = max(b["frames"] - a["frames"], 1)
    per = lambda k: (b[k] - a[k]) / drawn  # noqa: E731
    task = {k: (mb[k] - ma[k]) for k in METRICS}
    return {"scale": scale, "size": size, "seconds": s,
            "fps": (b["frames"] - a["frames"]) / s, "received": (b["received"] - a["received"]) / s,
            "raf": (b["raf"] - a["raf"]) / s, "kb": (b["bytes"] - a["bytes"]) / drawn / 1024,
            "boxes": per("boxes"), "puts": per("puts"), "mpx": per("putPixels") / 1e6,
            "bin": per("bin"), "apply": per("apply"), "put": per("put"), "text": per("text"),
            "texts": per("texts"),
            "task": 1000 * task["TaskDuration"] / drawn, "script": 1000 * task["ScriptDuration"] / drawn,
            "layout": 1000 * task["LayoutDuration"] / drawn, "style": 1000 * task["RecalcStyleDuration"] / drawn,
            "layouts": task["LayoutCount"] / s, "styles": task["RecalcStyleCount"] / s,
            "busy": task["TaskDuration"] / s, "replays": replays, "reader": read}


def report(rows):
    print_rows([["Panel", "Frames / s drawn", "received", "animation frames / s", "KB / frame", "boxes / frame",
                 "puts / frame", "Mpx put / frame", "main thread busy", "a reader: frames / s, KB / frame"]] +
               [["%dx (%d x %d)" % ((r["scale"],) + tuple(r["size"])), "%.1f" % r["fps"], "%.1f" % r["received"],
                 "%.1f" % r["raf"], "%.0f" % r["kb"], "%.1f" % r["boxes"], "%.1f" % r["puts"], "%.2f" % r["mpx"],
                 "%.0f%%" % (100 * r["busy"]), "%.1f, %.0f" % r["reader"]] for r in rows])
    print()
    print("ms a frame drawn, live:")
    print_rows([["Panel", "binary message", "apply", "putImageData", "text messages (a frame)", "tasks", "script",
                 "layout (a second)", "style (a second)"]] +
               [["%dx" % r["scale"], "%.2f" % r["bin"], "%.2f" % r["apply"], "%.2f" % r["put"],
                 "%.2f (%.1f)" % (r["text"], r["texts"]), "%.2f" % r["task"], "%.2f" % r["script"],
                 "%.2f (%.0f)" % (r["layout"], r["layouts"]), "%.2f (%.0f)" % (r["style"], r["styles"])]
                for r in rows])
    print()
    print("replay of the frames kept, in the page (one an animation frame: main thread's ms a frame):")
    print_rows([["Panel", "canvas", "frames", "apply ms", "putImageData ms", "frames / s unpaced",
                 "one a frame: frames / s", "main thread ms a frame", "browser CPU ms a frame"]] +
               [["%dx" % r["scale"], name, "%d" % fast["frames"], "%.2f" % fast["apply"], "%.2f" % fast["put"],
                 "%.1f" % fast["fps"], "%.1f" % paced["fps"], "%.2f" % paced["task"], "%.1f" % paced["cpu"]]
                for r in rows for name, fast, paced in r["replays"]])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--dist", default=os.path.join(ROOT, "dist"))
    ap.add_argument("--scales", default="2,3", help="sizes, times the default panel's (e.g. 1,2,3)")
    ap.add_argument("--seconds", type=float, default=4)
    ap.add_argument("--json", help="the figures also as JSON into this file")
    args = ap.parse_args()
    scales = live_bench.numbers(args.scales, "--scales")
    env = dict(os.environ, KX_BUILD=os.path.abspath(args.build), KX_DIST=os.path.abspath(args.dist))
    folder = tempfile.mkdtemp(prefix="kx-live-page-")
    try:
        rows = [page(env, s, args.seconds, folder) for s in scales]
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    report(rows)
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump(rows, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
