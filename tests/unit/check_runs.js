// The page's decoder of the runs (host/web/runs.js) against the host's
// encoder: each case runs_sample wrote, drawn over the picture shown
// before, gives the picture now word for word and names the boxes it
// wrote; broken pictures (cut short, a box past the panel, a run too long
// or of no kind) throw and leave every pixel as it was.
//
//     node check_runs.js RUNS_JS DIR
'use strict';
const fs = require('fs');
const path = require('path');
const runs = require(path.resolve(process.argv[2]));
const dir = process.argv[3];

let failed = 0, checked = 0;
function check(ok, what) {
  checked++;
  if (!ok) {
    failed++;
    console.log('FAIL ' + what);
  }
}

function read(file) {
  const b = fs.readFileSync(file);
  const w = new Uint32Array(b.buffer.slice(b.byteOffset, b.byteOffset + b.byteLength));
  const [width, height, bytes] = w;
  const n = width * height;
  return {width, height, before: w.slice(3, 3 + n), now: w.slice(3 + n, 3 + 2 * n),
          runs: new Uint8Array(w.buffer, (3 + 2 * n) * 4, bytes)};
}

const files = fs.readdirSync(dir).filter((f) => f.endsWith('.bin')).sort();
check(files.length >= 10, 'the cases of runs_sample in ' + dir + ': ' + files.length);
let sample = null;
for (const f of files) {
  const c = read(path.join(dir, f));
  const shown = c.before.slice();
  const boxes = runs.apply(shown, c.width, c.height, c.runs);
  let same = shown.length === c.now.length;
  for (let i = 0; same && i < shown.length; i++)
    same = shown[i] === c.now[i];
  check(same, f + ': the picture now');
  const bytes = boxes.reduce((s, b) => s + b.w * b.h, 0);
  check((c.runs.length === 0) === (boxes.length === 0) && boxes.every((b) => b.x + b.w <= c.width &&
        b.y + b.h <= c.height) && bytes <= c.width * c.height, f + ': its boxes');
  // from bytes that do not start on a word
  const odd = new Uint8Array(c.runs.length + 1);
  odd.set(c.runs, 1);
  const again = c.before.slice();
  runs.apply(again, c.width, c.height, odd.subarray(1));
  check(again.every((p, i) => p === c.now[i]), f + ': from an unaligned start');
  if (f.startsWith('odd sizes'))
    sample = c;
}

check(sample !== null, 'the odd sizes case');
if (sample) {
  const w = new Uint32Array(sample.runs.buffer.slice(sample.runs.byteOffset,
                                                     sample.runs.byteOffset + sample.runs.byteLength));
  const broken = {
    'cut short': w.slice(0, w.length - 1),
    'a word and a bit': new Uint8Array([...new Uint8Array(w.buffer), 0, 0]),
    'a box past the panel': Object.assign(w.slice(), {0: sample.width - w[2] + 1}),
    'a box of no width': Object.assign(w.slice(), {2: 0}),
    'the reserved word': Object.assign(w.slice(), {4: 1}),
    'a run too long': Object.assign(w.slice(), {5: ((w[2] * w[3] + 1) << 2) | (w[5] & 3)}),
    'a run of no kind': Object.assign(w.slice(), {5: w[5] | 3}),
    'a run of nothing': Object.assign(w.slice(), {5: w[5] & 3}),
  };
  for (const [what, bytes] of Object.entries(broken)) {
    const shown = sample.before.slice();
    let threw = false;
    try {
      runs.apply(shown, sample.width, sample.height, bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes.buffer));
    } catch (e) {
      threw = /^runs: /.test(e.message);
    }
    check(threw && shown.every((p, i) => p === sample.before[i]), what + ': refused, nothing drawn');
  }
  let threw = false;
  try {
    runs.apply(new Uint32Array(5), sample.width, sample.height, new Uint8Array(0));
  } catch (e) {
    threw = true;
  }
  check(threw, 'pixels not of the panel\'s size');
}
// on a canvas: the image data written and each box put from it
if (sample) {
  const image = {width: sample.width, height: sample.height,
                 data: new Uint8ClampedArray(sample.before.slice().buffer)};
  const put = [];
  const ctx = {putImageData: (img, dx, dy, x, y, w, h) => put.push([img === image, dx, dy, x, y, w, h])};
  const boxes = runs.draw(ctx, image, sample.runs);
  const now = new Uint32Array(image.data.buffer);
  check(now.every((p, i) => p === sample.now[i]), 'draw: the image data now');
  check(boxes.length > 1 && JSON.stringify(put) === JSON.stringify(boxes.map((b) => [true, 0, 0, b.x, b.y, b.w, b.h])),
        'draw: each box put from the image: ' + JSON.stringify(put));
}
console.log((failed ? failed + ' of ' : 'all ') + checked + ' checks ' + (failed ? 'failed' : 'passed'));
process.exit(failed ? 1 : 0);
