// SPDX-License-Identifier: GPL-2.0-or-later
// The flight as WebAssembly per frame under node beside the native headless run.
//
// Usage: node bench/web/flight_bench.mjs [FRAMES] [STARS]   (defaults 20000 frames, 2900 stars)
// from the source folder, after scripts/build_web.sh and a native build in build/
// (WARPFIELD_SITE and WARPFIELD_BIN choose others). It builds flight_headless in
// build-web/cmake first.
//
// Three runs of the same frames, each the best of a few:
// - flight_headless.js: the flight with the headless host as WebAssembly, as the native
//   `warpfield --headless --frames N STARS` flies it (the ratio printed last), under node's
//   optimising compiler alone (--no-liftoff);
// - the page's own module (flight.js, flight.wasm) unpaced (fps 0) with no trace, its hooks
//   on the Module object doing nothing (no canvas, no sound): the flight and the screen's
//   conversion for the canvas;
// - the native program, whose start-up is taken out by timing a run of one frame too.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = path.resolve(process.env.WARPFIELD_SITE || path.join(repo, 'build-web'));
const native = path.resolve(process.env.WARPFIELD_BIN || path.join(repo, 'build/warpfield'));
const frames = Number(process.argv[2] || 20000);
const stars = String(process.argv[3] || 2900);
const runs = 5;
if (!Number.isInteger(frames) || frames < 1) {
  console.error('web_flight_bench: FRAMES must be a whole number, 1 or more');
  process.exit(2);
}

const cmakeBuild = path.join(site, 'cmake');
// Emscripten's optimiser runs on node with Debian's own node modules, as scripts/build_web.sh says.
const nodePath = ['/usr/share/nodejs', process.env.NODE_PATH].filter(Boolean).join(':');
execFileSync('cmake', ['--build', cmakeBuild, '--target', 'flight_headless', '-j4'],
             { stdio: ['ignore', 'ignore', 'inherit'], env: { ...process.env, NODE_PATH: nodePath } });
const headless = path.join(cmakeBuild, 'page', 'flight_headless.js');
const flightJs = fs.readFileSync(path.join(site, 'flight.js'), 'utf8');
const flightWasm = fs.readFileSync(path.join(site, 'flight.wasm'));

// One flight of the page's module from its first frame to its end: milliseconds.
function wasmFlight() {
  return new Promise((resolve, reject) => {
    let first = null;
    let ended = false;
    let turnDue = false;
    const context = {
      console, performance, setTimeout, clearTimeout, TextDecoder, WebAssembly, URL,
      location: { href: 'http://localhost/' },
    };
    context.window = context;
    context.self = context;
    const Module = {
      wfSettings: { fps: 0, frames, trace: false },
      wfText: which => (which === 0 ? stars : ''),
      wfPresent() { if (first === null) first = performance.now(); },
      wfSound() {},
      wfScheduleTurn() { turnDue = true; },
      wfTraceLine() {},
      wfPaused() {},
      wfScreenOpened() {},
      wfScreenClosed() {},
      wfFlightEnded() {
        ended = true;
        resolve(performance.now() - first);
        return new Promise(() => {});
      },
      wfError: line => reject(new Error(line)),
      wfExited: code => reject(new Error(`the flight exited with ${code}`)),
      print() {},
      printErr() {},
      instantiateWasm(imports, done) {
        WebAssembly.instantiate(flightWasm, imports).then(r => done(r.instance, r.module), reject);
        return {};
      },
      onRuntimeInitialized() {},
    };
    context.Module = Module;
    vm.createContext(context);
    vm.runInContext(flightJs, context);
    // The turns back to back: unpaced, with nothing else to wait for.
    const drive = () => {
      while (turnDue && !ended) {
        turnDue = false;
        Module._WebTurn();
      }
    };
    const started = setInterval(() => {
      if (Module.calledRun) {
        clearInterval(started);
        drive();
      }
    }, 1);
  });
}

function headlessFlight() {
  // Its frames run inside one call, where the engine would keep them in its first tier's code;
  // the page's frames are a call each, and optimised after the first few.
  return Number(execFileSync(process.execPath, ['--no-liftoff', headless, String(frames), stars],
                             { encoding: 'utf8' }));
}

function nativeFlight(n) {
  const start = performance.now();
  execFileSync(native, ['--headless', '--frames', String(n), stars], { stdio: 'ignore' });
  return performance.now() - start;
}

const best = list => Math.min(...list);
const headlessTimes = [], pageTimes = [], nativeTimes = [], nativeStart = [];
for (let r = 0; r < runs; ++r) {
  headlessTimes.push(headlessFlight());
  pageTimes.push(await wasmFlight());
  nativeTimes.push(nativeFlight(frames));
  nativeStart.push(nativeFlight(1));
}
const headlessUs = best(headlessTimes);
const pageUs = (best(pageTimes) * 1000) / frames;
const nativeUs = ((best(nativeTimes) - best(nativeStart)) * 1000) / (frames - 1 || 1);
const us = v => `${v.toFixed(2)} us a frame`;
console.log(`${frames} frames at ${stars} stars, best of ${runs}, node ${process.version}:`);
console.log(`  wasm, headless host (flight_headless.js):        ${us(headlessUs)}`);
console.log(`  wasm, the page's module with the screen for it:  ${us(pageUs)}` +
            ` (${(pageUs / nativeUs).toFixed(2)} x native)`);
console.log(`  native (${path.relative(repo, native)} --headless):            ${us(nativeUs)}`);
console.log(`wasm per frame / native per frame: ${(headlessUs / nativeUs).toFixed(2)}`);
