// SPDX-License-Identifier: GPL-2.0-or-later
// What the page's tests stand on: a static server, Debian's Chromium, the native run, PNG reading.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repo = path.resolve(here, '../..');
export const site = path.resolve(process.env.WARPFIELD_SITE || path.join(repo, 'build-web'));
export const nativeBinary =
  path.resolve(process.env.WARPFIELD_BIN || path.join(repo, 'build-webtest/warpfield'));
export const fixtures = path.join(here, 'fixtures');

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.txt': 'text/plain; charset=utf-8', '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};
// Sent gzipped where the browser takes it, as any real host of the page would.
const compressible = new Set(['.html', '.js', '.css', '.wasm', '.txt', '.webmanifest']);

// The page's folder (or root) at / (or at the folder prefix names, as '/games/warpfield', with
// nothing else outside it), the fixtures at /fixtures/, on a free port of the loopback address.
// Each request is counted by its path (requests), and close() also ends open connections, so
// the page can be taken off the network.
export async function startServer(root = site, { prefix = '' } = {}) {
  const requests = new Map();
  const server = http.createServer((request, response) => {
    let name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    requests.set(name, (requests.get(name) || 0) + 1);
    if (prefix && !name.startsWith('/fixtures/')) {
      if (!name.startsWith(`${prefix}/`)) {
        response.writeHead(404).end();
        return;
      }
      name = name.slice(prefix.length);
    }
    if (name.endsWith('/')) name += 'index.html';
    const base = name.startsWith('/fixtures/') ? here : root;
    const file = path.join(base, path.normalize(name));
    if (!file.startsWith(base + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      const headers = {
        'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-store',
      };
      if (compressible.has(path.extname(file)) && /\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
        data = zlib.gzipSync(data);
        headers['Content-Encoding'] = 'gzip';
      }
      response.writeHead(200, headers);
      response.end(data);
    });
  });
  await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    requests,
    close() {
      server.close();
      server.closeAllConnections();
    },
  };
}

function findChromium() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not this name
    }
  }
  throw new Error('no chromium on PATH (apt-get install chromium)');
}

// The flags Chromium needs on a closed network, and without a sandbox only as root.
export function chromiumFlags() {
  const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                 '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) flags.push('--no-sandbox');
  return flags;
}
export const chromiumPath = () => findChromium();

// Debian's Chromium, headless, with a fresh profile that is removed on close. A null viewport
// leaves the window as the flags make it (--window-size, --force-device-scale-factor), with no
// emulation on top.
export async function launchBrowser(viewport, options = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'warpfield-chromium-'));
  const args = [...(options.args || []), ...chromiumFlags()];
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: findChromium(), headless: true, viewport,
    ...(viewport ? { deviceScaleFactor: 1 } : {}), ...options, args,
  });
  return {
    context,
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Runs the native program headless in a fresh folder (where the script's snapshots land), with
// the script if one is given, and returns the trace lines and that folder.
export function runNative(scriptFile, args = []) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'warpfield-native-'));
  const traceFile = path.join(dir, 'trace.jsonl');
  const script = scriptFile ? ['--script', scriptFile] : [];
  const run = spawnSync(nativeBinary, ['--headless', ...script, '--trace', traceFile, ...args],
                        { cwd: dir, encoding: 'utf8' });
  if (run.error) throw run.error;
  if (run.status !== 0) throw new Error(`${nativeBinary} exited ${run.status}: ${run.stderr}`);
  const lines = fs.readFileSync(traceFile, 'utf8').split('\n').filter(line => line !== '');
  return { lines, dir };
}

// Reads a non-interlaced 8-bit PNG of colour type 2 (RGB), 3 (palette) or 6 (RGBA): its size,
// the palette (type 3) and for each pixel its bytes.
export function decodePng(buffer) {
  let at = 8;
  let width = 0, height = 0, type = 0, palette = null;
  const data = [];
  while (at < buffer.length) {
    const length = buffer.readUInt32BE(at);
    const kind = buffer.toString('latin1', at + 4, at + 8);
    const body = buffer.subarray(at + 8, at + 8 + length);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      type = body[9];
      if (body[8] !== 8 || body[12] !== 0) throw new Error('only 8-bit, non-interlaced PNG');
    } else if (kind === 'PLTE') {
      palette = body;
    } else if (kind === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const channels = { 2: 3, 3: 1, 6: 4 }[type];
  if (!channels) throw new Error(`PNG colour type ${type}`);
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = pixels.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? pixels.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? out[i - channels] : 0, b = up[i];
      const c = i >= channels ? up[i - channels] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[i] = v & 0xFF;
    }
  }
  return { width, height, channels, palette, pixels };
}

// The first difference of two trace lines, as "field: page value, native value".
export function traceDifference(pageLine, nativeLine) {
  const a = JSON.parse(pageLine), b = JSON.parse(nativeLine);
  for (const key of new Set([...Object.keys(a), ...Object.keys(b)]))
    if (JSON.stringify(a[key]) !== JSON.stringify(b[key]))
      return `${key}: page ${JSON.stringify(a[key])}, native ${JSON.stringify(b[key])}`;
  return pageLine === nativeLine ? null : 'same fields, other text';
}

// A page of the context at the address given, with the page's errors collected in .problems.
export async function openPage(context, url) {
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', error => problems.push(error.message));
  page.on('console', message => {
    if (message.type() === 'error') problems.push(message.text());
  });
  page.problems = problems;
  await page.goto(url);
  return page;
}

// Waits until the page has shown n more frames.
export async function frames(page, n) {
  const now = await page.evaluate(() => window.warpfield.frames);
  await page.waitForFunction(target => window.warpfield.frames >= target, now + n);
}

// The last trace line, parsed.
export const lastLine = page => page.evaluate(() => JSON.parse(window.warpfieldTrace.at(-1)));

// Waits for the end of the opening credits, after which the panel changes only by the keys.
export function afterCredits(page) {
  return page.waitForFunction(() => window.warpfieldTrace.length > 0 &&
                                    JSON.parse(window.warpfieldTrace.at(-1)).creditsY === -10,
                              null, { timeout: 30000 });
}

// The 16 colours of a palette PNG as 0xRRGGBB numbers.
export function paletteOf(png) {
  const colours = [];
  for (let i = 0; i < 16; ++i)
    colours.push((png.palette[3 * i] << 16) | (png.palette[3 * i + 1] << 8) | png.palette[3 * i + 2]);
  return colours;
}

// How a picture of `out` device pixels shows `size` screen pixels by the sharp rule: the screen
// enlarged by the smallest whole number that reaches `out`, then reduced by a straight
// (bilinear) filter. For each device pixel the screen pixel a, and b mixed in by weight (0 for
// none); the weight is rest / den exactly.
export function sharpTaps(size, out) {
  const blocks = Math.max(1, Math.ceil(out / size));
  const texels = size * blocks, den = 2 * out;
  const taps = [];
  for (let i = 0; i < out; ++i) {
    const num = (2 * i + 1) * texels - out;  // the sample's place from the first texel's centre
    if (num <= 0) { taps.push({ a: 0, b: 0, weight: 0 }); continue; }
    const t = Math.floor(num / den), rest = num % den;
    if (t >= texels - 1) { taps.push({ a: size - 1, b: size - 1, weight: 0 }); continue; }
    const a = Math.floor(t / blocks), b = Math.floor((t + 1) / blocks);
    taps.push(a === b || rest === 0 ? { a, b: a, weight: 0 } : { a, b, weight: rest / den });
  }
  return taps;
}

// A PNG's pixel at (x, y) as 0xRRGGBB.
export function rgbAt(png, x, y) {
  const at = (y * png.width + x) * png.channels;
  return (png.pixels[at] << 16) | (png.pixels[at + 1] << 8) | png.pixels[at + 2];
}

// The whole viewport as the device shows it: device pixels, no scaling.
export async function deviceScreenshot(page) {
  const cdp = await page.context().newCDPSession(page);
  const { data } = await cdp.send('Page.captureScreenshot', { format: 'png' });
  await cdp.detach();
  return decodePng(Buffer.from(data, 'base64'));
}
