// SPDX-License-Identifier: GPL-2.0-or-later
// The page installable and offline: its manifest, and a service worker that keeps every file.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { describe, test } from 'node:test';
import { decodePng, launchBrowser, openPage, repo, site, startServer } from './harness.mjs';

const viewport = { width: 1280, height: 720 };

// Waits until the service worker runs the page, and returns its cache's name and paths.
async function cached(page) {
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 15000 });
  return page.evaluate(async () => {
    const names = (await caches.keys()).filter(name => name.startsWith('warpfield-'));
    const cache = await caches.open(names[0]);
    const paths = (await cache.keys()).map(request => new URL(request.url).pathname);
    return { names, paths: paths.sort() };
  });
}

describe('the page installs as an app', () => {
  test('its manifest: a name, standalone, a theme colour and icons that load, with no errors', async () => {
    const server = await startServer();
    const browser = await launchBrowser(viewport);
    try {
      const page = await openPage(browser.context, `${server.url}/`);
      await cached(page);
      const cdp = await browser.context.newCDPSession(page);
      const manifest = await cdp.send('Page.getAppManifest');
      assert.deepEqual(manifest.errors, []);
      const data = JSON.parse(manifest.data);
      assert.equal(data.name, 'warpfield');
      assert.equal(data.display, 'standalone');
      assert.match(data.theme_color, /^#[0-9a-f]{6}$/i);
      assert.equal(await page.getAttribute('meta[name="theme-color"]', 'content'), data.theme_color);
      for (const icon of data.icons) {
        const response = await page.request.get(new URL(icon.src, manifest.url).href);
        assert.equal(response.status(), 200, icon.src);
        assert.equal(response.headers()['content-type'], icon.type);
        const png = decodePng(await response.body());
        assert.equal(`${png.width}x${png.height}`, icon.sizes, icon.src);
      }
      assert.ok(data.icons.some(icon => icon.sizes === '512x512'), 'no 512 x 512 icon');
      const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
      assert.deepEqual(installabilityErrors, []);
      assert.deepEqual(page.problems, []);
    } finally {
      await browser.close();
      server.close();
    }
  });
});

describe('offline', () => {
  test('the first visit keeps every file the page used; a reload with no network flies, with sound',
       async t => {
    const server = await startServer();
    const browser = await launchBrowser(viewport);
    try {
      const page = await openPage(browser.context, `${server.url}/`);
      await page.click('#screen');  // the gesture that loads the sound worklet
      await page.waitForFunction(() => window.warpfield.audio.ready && window.warpfield.frames > 10);
      const { names, paths } = await cached(page);
      assert.equal(names.length, 1, `caches ${names}`);
      const used = [...server.requests.keys()].filter(name => name !== '/sw.js').sort();
      assert.deepEqual(used.filter(name => !paths.includes(name)), [], 'used but not kept');
      for (const file of ['/', '/index.html', '/flight.wasm', '/speaker-worklet.js', '/icon-512.png'])
        assert.ok(paths.includes(file), `${file} not kept`);

      server.close();  // off the network: nothing answers any more
      const failed = [];
      page.on('requestfailed', request => failed.push(request.url()));
      page.on('response', response => {
        if (!response.ok()) failed.push(`${response.url()} ${response.status()}`);
      });
      await page.reload();
      await page.click('#screen');
      await page.waitForFunction(() => window.warpfield.audio.ready && window.warpfield.frames > 30,
                                 null, { timeout: 15000 });
      assert.deepEqual(failed, []);
      assert.deepEqual(page.problems, []);
      t.diagnostic(`${paths.length} paths kept: ${paths.join(' ')}`);
    } finally {
      await browser.close();
      server.close();
    }
  });

  test('a new build replaces the cache: a new name, the new files, the old cache gone', async () => {
    const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'warpfield-site-'));
    fs.cpSync(site, copy, { recursive: true, filter: from => !from.includes(`${path.sep}cmake`) });
    const server = await startServer(copy);
    const browser = await launchBrowser(viewport);
    try {
      const page = await openPage(browser.context, `${server.url}/`);
      const first = await cached(page);

      // The next build: page.js changes, and the build writes the worker again.
      fs.appendFileSync(path.join(copy, 'page.js'), '// the next build\n');
      const files = [...fs.readFileSync(path.join(copy, 'sw.js'), 'utf8')
        .match(/const kFiles = \[(.*)\];/)[1].matchAll(/'([^']+)'/g)].map(m => m[1]).filter(f => f !== './');
      const stamp = spawnSync('cmake', [`-DSITE=${copy}`, `-DSOURCE=${path.join(repo, 'web/sw.js')}`,
                                        `-DFILES=${files.join(',')}`, '-P',
                                        path.join(repo, 'web/stamp_sw.cmake')], { encoding: 'utf8' });
      assert.equal(stamp.status, 0, stamp.stderr);

      await page.reload();  // the browser finds the new worker, which takes over
      const names = () => page.evaluate(async () =>
        (await caches.keys()).filter(name => name.startsWith('warpfield-')));
      for (let tries = 0; ; ++tries) {
        const now = await names();
        if (now.length === 1 && now[0] !== first.names[0]) break;
        assert.ok(tries < 300, `caches ${now} after 60 s`);
        await page.waitForTimeout(200);
      }
      await page.reload();
      const second = await cached(page);
      assert.notEqual(second.names[0], first.names[0]);
      assert.deepEqual(second.paths, first.paths);
      const script = await page.evaluate(() => fetch('page.js').then(r => r.text()));
      assert.ok(script.endsWith('// the next build\n'), 'the page still gets the old page.js');
      await page.waitForFunction(() => window.warpfield.frames > 10);
      assert.deepEqual(page.problems, []);
    } finally {
      await browser.close();
      server.close();
      fs.rmSync(copy, { recursive: true, force: true });
    }
  });
});
