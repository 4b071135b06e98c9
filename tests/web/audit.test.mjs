// SPDX-License-Identifier: GPL-2.0-or-later
// Audits others wrote: Lighthouse (desktop and mobile presets) and axe-core (desktop and phone).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { chromiumFlags, chromiumPath, launchBrowser, openPage, startServer } from './harness.mjs';

const require = createRequire(import.meta.url);

// Runs a command beside the test's own server (which has to go on answering), to its end.
function run(command, args, options) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { ...options, stdio: ['ignore', 'pipe', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', chunk => { stderr += chunk; });
    child.stdout.resume();
    const timer = setTimeout(() => child.kill(), options.timeout);
    child.on('error', reject);
    child.on('close', status => {
      clearTimeout(timer);
      resolve({ status, stderr });
    });
  });
}

let server;
before(async () => { server = await startServer(); });
after(() => server?.close());

describe('Lighthouse: at least 95 in every category, and nothing shifts while the page loads', () => {
  for (const preset of ['desktop', 'mobile']) {
    test(`the ${preset} preset`, async t => {
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'warpfield-lighthouse-'));
      try {
        const report = path.join(dir, 'report.json');
        const lighthouse = await run(process.execPath, [
          require.resolve('lighthouse/cli/index.js'), `${server.url}/`,
          ...(preset === 'desktop' ? ['--preset=desktop'] : []),
          '--output=json', `--output-path=${report}`, '--quiet',
          `--chrome-flags=${chromiumFlags().join(' ')}`,
        ], { env: { ...process.env, CHROME_PATH: chromiumPath() }, timeout: 180000 });
        assert.equal(lighthouse.status, 0, lighthouse.stderr);
        const result = JSON.parse(fs.readFileSync(report, 'utf8'));
        const scores = Object.fromEntries(Object.entries(result.categories)
          .map(([name, category]) => [name, Math.round(category.score * 100)]));
        const low = Object.entries(scores).filter(([, score]) => score < 95);
        const failing = Object.values(result.audits)
          .filter(a => a.score !== null && a.score < 0.9 && a.scoreDisplayMode === 'binary')
          .map(a => a.id);
        assert.deepEqual(low, [], `failing audits: ${failing.join(', ')}`);
        assert.deepEqual(Object.keys(scores).sort(),
                         ['accessibility', 'best-practices', 'performance', 'seo']);
        assert.equal(result.audits['cumulative-layout-shift'].numericValue, 0, 'layout shift');
        t.diagnostic(Object.entries(scores).map(([name, score]) => `${name} ${score}`).join(', ') +
                     `; LCP ${result.audits['largest-contentful-paint'].displayValue}`);
      } finally {
        fs.rmSync(dir, { recursive: true, force: true });
      }
    });
  }
});

describe('axe-core: no WCAG 2.1 A or AA violation, and none of its best practices', () => {
  const sizes = [
    { name: 'a desktop, 1280 x 720', viewport: { width: 1280, height: 720 }, options: {} },
    { name: 'a phone, 390 x 844', viewport: { width: 390, height: 844 },
      options: { deviceScaleFactor: 3, hasTouch: true, isMobile: true } },
  ];
  for (const size of sizes) {
    test(`on ${size.name}, flying and with "Click to fly" shown`, async () => {
      const browser = await launchBrowser(size.viewport, size.options);
      try {
        const page = await openPage(browser.context, `${server.url}/`);
        await page.waitForFunction(() => window.warpfield.frames > 10);
        await page.addScriptTag({ path: require.resolve('axe-core/axe.min.js') });
        const audit = () => page.evaluate(async () => {
          const result = await window.axe.run(document, {
            runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'] },
          });
          return result.violations.map(v => `${v.id}: ${v.nodes.map(n => n.target.join(' ')).join(', ')}`);
        });
        assert.deepEqual(await audit(), [], 'flying');
        await page.focus('#count');
        await page.waitForSelector('#fly', { state: 'visible' });
        assert.deepEqual(await audit(), [], 'with "Click to fly"');
        assert.deepEqual(page.problems, []);
      } finally {
        await browser.close();
      }
    });
  }
});
