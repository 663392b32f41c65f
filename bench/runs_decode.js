// The page's side of the runs (host/web/runs.js): the time to draw each
// frame's runs into the panel's pixels, under node, as the page's script
// engine runs it.  Prints "us=T", T the median over ROUNDS of the whole
// sequence of frames, drawn in order over one panel.
//
//     node runs_decode.js RUNS_JS WIDTH HEIGHT ROUNDS FILE...
'use strict';
const fs = require('fs');
const path = require('path');
const [runsJs, width, height, rounds, ...files] = process.argv.slice(2);
const runs = require(path.resolve(runsJs));
const w = Number(width), h = Number(height);
const frames = files.map((f) => new Uint8Array(fs.readFileSync(f)));
const pixels = new Uint32Array(w * h);
const times = [];
for (let r = 0; r < Number(rounds); r++) {
  const t0 = process.hrtime.bigint();
  for (const f of frames)
    runs.apply(pixels, w, h, f);
  times.push(Number(process.hrtime.bigint() - t0) / 1000);
}
times.sort((a, b) => a - b);
console.log('us=' + times[times.length >> 1].toFixed(1));
