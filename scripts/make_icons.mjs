// SPDX-License-Identifier: GPL-2.0-or-later
// Draws the page's app icons (web/icon-192.png, web/icon-512.png): warp streaks from the centre.
// Usage: node scripts/make_icons.mjs   (the icons are checked in; run this only to change them)
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const out = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'web');

// The streak colours: four of the screen's sixteen (white, light cyan, light grey, light blue).
const colours = [[255, 255, 255], [85, 255, 255], [170, 170, 170], [85, 85, 255]];

// A fixed sequence, so the icons come out the same every time.
function random(seed) {
  let s = seed >>> 0;
  return () => ((s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 4294967296);
}

// Streaks as segments in units of the icon's size: all inside the middle 80%, the part of a
// maskable icon that every launcher shows.
function streaks() {
  const next = random(1994);
  const list = [];
  for (let i = 0; i < 64; ++i) {
    const angle = next() * 2 * Math.PI;
    const from = 0.06 + next() * 0.18;
    const to = Math.min(0.39, from + 0.06 + next() * 0.22);
    list.push({ angle, from, to, colour: colours[Math.floor(next() * colours.length)] });
  }
  return list;
}

// Coverage by 4 x 4 samples a pixel: each streak widens as it goes out, as the warp streaks do.
function draw(size) {
  const rgb = new Float64Array(size * size * 3);
  const list = streaks();
  const n = 4;
  for (let y = 0; y < size; ++y) {
    for (let x = 0; x < size; ++x) {
      for (let sy = 0; sy < n; ++sy) {
        for (let sx = 0; sx < n; ++sx) {
          const u = (x + (sx + 0.5) / n) / size - 0.5, v = (y + (sy + 0.5) / n) / size - 0.5;
          for (const s of list) {
            const dx = Math.cos(s.angle), dy = Math.sin(s.angle);
            const along = u * dx + v * dy, across = Math.abs(-u * dy + v * dx);
            if (along < s.from || along > s.to) continue;
            if (across > 0.0015 + 0.008 * along) continue;
            const at = (y * size + x) * 3;
            for (let c = 0; c < 3; ++c) rgb[at + c] += s.colour[c] / (n * n);
            break;
          }
        }
      }
    }
  }
  const pixels = Buffer.alloc(size * (size * 3 + 1));
  for (let y = 0; y < size; ++y) {
    pixels[y * (size * 3 + 1)] = 0;
    for (let i = 0; i < size * 3; ++i)
      pixels[y * (size * 3 + 1) + 1 + i] = Math.min(255, Math.round(rgb[y * size * 3 + i]));
  }
  return pixels;
}

function crc32(bytes) {
  let c = ~0;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; ++k) c = (c >>> 1) ^ (0xEDB88320 & -(c & 1));
  }
  return ~c >>> 0;
}

function chunk(kind, body) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(kind, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
  return Buffer.concat([head, body, crc]);
}

function png(size) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8;  // bits per channel
  header[9] = 2;  // RGB
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
                        chunk('IDAT', zlib.deflateSync(draw(size), { level: 9 })),
                        chunk('IEND', Buffer.alloc(0))]);
}

for (const size of [192, 512]) {
  const file = path.join(out, `icon-${size}.png`);
  fs.writeFileSync(file + '.tmp', png(size));
  fs.renameSync(file + '.tmp', file);
  console.log(`warpfield: wrote ${path.relative(process.cwd(), file)}`);
}
