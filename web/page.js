// The page's side of the flight: settings, the canvas, keys, sound, the controls and test hooks.
'use strict';

(function () {
  const kWidth = 640, kHeight = 200;
  // PcKeyKind values, as WebKeyDown returns them.
  const kKindNone = 0, kKindFullScreen = 5, kKindScreenshot = 6;

  const params = new URLSearchParams(location.search);
  function whole(name, fallback, max) {
    if (!params.has(name)) return fallback;
    const n = Number(params.get(name));
    return Number.isInteger(n) && n >= 0 && n <= max ? n : fallback;
  }
  const settings = {
    fps: whole('fps', 70, 1000),            // 0: unpaced
    volume: whole('volume', 75, 100),       // the speaker's level, as --volume
    filter: params.get('filter') !== 'off', // the paper cone's sound, as --speaker-filter
    frames: whole('frames', 0, 4294967295), // the flight ends after this frame; 0: no end
    trace: params.has('script') || params.has('frames') || params.get('trace') === '1',
  };
  const scriptUrl = params.get('script') || '';

  const canvas = document.getElementById('screen');
  const frame = document.getElementById('frame');
  const context = canvas.getContext('2d', { alpha: false });
  const statusLine = document.getElementById('status');
  const countField = document.getElementById('count');
  const muteButton = document.getElementById('mute');
  const soundHint = document.getElementById('sound-hint');
  countField.value = params.get('count') || '';

  // What a test reads: the trace lines, how far the flight is, and the timings.
  const trace = [];
  const state = {
    trace,
    frames: 0,         // frames shown
    running: false,    // a flight is on the screen
    ended: null,       // 'esc', 'end' or 'exit' once a flight has ended
    firstFrameMs: null,
    audio: { state: 'off', ready: false, rate: 0, peak: 0, frames: 0, underruns: 0 },
    fps() { return framesPerSecond(); },
  };
  window.warpfield = state;
  window.warpfieldTrace = trace;

  function say(text, isError) {
    statusLine.textContent = text;
    statusLine.classList.toggle('error', !!isError);
  }

  // ---- the screen ------------------------------------------------------------------------

  // Whole device pixels across where that fills most of the width, and rows whole too where
  // that keeps 4:3 within 5%; otherwise exact 4:3, still with sharp (nearest) pixels. Out of
  // full screen the status line stays in view below the screen.
  function sizeScreen() {
    const ratio = window.devicePixelRatio || 1;
    const full = document.fullscreenElement === frame;
    const statusRoom = full ? 0 : statusLine.offsetHeight + 16;
    const availableWidth = Math.floor(frame.clientWidth * ratio);
    const availableHeight =
      Math.floor((full ? frame.clientHeight : window.innerHeight - statusRoom) * ratio);
    let width = Math.min(availableWidth, Math.floor(availableHeight * 4 / 3));
    let height = Math.round(width * 3 / 4);
    for (let k = Math.floor(availableWidth / kWidth); k >= 1; --k) {
      const rows = Math.round(2.4 * k);
      const h = Math.abs(rows / (2.4 * k) - 1) <= 0.05 ? rows * kHeight : Math.round(480 * k);
      if (h > availableHeight) continue;
      if (kWidth * k >= 0.85 * width) {
        width = kWidth * k;
        height = h;
      }
      break;
    }
    canvas.style.width = width / ratio + 'px';
    canvas.style.height = height / ratio + 'px';
  }
  window.addEventListener('resize', sizeScreen);
  document.addEventListener('fullscreenchange', sizeScreen);
  sizeScreen();

  let image = null;
  const presentTimes = new Float64Array(71);
  function present(pointer) {
    if (!image) {
      // The screen's RGBA words stay where they are: the flight's memory never grows.
      image = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, pointer, kWidth * kHeight * 4),
                            kWidth, kHeight);
    }
    context.putImageData(image, 0, 0);
    const now = performance.now();
    if (state.firstFrameMs === null) state.firstFrameMs = now;
    presentTimes[state.frames % presentTimes.length] = now;
    state.frames++;
  }
  function framesPerSecond() {
    const n = presentTimes.length;
    if (state.frames < n) return null;
    const last = presentTimes[(state.frames - 1) % n], first = presentTimes[state.frames % n];
    return (n - 1) * 1000 / (last - first);
  }

  function saveScreen() {
    canvas.toBlob(blob => {
      if (!blob) return;
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = 'warpfield.png';
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    }, 'image/png');
  }

  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (frame.requestFullscreen) frame.requestFullscreen().catch(() => {});
  }

  // ---- waiting between frames ------------------------------------------------------------

  // A zero wait still gives the page its turn, without the timers' 4 ms floor.
  const channel = new MessageChannel();
  const woken = [];
  channel.port1.onmessage = () => { const wake = woken.shift(); if (wake) wake(); };
  function wait(ms) {
    return new Promise(resolve => {
      if (ms > 0) setTimeout(resolve, ms);
      else { woken.push(resolve); channel.port2.postMessage(0); }
    });
  }

  // ---- sound -----------------------------------------------------------------------------

  const audio = {
    context: null, node: null, ready: false, muted: false,
    start() {
      if (this.context) {
        if (this.context.state === 'suspended') this.context.resume();
        return;
      }
      const AudioContextClass = window.AudioContext || window.webkitAudioContext;
      if (!AudioContextClass || !window.AudioWorkletNode) {
        soundHint.textContent = 'This browser has no AudioWorklet: no sound.';
        return;
      }
      // The synthesiser makes 48 kHz; the browser converts for the device if it must.
      this.context = new AudioContextClass({ latencyHint: 'interactive', sampleRate: 48000 });
      state.audio.state = this.context.state;
      this.context.onstatechange = () => { state.audio.state = this.context.state; };
      Promise.all([this.context.audioWorklet.addModule('speaker-worklet.js'),
                   fetch('speaker.wasm').then(r => {
                     if (!r.ok) throw new Error('speaker.wasm: ' + r.status);
                     return r.arrayBuffer();
                   })])
        .then(([, bytes]) => {
          this.node = new AudioWorkletNode(this.context, 'pc-speaker', {
            numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1],
            processorOptions: { bytes, fps: settings.fps || 70, volume: settings.volume,
                                filter: settings.filter },
          });
          this.node.port.onmessage = e => this.report(e.data);
          this.node.connect(this.context.destination);
          this.node.port.postMessage({ mute: this.muted });
          soundHint.textContent = '';
        })
        .catch(error => {
          soundHint.textContent = 'No sound: ' + error.message;
        });
    },
    report(message) {
      if (message.ready) {
        this.ready = true;
        state.audio.ready = true;
        state.audio.rate = message.rate;
      }
      if ('peak' in message) {
        state.audio.peak = message.peak;
        state.audio.frames = message.frames;
        state.audio.underruns = message.underruns;
      }
    },
    // A frame's tone changes (hz, 0 for silence, and the star steps begun before each), its
    // star steps and its bells, to the worklet.
    frame(pointer, count, stride, frameSteps, bellPointer, bellCount) {
      // Every frame goes, with or without changes: the worklet renders the frame's share.
      if (!this.ready) return;
      const hz = new Uint16Array(count), steps = new Uint32Array(count);
      const heap16 = Module.HEAPU16, heap32 = Module.HEAPU32;
      for (let i = 0; i < count; ++i) {
        hz[i] = heap16[(pointer + i * stride) >> 1];
        steps[i] = heap32[(pointer + i * stride + 4) >> 2];
      }
      const bells = Module.HEAPU32.slice(bellPointer >> 2, (bellPointer >> 2) + bellCount);
      this.node.port.postMessage({ hz, steps, frameSteps, bells },
                                 [hz.buffer, steps.buffer, bells.buffer]);
    },
    setMuted(muted) {
      this.muted = muted;
      if (this.node) this.node.port.postMessage({ mute: muted });
      muteButton.setAttribute('aria-pressed', String(muted));
      muteButton.textContent = muted ? 'Unmute' : 'Mute';
    },
  };
  // Browsers let a page sound only after a gesture: the first click or key starts it.
  const startSound = () => audio.start();
  window.addEventListener('pointerdown', startSound, true);
  window.addEventListener('keydown', startSound, true);
  muteButton.addEventListener('click', () => audio.setMuted(!audio.muted));

  // The volume slider, as --volume: it starts at the query's ?volume= and moves the level live.
  const volumeSlider = document.getElementById('volume');
  if (volumeSlider) {
    volumeSlider.value = String(settings.volume);
    volumeSlider.addEventListener('input', () => {
      settings.volume = Number(volumeSlider.value);
      if (audio.node) audio.node.port.postMessage({ volume: settings.volume });
    });
  }

  // ---- keys ------------------------------------------------------------------------------

  let runtimeReady = false;
  function modifiers(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
           (e.getModifierState && e.getModifierState('CapsLock') ? 8 : 0) |
           (e.getModifierState && e.getModifierState('NumLock') ? 16 : 0);
  }
  canvas.addEventListener('keydown', e => {
    if (!runtimeReady || e.metaKey) return;  // the system's own shortcuts
    if (state.ended === 'esc' || state.ended === 'end') {
      if ((e.code === 'Enter' || e.code === 'NumpadEnter') && !e.altKey) {
        e.preventDefault();
        restart();
        return;
      }
    }
    const kind = Module.ccall('WebKeyDown', 'number', ['string', 'number'], [e.code, modifiers(e)]);
    if (kind === kKindFullScreen) toggleFullScreen();
    if (kind === kKindScreenshot && !e.repeat) saveScreen();
    // Every key the PC knew is the flight's (F5 must not reload, Space must not scroll), but
    // Tab still moves the focus and Ctrl or Alt with a letter or digit stays the browser's.
    const browsers = e.code === 'Tab' ||
      ((e.ctrlKey || e.altKey) && /^(Key|Digit)/.test(e.code));
    if (kind !== kKindNone && !browsers) e.preventDefault();
  });
  canvas.addEventListener('keyup', e => {
    if (runtimeReady) Module.ccall('WebKeyUp', null, ['string'], [e.code]);
  });
  canvas.addEventListener('blur', () => { if (runtimeReady) Module._WebReleaseKeys(); });
  canvas.addEventListener('pointerdown', () => canvas.focus());

  // ---- flights, restarts and the end -----------------------------------------------------

  let restartWaiter = null;
  function restart() {
    if (state.ended === 'exit') {
      const url = new URL(location.href);
      if (countField.value) url.searchParams.set('count', countField.value);
      else url.searchParams.delete('count');
      location.assign(url);
      return;
    }
    trace.length = 0;
    if (restartWaiter) {
      const go = restartWaiter;
      restartWaiter = null;
      go();
    } else if (runtimeReady) {
      Module._WebRestart();
    }
    canvas.focus();
  }
  document.getElementById('controls').addEventListener('submit', e => {
    e.preventDefault();
    restart();
  });

  // ---- the flight's module ---------------------------------------------------------------

  let scriptText = '';
  let lastConsoleLine = '';
  // The program's exit unwinds its stack with an ExitStatus, which is no error of the page's.
  const isExit = reason => reason && reason.name === 'ExitStatus';
  window.addEventListener('unhandledrejection', e => { if (isExit(e.reason)) e.preventDefault(); });
  window.addEventListener('error', e => { if (isExit(e.error)) e.preventDefault(); });
  window.Module = {
    wfSettings: settings,
    wfText(which) { return which === 0 ? countField.value : which === 1 ? scriptText : scriptUrl; },
    wfPresent: present,
    wfSound(pointer, count, stride, frameSteps, bells, bellCount) {
      audio.frame(pointer, count, stride, frameSteps, bells, bellCount);
    },
    wfWait: wait,
    wfTraceLine(line) { trace.push(line); },
    wfScreenOpened() {
      state.running = true;
      state.ended = null;
      say('');
    },
    wfScreenClosed() { state.running = false; },
    wfFlightEnded(how, last) {
      state.ended = how === 1 ? 'esc' : 'end';
      say((how === 1 ? 'The flight is over (Esc).' : `The flight ended after frame ${last}.`) +
          ' Press Enter or Restart to fly again.');
      return new Promise(resolve => { restartWaiter = resolve; });
    },
    wfError(line) { say(line, true); },
    wfExited(code) {
      state.running = false;
      state.ended = 'exit';
      say(`The program ended with exit code ${code}` + (lastConsoleLine ? ` (${lastConsoleLine})` : '') +
          '. Press Restart to load it again.', code !== 0);
    },
    print(text) { console.log(text); },
    // The program's console lines (the graphics error, ^C after Ctrl+Break).
    printErr(text) {
      lastConsoleLine = text;
      console.warn(text);
    },
    onAbort(what) { say('The flight stopped: ' + what, true); },
    onRuntimeInitialized() { runtimeReady = true; },
  };

  function loadFlight() {
    const tag = document.createElement('script');
    tag.src = 'flight.js';
    tag.onerror = () => say('Could not load flight.js.', true);
    document.body.appendChild(tag);
  }
  if (scriptUrl) {
    fetch(scriptUrl)
      .then(r => {
        if (!r.ok) throw new Error(r.status + ' ' + r.statusText);
        return r.text();
      })
      .then(text => { scriptText = text; loadFlight(); })
      .catch(error => say('Could not load the script ' + scriptUrl + ': ' + error.message, true));
  } else {
    loadFlight();
  }
  canvas.focus();
})();
