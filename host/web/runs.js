// The live picture's changed boxes, drawn from their runs (the host's
// host/panel/runs.h describes the format): skips leave the pixels as the page
// shows them, copies and fills write words straight into the panel's
// image data, with the typed arrays' own copy and fill (a short run word
// by word), never converting a pixel.  A picture is read through once to check every box and run
// against the panel's size and the bytes' length before a pixel is
// written, so a broken one changes nothing and throws.
//
// In the page: kxRuns.draw(ctx, image, bytes) with the panel's ImageData,
// or kxRuns.apply(pixels, width, height, bytes) with a Uint32Array over
// it, which returns the boxes written, for putImageData's dirty rectangle.
// Loaded as a plain script it sets window.kxRuns; under node,
// module.exports.
(function (root) {
  'use strict';
  const SKIP = 0, COPY = 1, FILL = 2, BOX_WORDS = 5;
  // Runs shorter than this are written word by word: a needle's edge is a
  // few pixels, and a typed array's set or fill costs more to call than
  // such a run takes to write.
  const SHORT = 32;

  if (new Uint8Array(new Uint32Array([1]).buffer)[0] !== 1)
    throw new Error('runs: the words are little-endian, and so must this machine be');

  // The bytes as words, copied once when they do not start on a word.
  function words(bytes) {
    const u8 = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    if (u8.byteLength % 4 !== 0)
      throw new Error('runs: ' + u8.byteLength + ' bytes is not a whole number of words');
    const aligned = u8.byteOffset % 4 === 0 ? u8 : u8.slice();
    return new Uint32Array(aligned.buffer, aligned.byteOffset, aligned.byteLength / 4);
  }

  // The boxes of the picture [{x, y, w, h, at}] (at: the word of the first
  // run), every run checked.
  function boxes(w, width, height) {
    const out = [];
    let i = 0;
    while (i < w.length) {
      if (w.length - i < BOX_WORDS)
        throw new Error('runs: a box cut short at word ' + i);
      const x = w[i], y = w[i + 1], bw = w[i + 2], bh = w[i + 3];
      if (w[i + 4] !== 0 || bw === 0 || bh === 0 || x + bw > width || y + bh > height)
        throw new Error('runs: box ' + x + ' ' + y + ' ' + bw + ' ' + bh + ' is not within ' + width + ' x ' +
                        height);
      const at = i + BOX_WORDS;
      let left = bw * bh;
      i = at;
      while (left > 0) {
        if (i >= w.length)
          throw new Error('runs: the box at ' + x + ' ' + y + ' ends ' + left + ' pixels short');
        const n = w[i] >>> 2, kind = w[i] & 3;
        const payload = kind === COPY ? n : kind === FILL ? 1 : kind === SKIP ? 0 : -1;
        if (n === 0 || n > left || payload < 0 || i + 1 + payload > w.length)
          throw new Error('runs: a broken run at word ' + i);
        left -= n;
        i += 1 + payload;
      }
      out.push({x, y, w: bw, h: bh, at});
    }
    return out;
  }

  function apply(pixels, width, height, bytes) {
    if (pixels.length !== width * height)
      throw new Error('runs: ' + pixels.length + ' pixels for a panel of ' + width + ' x ' + height);
    const w = words(bytes);
    const found = boxes(w, width, height);
    for (const b of found) {
      let i = b.at, col = 0, row = b.y * width + b.x;
      for (let left = b.w * b.h; left > 0;) {
        let n = w[i] >>> 2;
        const kind = w[i] & 3;
        left -= n;
        let from = i + 1;
        i += 1 + (kind === COPY ? n : kind === FILL ? 1 : 0);
        // a run goes on from the end of one row of the box to the next
        while (n > 0) {
          const k = Math.min(n, b.w - col), at = row + col;
          if (kind === COPY) {
            if (k < SHORT) for (let j = 0; j < k; j++) pixels[at + j] = w[from + j];
            else pixels.set(w.subarray(from, from + k), at);
            from += k;
          } else if (kind === FILL) {
            const colour = w[from];
            if (k < SHORT) for (let j = 0; j < k; j++) pixels[at + j] = colour;
            else pixels.fill(colour, at, at + k);
          }
          n -= k;
          col += k;
          if (col === b.w) {
            col = 0;
            row += width;
          }
        }
      }
    }
    return found.map(({x, y, w: bw, h: bh}) => ({x, y, w: bw, h: bh}));
  }

  // Draws a picture's runs on the canvas: into `image` (the panel's
  // ImageData, kept from one picture to the next as the page shows it), then
  // each box written put on the canvas from it.  Returns the boxes.
  function draw(ctx, image, bytes) {
    const pixels = new Uint32Array(image.data.buffer, image.data.byteOffset, image.width * image.height);
    const found = apply(pixels, image.width, image.height, bytes);
    for (const b of found)
      ctx.putImageData(image, 0, 0, b.x, b.y, b.w, b.h);
    return found;
  }

  const api = {apply, draw};
  if (typeof module !== 'undefined' && module.exports)
    module.exports = api;
  else
    root.kxRuns = api;
})(typeof window !== 'undefined' ? window : globalThis);
