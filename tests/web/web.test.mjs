// SPDX-License-Identifier: GPL-2.0-or-later
// The page in headless Chromium: its trace and screen against the native headless run, real keys, sound.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  afterCredits, decodePng, fixtures, frames, lastLine, launchBrowser, openPage as open, paletteOf,
  runNative, startServer, traceDifference,
} from './harness.mjs';

const viewport = { width: 1280, height: 720 };

let server, browser;
before(async () => {
  server = await startServer();
  browser = await launchBrowser(viewport);
});
after(async () => {
  await browser?.close();
  server?.close();
});

const openPage = query => open(browser.context, `${server.url}/index.html${query}`);

// The screen the page shows as palette indices, one hex digit a pixel ('x' for a colour not in
// the palette), over the rectangle given (the whole screen by default).
function canvasIndices(page, palette, area = { x: 0, y: 0, width: 640, height: 200 }) {
  return page.evaluate(([colours, a]) => {
    const data = window.warpfield.screenPixels(a.x, a.y, a.width, a.height);
    const index = new Map(colours.map((rgb, i) => [rgb, i.toString(16)]));
    const out = new Array(a.width * a.height);
    for (let i = 0; i < out.length; ++i)
      out[i] = index.get((data[4 * i] << 16) | (data[4 * i + 1] << 8) | data[4 * i + 2]) ?? 'x';
    return out.join('');
  }, [palette, area]);
}

// The first pixel where two index strings of the 640-wide screen differ.
function firstDifference(a, b) {
  for (let i = 0; i < a.length; ++i)
    if (a[i] !== b[i]) return `(${i % 640}, ${Math.floor(i / 640)}): page ${a[i]}, native ${b[i]}`;
  return null;
}

describe('a scripted flight in the page is the native headless flight', () => {
  const cases = [
    { name: 'a paced flight through the keys, 300 stars given as $12C',
      script: 'flight.txt', count: '$12C', query: '', native: [], snap: 'flight-400.png' },
    { name: 'an unpaced flight of 2900 stars through the warp zone and two wraps',
      script: 'wrap.txt', count: '2900', query: '&fps=0&frames=1400',
      native: ['--frames', '1400'], snap: 'wrap-1400.png' },
  ];
  for (const c of cases) {
    describe(c.name, () => {
      let page, native, snapshot, palette;
      before(async () => {
        native = runNative(path.join(fixtures, c.script), [...c.native, c.count]);
        snapshot = decodePng(fs.readFileSync(path.join(native.dir, c.snap)));
        palette = paletteOf(snapshot);
        page = await openPage(`?script=/fixtures/${c.script}&count=${encodeURIComponent(c.count)}${c.query}`);
        await page.waitForFunction(() => window.warpfield.ended === 'end', null,
                                   { timeout: 60000 });
      });
      after(async () => {
        await page?.close();
        if (native) fs.rmSync(native.dir, { recursive: true, force: true });
      });

      test('its trace is identical, frame for frame', async t => {
        const lines = await page.evaluate(() => window.warpfieldTrace);
        for (let i = 0; i < Math.min(lines.length, native.lines.length); ++i)
          if (lines[i] !== native.lines[i])
            assert.fail(`frame ${i}: ${traceDifference(lines[i], native.lines[i])}`);
        assert.equal(lines.length, native.lines.length, 'frames traced');
        assert.deepEqual(page.problems, []);
        const timing = await page.evaluate(() => ({ first: window.warpfield.firstFrameMs,
                                                    fps: window.warpfield.fps() }));
        t.diagnostic(`${lines.length} frames; first frame ${timing.first.toFixed(0)} ms after ` +
                     `navigation; ${timing.fps.toFixed(2)} frames a second at the end`);
      });

      test('the canvas holds the snapshot of the last frame', async () => {
        const indices = await canvasIndices(page, palette);
        const expected = Array.from(snapshot.pixels, v => v.toString(16)).join('');
        assert.equal(firstDifference(indices, expected), null);
      });
    });
  }
});

describe('the autopilot in the page', () => {
  test('?autopilot=SEED flies the native autopilot\'s flight, frame for frame', async () => {
    const seed = '20270102', last = 6000;
    const native = runNative(null, [`--autopilot=${seed}`, '--frames', String(last)]);
    fs.rmSync(native.dir, { recursive: true, force: true });
    const page = await openPage(`?autopilot=${seed}&fps=0&frames=${last}`);
    assert.equal(await page.getAttribute('#autopilot', 'aria-pressed'), 'true');
    await page.waitForFunction(() => window.warpfield.ended === 'end', null, { timeout: 60000 });
    const lines = await page.evaluate(() => window.warpfieldTrace);
    for (let i = 0; i < Math.min(lines.length, native.lines.length); ++i)
      if (lines[i] !== native.lines[i])
        assert.fail(`frame ${i}: ${traceDifference(lines[i], native.lines[i])}`);
    assert.equal(lines.length, last + 1, 'frames traced');
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('the Autopilot button takes the flight up, and a key of the person\'s takes it back', async () => {
    const page = await openPage('?trace=1');
    await page.click('#screen');
    await afterCredits(page);
    await page.click('#autopilot');
    assert.equal(await page.getAttribute('#autopilot', 'aria-pressed'), 'true');
    const seed = await page.evaluate(() => window.warpfield.autopilot);
    assert.match(seed, /^[0-9]+$/);
    assert.equal(new URL(page.url()).searchParams.get('autopilot'), seed, 'the link has the seed');
    await frames(page, 5);
    const before = await lastLine(page);
    await page.keyboard.press('ArrowUp');
    await page.waitForFunction(() =>
      document.getElementById('autopilot').getAttribute('aria-pressed') === 'false');
    await frames(page, 3);
    // The key did what it does: one step up (the autopilot waits a while before its first).
    assert.ok((await lastLine(page)).viewY > before.viewY, 'the Up key steered');
    assert.equal(await page.evaluate(() => window.warpfield.autopilot), '');
    assert.equal(new URL(page.url()).searchParams.has('autopilot'), false);
    assert.deepEqual(page.problems, []);
    await page.close();
  });
});

describe('the page as a screen saver', () => {
  test('?screensaver=1 flies itself, silent; the first click is full screen, a key leaves it', async () => {
    const page = await openPage('?screensaver=1&autopilot=77&trace=1');
    await page.waitForFunction(() => window.warpfield.frames > 5);
    assert.equal(await page.getAttribute('#autopilot', 'aria-pressed'), 'true');
    assert.equal(await page.getAttribute('#mute', 'aria-pressed'), 'true', 'silent unless asked');
    await page.click('#screen');
    await page.waitForFunction(() => document.fullscreenElement?.id === 'frame');
    await page.keyboard.press('ArrowUp');
    await page.waitForFunction(() => document.fullscreenElement === null);
    await frames(page, 3);
    // The press only left full screen: the autopilot still has the flight.
    assert.equal(await page.evaluate(() => window.warpfield.autopilot), '77');
    assert.deepEqual(page.problems, []);
    await page.close();

    const own = await openPage('?screensaver=1&trace=1');
    await own.waitForFunction(() => window.warpfield.frames > 5);
    assert.match(await own.evaluate(() => window.warpfield.autopilot), /^[0-9]+$/, 'a seed of its own');
    await own.close();
  });
});

describe('a flight flown with real keys', () => {
  let page, palette;
  // Field f of the panel: its digits stand at x = 100 f + 40 in the top rows.
  const field = f => ({ x: 100 * f + 40, y: 0, width: 40, height: 9 });

  before(async () => {
    const native = runNative(path.join(fixtures, 'flight.txt'), ['$12C']);
    palette = paletteOf(decodePng(fs.readFileSync(path.join(native.dir, 'flight-400.png'))));
    fs.rmSync(native.dir, { recursive: true, force: true });
    page = await openPage('?trace=1');
    await page.evaluate(() => {
      window.keptAcrossKeys = true;
      window.prevented = [];
      window.addEventListener('keydown', e => window.prevented.push([e.code, e.defaultPrevented]));
    });
    await page.click('#screen');  // the focus, and the gesture that lets sound start
    // After the opening credits the speed stands still, so the panel changes only by the keys.
    await afterCredits(page);
  });
  after(async () => {
    assert.deepEqual(page.problems, []);
    await page?.close();
  });

  test('F4 and an arrow key, then Ctrl+Right, change the panel on the canvas', async () => {
    const x = await canvasIndices(page, palette, field(0));
    const enlarge = await canvasIndices(page, palette, field(4));
    await page.keyboard.press('F4');
    await frames(page, 3);
    const picking = await lastLine(page);  // the box is out, or has already picked its star
    assert.ok(picking.selecting || picking.starMarked, 'F4 did not start a selection');
    await page.keyboard.press('ArrowRight');
    await frames(page, 3);
    assert.notEqual((await lastLine(page)).viewX, 0);
    assert.notEqual(await canvasIndices(page, palette, field(0)), x, 'the X field did not change');
    await page.keyboard.press('Control+ArrowRight');
    await frames(page, 3);
    assert.equal((await lastLine(page)).enlarge, 9);
    assert.notEqual(await canvasIndices(page, palette, field(4)), enlarge,
                    'the ENLARGE field did not change');
  });

  test('every other key of the flight reaches it, by the browser\'s key codes', async () => {
    const flips = field => (a, b) => b[field] === !a[field];
    const moves = (...fields) => (a, b) => fields.every(f => b[f] !== a[f]);
    const cases = [
      ['F8', (a, b) => b.starCount === a.starCount + 10],
      ['F9', (a, b) => b.starCount === a.starCount - 10],
      ['F10', flips('panelHidden')], ['F10', flips('panelHidden')],
      ['F6', flips('warp')], ['F6', flips('warp')],
      ['ArrowUp', moves('viewY')], ['ArrowDown', moves('viewY')],
      ['End', moves('viewX', 'viewY')], ['PageDown', moves('viewX', 'viewY')],
      ['Control+ArrowLeft', (a, b) => b.enlarge < a.enlarge],
      ['F3', flips('starMarked')],
      ['F7', (a, b) => !a.following && b.following],
    ];
    for (const [key, check] of cases) {
      const before = await lastLine(page);
      await page.keyboard.press(key);
      await frames(page, 3);
      const after = await lastLine(page);
      const changed = Object.keys(after).filter(f => after[f] !== before[f] && f !== 'frame')
        .map(f => `${f} ${before[f]} -> ${after[f]}`);
      assert.ok(check(before, after), `${key} did not act; changed: ${changed.join(', ')}`);
    }
  });

  test('the page takes from the browser exactly the flight\'s keys and its own', async () => {
    // [key, taken]: the flight's keys (Shift with an F-key too: no reload by Shift+F5 in a
    // flight), the host's (each pressed twice, so the page ends as it was), and keys that keep
    // their browser meaning: zoom, the address bar, tabs, back, reload, and keys the flight
    // does not know.
    const cases = [
      ['ShiftLeft', true], ['ShiftRight', true], ['Shift+F5', true],
      ['F1', true], ['F5', true], ['F10', true], ['Space', true],
      ['ArrowDown', true], ['PageUp', true], ['Home', true], ['End', true],
      ['Control+ArrowLeft', true], ['Control+ArrowUp', true], ['Pause', true], ['KeyA', false],
      ['KeyP', true], ['KeyP', true], ['KeyH', true], ['KeyH', true],
      ['F11', true], ['F11', true], ['Alt+Enter', true], ['Alt+Enter', true],
      ['F12', true], ['PrintScreen', true],
      ['Control+Minus', false], ['Control+Equal', false], ['Control+KeyL', false],
      ['Control+PageDown', false], ['Control+F5', false], ['Alt+ArrowLeft', false],
      ['Digit1', false], ['Enter', false], ['Tab', false],
    ];
    const wrong = [];
    for (const [key, taken] of cases) {
      await page.evaluate(() => { window.prevented.length = 0; });
      await page.keyboard.press(key);
      const code = key.split('+').at(-1);
      const seen = await page.evaluate(c => window.prevented.filter(([k]) => k === c), code);
      if (seen.length !== 1 || seen[0][1] !== taken)
        wrong.push(`${key}: ${seen.length ? (seen[0][1] ? 'taken' : 'passed') : 'not seen'}`);
      if (!await page.evaluate(() => window.warpfield.paused)) await frames(page, 1);
    }
    assert.deepEqual(wrong, []);
    const result = await page.evaluate(() => ({ kept: window.keptAcrossKeys, scrollY: window.scrollY,
                                                full: document.fullscreenElement }));
    assert.equal(result.kept, true, 'the page was reloaded or left');
    assert.equal(result.scrollY, 0, 'the page scrolled');
    assert.equal(result.full, null, 'still in full screen');
    assert.equal((await lastLine(page)).speed, 0, 'F5 did not stop the flight');
    await page.click('#fly');  // the focus back from Tab
  });

  test('held Shift keys change the speed: right up, left down', async () => {
    await page.keyboard.down('ShiftRight');
    await frames(page, 5);
    await page.keyboard.up('ShiftRight');
    await frames(page, 2);
    const raised = (await lastLine(page)).speed;
    assert.ok(raised > 100, `speed ${raised} after holding right Shift`);
    await page.keyboard.down('ShiftLeft');
    await frames(page, 2);
    await page.keyboard.up('ShiftLeft');
    await frames(page, 2);
    const lowered = (await lastLine(page)).speed;
    assert.ok(lowered < raised, `speed ${lowered} after holding left Shift, from ${raised}`);
  });

  test('F2 sounds the tone through the worklet at 48 kHz; Mute and the slider silence it', async () => {
    const peak = () => page.evaluate(() => window.warpfield.audio.peak);
    await page.waitForFunction(() => window.warpfield.audio.ready, null, { timeout: 10000 });
    await page.keyboard.press('F2');
    await frames(page, 3);
    assert.equal((await lastLine(page)).soundOn, true);
    await page.waitForFunction(() => window.warpfield.audio.peak > 0, null, { timeout: 5000 });
    await page.click('#mute');
    await page.waitForTimeout(1200);  // two of the worklet's reports
    assert.equal(await peak(), 0, 'sound while muted');
    await page.click('#mute');
    await page.waitForFunction(() => window.warpfield.audio.peak > 0, null, { timeout: 5000 });
    assert.equal(await page.evaluate(() => window.warpfield.audio.rate), 48000);
    // The volume slider: at 0 nothing is heard, back up the tone is.
    const slide = value => page.$eval('#volume', (slider, v) => {
      slider.value = String(v);
      slider.dispatchEvent(new Event('input'));
    }, value);
    await slide(0);
    await page.waitForTimeout(1200);
    assert.equal(await peak(), 0, 'sound at volume 0');
    await slide(75);
    await page.waitForFunction(() => window.warpfield.audio.peak > 0, null, { timeout: 5000 });
    await page.click('#screen');
    await page.keyboard.press('F2');
    await frames(page, 3);
    assert.equal((await lastLine(page)).soundOn, false);
  });

  test('Pause holds the flight until the next key', async () => {
    await page.keyboard.press('Pause');
    await page.waitForTimeout(100);  // a frame that was under way when the key came
    const held = await page.evaluate(() => window.warpfield.frames);
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => window.warpfield.frames), held, 'frames went on');
    await page.keyboard.press('KeyA');
    await frames(page, 3);
  });

  test('after a stall (as of a tab in the background) the flight goes on, without racing', async () => {
    // One second in which the page gets no turn, as when a hidden tab's timers are held back.
    const afterStall = await page.evaluate(() => new Promise(resolve => {
      const until = performance.now() + 1000;
      while (performance.now() < until) { /* the page's thread is held */ }
      const from = window.warpfield.frames;
      setTimeout(() => resolve(window.warpfield.frames - from), 150);
    }));
    // About ten frames in 150 ms; catching up the missed seventy would show at once.
    assert.ok(afterStall < 40, `${afterStall} frames in the 150 ms after the stall`);
    await frames(page, 5);
    const numbers = await page.evaluate(() => window.warpfieldTrace.map(l => JSON.parse(l).frame));
    numbers.forEach((n, i) => assert.equal(n, i, 'the trace skipped or repeated a frame'));
  });

  test('Esc ends the flight with a line saying so, and Enter starts it again', async () => {
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.warpfield.ended === 'esc');
    assert.equal((await lastLine(page)).quitRequested, true);
    assert.match(await page.textContent('#status'), /over \(Esc\).*Enter/);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.warpfield.running && window.warpfieldTrace.length > 5);
    assert.equal(JSON.parse(await page.evaluate(() => window.warpfieldTrace[0])).frame, 0);
    assert.equal(await page.textContent('#status'), '');
  });

  test('the star-count field follows the command line\'s rules, and Restart flies anew', async () => {
    await page.fill('#count', ' $64');
    await page.click('#restart');
    await page.waitForFunction(() => window.warpfieldTrace.length >= 120 &&
                                     JSON.parse(window.warpfieldTrace[0]).frame === 0,
                               null, { timeout: 20000 });
    const lines = (await page.evaluate(() => window.warpfieldTrace)).slice(0, 120);
    // The same frames headless, with no keys: a restart leaves nothing of the flight before.
    const native = runNative(null, ['--frames', '119', '$64']);
    fs.rmSync(native.dir, { recursive: true, force: true });
    assert.equal(JSON.parse(lines[0]).starCount, 100);
    for (let i = 0; i < 120; ++i)
      if (lines[i] !== native.lines[i])
        assert.fail(`frame ${i}: ${traceDifference(lines[i], native.lines[i])}`);
  });

  // Last: a break ends the program, which takes a reload to start again.
  test('Ctrl+Pause breaks even a paused flight: ^C and exit code 255', async () => {
    await page.click('#screen');
    await page.keyboard.press('Pause');
    await page.waitForTimeout(100);
    await page.keyboard.down('Control');
    await page.keyboard.press('Pause');
    await page.keyboard.up('Control');
    await page.waitForFunction(() => window.warpfield.ended === 'exit', null, { timeout: 5000 });
    assert.match(await page.textContent('#status'), /exit code 255 \(\^C\)/);
  });
});
