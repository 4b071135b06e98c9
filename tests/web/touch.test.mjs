// SPDX-License-Identifier: GPL-2.0-or-later
// The touch pads on a phone (touch emulation): several fingers at once, held pads, no scroll or zoom.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { afterCredits, frames, lastLine, launchBrowser, openPage, startServer } from './harness.mjs';

let server, browser, page, cdp;
before(async () => {
  server = await startServer();
  browser = await launchBrowser({ width: 390, height: 844 },
                                { deviceScaleFactor: 3, hasTouch: true, isMobile: true });
  page = await openPage(browser.context, `${server.url}/?trace=1`);
  cdp = await browser.context.newCDPSession(page);
  await afterCredits(page);
});
after(async () => {
  await browser?.close();
  server?.close();
});

// Where a finger goes on an element: its centre, or a point given in fractions of its box.
async function spot(selector, fx = 0.5, fy = 0.5) {
  const box = await page.locator(selector).boundingBox();
  return { x: box.x + fx * box.width, y: box.y + fy * box.height };
}
// The fingers down, by id. touchStart and touchMove give every finger down, as a touch screen
// reports them; touchEnd gives the finger lifted.
const fingers = new Map();
const point = (id, p) => ({ id: Number(id), x: p.x, y: p.y, radiusX: 4, radiusY: 4, force: 1 });
async function touch(type, id, p) {
  fingers.set(id, p);
  await cdp.send('Input.dispatchTouchEvent',
                 { type, touchPoints: [...fingers].map(([i, q]) => point(i, q)) });
}
const down = (id, p) => touch('touchStart', id, p);
const move = (id, p) => touch('touchMove', id, p);
async function lift(id) {
  const p = fingers.get(id);
  fingers.delete(id);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [point(id, p)] });
}
const traceFrom = n => page.evaluate(from => window.warpfieldTrace.slice(from).map(l => JSON.parse(l)), n);
const traceLength = () => page.evaluate(() => window.warpfieldTrace.length);
const pad = code => `#pads button[data-code="${code}"]:not([data-ctrl])`;

describe('the touch pads', () => {
  test('two fingers at once: Right Shift and F8 held, the count rises ten a frame as the speed climbs',
       async () => {
    const from = await traceLength();
    const start = await lastLine(page);
    await down(1, await spot('#faster'));
    await down(2, await spot(pad('F8')));
    await frames(page, 20);
    assert.equal(await page.locator('#pads button.held').count(), 2);
    await lift(2);
    await lift(1);
    await frames(page, 3);
    const lines = await traceFrom(from);
    const rises = lines.map((l, i) => (i ? l.starCount - lines[i - 1].starCount : 0));
    const first = rises.findIndex(r => r !== 0), last = rises.findLastIndex(r => r !== 0);
    // One press a frame from the touch to the lift: every frame in between adds ten stars.
    assert.ok(last - first >= 15, `the count rose in frames ${first} to ${last} only`);
    assert.deepEqual(rises.slice(first, last + 1).filter(r => r !== 10), [], 'a frame without its press');
    assert.ok(lines.at(-1).speed > start.speed, `speed ${lines.at(-1).speed} from ${start.speed}`);
    assert.equal(await page.locator('#pads button.held').count(), 0);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
    assert.equal(await page.isVisible('#fly'), false, 'the pads took the focus from the screen');
  });

  test('of two held pads only the last one pressed repeats, as on a keyboard', async () => {
    await down(1, await spot(pad('F8')));
    await frames(page, 5);
    await down(2, await spot(pad('F9')));
    await frames(page, 10);
    const from = await traceLength();
    await frames(page, 10);
    const falling = await traceFrom(from - 1);
    await lift(2);  // F8 is still held, but does not take up its repeat again
    await frames(page, 3);
    const after = await traceLength();
    await frames(page, 10);
    const still = await traceFrom(after - 1);
    await lift(1);
    const steps = lines => lines.slice(1).map((l, i) => l.starCount - lines[i].starCount);
    assert.deepEqual(steps(falling).filter(d => d !== -10), [], 'F9 did not repeat alone');
    assert.deepEqual(steps(still).filter(d => d !== 0), [], 'F8 repeated again');
  });

  test('the steering pad follows a finger from one direction to the next, with Left Shift held',
       async () => {
    const start = await lastLine(page);
    await down(1, await spot('#slower'));
    await down(2, await spot(pad('ArrowRight')));
    await frames(page, 8);
    const right = await lastLine(page);
    assert.notEqual(right.viewX, start.viewX, 'right did not steer');
    await move(2, await spot(pad('ArrowUp')));  // slides over the pad to up
    await frames(page, 8);
    const up = await lastLine(page);
    assert.notEqual(up.viewY, right.viewY, 'the slide to up did not steer up');
    assert.equal(await page.locator(`${pad('ArrowUp')}.held`).count(), 1);
    assert.equal(await page.locator(`${pad('ArrowRight')}.held`).count(), 0);
    await lift(2);
    await lift(1);
    assert.ok(up.speed < start.speed || start.speed === 0, `speed ${up.speed} from ${start.speed}`);
  });

  test('toggles go once for a tap; Esc ends the flight and the Restart pad flies again', async () => {
    for (const warp of [true, false]) {
      await down(1, await spot(pad('F6')));
      await frames(page, 4);
      await lift(1);
      await frames(page, 2);
      assert.equal((await lastLine(page)).warp, warp);
    }
    await down(1, await spot(pad('Escape')));
    await lift(1);
    await page.waitForFunction(() => window.warpfield.ended === 'esc');
    await down(1, await spot('#pads button[data-action="restart"]'));
    await lift(1);
    await page.waitForFunction(() => window.warpfield.running && window.warpfieldTrace.length > 3);
    assert.equal((await page.evaluate(() => JSON.parse(window.warpfieldTrace[0]))).frame, 0);
  });

  test('drags and a pinch over the screen or the pads neither scroll nor zoom the page', async () => {
    const view = () => page.evaluate(() => [window.scrollY, window.visualViewport.scale]);
    async function drag(from, to) {
      await down(1, from);
      for (let i = 1; i <= 8; ++i)
        await move(1, { x: from.x + (to.x - from.x) * i / 8, y: from.y + (to.y - from.y) * i / 8 });
      await lift(1);
      await page.waitForTimeout(150);
    }
    async function pinch(centre) {
      await down(1, { x: centre.x - 10, y: centre.y });
      await down(2, { x: centre.x + 10, y: centre.y });
      for (let i = 1; i <= 8; ++i) {
        await move(1, { x: centre.x - 10 - 12 * i, y: centre.y - 6 * i });
        await move(2, { x: centre.x + 10 + 12 * i, y: centre.y + 6 * i });
      }
      await lift(2);
      await lift(1);
      await page.waitForTimeout(150);
    }
    // The page is taller than the phone (the full key list comes after the pads): the same
    // drag over the key list does scroll it, so the test would see a scroll.
    const keys = await spot('#keys', 0.5, 0.05);
    await drag(keys, { x: keys.x, y: keys.y - 150 });
    assert.ok((await view())[0] > 20, 'a drag over the key list did not scroll: the test sees nothing');
    await page.waitForTimeout(1500);  // the fling it started runs out
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.waitForFunction(() => window.scrollY === 0);

    for (const [what, from, to] of [
      ['the screen', await spot('#screen', 0.5, 0.8), await spot('#screen', 0.5, 0.1)],
      ['the pads', await spot('#steer', 0.5, 0.9), await spot('#fkeys', 0.5, 0.1)],
      ['the pads, sideways', await spot('#slower'), await spot('#faster')],
    ]) {
      await drag(from, to);
      assert.deepEqual(await view(), [0, 1], `a drag over ${what}`);
    }
    for (const what of ['#screen', '#steer', '#fkeys']) {
      await pinch(await spot(what));
      assert.deepEqual(await view(), [0, 1], `a pinch over ${what}`);
    }
    assert.equal(await page.locator('#pads button.held').count(), 0);
    // Last, as it leaves the page zoomed: the same pinch over the key list does zoom.
    await pinch(await spot('#keys', 0.5, 0.1));
    assert.ok((await view())[1] > 1.05, 'a pinch over the key list did not zoom: the test sees nothing');
    assert.deepEqual(page.problems, []);
  });
});
