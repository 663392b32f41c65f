// The live panel page: draws the frames the server sends, sends the mouse
// and the controls back (host/live/server.py tells the messages).
"use strict";

(function () {
  const canvas = document.getElementById("panel");
  const ctx = canvas.getContext("2d");
  const tip = document.getElementById("tip");
  const status = document.getElementById("status");
  const soundBox = document.getElementById("sound");
  const soundLoaded = document.getElementById("sound-loaded");
  const reloadButton = document.getElementById("reload");
  const reloadResult = document.getElementById("reload-result");
  const variablesBody = document.querySelector("#variables tbody");
  const eventsList = document.getElementById("events");
  const MAX_EVENTS_SHOWN = 300;
  const CURSORS = {
    1: "url(cursor-up.svg) 8 1, n-resize",
    2: "url(cursor-down.svg) 8 19, s-resize",
    5: "pointer",
  };

  // What the page knows; the counters are read by the tests and the bench.
  const live = {
    names: { tokens: {}, events: {} },
    state: null,
    frames: 0,              // frames drawn
    received: 0,            // frames received
    framesWithRegions: 0,
    bytes: 0,               // bytes of frames received
    lastFrame: null,        // {number, regions, at}
    onFrame: [],            // callbacks (frame) after a frame is drawn
    onEvents: [],           // callbacks (events) after events are logged
    errors: [],             // error replies from the server
    connected: false,
    send: null,
  };
  window.kxLive = live;

  let ws = null;
  let pressed = false;
  let nextId = 1;
  const waiting = new Map();      // request id -> callback(reply)

  // ---- names ---------------------------------------------------------------

  function hex(n) { return "0x" + (n >>> 0).toString(16).toUpperCase(); }
  function tokenName(t) { const n = live.names.tokens[String(t)]; return n ? n[0] : "token " + t; }
  function eventName(id) { const n = live.names.events[String(id)]; return n ? n[0] : hex(id); }
  function gaugeName(i) {
    const g = live.state && live.state.gauges[i];
    return g ? (g.gauge || g.module) : "gauge " + i;
  }

  // ---- talking to the server -----------------------------------------------

  function send(message, onReply) {
    if (!ws || ws.readyState !== WebSocket.OPEN) return false;
    if (onReply) {
      message.id = nextId++;
      waiting.set(message.id, onReply);
    }
    ws.send(JSON.stringify(message));
    return true;
  }
  live.send = send;

  function connect() {
    ws = new WebSocket((location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/ws");
    ws.binaryType = "arraybuffer";
    ws.onopen = () => { live.connected = true; showStatus(); };
    ws.onclose = () => {
      live.connected = false;
      release();
      status.textContent = "disconnected: the server has stopped (start it again and reload the page)";
    };
    ws.onmessage = (m) => {
      if (typeof m.data === "string") message(JSON.parse(m.data));
      else frame(m.data);
    };
  }

  function message(m) {
    switch (m.type) {
      case "hello":
        live.names = m.names || live.names;
        if (m.state) showState(m.state);
        break;
      case "state":
        if (m.state) showState(m.state);
        break;
      case "events":
        logEvents(m.events, m.dropped);
        break;
      case "reply":
      case "error": {
        if (m.type === "error" || !m.ok) live.errors.push(m);
        const f = waiting.get(m.id);
        if (f) { waiting.delete(m.id); f(m); }
        break;
      }
    }
  }

  // ---- frames --------------------------------------------------------------

  // Frames are decoded as they come and drawn strictly in order.
  let drawing = Promise.resolve();

  function frame(buffer) {
    live.received++;
    live.bytes += buffer.byteLength;
    const v = new DataView(buffer);
    if (buffer.byteLength < 16 || v.getUint32(0) !== 0x4B584631) return;  // "KXF1"
    const number = v.getUint32(4, true), width = v.getUint16(8, true), height = v.getUint16(10, true);
    const count = v.getUint16(12, true);
    const regions = [];
    let at = 16;
    for (let i = 0; i < count && at + 12 <= buffer.byteLength; i++) {
      const x = v.getUint16(at, true), y = v.getUint16(at + 2, true);
      const w = v.getUint16(at + 4, true), h = v.getUint16(at + 6, true), n = v.getUint32(at + 8, true);
      const png = new Blob([new Uint8Array(buffer, at + 12, n)], { type: "image/png" });
      regions.push({ x, y, w, h, image: createImageBitmap(png) });
      at += 12 + n;
    }
    const arrived = performance.now();
    drawing = drawing.then(async () => {
      const images = await Promise.all(regions.map((r) => r.image));
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
        fit();
      }
      regions.forEach((r, i) => {
        ctx.clearRect(r.x, r.y, r.w, r.h);
        ctx.drawImage(images[i], r.x, r.y);
        images[i].close();
      });
      live.frames++;
      if (count) live.framesWithRegions++;
      live.lastFrame = { number, regions: count, bytes: buffer.byteLength, arrived, drawn: performance.now() };
      for (const f of live.onFrame.slice()) f(live.lastFrame);
    }).catch((e) => { console.warn("a frame could not be drawn:", e); });
  }

  // The panel as large as the window lets it, whole pixels kept sharp.
  function fit() {
    const box = canvas.parentElement.getBoundingClientRect();
    const scale = Math.max(0.1, Math.min(box.width / canvas.width, box.height / canvas.height));
    canvas.style.width = Math.floor(canvas.width * scale) + "px";
    canvas.style.height = Math.floor(canvas.height * scale) + "px";
  }
  window.addEventListener("resize", fit);

  let shownFrames = 0, shownBytes = 0, shownAt = performance.now(), rates = "";
  function showStatus() {
    if (!live.connected) return;
    status.textContent = rates + `panel ${canvas.width} × ${canvas.height}` +
      (live.state && live.state.held ? ", button held" : "");
  }
  setInterval(() => {
    const now = performance.now(), seconds = (now - shownAt) / 1000;
    const fps = (live.frames - shownFrames) / seconds;
    const kb = live.frames > shownFrames ? (live.bytes - shownBytes) / (live.frames - shownFrames) / 1024 : 0;
    shownFrames = live.frames; shownBytes = live.bytes; shownAt = now;
    rates = `${fps.toFixed(0)} frames a second, ${kb.toFixed(1)} KB a frame, `;
    showStatus();
  }, 1000);

  // ---- the mouse -----------------------------------------------------------

  function panelPoint(e) {
    const r = canvas.getBoundingClientRect();
    return {
      x: Math.floor((e.clientX - r.left) * canvas.width / r.width),
      y: Math.floor((e.clientY - r.top) * canvas.height / r.height),
    };
  }

  function rectAt(p) {
    if (!live.state) return null;
    // the topmost gauge's first rectangle, as the host finds it
    const rects = live.state.rects;
    for (let g = live.state.gauges.length - 1; g >= 0; g--) {
      const box = live.state.gauges[g];
      if (p.x < box.x || p.y < box.y || p.x >= box.x + box.w || p.y >= box.y + box.h) continue;
      for (const r of rects)
        if (r.gauge === g && p.x >= r.x && p.y >= r.y && p.x < r.x + r.w && p.y < r.y + r.h) return r;
      return null;
    }
    return null;
  }

  function tipText(r) {
    const events = r.events.length ? r.events.map(eventName).join(", ") : "its event shows once it is pressed";
    const how = r.drag ? "drag" : r.repeat ? "hold" : "click";
    return `${gaugeName(r.gauge)}: ${events} (${how})`;
  }

  function hover(e) {
    const p = panelPoint(e);
    const r = rectAt(p);
    canvas.style.cursor = r ? (CURSORS[r.cursor] || "default") : "default";
    if (r && !pressed) {
      tip.textContent = tipText(r);
      const box = canvas.parentElement.getBoundingClientRect();
      tip.style.left = (e.clientX - box.left + 14) + "px";
      tip.style.top = (e.clientY - box.top + 18) + "px";
      tip.hidden = false;
    } else {
      tip.hidden = true;
    }
  }

  function release() {
    if (!pressed) return;
    pressed = false;
    send({ type: "release" });
  }

  canvas.addEventListener("pointerdown", (e) => {
    if (e.button !== 0) return;
    e.preventDefault();
    pressed = true;
    tip.hidden = true;
    send({ type: "press", ...panelPoint(e) });
  });
  canvas.addEventListener("pointermove", (e) => { if (!pressed) hover(e); });
  canvas.addEventListener("pointerleave", () => { if (!pressed) tip.hidden = true; });
  // While held, the pointer is followed over the whole page.
  window.addEventListener("pointermove", (e) => { if (pressed) send({ type: "move", ...panelPoint(e) }); });
  window.addEventListener("pointerup", (e) => { if (e.button === 0) release(); });
  window.addEventListener("pointercancel", release);
  // A press that leaves the page is released.
  document.documentElement.addEventListener("pointerleave", release);
  window.addEventListener("blur", release);
  document.addEventListener("visibilitychange", () => { if (document.hidden) release(); });
  canvas.addEventListener("contextmenu", (e) => e.preventDefault());

  // ---- state: variables, sound ---------------------------------------------

  const rows = new Map();     // token -> {row, value}

  function variableRow(token) {
    const tr = document.createElement("tr");
    tr.dataset.token = token;
    const name = document.createElement("td");
    name.className = "name";
    name.textContent = tokenName(token);
    const meaning = live.names.tokens[String(token)];
    if (meaning) name.title = meaning[1];
    const number = document.createElement("td");
    number.className = "token";
    number.textContent = token;
    const value = document.createElement("td");
    value.className = "value";
    const control = document.createElement("td");
    const form = document.createElement("form");
    const input = document.createElement("input");
    input.name = "value";
    input.setAttribute("aria-label", "new value of " + tokenName(token));
    const button = document.createElement("button");
    button.textContent = "set";
    form.append(input, button);
    form.addEventListener("submit", (e) => {
      e.preventDefault();
      const text = input.value.trim();
      if (!text) return;
      send({ type: "set", token, value: /^[-+]?(nan|inf)$/i.test(text) ? text.toLowerCase() : Number(text) },
        (reply) => { input.classList.toggle("error", !reply.ok); input.title = reply.ok ? "" : reply.error || reply.text; });
    });
    control.append(form);
    tr.append(name, number, value, control);
    return { row: tr, value };
  }

  // The state may change every frame; the table follows ten times a
  // second, which leaves the page's time to the frames.
  let tableDue = false;
  function showState(s) {
    live.state = s;
    showStatus();
    if (!tableDue) {
      tableDue = true;
      setTimeout(() => { tableDue = false; showTable(live.state); }, 100);
    }
  }

  function showTable(s) {
    for (const v of s.variables) {
      let r = rows.get(v.token);
      if (!r) {
        r = variableRow(v.token);
        rows.set(v.token, r);
        // in token order
        const after = [...rows.keys()].filter((t) => t > v.token).sort((a, b) => a - b)[0];
        variablesBody.insertBefore(r.row, after === undefined ? null : rows.get(after).row);
      }
      if (r.value.textContent !== v.value) r.value.textContent = v.value;
    }
    soundBox.checked = s.sound !== "absent";
    soundLoaded.textContent = s.sound_loaded ? "(loaded)" : "(not loaded)";
    const problems = s.gauges.filter((g) => !g.loaded).map((g) => g.module + ": " + g.problem);
    if (problems.length) {
      reloadResult.textContent = problems.join("; ");
      reloadResult.className = "error";
    }
  }

  soundBox.addEventListener("change", () => send({ type: "sound", library: soundBox.checked ? "present" : "absent" }));

  reloadButton.addEventListener("click", () => {
    reloadResult.textContent = "reloading…";
    reloadResult.className = "";
    send({ type: "reload" }, (reply) => {
      reloadResult.textContent = reply.ok ? "reloaded" : reply.text;
      reloadResult.className = reply.ok ? "" : "error";
    });
  });

  // ---- events --------------------------------------------------------------

  function logEvents(events, dropped) {
    if (dropped) {
      const li = document.createElement("li");
      li.textContent = `(${dropped} events not shown)`;
      eventsList.prepend(li);
    }
    for (const e of events) {
      const li = document.createElement("li");
      li.className = "event";
      li.dataset.id = e.id;
      li.dataset.value = e.value;
      li.textContent = `${eventName(e.id)} ${e.value}  (${gaugeName(e.gauge)}, frame ${e.frame})`;
      eventsList.prepend(li);
    }
    while (eventsList.children.length > MAX_EVENTS_SHOWN) eventsList.lastChild.remove();
    for (const f of live.onEvents.slice()) f(events);
  }
  document.getElementById("events-clear").addEventListener("click", () => eventsList.replaceChildren());

  connect();
})();
