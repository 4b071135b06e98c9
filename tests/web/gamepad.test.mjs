// SPDX-License-Identifier: GPL-2.0-or-later
// The page's gamepad, navigator.getGamepads stubbed: the flight of the keys each button stands for.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openPage, runNative, startServer, traceDifference } from './harness.mjs';

// What the pad holds while the page reads it before frame F (F from, up to to): buttons by the
// standard gamepad's numbers, the left stick as x and y from -1 to 1. Beside it, the script of
// the keys the same presses stand for, written out by hand.
const kPad = [
  { from: 250, to: 251, buttons: [2] },                  // X
  { from: 260, to: 270, buttons: [7] },                  // RT, held ten frames
  { from: 280, to: 282, buttons: [15] },                 // the d-pad's right, held two frames
  { from: 290, to: 291, buttons: [4] },                  // LB
  { from: 300, to: 301, buttons: [0] },                  // A
  { from: 310, to: 311, buttons: [], stick: [-0.8, -0.8] },  // the stick up and left
  { from: 315, to: 317, buttons: [], stick: [0.3, 0.9] },    // down (and a little right)
  { from: 320, to: 321, buttons: [1] },                  // B
  { from: 330, to: 331, buttons: [6, 7] },               // both triggers
  { from: 335, to: 336, buttons: [6], values: { 6: 0.4 } },  // a trigger less than half way
  { from: 340, to: 341, buttons: [16] },                 // Guide, which stands for nothing
  { from: 350, to: 351, buttons: [8] },                  // Back
];
const kScript = [
  '250 key F4', '260 shift right', '270 shift none', '280 key Right', '281 key Right',
  '290 key CtrlLeft', '300 key F7', '310 key Home', '315 key Down', '316 key Down', '320 key F6',
  '330 shift both', '331 shift none', '350 key Esc', '',
].join('\n');

let server, browser;
before(async () => {
  server = await startServer();
  browser = await launchBrowser({ width: 1280, height: 720 });
  // The stub answers by the frame the page is at: the trace's length.
  await browser.context.addInitScript(pad => {
    navigator.getGamepads = () => {
      const frame = (window.warpfieldTrace || []).length;
      const now = pad.find(p => frame >= p.from && frame < p.to);
      const buttons = Array.from({ length: 17 }, (_, i) => {
        const down = !!now && now.buttons.includes(i);
        const value = down ? (now.values?.[i] ?? 1) : 0;
        return { pressed: value >= 0.5 && down, touched: down, value };
      });
      const stick = now?.stick || [0, 0];
      return [{ id: 'stub', index: 0, connected: true, mapping: 'standard', buttons,
                axes: [stick[0], stick[1], 0, 0], timestamp: frame }, null, null, null];
    };
  }, kPad);
});
after(async () => {
  await browser?.close();
  server?.close();
});

describe('a flight flown with a gamepad', () => {
  let page, native, scriptDir;
  before(async () => {
    scriptDir = fs.mkdtempSync(path.join(os.tmpdir(), 'warpfield-pad-'));
    const script = path.join(scriptDir, 'pad.txt');
    fs.writeFileSync(script, kScript);
    native = runNative(script);
    page = await openPage(browser.context, `${server.url}/index.html?trace=1&fps=0`);
    await page.waitForFunction(() => window.warpfield.ended === 'esc', null, { timeout: 60000 });
  });
  after(async () => {
    await page?.close();
    for (const dir of [native?.dir, scriptDir]) if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  test('its trace is that of the keys the buttons stand for, frame for frame', async () => {
    const lines = await page.evaluate(() => window.warpfieldTrace);
    for (let i = 0; i < Math.min(lines.length, native.lines.length); ++i)
      if (lines[i] !== native.lines[i])
        assert.fail(`frame ${i}: ${traceDifference(lines[i], native.lines[i])}`);
    assert.equal(lines.length, native.lines.length, 'frames traced');
    assert.deepEqual(page.problems, []);
  });

  test('the page lists the buttons with what they do', async () => {
    const items = await page.$$eval('#pad-list dt', dts => dts.map(dt => dt.textContent));
    for (const name of ['RT (held)', 'LB, RB', 'A', 'B', 'X', 'Y', 'Back', 'Start'])
      assert.ok(items.includes(name), `${name} in ${items}`);
  });
});
