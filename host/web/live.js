// The live panel page: draws the frames the server sends, sends the mouse
// and the controls back (host/web/server.py tells the messages).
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
  const MIN_WIDTH = 8;            // a gauge scaled in edit mode, drawn pixels
  const REPLY_WAIT = 30000;       // ms a request shows "…" before it is given up
  const CURSORS = {
    1: "url(cursor-up.svg) 8 1, n-resize",
    2: "url(cursor-down.svg) 8 19, s-resize",
    5: "pointer",
  };

  // What the page knows; the counters are read by the tests and the bench.
  const live = {
    names: { tokens: {}, events: {} },
    limits: { rate: 1, width: MIN_WIDTH },   // the host's bounds, from the hello
    state: null,
    frames: 0,              // frames laid on the panel's pixels
    received: 0,            // frames received
    shown: 0,               // animation frames that put new pixels on the canvas
    framesWithRegions: 0,
    bytes: 0,               // bytes of frames received
    lastFrame: null,        // {number, regions, bytes, arrived, drawn}
    onFrame: [],            // callbacks (the newest frame, its regions those put) after the canvas is drawn
    onEvents: [],           // callbacks (events) after events are logged
    errors: [],             // error replies from the server
    connected: false,
    send: null,
    flights: [],            // the flights the server offers, by name
    frameRate: 60,          // frames a second the server runs
    zoom: "fit",            // the view: "fit", 1 or 2 (screen pixels a panel pixel)
    picturePNG: null,       // () => Promise of the panel's picture as a PNG Blob
  };
  window.kxLive = live;

  let ws = null;
  let pressed = false;
  let nextId = 1;
  const waiting = new Map();      // request id -> callback(reply)

  // ---- names ---------------------------------------------------------------

  // A text or a switch written only when it changes: the state comes with
  // every frame, and a write of the same text still lays the page out.
  function showText(element, text) {
    if (element.textContent !== text) element.textContent = text;
  }
  function setDisabled(element, off) {
    if (element.disabled !== off) element.disabled = off;
  }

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
      readOnly();
    };
    ws.onmessage = (m) => {
      if (typeof m.data === "string") message(JSON.parse(m.data));
      else frame(m.data);
    };
  }

  // The server gone: a banner, every control off, and every request still
  // waiting answered, so that nothing shows "…" for ever.
  function readOnly() {
    document.body.classList.add("offline");
    document.getElementById("offline").hidden = false;
    status.textContent = "disconnected: the server has stopped";
    tip.hidden = true;
    if (editing) setEditing(false);
    // the view and the picture are the page's own, and stay
    for (const c of document.querySelectorAll("#side input, #side select, #side button"))
      if (c.id !== "events-clear" && !c.closest("#view")) c.disabled = true;
    for (const [id, f] of [...waiting]) {
      waiting.delete(id);
      f({ type: "reply", id, ok: false, text: "the server has stopped" });
    }
  }

  // A request whose reply does not come in time is answered as failed.
  function request(message, onReply) {
    let done = false;
    const once = (reply) => { if (!done) { done = true; onReply(reply); } };
    const id = nextId;
    if (!send(message, once)) { once({ ok: false, text: "not connected to the server" }); return; }
    setTimeout(() => {
      if (done) return;
      waiting.delete(id);
      once({ ok: false, text: `no answer from the server in ${REPLY_WAIT / 1000} s` });
    }, REPLY_WAIT);
  }

  // FlightGear drives the panel (serve --flightgear): what the link says,
  // and how old the last values it read are.
  function showFlightGear(m) {
    const box = document.getElementById("flightgear");
    box.hidden = false;
    box.classList.toggle("fault", !m.joined);
    const age = m.age_ms === null ? "no values yet" : `last values ${(m.age_ms / 1000).toFixed(1)} s old`;
    box.textContent = `${m.text}; ${age}`;
  }

  function message(m) {
    switch (m.type) {
      case "hello":
        live.names = m.names || live.names;
        live.limits = m.limits || live.limits;
        live.frameRate = m.frame_rate || live.frameRate;
        showFlights(m.flights || []);
        watchBox.checked = !!m.watch;
        break;
      case "watch":
        watchBox.checked = m.on;
        break;
      case "reloaded":
        showReloaded(m);
        break;
      case "flights":
        showFlights(m.flights || []);
        break;
      case "events":
        logEvents(m.events, m.dropped);
        break;
      case "flightgear":
        showFlightGear(m);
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

  // The panel's pixels as the page shows them (`image`): each frame the
  // host made (host/front/live.h) is laid on them as it comes, its state's
  // changes merged into the state and its runs written into the pixels,
  // and in the next animation frame the canvas is given what the runs
  // changed: the newest picture is drawn, once a refresh of the display,
  // and no frame waits in a queue to be.  Then the page tells the server
  // it has drawn that frame, and the server sends the next one (its
  // pacing), so that a frame lands in each animation frame.  A whole
  // frame holds the state whole and the whole panel; the frames after it
  // lay on it.
  const KXL1 = 0x4B584C31, HEAD = 24, WHOLE = 1;
  const MAX_BOXES = 64;           // boxes put apart; more and their bounding box is put
  const text = new TextDecoder();
  let image = null, pixels = null;
  let boxes = [];                 // what the runs changed since the canvas was last put
  let painting = false;           // an animation frame is asked for

  function frame(buffer) {
    live.received++;
    live.bytes += buffer.byteLength;
    if (buffer.byteLength < HEAD) return;
    const arrived = performance.now();
    const v = new DataView(buffer);
    if (v.getUint32(0) !== KXL1) return;
    const number = v.getUint32(4, true), width = v.getUint16(8, true), height = v.getUint16(10, true);
    const flags = v.getUint32(12, true), json = v.getUint32(16, true);
    let count = 0;
    try {
      const said = JSON.parse(text.decode(new Uint8Array(buffer, HEAD, json)));
      const events = said.events || [], dropped = said.dropped || 0;
      delete said.events;
      delete said.dropped;
      if (flags & WHOLE) showState(said);
      else if (live.state && Object.keys(said).length) showState(mergeState(live.state, said));
      if (events.length || dropped) logEvents(events, dropped);
      size(width, height);
      const found = kxRuns.apply(pixels, width, height, new Uint8Array(buffer, HEAD + json));
      found.forEach(changed);
      count = found.length;
    } catch (e) {
      console.warn("a frame could not be drawn:", e);
    }
    live.frames++;
    if (count) live.framesWithRegions++;
    live.lastFrame = { number, regions: count, bytes: buffer.byteLength, arrived, drawn: null };
    if (!painting) {
      painting = true;
      requestAnimationFrame(paint);
    }
  }

  function size(width, height) {
    if (image && image.width === width && image.height === height) return;
    canvas.width = width;
    canvas.height = height;
    image = ctx.createImageData(width, height);
    pixels = new Uint32Array(image.data.buffer);
    boxes = [];
    fit();
  }

  function changed(b) {
    boxes.push(b);
    if (boxes.length > MAX_BOXES) {
      const x = Math.min(...boxes.map((r) => r.x)), y = Math.min(...boxes.map((r) => r.y));
      const x1 = Math.max(...boxes.map((r) => r.x + r.w)), y1 = Math.max(...boxes.map((r) => r.y + r.h));
      boxes = [{ x, y, w: x1 - x, h: y1 - y }];
    }
  }

  function putBoxes() {
    for (const b of boxes) ctx.putImageData(image, 0, 0, b.x, b.y, b.w, b.h);
    boxes = [];
  }

  function paint(began) {
    painting = false;
    const put = boxes.length;
    putBoxes();
    if (put) live.shown++;
    const f = live.lastFrame;
    if (!f) return;
    f.drawn = performance.now();
    const painted = Object.assign({}, f, { regions: put });
    for (const cb of live.onFrame.slice()) cb(painted);
    // after what the callbacks send, so that it goes with the next frame
    send({ type: "drawn", frame: f.number,
           late: Math.min(1000, Math.max(0, Math.round(performance.now() - began))) });
  }

  // The panel as large as the window lets it, or at 1 or 2 screen pixels a
  // panel pixel; whole pixels kept sharp.
  function fit() {
    const box = canvas.parentElement.getBoundingClientRect();
    const scale = live.zoom === "fit"
      ? Math.max(0.1, Math.min(box.width / canvas.width, box.height / canvas.height))
      : live.zoom / (window.devicePixelRatio || 1);
    canvas.style.width = Math.floor(canvas.width * scale) + "px";
    canvas.style.height = Math.floor(canvas.height * scale) + "px";
    placeLayer();
  }
  window.addEventListener("resize", fit);
  for (const r of document.querySelectorAll('input[name="zoom"]'))
    r.addEventListener("change", () => {
      if (!r.checked) return;
      live.zoom = r.value === "fit" ? "fit" : Number(r.value);
      fit();
    });

  // The picture as the host drew it: the canvas holds the panel's pixels
  // one for one, whatever the view's scale.
  live.picturePNG = () => new Promise((resolve, reject) =>
    canvas.toBlob((b) => (b ? resolve(b) : reject(new Error("no picture"))), "image/png"));
  document.getElementById("save-picture").addEventListener("click", async () => {
    const a = document.createElement("a");
    a.href = URL.createObjectURL(await live.picturePNG());
    a.download = "panel.png";
    a.click();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  });

  let shownFrames = 0, shownBytes = 0, shownAt = performance.now(), rates = "";
  function showStatus() {
    if (!live.connected) return;
    showText(status, rates + `panel ${canvas.width} × ${canvas.height}` +
      (live.state && live.state.held ? ", button held" : ""));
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
      const box = drawn(live.state.gauges[g]);
      if (p.x < box.x || p.y < box.y || p.x >= box.x + box.w || p.y >= box.y + box.h) continue;
      for (const r of rects)
        if (r.gauge === g && p.x >= r.x && p.y >= r.y && p.x < r.x + r.w && p.y < r.y + r.h) return r;
      return null;
    }
    return null;
  }

  // The gauge, its rectangle (number and box in panel pixels), what working
  // it does and the events it sends, as the host has found them.
  function tipText(r) {
    const events = r.events.length ? r.events.map(eventName).join(", ") : "no event found";
    const how = r.drag ? "drag" : r.repeat ? "click or hold" : "click";
    return `${gaugeName(r.gauge)}: rectangle ${r.rect} at ${r.x}, ${r.y}, ${r.w} × ${r.h}; ${how}: ${events}`;
  }

  function hover(e) {
    const p = panelPoint(e);
    const r = rectAt(p);
    canvas.style.cursor = r ? (CURSORS[r.cursor] || "default") : "default";
    if (r && !pressed) {
      tip.textContent = tipText(r);
      const parent = canvas.parentElement, box = parent.getBoundingClientRect();
      tip.style.left = (e.clientX - box.left + parent.scrollLeft + 14) + "px";
      tip.style.top = (e.clientY - box.top + parent.scrollTop + 18) + "px";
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

  // In edit mode the mouse places gauges and goes to none of them.
  canvas.addEventListener("pointerdown", (e) => {
    if (e.button !== 0 || editing || !live.connected) return;
    e.preventDefault();
    pressed = true;
    tip.hidden = true;
    send({ type: "press", ...panelPoint(e) });
  });
  canvas.addEventListener("pointermove", (e) => { if (!pressed && !editing && live.connected) hover(e); });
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

  // Decimals a value is shown with, by its name's unit; the rest as whole
  // numbers when they are, else with three decimals.
  const UNITS = [
    { ends: "_ft", decimals: 0 },
    { ends: "_mb", decimals: 1 },
    { ends: "_deg", decimals: 1 },
    { ends: "_kt", decimals: 1 },
    { ends: "_lever", decimals: 0 },
  ];
  function shownValue(name, text) {
    const v = Number(text);
    if (!Number.isFinite(v)) return text;       // nan, inf, -inf as the host says
    const unit = UNITS.find((u) => name.endsWith(u.ends));
    const decimals = unit ? unit.decimals : Number.isInteger(v) ? 0 : 3;
    const shown = v.toFixed(decimals);
    return /^-0(\.0*)?$/.test(shown) ? shown.slice(1) : shown;
  }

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
    return { row: tr, value, name: tokenName(token), exact: null };
  }

  // The host sends the state whole in a whole frame, then what changed of
  // it: its parts as they are now, and of the variables those that
  // changed or are new, merged by token.
  function mergeState(state, delta) {
    const out = Object.assign({}, state, delta);
    if (delta.variables) {
      const byToken = new Map(state.variables.map((v) => [v.token, v]));
      for (const v of delta.variables) byToken.set(v.token, v);
      out.variables = [...byToken.keys()].sort((a, b) => a - b).map((t) => byToken.get(t));
    }
    return out;
  }

  // The state may change every frame; the table follows ten times a
  // second, which leaves the page's time to the frames.
  let tableDue = false;
  function showState(s) {
    live.state = s;
    showStatus();
    showEdit(s);
    if (!tableDue) {
      tableDue = true;
      setTimeout(() => { tableDue = false; showTable(live.state); }, 100);
    }
  }

  function showTable(s) {
    if (!live.connected) return;        // read-only: no control comes back
    for (const v of s.variables) {
      let r = rows.get(v.token);
      if (!r) {
        r = variableRow(v.token);
        rows.set(v.token, r);
        // in token order
        const after = [...rows.keys()].filter((t) => t > v.token).sort((a, b) => a - b)[0];
        variablesBody.insertBefore(r.row, after === undefined ? null : rows.get(after).row);
      }
      if (r.exact !== v.value) {
        r.exact = v.value;
        r.value.textContent = shownValue(r.name, v.value);
        r.value.title = v.value;
        r.value.dataset.exact = v.value;
      }
    }
    soundBox.checked = s.sound !== "absent";
    soundLoaded.textContent = soundText(s);
    // another page may have switched the recorder
    if (typeof s.record === "boolean" && !recordAsked) recordBox.checked = s.record;
    showSimulation(s.simulation);
    const problems = s.gauges.filter((g) => !g.loaded).map((g) => g.module + ": " + g.problem);
    if (problems.length) {
      reloadResult.textContent = problems.join("; ");
      reloadResult.className = "error";
    }
  }

  // What the system finds now, and whether a module holds the library
  // loaded still (one loaded before it was taken away keeps it).
  function soundText(s) {
    const finds = s.sound === "absent" ? "the system finds no sound library"
      : s.sound === "no-terminate" ? "the system finds a sound library without TerminateSounds"
      : "the system finds the sound library";
    return finds + (s.sound_loaded ? "; it is loaded in the host" : "; none is loaded in the host");
  }

  soundBox.addEventListener("change", () => send({ type: "sound", library: soundBox.checked ? "present" : "absent" }));

  function showResult(element, reply, good) {
    element.textContent = reply.ok ? good : reply.error || reply.text;
    element.className = reply.ok ? "" : "error";
  }

  reloadButton.addEventListener("click", () => {
    reloadResult.textContent = "reloading…";
    reloadResult.className = "";
    request({ type: "reload" }, (reply) => showResult(reloadResult, reply, "reloaded"));
  });

  // ---- watching the files --------------------------------------------------

  const watchBox = document.getElementById("watch");
  watchBox.addEventListener("change", () => send({ type: "watch", on: watchBox.checked }));
  live.reloads = 0;           // reloads the watch has made
  function showReloaded(m) {
    live.reloads++;
    const time = new Date().toLocaleTimeString();
    showResult(reloadResult, m, `${time}: reloaded ${m.what.join(", ")} (its file changed)`);
    if (!m.ok) reloadResult.textContent = `${time}: reloading ${m.what.join(", ")} failed: ${m.text}`;
  }

  // ---- recording -----------------------------------------------------------

  const recordBox = document.getElementById("record-mode");
  const recordResult = document.getElementById("record-result");
  const recordPicture = document.getElementById("record-picture");
  let recordAsked = false;     // a switch of the recorder waits for its reply
  function recordedLink(name, id) {
    const a = document.createElement("a");
    a.href = "recorded/" + encodeURIComponent(name);
    a.download = name;
    a.id = id;
    a.textContent = name;
    return a;
  }
  recordBox.addEventListener("change", () => {
    const on = recordBox.checked;
    recordResult.textContent = on ? "starting…" : "writing the script…";
    recordResult.className = "";
    recordAsked = true;
    const message = { type: "record", on };
    if (!on && recordPicture.checked) message.picture = "picture";
    request(message, (reply) => {
      recordAsked = false;
      if (!reply.ok) {
        recordBox.checked = !on;
        showResult(recordResult, reply, "");
        return;
      }
      if (on) { recordResult.textContent = "recording: what you do is written down"; return; }
      recordResult.replaceChildren();
      const name = reply.recorded;
      recordResult.append(document.createTextNode("saved beside the panel file: "));
      if (name) {
        recordResult.append(recordedLink(name, "record-download"));
        if (reply.picture) recordResult.append(document.createTextNode(" and its picture "),
                                               recordedLink(reply.picture, "record-picture-download"));
        recordResult.append(document.createTextNode(" (replay it with tools/panelhost run, from any folder" +
                                                    (reply.picture ? ", the picture beside it)" : ")")));
      } else {
        recordResult.append(document.createTextNode(reply.text));
      }
    });
  });

  // ---- the simulation and its flight ---------------------------------------

  const simulationBox = document.getElementById("simulation");
  const flightChoose = document.getElementById("flight-choose");
  const playButton = document.getElementById("flight-play");
  const pauseButton = document.getElementById("flight-pause");
  const stepButton = document.getElementById("flight-step");
  const rateInput = document.getElementById("flight-rate");
  const flightSpeed = document.getElementById("flight-speed");
  const flightTime = document.getElementById("flight-time");
  const flightResult = document.getElementById("flight-result");
  const flightNote = document.getElementById("flight-note");

  function showFlights(names) {
    if (names.length === live.flights.length && names.every((n, i) => n === live.flights[i])) return;
    live.flights = names;
    const chosen = flightChoose.value;
    const options = [new Option("choose a flight", "")];
    for (const n of names) options.push(new Option(n, n));
    flightChoose.replaceChildren(...options);
    if (names.includes(chosen)) flightChoose.value = chosen;
  }

  function showSimulation(sim) {
    for (const c of [simulationBox, flightChoose, rateInput]) c.disabled = !sim;
    flightNote.hidden = !!sim;
    if (!sim) {
      for (const b of [playButton, pauseButton, stepButton]) b.disabled = true;
      return;
    }
    simulationBox.checked = sim.on;
    const f = sim.flight || {};
    const flying = f.name !== null && f.name !== undefined;
    playButton.disabled = !flying || f.playing;
    pauseButton.disabled = !flying || !f.playing;
    stepButton.disabled = !flying || f.playing;
    if (document.activeElement !== flightChoose) {
      if (flying && !live.flights.includes(f.name)) flightChoose.append(new Option(f.name, f.name));
      flightChoose.value = flying ? f.name : "";
    }
    if (document.activeElement !== rateInput) rateInput.value = sim.rate;
    flightSpeed.textContent = sim.speed > 0 ? `(${sim.speed.toFixed(2)} × real time)` : "";
    flightTime.textContent = flying
      ? `${f.name}: ${Number(f.time).toFixed(1)} s of ${Number(f.length).toFixed(1)}, ${f.playing ? "playing" : "paused"}` +
        (sim.on ? "" : " (the simulation is off)")
      : "no flight chosen";
  }

  function flightReply(reply) {
    flightResult.textContent = reply.ok ? "" : reply.error || reply.text;
    flightResult.className = reply.ok ? "" : "error";
  }

  simulationBox.addEventListener("change", () => send({ type: "simulation", on: simulationBox.checked }, flightReply));
  // the list is read again whenever the chooser is opened
  flightChoose.addEventListener("focus", () => send({ type: "flights" }));
  flightChoose.addEventListener("change", () => {
    if (flightChoose.value) send({ type: "fly", flight: flightChoose.value }, flightReply);
  });
  for (const [button, kind] of [[playButton, "play"], [pauseButton, "pause"], [stepButton, "step"]])
    button.addEventListener("click", () => send({ type: kind }, flightReply));
  rateInput.addEventListener("change", () => {
    const n = Number(rateInput.value);
    const good = Number.isInteger(n) && n >= 1 && n <= live.limits.rate;
    rateInput.classList.toggle("error", !good);
    if (good) send({ type: "rate", rate: n }, flightReply);
    else flightReply({ ok: false, text: `rate: a whole number of frames a second, 1 to ${live.limits.rate}` });
  });

  // ---- edit mode: gauges moved and scaled ---------------------------------

  const editBox = document.getElementById("edit-mode");
  const saveButton = document.getElementById("edit-save");
  const editResult = document.getElementById("edit-result");
  const editNote = document.getElementById("edit-note");
  const layer = document.getElementById("edit-layer");
  let editing = false;
  let dragging = null;        // {gauge, scale, cx, cy, start, box, native, div}

  // A gauge's box as drawn on the panel, from the state.
  function drawn(g) {
    return { x: g.x, y: g.y, w: g.width, h: g.height };
  }
  function clamp(v, low, high) { return Math.min(high, Math.max(low, v)); }

  function showEdit(s) {
    const panel = s.panel;
    if (!panel && editing) setEditing(false);
    setDisabled(editBox, !panel);
    setDisabled(saveButton, !panel || !editing);
    showText(editNote, !panel ? "comes with panel files"
      : panel.file ? "panel file " + panel.file
      : "no panel file: the gauges were named as modules, so a save has nowhere to go");
    if (editing) showOutlines();
    if (s.gauges) showCovers(s);
  }

  function setEditing(on) {
    editing = on;
    editBox.checked = on;
    layer.hidden = !on;
    saveButton.disabled = !on || !(live.state && live.state.panel);
    dragging = null;
    layer.replaceChildren();
    if (on) {
      release();
      tip.hidden = true;
      canvas.style.cursor = "default";
      placeLayer();
      showOutlines();
    }
  }
  editBox.addEventListener("change", () => setEditing(editBox.checked));

  // The layer lies over the canvas; outlines stand in it in shares of the
  // panel, so they follow the canvas's scale.
  function placeLayer() {
    layer.style.left = canvas.offsetLeft + "px";
    layer.style.top = canvas.offsetTop + "px";
    layer.style.width = canvas.offsetWidth + "px";
    layer.style.height = canvas.offsetHeight + "px";
  }

  function setBox(div, i, b) {
    const W = canvas.width, H = canvas.height;
    div.style.left = (100 * b.x / W) + "%";
    div.style.top = (100 * b.y / H) + "%";
    div.style.width = (100 * b.w / W) + "%";
    div.style.height = (100 * b.h / H) + "%";
    div.querySelector(".label").textContent = `${gaugeName(i)}  ${b.x}, ${b.y}  ${b.w} × ${b.h}`;
  }

  function showOutlines() {
    if (!live.state) return;
    const gauges = live.state.gauges;
    while (layer.children.length > gauges.length) layer.lastChild.remove();
    while (layer.children.length < gauges.length) {
      const div = document.createElement("div");
      div.className = "outline";
      div.dataset.gauge = layer.children.length;
      const label = document.createElement("div");
      label.className = "label";
      const corner = document.createElement("div");
      corner.className = "corner";
      corner.title = "drag to scale";
      div.append(label, corner);
      layer.append(div);
    }
    gauges.forEach((g, i) => {
      if (!dragging || dragging.gauge !== i) setBox(layer.children[i], i, drawn(g));
    });
  }

  // Where the drag puts the gauge, in panel pixels: moved with the pointer,
  // or scaled with its corner following the pointer along the gauge's
  // diagonal, which keeps its aspect.
  function dragged(d, e) {
    const r = canvas.getBoundingClientRect();
    const dx = (e.clientX - d.cx) * canvas.width / r.width;
    const dy = (e.clientY - d.cy) * canvas.height / r.height;
    const s = d.start;
    if (!d.scale)
      return { x: clamp(Math.round(s.x + dx), 0, canvas.width - 1), y: clamp(Math.round(s.y + dy), 0, canvas.height - 1),
               w: s.w, h: s.h };
    const t = ((s.w + dx) * s.w + (s.h + dy) * s.h) / (s.w * s.w + s.h * s.h);
    const w = clamp(Math.round(s.w * t), MIN_WIDTH, live.limits.width);
    return { x: s.x, y: s.y, w, h: Math.max(1, Math.round(w * d.native[1] / d.native[0])) };
  }

  layer.addEventListener("pointerdown", (e) => {
    const div = e.target.closest(".outline");
    if (e.button !== 0 || !div || !live.state) return;
    e.preventDefault();
    const i = Number(div.dataset.gauge), g = live.state.gauges[i];
    const start = drawn(g);
    dragging = { gauge: i, scale: e.target.classList.contains("corner"), cx: e.clientX, cy: e.clientY, start, box: start,
                 native: [g.native_width || start.w, g.native_height || start.h], div };
    div.classList.add("dragging");
    layer.setPointerCapture(e.pointerId);
  });
  layer.addEventListener("pointermove", (e) => {
    if (!dragging) return;
    dragging.box = dragged(dragging, e);
    setBox(dragging.div, dragging.gauge, dragging.box);
  });
  layer.addEventListener("pointerup", (e) => {
    if (!dragging || e.button !== 0) return;
    const d = dragging;
    dragging = null;
    d.div.classList.remove("dragging");
    const b = d.box, g = live.state.gauges[d.gauge];
    if (b.x === d.start.x && b.y === d.start.y && b.w === d.start.w) return;
    selectGauge(d.gauge);
    placeGauge(d.gauge, e.shiftKey ? snap(b.x) : b.x, e.shiftKey ? snap(b.y) : b.y, b.w);
  });

  // ---- edit aids: the selected gauge, arrow keys, the place box, undo ----

  const SNAP = 8;              // the grid shift snaps to, in panel pixels
  const placeForm = document.getElementById("edit-place");
  const undoButton = document.getElementById("edit-undo");
  const coverNote = document.getElementById("edit-covers");
  let selected = 0;
  const undone = [];          // the places before each move: {gauge, x, y, width}
  function snap(v) { return Math.round(v / SNAP) * SNAP; }
  function widthWord(g, w) { return w === g.native_width ? 0 : w; }

  /* Gauge i to (x, y), w wide, by the host's place; the place before is
   * kept for undo unless this is the undo. */
  function placeGauge(i, x, y, w, undoing) {
    const g = live.state.gauges[i];
    x = clamp(x, 0, canvas.width - 1);
    y = clamp(y, 0, canvas.height - 1);
    w = clamp(w, MIN_WIDTH, live.limits.width);
    if (x === g.x && y === g.y && w === g.width) { showOutlines(); return; }
    const before = { gauge: i, x: g.x, y: g.y, width: widthWord(g, g.width) };
    const h = Math.max(1, Math.round(w * (g.native_height || g.height) / (g.native_width || g.width)));
    send({ type: "place", gauge: i, x, y, width: widthWord(g, w) }, (reply) => {
      editResult.textContent = reply.ok ? `${gaugeName(i)} at ${x}, ${y}, ${w} × ${h}` : reply.error || reply.text;
      editResult.className = reply.ok ? "" : "error";
      if (!reply.ok) { showOutlines(); return; }
      if (!undoing) undone.push(before);
      undoButton.disabled = undone.length === 0;
    });
  }

  function selectGauge(i) {
    selected = i;
    [...layer.children].forEach((div, k) => div.classList.toggle("selected", k === i));
    const g = live.state && live.state.gauges[i];
    if (!g) return;
    placeForm.elements.gauge.value = gaugeName(i);
    placeForm.elements.x.value = g.x;
    placeForm.elements.y.value = g.y;
    placeForm.elements.width.value = g.width;
  }

  layer.addEventListener("pointerdown", (e) => {
    const div = e.target.closest(".outline");
    if (div) selectGauge(Number(div.dataset.gauge));
  });

  // arrow keys nudge the selected gauge a pixel, with shift to the next
  // point of the grid
  document.addEventListener("keydown", (e) => {
    if (!editing || !live.state || e.target.closest("input, select, textarea")) return;
    const step = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] }[e.key];
    if (!step) return;
    e.preventDefault();
    const g = live.state.gauges[selected];
    const x = e.shiftKey ? (step[0] ? snap(g.x + step[0] * SNAP) : g.x) : g.x + step[0];
    const y = e.shiftKey ? (step[1] ? snap(g.y + step[1] * SNAP) : g.y) : g.y + step[1];
    placeGauge(selected, x, y, g.width);
  });

  placeForm.addEventListener("submit", (e) => {
    e.preventDefault();
    const f = placeForm.elements;
    const x = Number(f.x.value), y = Number(f.y.value), w = Number(f.width.value);
    if (![x, y, w].every(Number.isInteger)) {
      editResult.textContent = "a place is whole panel pixels: X, Y and the width";
      editResult.className = "error";
      return;
    }
    placeGauge(selected, x, y, w);
  });

  undoButton.addEventListener("click", () => {
    const u = undone.pop();
    undoButton.disabled = undone.length === 0;
    if (!u) return;
    const g = live.state.gauges[u.gauge];
    placeGauge(u.gauge, u.x, u.y, u.width === 0 ? g.native_width : u.width, true);
  });

  /* The mouse areas a gauge drawn later covers: a press there reaches the
   * gauge on top, never the one beneath. */
  function coveredAreas(s) {
    const out = [];
    for (const r of s.rects || [])
      for (let k = r.gauge + 1; k < s.gauges.length; k++) {
        const b = drawn(s.gauges[k]);
        if (r.x < b.x + b.w && b.x < r.x + r.w && r.y < b.y + b.h && b.y < r.y + r.h) {
          out.push(`${gaugeName(k)} covers ${gaugeName(r.gauge)}'s area ${r.rect}`);
          break;
        }
      }
    return out;
  }
  function showCovers(s) {
    const covers = coveredAreas(s);
    coverNote.textContent = covers.length ? "warning: " + covers.join("; ") : "";
    coverNote.hidden = covers.length === 0;
    if (editing && placeForm.elements.x !== document.activeElement && placeForm.elements.y !== document.activeElement &&
        placeForm.elements.width !== document.activeElement) selectGauge(selected);
  }
  layer.addEventListener("pointercancel", () => {
    if (dragging) dragging.div.classList.remove("dragging");
    dragging = null;
    showOutlines();
  });

  // A save over a file changed on disk is refused with what each side has
  // that the other has not; the user keeps this panel's (save over) or
  // takes the disk's (reload), each losing only what the refusal showed.
  const saveChoices = document.getElementById("save-choices");
  function saved(reply) {
    editResult.textContent = reply.ok ? reply.text : reply.error || reply.text;
    editResult.className = reply.ok ? "" : "error";
    saveChoices.hidden = reply.ok || !/changed on disk/.test(editResult.textContent);
  }
  saveButton.addEventListener("click", () => {
    editResult.textContent = "saving…";
    editResult.className = "";
    saveChoices.hidden = true;
    send({ type: "save" }, saved);
  });
  document.getElementById("save-over").addEventListener("click", () => {
    saveChoices.hidden = true;
    editResult.textContent = "writing over the file…";
    send({ type: "save", how: "over" }, saved);
  });
  document.getElementById("save-take").addEventListener("click", () => {
    saveChoices.hidden = true;
    editResult.textContent = "reloading the file…";
    send({ type: "reload" }, (reply) => {
      editResult.textContent = reply.ok ? "took the file on disk: " + reply.text : reply.error || reply.text;
      editResult.className = reply.ok ? "" : "error";
    });
  });

  // ---- the mouse areas ------------------------------------------------------

  // Every mouse rectangle of the state outlined over the canvas, in shares
  // of the panel so that it follows the canvas's scale, labelled with what
  // working it does.
  const areasBox = document.getElementById("show-areas");
  const areasLayer = document.getElementById("areas-layer");
  function areaKind(r) { return r.drag ? "drag" : r.repeat ? "hold" : "click"; }
  function showAreas() {
    areasLayer.hidden = !areasBox.checked || !live.state;
    if (areasLayer.hidden) return;
    areasLayer.style.left = canvas.offsetLeft + "px";
    areasLayer.style.top = canvas.offsetTop + "px";
    areasLayer.style.width = canvas.offsetWidth + "px";
    areasLayer.style.height = canvas.offsetHeight + "px";
    const W = canvas.width, H = canvas.height, rects = live.state.rects || [];
    const key = JSON.stringify(rects) + W + "x" + H;
    if (areasLayer.dataset.key === key) return;
    areasLayer.dataset.key = key;
    areasLayer.replaceChildren(...rects.map((r) => {
      const div = document.createElement("div");
      const kind = areaKind(r);
      div.className = "area " + kind;
      div.dataset.gauge = r.gauge;
      div.dataset.rect = r.rect;
      div.style.left = (100 * r.x / W) + "%";
      div.style.top = (100 * r.y / H) + "%";
      div.style.width = (100 * r.w / W) + "%";
      div.style.height = (100 * r.h / H) + "%";
      const label = document.createElement("span");
      label.textContent = kind === "hold" ? "click or hold" : kind;
      div.title = tipText(r);
      div.append(label);
      return div;
    }));
  }
  areasBox.addEventListener("change", showAreas);
  window.addEventListener("resize", showAreas);
  setInterval(showAreas, 250);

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
