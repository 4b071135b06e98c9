// SPDX-License-Identifier: GPL-2.0-or-later
// The page's controls, the "Click to fly" cover, and the link that carries a flight.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { decodePng, fixtures, frames, launchBrowser, openPage, rgbAt, runNative,
         startServer } from './harness.mjs';

let server, browser;
before(async () => {
  server = await startServer();
  browser = await launchBrowser({ width: 1280, height: 720 },
                                { permissions: ['clipboard-read', 'clipboard-write'] });
});
after(async () => {
  await browser?.close();
  server?.close();
});

const focused = page => page.evaluate(() => document.activeElement?.id || '');
const firstLine = page => page.evaluate(() => JSON.parse(window.warpfieldTrace[0]));
const query = page => page.evaluate(() => Object.fromEntries(new URLSearchParams(location.search)));
// Frames shown over a while, to tell a held flight from one that goes on.
async function framesIn(page, ms) {
  const from = await page.evaluate(() => window.warpfield.frames);
  await page.waitForTimeout(ms);
  return (await page.evaluate(() => window.warpfield.frames)) - from;
}

describe('the controls act, say what they do, and give the keys back to the flight', () => {
  let page;
  before(async () => {
    page = await openPage(browser.context, `${server.url}/index.html?trace=1`);
    await page.click('#screen');
    await page.waitForFunction(() => window.warpfield.frames > 10);
  });
  after(async () => {
    assert.deepEqual(page.problems, []);
    await page?.close();
  });

  test('each control is a button or a field whose name says what it does', async () => {
    for (const name of ['Full screen', 'Screenshot', 'Pause', 'Mute', 'Autopilot', 'Restart',
                        'Copy link']) {
      const button = page.getByRole('button', { name, exact: true });
      assert.equal(await button.count(), 1, name);
      assert.ok(await button.isVisible(), `${name} is not shown`);
    }
    assert.equal(await page.getByLabel('Stars').getAttribute('id'), 'count');
    const volume = page.getByRole('slider', { name: 'Volume', exact: true });
    assert.equal(await volume.getAttribute('id'), 'volume');
    assert.ok(await volume.isVisible(), 'Volume is not shown');
    assert.equal(await volume.inputValue(), '75');
    for (const id of ['pause', 'mute', 'autopilot'])
      assert.equal(await page.getAttribute(`#${id}`, 'aria-pressed'), 'false', id);
  });

  test('Pause holds the flight; pressing it again, or any key, goes on', async () => {
    await page.click('#pause');
    assert.equal(await page.getAttribute('#pause', 'aria-pressed'), 'true');
    assert.equal(await focused(page), 'screen');
    await page.waitForTimeout(100);  // a frame that was under way
    assert.equal(await framesIn(page, 300), 0, 'frames went on while paused');
    await page.click('#pause');
    assert.equal(await page.getAttribute('#pause', 'aria-pressed'), 'false');
    assert.ok(await framesIn(page, 300) > 5, 'the second press did not go on');
    await page.click('#pause');
    await page.keyboard.press('KeyA');  // reaches the flight: the focus stayed on the screen
    assert.equal(await page.getAttribute('#pause', 'aria-pressed'), 'false');
    assert.ok(await framesIn(page, 300) > 5, 'a key did not end the pause');
  });

  test('P pauses and goes on as Pause does; H and Keys show the key list over the screen only', async () => {
    for (const pressed of ['true', 'false']) {
      await page.keyboard.press('KeyP');
      await page.waitForFunction(p => document.getElementById('pause').getAttribute('aria-pressed') === p,
                                 pressed);
    }
    const before = await page.evaluate(() => window.warpfieldTrace.length);
    const overlay = () => page.evaluate(() => {
      const o = document.getElementById('key-overlay');
      return { shown: !o.hidden && o.getBoundingClientRect().width > 0,
               items: o.querySelector('dl')?.innerHTML ?? '',
               pressed: document.getElementById('keys-button').getAttribute('aria-pressed') };
    });
    const list = await page.evaluate(() => document.getElementById('key-list').innerHTML);
    assert.match(list, /<dt>H<\/dt><dd>list the keys over the picture<\/dd>/);
    assert.match(list, /<dt>Pause or P<\/dt>/);
    await page.keyboard.press('KeyH');
    assert.deepEqual(await overlay(), { shown: true, items: list, pressed: 'true' });
    await page.click('#keys-button');
    assert.deepEqual(await overlay(), { shown: false, items: list, pressed: 'false' });
    await page.click('#keys-button');
    assert.equal((await overlay()).shown, true);
    assert.equal(await focused(page), 'screen');
    assert.ok(await framesIn(page, 300) > 5, 'the list held the flight');  // it flies beneath
    await page.keyboard.press('KeyH');
    assert.equal((await overlay()).shown, false);
    assert.ok(await page.evaluate(() => window.warpfieldTrace.length) > before);
  });

  test('Screenshot saves what the screen shows, and Full screen takes the screen area there', async () => {
    await page.click('#pause');  // a still screen to compare with
    const screen = await page.evaluate(() => window.warpfield.screenPixels());
    const [file] = await Promise.all([page.waitForEvent('download'), page.click('#screenshot')]);
    const png = decodePng(fs.readFileSync(await file.path()));
    assert.deepEqual([png.width, png.height], [1280, 960]);
    for (const [x, y] of [[0, 0], [639, 199], [320, 100], [17, 3]]) {
      const at = 4 * (y * 640 + x);
      const want = (screen[at] << 16) | (screen[at + 1] << 8) | screen[at + 2];
      assert.equal(rgbAt(png, 2 * x + 1, Math.floor(4.8 * y + 2)), want, `pixel (${x}, ${y})`);
    }
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement?.id === 'frame');
    assert.equal(await focused(page), 'screen');
    await page.keyboard.press('F11');  // the button is outside the screen area: the key is not
    await page.waitForFunction(() => document.fullscreenElement === null);
    await page.keyboard.press('KeyA');  // out of the pause
    assert.equal(await page.getAttribute('#pause', 'aria-pressed'), 'false');
  });

  test('Mute shows its state and keeps the address current', async () => {
    const length = await page.evaluate(() => history.length);
    await page.click('#mute');
    assert.equal(await page.getAttribute('#mute', 'aria-pressed'), 'true');
    assert.equal((await query(page)).mute, '1');
    assert.equal(await focused(page), 'screen');
    await page.click('#mute');
    assert.equal(await page.getAttribute('#mute', 'aria-pressed'), 'false');
    assert.equal((await query(page)).mute, undefined);
    assert.equal(await page.evaluate(() => history.length), length, 'the address was pushed, not replaced');
  });

  test('the Volume slider follows the mouse, keeps the address current and gives the keys back',
       async () => {
    const box = await page.locator('#volume').boundingBox();
    const y = box.y + box.height / 2;
    // Pressed near its left end and dragged to the middle: the level is what the thumb shows.
    await page.mouse.move(box.x + box.width * 0.1, y);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.3, y, { steps: 4 });
    await page.mouse.move(box.x + box.width / 2, y, { steps: 4 });
    assert.equal(await page.isVisible('#fly'), false, '"Click to fly" over the screen mid-drag');
    await page.mouse.up();
    const value = Number(await page.inputValue('#volume'));
    assert.ok(Math.abs(value - 50) <= 3, `volume ${value} with the thumb in the middle`);
    assert.equal((await query(page)).volume, String(value));
    await page.waitForFunction(() => document.activeElement?.id === 'screen');
    assert.equal(await page.isVisible('#fly'), false);
    // Reached with Tab, its own keys move it and stay its own.
    await page.focus('#volume');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await page.inputValue('#volume'), String(value - 1));
    assert.equal((await query(page)).volume, String(value - 1));
    assert.equal(await focused(page), 'volume');
    // Back at 75, the default, the address leaves it out.
    await page.$eval('#volume', slider => {
      slider.value = '75';
      slider.dispatchEvent(new Event('input'));
      slider.dispatchEvent(new Event('change'));
    });
    assert.equal((await query(page)).volume, undefined);
    await page.click('#fly');  // the screen lost the keys to the slider
    assert.equal(await focused(page), 'screen');
  });

  test('the Stars field and Restart fly anew with that count, and keep the address current', async () => {
    await page.fill('#count', '250');
    assert.equal((await query(page)).count, '250');
    await page.press('#count', 'Enter');
    await page.waitForFunction(() => window.warpfieldTrace.length > 3);
    assert.deepEqual([(await firstLine(page)).frame, (await firstLine(page)).starCount], [0, 250]);
    assert.equal(await focused(page), 'screen');
    await frames(page, 5);
    await page.click('#restart');
    await page.waitForFunction(() => window.warpfieldTrace.length > 0 &&
                                     JSON.parse(window.warpfieldTrace[0]).frame === 0);
    assert.equal(await focused(page), 'screen');
    assert.equal((await query(page)).count, '250');
  });

  test('Copy link puts the address of this flight on the clipboard', async () => {
    await page.click('#copy-link');
    await page.waitForFunction(() => /copied/i.test(document.getElementById('status').textContent));
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    assert.equal(copied, await page.evaluate(() => location.href));
    const params = Object.fromEntries(new URL(copied).searchParams);
    assert.deepEqual(params, { trace: '1', count: '250', fps: '70' });
    assert.equal(await focused(page), 'screen');
  });

  test('"Click to fly" lies over the screen once it loses the focus; a click brings the keys back',
       async () => {
    assert.equal(await page.isVisible('#fly'), false);
    await page.click('#count');
    await page.waitForSelector('#fly', { state: 'visible' });
    assert.equal(await page.textContent('#fly'), 'Click to fly');
    const onTop = await page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)?.id;
    });
    assert.equal(onTop, 'fly');
    await page.click('#fly');
    await page.waitForSelector('#fly', { state: 'hidden' });
    assert.equal(await focused(page), 'screen');
    const before = (await page.evaluate(() => JSON.parse(window.warpfieldTrace.at(-1)))).starCount;
    await page.keyboard.press('F8');
    await frames(page, 3);
    assert.equal((await page.evaluate(() => JSON.parse(window.warpfieldTrace.at(-1)))).starCount,
                 before + 10, 'F8 did not reach the flight');
  });
});

describe('a link carries the flight', () => {
  test('?count=300&fps=35&mute=1 flies 300 stars, 35 frames a second, muted', async t => {
    const page = await openPage(browser.context, `${server.url}/?count=300&fps=35&mute=1&trace=1`);
    await page.waitForFunction(() => window.warpfield.fps() !== null, null, { timeout: 10000 });
    const fps = await page.evaluate(() => window.warpfield.fps());
    assert.ok(Math.abs(fps - 35) < 2, `${fps} frames a second`);
    assert.equal((await firstLine(page)).starCount, 300);
    assert.equal(await page.inputValue('#count'), '300');
    assert.equal(await page.getAttribute('#mute', 'aria-pressed'), 'true');
    t.diagnostic(`${fps.toFixed(2)} frames a second`);
    await page.close();
  });

  test('a changed flight\'s copied link, opened, flies that flight; the test settings stay', async () => {
    const page = await openPage(browser.context,
                                `${server.url}/index.html?script=/fixtures/flight.txt&frames=50&fps=0`);
    await page.waitForFunction(() => window.warpfield.ended === 'end');
    await page.fill('#count', '$64');
    await page.click('#mute');
    await page.click('#restart');
    await page.click('#copy-link');
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    assert.deepEqual(Object.fromEntries(new URL(copied).searchParams),
                     { script: '/fixtures/flight.txt', frames: '50', fps: '0', count: '$64', mute: '1' });
    await page.close();
    const again = await openPage(browser.context, copied);
    await again.waitForFunction(() => window.warpfield.ended === 'end');
    const lines = await again.evaluate(() => window.warpfieldTrace.map(l => JSON.parse(l)));
    assert.deepEqual([lines.length, lines[0].starCount], [51, 100]);
    assert.equal(await again.inputValue('#count'), '$64');
    assert.equal(await again.getAttribute('#mute', 'aria-pressed'), 'true');
    await again.close();
  });

  test('?volume=40&filter=off is heard so, and stays in the copied link', async t => {
    const script = path.join(fixtures, 'tone.txt');
    // The loudest sample of the same flight as --volume 40 --speaker-filter off writes it, and
    // as the other settings would: the swing where the tone starts sets it.
    const loudest = (volume, filter) => {
      const { dir } = runNative(script, ['--frames', '400', '--volume', String(volume),
                                         '--speaker-filter', filter, '--wav', 'sound.wav']);
      const wav = fs.readFileSync(path.join(dir, 'sound.wav'));
      fs.rmSync(dir, { recursive: true, force: true });
      let at = 12;
      while (wav.toString('latin1', at, at + 4) !== 'data') at += 8 + wav.readUInt32LE(at + 4);
      let peak = 0;
      for (let i = at + 8; i + 1 < wav.length; i += 2) peak = Math.max(peak, Math.abs(wav.readInt16LE(i)));
      return peak / 32768;
    };
    const want = loudest(40, 'off');
    const others = [loudest(40, 'on'), loudest(75, 'off')];
    const page = await openPage(browser.context,
                                `${server.url}/?script=/fixtures/tone.txt&frames=400&volume=40&filter=off`);
    await page.click('#screen');  // the gesture that lets the page sound
    assert.equal(await page.inputValue('#volume'), '40');
    await page.evaluate(() => {
      window.loudest = 0;
      setInterval(() => { window.loudest = Math.max(window.loudest, window.warpfield.audio.peak); }, 50);
    });
    await page.waitForFunction(() => window.warpfield.ended === 'end', null, { timeout: 20000 });
    await page.waitForTimeout(1200);  // the last frames' sound and its report
    const heard = await page.evaluate(() => window.loudest);
    t.diagnostic(`loudest sample ${heard.toFixed(4)}, native ${want.toFixed(4)} ` +
                 `(filter on ${others[0].toFixed(4)}, volume 75 ${others[1].toFixed(4)})`);
    assert.ok(Math.abs(heard - want) < 0.08 * want, `loudest sample ${heard}, native ${want}`);
    for (const other of others) assert.ok(Math.abs(other - want) > 0.15 * want, 'settings that sound alike');
    await page.click('#copy-link');
    const copied = new URL(await page.evaluate(() => navigator.clipboard.readText()));
    assert.equal(copied.searchParams.get('volume'), '40');
    assert.equal(copied.searchParams.get('filter'), 'off');
    assert.deepEqual(page.problems, []);
    await page.close();
  });
});
