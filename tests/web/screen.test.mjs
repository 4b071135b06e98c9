// SPDX-License-Identifier: GPL-2.0-or-later
// The page's screen as a user sees it: sharp at every device pixel ratio, and the host's keys.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  decodePng, deviceScreenshot, fixtures, launchBrowser, openPage, paletteOf, rgbAt, runNative,
  sharpTaps, startServer,
} from './harness.mjs';

let server, native, snapshot, palette;
before(async () => {
  server = await startServer();
  native = runNative(path.join(fixtures, 'flight.txt'), ['$12C']);
  snapshot = decodePng(fs.readFileSync(path.join(native.dir, 'flight-400.png')));
  palette = paletteOf(snapshot);
});
after(() => {
  server?.close();
  if (native) fs.rmSync(native.dir, { recursive: true, force: true });
});

const scriptedFlight = '/index.html?script=/fixtures/flight.txt&count=%2412C&fps=0';
const ended = page => page.waitForFunction(() => window.warpfield.ended === 'end', null,
                                           { timeout: 30000 });
// Two animation frames: the last frame of the flight has been drawn on the canvas.
const drawn = page => page.evaluate(() => new Promise(resolve =>
  requestAnimationFrame(() => requestAnimationFrame(resolve))));

// The colours a bilinear mix of p00, p10, p01, p11 by weights (wx, wy) may give: a rasterizer
// in software takes each weight down to the sixteenth below it, so each weight lies between
// that and its exact value. For each channel the least and the most, as [lo, hi].
function mixRange(p, wx, wy) {
  const near = w => [w, Math.max(0, Math.ceil(16 * w) - 1) / 16];
  const lo = [255, 255, 255], hi = [0, 0, 0];
  for (const x of near(wx)) {
    for (const y of near(wy)) {
      const weights = [(1 - x) * (1 - y), x * (1 - y), (1 - x) * y, x * y];
      [16, 8, 0].forEach((shift, ch) => {
        let v = 0;
        p.forEach((c, i) => { v += ((c >> shift) & 255) * weights[i]; });
        lo[ch] = Math.min(lo[ch], Math.floor(v));
        hi[ch] = Math.max(hi[ch], Math.ceil(v));
      });
    }
  }
  return [lo, hi];
}
const inRange = (rgb, [lo, hi]) => [16, 8, 0].every((shift, ch) => {
  const v = (rgb >> shift) & 255;
  return v >= lo[ch] - 1 && v <= hi[ch] + 1;
});

describe('the screen is sharp at every device pixel ratio: blocks, then one smooth reduction', () => {
  // Each ratio as the flight ends at it, and one where the screen area is made smaller after
  // the end: the whole picture comes again at the new size, not only what changed last.
  const cases = [1, 1.25, 1.5, 2, 3].map(ratio => ({ ratio, resized: null }))
    .concat([{ ratio: 1.5, resized: '430px' }]);
  for (const { ratio, resized } of cases) {
    test(`at ${ratio} device pixels a CSS pixel${resized ? `, resized to ${resized} wide after the end` : ''}, ` +
         'against the native snapshot of frame 400', async t => {
      // A real ratio (as the system's display scale gives it), not an emulated one.
      const browser = await launchBrowser(null, {
        args: [`--force-device-scale-factor=${ratio}`, '--window-size=1000,700'],
      });
      try {
        const page = await openPage(browser.context, server.url + scriptedFlight);
        await ended(page);
        await drawn(page);
        if (resized) {
          const before = await page.evaluate(() => document.getElementById('screen').width);
          await page.evaluate(width => { document.getElementById('frame').style.maxWidth = width; },
                              resized);
          await page.waitForFunction(was => document.getElementById('screen').width < was, before);
          await drawn(page);
        }
        const geometry = await page.evaluate(() => {
          const canvas = document.getElementById('screen');
          const box = canvas.getBoundingClientRect();
          const r = window.devicePixelRatio;
          return { ratio: r, width: canvas.width, height: canvas.height,
                   box: [box.left * r, box.top * r, box.width * r, box.height * r] };
        });
        assert.equal(geometry.ratio, ratio);
        // The canvas box on whole device pixels, its backing store one pixel per device pixel.
        for (const v of geometry.box)
          assert.ok(Math.abs(v - Math.round(v)) < 0.02, `box ${geometry.box} off the device pixels`);
        const [x0, y0, w, h] = geometry.box.map(Math.round);
        assert.deepEqual([geometry.width, geometry.height], [w, h], 'backing store and box differ');
        assert.ok(Math.abs(w * 3 - h * 4) <= 4, `${w} x ${h} is not 4:3`);

        const shot = await deviceScreenshot(page);
        const columns = sharpTaps(640, w), rows = sharpTaps(200, h);
        const screen = (sx, sy) => palette[snapshot.pixels[sy * 640 + sx]];
        const wrongPure = [], wrongMixed = [];
        let mixed = 0;
        for (let y = 0; y < h; ++y) {
          const r = rows[y];
          for (let x = 0; x < w; ++x) {
            const c = columns[x];
            const got = rgbAt(shot, x0 + x, y0 + y);
            if (c.weight === 0 && r.weight === 0) {
              const want = screen(c.a, r.a);
              if (got !== want && wrongPure.length < 5)
                wrongPure.push(`(${x}, ${y}) ${got.toString(16)} for ${want.toString(16)}`);
              continue;
            }
            const corners = [screen(c.a, r.a), screen(c.b, r.a), screen(c.a, r.b), screen(c.b, r.b)];
            if (corners.some(v => v !== corners[0])) ++mixed;
            if (!inRange(got, mixRange(corners, c.weight, r.weight)) && wrongMixed.length < 5)
              wrongMixed.push(`(${x}, ${y}) ${got.toString(16)} for a mix of ` +
                              `${corners.map(v => v.toString(16))} by ${c.weight}, ${r.weight}`);
          }
        }
        assert.deepEqual(wrongPure, [], 'device pixels of one screen pixel alone');
        assert.deepEqual(wrongMixed, [], 'device pixels where two screen pixels meet');

        assert.deepEqual(page.problems, []);
        t.diagnostic(`${w} x ${h} device pixels from blocks of ` +
                     `${Math.ceil(w / 640)} x ${Math.ceil(h / 200)}; ${mixed} of them blended`);
      } finally {
        await browser.close();
      }
    });
  }
});

// The window host's picture of the screen: pixels 2 wide, rows of the 960-high 4:3 picture
// by nearest neighbour.
function shotMismatches(png, pixelAt) {
  const wrong = [];
  for (let y = 0; y < 960 && wrong.length < 5; ++y) {
    const row = Math.floor(((2 * y + 1) * 200) / 1920);
    for (let x = 0; x < 1280 && wrong.length < 5; ++x) {
      const want = pixelAt(x >> 1, row), got = rgbAt(png, x, y);
      if (got !== want) wrong.push(`(${x}, ${y}) ${got.toString(16)} for ${want.toString(16)}`);
    }
  }
  return wrong;
}

async function download(page, press) {
  const [file] = await Promise.all([page.waitForEvent('download'), press()]);
  return { name: file.suggestedFilename(), png: decodePng(fs.readFileSync(await file.path())) };
}

describe('the host\'s keys work while the flight waits between frames', () => {
  let browser;
  before(async () => { browser = await launchBrowser({ width: 1280, height: 720 }); });
  after(async () => { await browser?.close(); });

  test('F11 and Alt+Enter take the screen area to full screen and back, and leave a pause on',
       async () => {
    const page = await openPage(browser.context, `${server.url}/index.html?trace=1`);
    await page.click('#screen');
    await page.waitForFunction(() => window.warpfield.frames > 10);
    await page.keyboard.press('Pause');
    await page.waitForFunction(() => window.warpfield.paused);
    const held = await page.evaluate(() => window.warpfield.frames);
    for (const key of ['F11', 'Alt+Enter']) {
      await page.keyboard.press(key);
      await page.waitForFunction(() => document.fullscreenElement?.id === 'frame');
      // The picture fills the screen at 4:3, still on whole pixels.
      await page.waitForFunction(() => document.getElementById('screen').height === 720);
      assert.equal(await page.evaluate(() => document.getElementById('screen').width), 960);
      await page.keyboard.press(key);
      await page.waitForFunction(() => document.fullscreenElement === null);
    }
    assert.equal(await page.evaluate(() => window.warpfield.paused), true, 'a host key ended the pause');
    assert.equal(await page.evaluate(() => window.warpfield.frames), held, 'frames went on');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('F12 and Print Screen save the screen as the window host\'s 1280 x 960 PNG', async () => {
    const page = await openPage(browser.context, server.url + scriptedFlight);
    await ended(page);
    await page.click('#screen');
    const names = [];
    for (const key of ['F12', 'PrintScreen']) {
      const { name, png } = await download(page, () => page.keyboard.press(key));
      names.push(name);
      assert.deepEqual([png.width, png.height], [1280, 960]);
      assert.deepEqual(shotMismatches(png, (x, y) => palette[snapshot.pixels[y * 640 + x]]), [],
                       `${key}: the picture is not frame 400 of the native run`);
    }
    assert.deepEqual(names, ['warpfield-0001.png', 'warpfield-0002.png']);
    assert.deepEqual(page.problems, []);
    await page.close();
  });
});
