// SPDX-License-Identifier: GPL-2.0-or-later
// The page as a release puts it on a server: in a sub-folder of a site, flying, taking keys,
// offline after the first visit, with its cache and service worker kept to its own folder.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  fixtures, launchBrowser, openPage, runNative, site, startServer, traceDifference,
} from './harness.mjs';

const viewport = { width: 1280, height: 720 };
const folder = '/games/warpfield';

// The page's files: the release's web zip when WARPFIELD_WEB_ZIP names one, else the build.
let root = site, unpacked = null;
if (process.env.WARPFIELD_WEB_ZIP) {
  unpacked = fs.mkdtempSync(path.join(os.tmpdir(), 'warpfield-web-zip-'));
  const unzip = spawnSync('unzip', ['-q', process.env.WARPFIELD_WEB_ZIP, '-d', unpacked], { encoding: 'utf8' });
  assert.equal(unzip.status, 0, unzip.stderr);
  const [top] = fs.readdirSync(unpacked);
  root = path.join(unpacked, top);
}

describe(`the page served under ${folder}/`, () => {
  let server, browser;
  before(async () => {
    server = await startServer(root, { prefix: folder });
    browser = await launchBrowser(viewport);
  });
  after(async () => {
    await browser?.close();
    server?.close();
    if (unpacked) fs.rmSync(unpacked, { recursive: true, force: true });
  });

  test('flies the native flight, takes a key, and asks for nothing outside its folder', async () => {
    const native = runNative(path.join(fixtures, 'flight.txt'), ['$64']);
    fs.rmSync(native.dir, { recursive: true, force: true });
    const page = await openPage(browser.context,
                                `${server.url}${folder}/?script=/fixtures/flight.txt&count=$64&fps=0`);
    await page.waitForFunction(() => window.warpfield.ended === 'end', null, { timeout: 60000 });
    const lines = await page.evaluate(() => window.warpfieldTrace);
    assert.equal(lines.length, native.lines.length);
    for (let i = 0; i < lines.length; ++i)
      assert.equal(traceDifference(lines[i], native.lines[i]), null, `frame ${i}`);
    assert.match(await page.textContent('#colophon'), /^warpfield \d+\.\d+\.\d+, free software/);
    await page.close();

    const live = await openPage(browser.context, `${server.url}${folder}/?count=$64&trace=1`);
    await live.waitForFunction(() => window.warpfield.frames > 5);
    await live.click('#screen');
    const before = await live.evaluate(() => JSON.parse(window.warpfieldTrace.at(-1)).speed);
    await live.keyboard.down('ShiftRight');
    await live.waitForFunction(from => JSON.parse(window.warpfieldTrace.at(-1)).speed > from,
                               before, { timeout: 15000 });
    await live.keyboard.up('ShiftRight');
    const outside = [...server.requests.keys()].filter(name => !name.startsWith(`${folder}/`) &&
                                                               !name.startsWith('/fixtures/'));
    assert.deepEqual(outside, [], 'asked outside its folder');
    assert.deepEqual(live.problems, []);
    await live.close();
  });

  test('offline after the first visit, its worker scoped to its folder', async () => {
    const context = await launchBrowser(viewport);
    try {
      const page = await openPage(context.context, `${server.url}${folder}/`);
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 15000 });
      const scope = await page.evaluate(async () => (await navigator.serviceWorker.ready).scope);
      assert.equal(new URL(scope).pathname, `${folder}/`);
      await page.waitForFunction(() => window.warpfield.frames > 10);
      await context.context.setOffline(true);
      await page.reload();
      await page.waitForFunction(() => window.warpfield.frames > 30, null, { timeout: 15000 });
      assert.deepEqual(page.problems, []);
    } finally {
      await context.close();
    }
  });
});
