// SPDX-License-Identifier: GPL-2.0-or-later
// What the page takes from its link and its script, by the program's own rules and limits, and
// the trace it keeps however long it flies.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, nativeBinary, openPage, runNative, site, startServer } from './harness.mjs';

let server, browser;
before(async () => {
  server = await startServer();
  browser = await launchBrowser({ width: 1280, height: 720 });
});
after(async () => {
  await browser?.close();
  server?.close();
});

const status = page => page.evaluate(() => document.getElementById('status').textContent);

describe('the link\'s values follow their options\' rules', () => {
  // Each refused: the line says why, and the flight never loads.
  const refused = [
    ['?fps=', "bad value '' for fps: a whole number from 0 to 1000"],
    ['?volume=', "bad value '' for volume: a whole number from 0 to 100"],
    ['?fps=0x10', "bad value '0x10' for fps: a whole number from 0 to 1000"],
    ['?volume=1e3', "bad value '1e3' for volume: a whole number from 0 to 100"],
    ['?volume=-0', "bad value '-0' for volume: a whole number from 0 to 100"],
    ['?frames=0&trace=1', "bad value '0' for frames: a whole number of frames, 1 or more"],
    ['?filter=of', "bad value 'of' for filter: on or off"],
    ['?mute=', "bad value '' for mute: 1 or 0, yes or no, true or false, on or off"],
    ['?fps=7%1b%5b2J', "bad value '7\\x1b[2J' for fps: a whole number from 0 to 1000"],
    ['?autopilot=18446744073709551616',
     "bad value '18446744073709551616' for autopilot: a seed from 0 to 18446744073709551615, or yes or no"],
  ];
  for (const [query, line] of refused) {
    test(`${query} is refused with one line`, async () => {
      const page = await openPage(browser.context, `${server.url}/${query}`);
      await page.waitForFunction(() => !/^Loading/.test(document.getElementById('status').textContent));
      assert.equal(await status(page), line);
      assert.equal(await page.evaluate(() => window.warpfield.running), false);
      assert.equal(await page.evaluate(() => document.querySelector('script[src="flight.js"]')),
                   null, 'the flight was loaded');
      await page.close();
    });
  }

  test('leading zeros count for nothing and a switch takes its words, as on the command line', async () => {
    const page = await openPage(browser.context,
                                `${server.url}/?volume=040&fps=035&frames=0003&mute=yes`);
    await page.waitForFunction(() => window.warpfield.ended === 'end', null, { timeout: 30000 });
    assert.equal(await page.inputValue('#volume'), '40');
    assert.equal(await page.getAttribute('#mute', 'aria-pressed'), 'true', 'mute=yes');
    assert.equal(await page.evaluate(() => window.warpfieldTrace.length), 4);
    assert.deepEqual(page.problems, []);
    await page.close();
  });
});

describe('a script has the program\'s limits, with its messages', () => {
  // The page's files and the scripts, made here, in one folder served on its own.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'warpfield-scripts-'));
  let scripts;
  // A key for each of many frames: a script the program flies, of about 6 MiB.
  const large = Array.from({ length: 600000 }, (_, i) => `${i + 1} key Up\n`).join('');
  // Over the 16 MiB the program takes.
  const tooLarge = large.repeat(3);
  before(async () => {
    for (const name of fs.readdirSync(site)) fs.symlinkSync(path.join(site, name), path.join(dir, name));
    fs.writeFileSync(path.join(dir, 'large.txt'), large);
    fs.writeFileSync(path.join(dir, 'too-large.txt'), tooLarge);
    scripts = await startServer(dir);
  });
  after(() => {
    scripts?.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  test('a script of 6 MiB flies as the program flies it', async () => {
    assert.ok(large.length > 6 * 1024 * 1024);
    const native = runNative(path.join(dir, 'large.txt'), ['--frames', '30']);
    fs.rmSync(native.dir, { recursive: true, force: true });
    const page = await openPage(browser.context, `${scripts.url}/?script=/large.txt&frames=30&fps=0`);
    await page.waitForFunction(() => window.warpfield.ended !== null ||
                                     document.getElementById('status').classList.contains('error'),
                               null, { timeout: 60000 });
    assert.equal(await page.evaluate(() => window.warpfield.ended), 'end', await status(page));
    assert.deepEqual(await page.evaluate(() => window.warpfieldTrace), native.lines);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('a script over 16 MiB is refused with the program\'s line', async () => {
    assert.ok(tooLarge.length > 16 * 1024 * 1024);
    const file = path.join(dir, 'too-large.txt');
    const native = spawnSync(nativeBinary, ['--headless', '--script', file], { encoding: 'utf8' });
    assert.equal(native.status, 2);
    assert.equal(native.stderr, `warpfield: ${file}: a script is at most 16777216 bytes long\n`);
    const page = await openPage(browser.context, `${scripts.url}/?script=/too-large.txt`);
    await page.waitForFunction(() => !/^Loading/.test(document.getElementById('status').textContent),
                               null, { timeout: 60000 });
    assert.equal(await status(page), `/too-large.txt: ${native.stderr.split(': ').at(-1).trim()}`);
    assert.equal(await page.evaluate(() => window.warpfieldTrace.length), 0);
    assert.deepEqual(page.problems, []);
    await page.close();
  });
});

test('an unpaced traced flight keeps its last lines, not every line', async () => {
  const page = await openPage(browser.context, `${server.url}/?fps=0&trace=1`);
  await page.click('#screen');
  await page.waitForFunction(() => window.warpfield.frames > 25000, null, { timeout: 120000 });
  const kept = await page.evaluate(() => window.warpfieldTrace.map(line => JSON.parse(line).frame));
  assert.ok(kept.length >= 10000 && kept.length <= 11000, `${kept.length} lines kept`);
  assert.ok(kept[0] > 10000, `the first kept is frame ${kept[0]}`);
  kept.forEach((frame, i) => assert.equal(frame, kept[0] + i, 'the kept lines run on'));
  assert.deepEqual(page.problems, []);
  await page.close();
});
