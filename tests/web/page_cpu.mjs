// SPDX-License-Identifier: GPL-2.0-or-later
// The page's cost in the browser beside the floor: the CPU seconds a second the browser's
// processes spend showing the flight, then a canvas of the same size that changes one pixel a
// frame, one after the other in the same headless Chromium (software raster), and their ratio.
// Usage (after scripts/build_web.sh and npm ci --prefix tests/web):
//   node tests/web/page_cpu.mjs --floor FILE [--seconds N] [--count N] [--fps N] [--size WxH]
//                               [--query TEXT] [--rounds N]
// --floor is the floor page (canvas_floor.html, taking ?w=&h=; required), --seconds the measured time of
// each page (default 10, after 2 s of settling), --size the window in CSS pixels (1000x700),
// --query more of the page's address (e.g. volume=0), --rounds how many times the two are
// measured in turn (default 1): on a machine whose load drifts, the ratio of each round pairs
// measurements taken close together, and the middle one of the rounds' ratios is the figure.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { chromiumFlags, chromiumPath, site, startServer } from './harness.mjs';

function fail(line) {
  console.error(`page_cpu: ${line}`);
  process.exit(2);
}

const options = { floor: '', seconds: '10', count: '2900',
                  fps: '70', size: '1000x700', query: '', rounds: '1' };
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) {
  const name = argv[i].replace(/^--/, '');
  if (!(name in options) || !argv[i].startsWith('--')) fail(`unknown argument ${argv[i]}`);
  if (i + 1 >= argv.length) fail(`${argv[i]} needs a value`);
  options[name] = argv[i + 1];
}
const seconds = Number(options.seconds);
if (!(seconds > 0 && seconds <= 600)) fail(`--seconds wants a number from 0 to 600, not '${options.seconds}'`);
const size = /^([1-9][0-9]{1,4})x([1-9][0-9]{1,4})$/.exec(options.size);
if (!size) fail(`--size wants WIDTHxHEIGHT, not '${options.size}'`);
const rounds = Number(options.rounds);
if (!(Number.isInteger(rounds) && rounds >= 1 && rounds <= 50)) fail(`--rounds wants a whole number from 1 to 50, not '${options.rounds}'`);
if (!options.floor) fail('--floor FILE is required: the floor page to measure beside');
if (!fs.existsSync(options.floor)) fail(`no floor page at ${options.floor}`);
if (!fs.existsSync(path.join(site, 'flight.wasm'))) fail(`no page built in ${site}`);

// The CPU seconds so far of every process below this one (the browser and all its helpers).
const tick = 100;  // USER_HZ
function browserCpu() {
  const parent = new Map(), cpu = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(entry)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue;  // gone meanwhile
    }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    parent.set(Number(entry), Number(fields[1]));
    cpu.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / tick);
  }
  let total = 0;
  for (const [pid, seconds] of cpu) {
    for (let p = parent.get(pid); p; p = parent.get(p)) {
      if (p === process.pid) {
        total += seconds;
        break;
      }
    }
  }
  return total;
}

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
async function measure(page) {
  await sleep(2000);
  const frames0 = await page.evaluate(() => (window.warpfield || window.floor).frames);
  const cpu0 = browserCpu(), t0 = performance.now();
  await sleep(seconds * 1000);
  const cpu1 = browserCpu(), t1 = performance.now();
  const frames1 = await page.evaluate(() => (window.warpfield || window.floor).frames);
  const wall = (t1 - t0) / 1000;
  return { cpu: (cpu1 - cpu0) / wall, fps: (frames1 - frames0) / wall };
}

const server = await startServer();
const floorHtml = fs.readFileSync(options.floor);
const floorServer = http.createServer((request, response) => {
  response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
  response.end(floorHtml);
});
await new Promise(resolve => floorServer.listen(0, '127.0.0.1', resolve));

const browser = await chromium.launch({ executablePath: chromiumPath(), headless: true,
                                        args: chromiumFlags() });
try {
  const context = await browser.newContext({ viewport: { width: Number(size[1]), height: Number(size[2]) },
                                             deviceScaleFactor: 1 });
  const query = `count=${options.count}&fps=${options.fps}` + (options.query ? `&${options.query}` : '');
  const show = r => `${r.cpu.toFixed(3)} CPU s/s at ${r.fps.toFixed(1)} frames/s`;
  const ratios = [];
  for (let round = 1; round <= rounds; ++round) {
    const page = await context.newPage();
    await page.goto(`${server.url}/index.html?${query}`);
    await page.waitForFunction(() => window.warpfield.frames > 10, null, { timeout: 30000 });
    const canvas = await page.evaluate(() => {
      const screen = document.getElementById('screen');
      return { w: screen.width, h: screen.height };
    });
    const flight = await measure(page);
    await page.close();

    const floorPage = await context.newPage();
    await floorPage.goto(`http://127.0.0.1:${floorServer.address().port}/canvas_floor.html?w=${canvas.w}&h=${canvas.h}`);
    const floor = await measure(floorPage);
    await floorPage.close();

    const ratio = flight.cpu / floor.cpu;
    ratios.push(ratio);
    if (round === 1) console.log(`canvas ${canvas.w} x ${canvas.h} device pixels, ${seconds} s each`);
    const of = rounds > 1 ? ` (round ${round} of ${rounds})` : '';
    console.log(`page  (${query}): ${show(flight)}${of}`);
    console.log(`floor: ${show(floor)}${of}`);
    if (rounds > 1) console.log(`  ratio ${ratio.toFixed(2)}`);
  }
  ratios.sort((x, y) => x - y);
  const middle = rounds % 2 ? ratios[(rounds - 1) / 2] : (ratios[rounds / 2 - 1] + ratios[rounds / 2]) / 2;
  const spread = rounds > 1 ? ` (rounds from ${ratios[0].toFixed(2)} to ${ratios[rounds - 1].toFixed(2)})` : '';
  console.log(`ratio page / floor: ${middle.toFixed(2)}${spread}`);
} finally {
  await browser.close();
  server.close();
  floorServer.close();
}
