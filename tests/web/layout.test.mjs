// SPDX-License-Identifier: GPL-2.0-or-later
// The page's layout at desktop and phone sizes: everything in the first view, nothing covered, no shift.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openPage, startServer } from './harness.mjs';

// WARPFIELD_SHOTS=dir also saves a screenshot of each size there (docs/ keeps two of them).
const shots = process.env.WARPFIELD_SHOTS;

let server;
before(async () => { server = await startServer(); });
after(() => server?.close());

const sizes = [
  { name: 'desktop-1280x720', viewport: { width: 1280, height: 720 }, touch: false, ratio: 1 },
  { name: 'desktop-1440x900', viewport: { width: 1440, height: 900 }, touch: false, ratio: 1 },
  { name: 'phone-390x844', viewport: { width: 390, height: 844 }, touch: true, ratio: 3 },
];

// What must be in the first view: the screen, every control, and the key list: the Shift keys,
// the arrows, Esc and the F-keys on a desktop, the labelled pads on a phone. For each, its box
// and whether the point at its centre hits it (or a part of it).
function firstView(touch) {
  const items = [['screen', document.getElementById('screen')]];
  for (const e of document.querySelectorAll('#controls button, #controls input, #controls label'))
    items.push([`control ${e.id || e.textContent}`, e]);
  if (touch) {
    for (const e of document.querySelectorAll('#pads button'))
      items.push([`pad ${e.textContent.trim() || e.getAttribute('aria-label')}`, e]);
  } else {
    const wanted = /Shift|Arrow|Esc|^F([1-9]|10)\b/;
    for (const dt of document.querySelectorAll('#key-list dt')) {
      if (!wanted.test(dt.textContent)) continue;
      items.push([`key ${dt.textContent}`, dt]);
      items.push([`meaning of ${dt.textContent}`, dt.nextElementSibling]);
    }
  }
  return items.map(([name, e]) => {
    const r = e.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return { name, box: [r.left, r.top, r.right, r.bottom], hit: !!hit && (hit === e || e.contains(hit)) };
  });
}

describe('the first view holds the screen, the controls and the keys, none covered', () => {
  for (const size of sizes) {
    test(`at ${size.viewport.width} x ${size.viewport.height}${size.touch ? ', a phone' : ''}`, async t => {
      const browser = await launchBrowser(size.viewport, {
        deviceScaleFactor: size.ratio, hasTouch: size.touch, isMobile: size.touch,
      });
      try {
        const page = await openPage(browser.context, `${server.url}/`);
        await page.waitForFunction(() => window.warpfield.frames > 30);
        const { width, height } = size.viewport;
        const items = await page.evaluate(firstView, size.touch);
        const outside = items.filter(({ box: [l, t2, r, b] }) =>
          l < -0.5 || t2 < -0.5 || r > width + 0.5 || b > height + 0.5 || r - l < 1 || b - t2 < 1);
        assert.deepEqual(outside.map(i => `${i.name} at ${i.box.map(Math.round)}`), [],
                         'not in the first view');
        assert.deepEqual(items.filter(i => !i.hit).map(i => i.name), [], 'covered by something else');
        const overlaps = [];
        for (let i = 0; i < items.length; ++i) {
          for (let j = i + 1; j < items.length; ++j) {
            const [a, b] = [items[i].box, items[j].box];
            if (a[0] < b[2] - 0.5 && b[0] < a[2] - 0.5 && a[1] < b[3] - 0.5 && b[1] < a[3] - 0.5)
              overlaps.push(`${items[i].name} / ${items[j].name}`);
          }
        }
        assert.deepEqual(overlaps, [], 'boxes that overlap');
        assert.equal(await page.isVisible('#pads'), size.touch, 'touch pads shown or missing');
        const scroll = await page.evaluate(() => [window.scrollX, window.scrollY,
                                                  document.documentElement.scrollWidth]);
        assert.deepEqual(scroll, [0, 0, width], 'the page scrolled or is wider than the window');
        const screen = items[0].box;
        t.diagnostic(`screen ${Math.round(screen[2] - screen[0])} x ${Math.round(screen[3] - screen[1])} ` +
                     `CSS pixels; ${items.length} items in view`);
        if (shots) await page.screenshot({ path: path.join(shots, `page-${size.name}.png`) });
        assert.deepEqual(page.problems, []);
      } finally {
        await browser.close();
      }
    });
  }

  test('nothing moves while the page loads: the screen\'s box is sized before the first paint',
       async () => {
    for (const size of sizes) {
      const browser = await launchBrowser(size.viewport, {
        deviceScaleFactor: size.ratio, hasTouch: size.touch, isMobile: size.touch,
      });
      try {
        const page = await browser.context.newPage();
        await page.addInitScript(() => {
          window.shifts = [];
          new PerformanceObserver(list => {
            for (const entry of list.getEntries())
              window.shifts.push({ value: entry.value,
                                   nodes: entry.sources.map(s => s.node?.id || s.node?.nodeName) });
          }).observe({ type: 'layout-shift', buffered: true });
        });
        await page.goto(`${server.url}/`);
        await page.waitForFunction(() => window.warpfield.frames > 70);
        assert.deepEqual(await page.evaluate(() => window.shifts), [], size.name);
      } finally {
        await browser.close();
      }
    }
  });
});
