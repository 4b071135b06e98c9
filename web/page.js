// SPDX-License-Identifier: GPL-2.0-or-later
// The page's side of the flight: settings and the link, the screen, keys and touch pads, sound, controls.
'use strict';

(function () {
  const kWidth = 640, kHeight = 200;
  // The flight's tick and the synthesiser's rate, as the build wrote them into the page.
  const kPaceDefault = Number(document.documentElement.dataset.tickRate);
  const kSpeakerRate = Number(document.documentElement.dataset.speakerRate);
  const kVolumeDefault = 75;
  // Modifier bits as WebKeyDown takes them.
  const kShift = 1, kCtrl = 2, kAlt = 4, kCapsLock = 8, kNumLock = 16;

  const $ = id => document.getElementById(id);
  const canvas = $('screen');
  const frame = $('frame');
  const statusLine = $('status');
  const countField = $('count');
  const muteButton = $('mute');
  const pauseButton = $('pause');
  const keysButton = $('keys-button');
  const keyOverlay = $('key-overlay');
  const autopilotButton = $('autopilot');
  const flyButton = $('fly');
  const pads = $('pads');

  // ---- settings, and the link that carries them --------------------------------------------

  const params = new URLSearchParams(location.search);
  // Control characters as \xHH, as the program's error lines show them.
  const printable = text => text.replace(/[\x00-\x1f\x7f]/g,
                                         c => '\\x' + c.charCodeAt(0).toString(16).padStart(2, '0'));
  // A parameter refused by its option's rule: the flight does not start, the line says why.
  let refusal = '';
  function refuse(name, text, wanted) {
    if (!refusal) refusal = `bad value '${printable(text)}' for ${name}: ${wanted}`;
  }
  // By the rule of the option it stands for: whole decimal digits only (leading zeros count
  // for nothing), from min to max; nothing after "=" is no number either.
  function whole(name, fallback, min, max, wanted) {
    if (!params.has(name)) return fallback;
    const text = params.get(name);
    const digits = text.replace(/^0+(?=.)/, '');
    const n = /^[0-9]{1,12}$/.test(digits) ? Number(digits) : NaN;
    if (n >= min && n <= max) return n;
    refuse(name, text, wanted);
    return fallback;
  }
  function onOff(name) {
    if (!params.has(name)) return true;
    const text = params.get(name);
    if (text !== 'on' && text !== 'off') refuse(name, text, 'on or off');
    return text !== 'off';
  }
  // A switch as --mute takes its words, and 1 or 0 as the link writes it; off when not given.
  function switchParam(name) {
    if (!params.has(name)) return false;
    const text = params.get(name);
    if (['1', 'yes', 'true', 'on'].includes(text)) return true;
    if (!['0', 'no', 'false', 'off'].includes(text))
      refuse(name, text, '1 or 0, yes or no, true or false, on or off');
    return false;
  }
  // ?autopilot=SEED as --autopilot takes it: a seed from 0 to 2^64 - 1, or yes (a new seed)
  // or no. The seed, as text, when it is on; '' when off.
  const kSeedMost = 18446744073709551615n;
  const newSeed = () => {
    const words = crypto.getRandomValues(new Uint32Array(2));
    return String(((BigInt(words[0]) << 32n) | BigInt(words[1])) % 1000000000n);
  };
  function autopilotParam() {
    if (!params.has('autopilot')) return '';
    const text = params.get('autopilot');
    if (/^[0-9]{1,20}$/.test(text) && BigInt(text) <= kSeedMost) return String(BigInt(text));
    if (['yes', 'true', 'on'].includes(text)) return newSeed();
    if (!['no', 'false', 'off'].includes(text))
      refuse('autopilot', text, 'a seed from 0 to 18446744073709551615, or yes or no');
    return '';
  }
  // ?screensaver=1: the page as a screen saver, flown by the autopilot (the link's seed, or a
  // new one), silent unless ?mute=0 asks for the sound; full screen from the first click or tap,
  // which a press or a tap then leaves.
  const screensaver = switchParam('screensaver');
  const linkSeed = autopilotParam() || (screensaver && !params.has('autopilot') ? newSeed() : '');
  const settings = {
    mute: params.has('mute') ? switchParam('mute') : screensaver,
    fps: whole('fps', kPaceDefault, 0, 1000, 'a whole number from 0 to 1000'),  // 0: unpaced
    // the speaker's level, as --volume
    volume: whole('volume', kVolumeDefault, 0, 100, 'a whole number from 0 to 100'),
    filter: onOff('filter'),  // the paper cone's sound, as --speaker-filter
    // the flight ends after this frame, as --frames; without it no end
    frames: whole('frames', 0, 1, 4294967295, 'a whole number of frames, 1 or more'),
    trace: params.has('script') || params.has('frames') || params.get('trace') === '1',
    autopilot: params.has('script') ? '' : linkSeed,  // a script gives the keys
  };
  const scriptUrl = params.get('script') || '';
  countField.value = params.get('count') || '';

  // The address of this flight: the star count as typed, the pace, mute, and the volume and
  // filter where they differ from the defaults; the test settings (frames, trace, script) stay
  // as they came.
  function flightLink() {
    const url = new URL(location.href);
    const query = url.searchParams;
    if (countField.value !== '') query.set('count', countField.value);
    else query.delete('count');
    query.set('fps', String(settings.fps));
    if (audio.muted) query.set('mute', '1');
    else query.delete('mute');
    if (settings.volume !== kVolumeDefault) query.set('volume', String(settings.volume));
    else query.delete('volume');
    if (!settings.filter) query.set('filter', 'off');
    else query.delete('filter');
    if (state.autopilot !== '') query.set('autopilot', state.autopilot);
    else query.delete('autopilot');
    url.hash = '';
    return url.href;
  }
  function keepLink() {
    history.replaceState(history.state, '', flightLink());
  }

  // What a test reads: the trace lines, how far the flight is, and the timings. The trace keeps
  // the last kTraceKept lines at least (a longer flight's earlier ones go, a thousand at a time),
  // so that an unpaced flight does not fill the memory.
  const kTraceKept = 10000, kTraceDropped = 1000;
  const trace = [];
  const state = {
    trace,
    frames: 0,         // frames shown
    running: false,    // a flight is on the screen
    ended: null,       // 'esc', 'end' or 'exit' once a flight has ended
    paused: false,
    autopilot: settings.autopilot,  // the autopilot's seed while it flies, else ''
    firstFrameMs: null,
    audio: { state: 'off', ready: false, rate: 0, peak: 0, frames: 0, underruns: 0 },
    fps() { return framesPerSecond(); },
    // The flight's own 640 x 200 screen as RGBA bytes, over the rectangle given.
    screenPixels(x = 0, y = 0, width = kWidth, height = kHeight) {
      return Array.from(screenBytes(x, y, width, height));
    },
    drawn: 0,          // pictures drawn on the canvas
  };
  window.warpfield = state;
  window.warpfieldTrace = trace;

  let heldStatus = '';
  let statusTimer = 0;
  function say(text, isError) {
    clearTimeout(statusTimer);
    heldStatus = '';
    statusLine.textContent = text;
    statusLine.classList.toggle('error', !!isError);
  }
  // A passing note (a copied link) that gives the line back to what it said before.
  function note(text) {
    if (!statusTimer) heldStatus = statusLine.textContent;
    clearTimeout(statusTimer);
    statusLine.textContent = text;
    statusTimer = setTimeout(() => {
      statusTimer = 0;
      statusLine.textContent = heldStatus;
    }, 4000);
  }

  // ---- the screen --------------------------------------------------------------------------

  // The visible canvas has one backing pixel per device pixel and shows the screen sharp: as if
  // enlarged by a whole number into blocks, then reduced smoothly to the 4:3 picture, so a
  // block edge blends at most one device pixel. The flight draws that picture itself at the
  // canvas's size, only where the screen changed, and the page puts the boxes that changed on
  // the canvas as they are at the next animation frame: one pass, no scaling by the browser.
  // Not desynchronized, though that would save the compositor work: a display frame then
  // could show some of one frame's boxes and the rest at the next, a torn picture.
  const context = canvas.getContext('2d', { alpha: false });
  let picture = null;  // the flight's picture, as an ImageData on its memory
  let flightLoaded = false;  // the flight's calls may be made
  // The boxes changed since the picture was last put on the canvas, as x0, y0, x1, y1 each;
  // they go at the next animation frame, as many frames as the screen shows between two.
  const kPendingMost = 400;
  let pending = [], pendingAll = false, putWanted = false, pendingPicture = {};

  // The picture at pointer, width x height words: the view is made anew when the flight's
  // memory has grown (a long script, a larger canvas) and its buffer with it.
  function pictureAt(pointer, width, height) {
    if (!picture || picture.data.buffer !== Module.HEAPU8.buffer ||
        picture.data.byteOffset !== pointer || picture.width !== width || picture.height !== height)
      picture = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, pointer, width * height * 4),
                              width, height);
    return picture;
  }
  // The whole picture again, at the canvas's size.
  function drawScreen() {
    if (!flightLoaded) return;
    const w = canvas.width, h = canvas.height;
    const pointer = Module._WebDrawPicture(w, h);
    if (!pointer) return;
    context.putImageData(pictureAt(pointer, w, h), 0, 0);
    pending = [];
    pendingAll = false;
    state.drawn++;
  }
  // The shown screen's RGBA bytes over a rectangle of it, row by row.
  function screenBytes(x, y, width, height) {
    const out = new Uint8ClampedArray(width * height * 4);
    if (!flightLoaded) return out;
    const words = new Uint8ClampedArray(Module.HEAPU8.buffer, Module._WebScreenWords(),
                                        kWidth * kHeight * 4);
    for (let row = 0; row < height; ++row) {
      const from = ((y + row) * kWidth + x) * 4;
      out.set(words.subarray(from, from + width * 4), row * width * 4);
    }
    return out;
  }

  // The largest 4:3 picture in w x h device pixels, centred, as the window host places it.
  function fitPicture(w, h) {
    if (w <= 0 || h <= 0) return { x: 0, y: 0, w: 0, h: 0 };
    let pw, ph;
    if (w * 3 >= h * 4) {
      ph = h;
      pw = Math.min(w, Math.floor((h * 4 + 1) / 3));
    } else {
      pw = w;
      ph = Math.min(h, Math.floor((w * 3 + 2) / 4));
    }
    return { x: Math.floor((w - pw) / 2), y: Math.floor((h - ph) / 2), w: pw, h: ph };
  }

  function setBacking(w, h) {
    if (w === canvas.width && h === canvas.height) return;
    canvas.width = w;  // clears it: draw again at once, not a frame later
    canvas.height = h;
    drawScreen();
  }

  // The canvas on whole device pixels inside the frame: its box and place in CSS pixels are
  // device pixels divided by the ratio, so the browser copies the backing store unscaled.
  let ratioQuery = null;
  function placeScreen() {
    const ratio = window.devicePixelRatio || 1;
    const box = frame.getBoundingClientRect();
    const left = Math.ceil(box.left * ratio - 0.01), top = Math.ceil(box.top * ratio - 0.01);
    const right = Math.floor(box.right * ratio + 0.01);
    const bottom = Math.floor(box.bottom * ratio + 0.01);
    const picture = fitPicture(right - left, bottom - top);
    if (picture.w <= 0 || picture.h <= 0) return;
    const style = canvas.style;
    style.margin = '0';
    style.right = style.bottom = 'auto';
    style.left = `${(left + picture.x) / ratio - box.left}px`;
    style.top = `${(top + picture.y) / ratio - box.top}px`;
    style.width = `${picture.w / ratio}px`;
    style.height = `${picture.h / ratio}px`;
    // The device-pixel box, where the browser reports it, has the last word (below).
    const same = reported && reported.ratio === ratio && reported.width === style.width &&
      reported.height === style.height;
    setBacking(same ? reported.w : picture.w, same ? reported.h : picture.h);
    if (!ratioQuery || ratioQuery.ratio !== ratio) {
      if (ratioQuery) ratioQuery.list.removeEventListener('change', placeScreen);
      ratioQuery = { ratio, list: matchMedia(`(resolution: ${ratio}dppx)`) };
      ratioQuery.list.addEventListener('change', placeScreen);
    }
  }

  let reported = null;  // the last device-pixel box the browser gave, and for what
  const observer = new ResizeObserver(entries => {
    for (const entry of entries) {
      if (entry.target === frame) {
        placeScreen();
      } else if (entry.devicePixelContentBoxSize) {
        // Taken where it agrees with the ratio to a pixel: under some emulations of a ratio
        // the browser reports CSS pixels here.
        const size = entry.devicePixelContentBoxSize[0];
        const ratio = window.devicePixelRatio || 1;
        const w = Math.round(parseFloat(canvas.style.width) * ratio);
        const h = Math.round(parseFloat(canvas.style.height) * ratio);
        const agrees = Math.abs(size.inlineSize - w) <= 1 && Math.abs(size.blockSize - h) <= 1;
        reported = agrees ? { ratio, width: canvas.style.width, height: canvas.style.height,
                              w: size.inlineSize, h: size.blockSize } : null;
        setBacking(agrees ? size.inlineSize : w, agrees ? size.blockSize : h);
      }
    }
  });
  observer.observe(frame);
  try {
    observer.observe(canvas, { box: 'device-pixel-content-box' });
  } catch {
    // an older browser: the box is taken from the ratio alone
  }
  window.addEventListener('resize', placeScreen);
  document.addEventListener('fullscreenchange', placeScreen);
  placeScreen();

  const presentTimes = new Float64Array(71);
  // The changed boxes to the canvas.
  function putChanges() {
    if (!putWanted) return;  // put already, at the end of a frame's turns
    putWanted = false;
    const { pointer, width, height } = pendingPicture;
    if (width !== canvas.width || height !== canvas.height) return;  // drawn whole meanwhile
    const image = pictureAt(pointer, width, height);
    if (pendingAll) {
      context.putImageData(image, 0, 0);
    } else {
      for (let i = 0; i < pending.length; i += 4)
        context.putImageData(image, 0, 0, pending[i], pending[i + 1], pending[i + 2] - pending[i],
                             pending[i + 3] - pending[i + 1]);
    }
    pending = [];
    pendingAll = false;
    state.drawn++;
  }
  function present(pointer, width, height, boxes, count) {
    if (count > 0 && width === canvas.width && height === canvas.height) {
      pendingPicture = { pointer, width, height };
      if (pending.length + 4 * count > 4 * kPendingMost) pendingAll = true;  // a tab at rest
      if (!pendingAll) {
        const box = Module.HEAP32;
        for (let i = boxes >> 2, end = i + 4 * count; i < end; ++i) pending.push(box[i]);
      }
      if (!putWanted) {
        putWanted = true;
        // Inside a frame's turns the picture goes at that frame's end (turnFrame).
        if (!inTurnFrame) requestAnimationFrame(putChanges);
      }
    }
    const now = performance.now();
    if (state.firstFrameMs === null) state.firstFrameMs = now;
    presentTimes[state.frames % presentTimes.length] = now;
    state.frames++;
    repeatHeldPads();
  }
  function framesPerSecond() {
    const n = presentTimes.length;
    if (state.frames < n) return null;
    const last = presentTimes[(state.frames - 1) % n], first = presentTimes[state.frames % n];
    return (n - 1) * 1000 / (last - first);
  }

  // ---- the host's keys: screenshots, full screen and the list of keys ----------------------

  // H, or the Keys button: the key list beside the screen, over it, or taken away. It is the
  // page's own: the flight's screen, its trace and the screenshots never hold it.
  function toggleKeyList() {
    if (!keyOverlay.firstChild) {
      const list = $('key-list').cloneNode(true);
      list.removeAttribute('id');
      list.className = 'key-list';
      keyOverlay.append(list);
    }
    keyOverlay.hidden = !keyOverlay.hidden;
    keysButton.setAttribute('aria-pressed', String(!keyOverlay.hidden));
  }

  // The window host's picture: each pixel 2 wide, the rows of the 4:3 picture 960 high picked
  // by nearest neighbour.
  let shots = 0;
  function saveScreen() {
    const from = new Uint32Array(screenBytes(0, 0, kWidth, kHeight).buffer);
    const width = 2 * kWidth, height = 960;
    const shot = new ImageData(width, height);
    const to = new Uint32Array(shot.data.buffer);
    for (let y = 0; y < height; ++y) {
      const row = Math.floor(((2 * y + 1) * kHeight) / (2 * height)) * kWidth;
      for (let x = 0; x < kWidth; ++x) to[y * width + 2 * x] = to[y * width + 2 * x + 1] = from[row + x];
    }
    const picture = document.createElement('canvas');
    picture.width = width;
    picture.height = height;
    picture.getContext('2d').putImageData(shot, 0, 0);
    const name = `warpfield-${String(++shots).padStart(4, '0')}.png`;
    picture.toBlob(blob => {
      if (!blob) return;
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = name;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, 'image/png');
  }

  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (frame.requestFullscreen) {
      frame.requestFullscreen({ navigationUI: 'hide' }).catch(() => {});
    } else if (frame.webkitRequestFullscreen) {
      frame.webkitRequestFullscreen();
    }
  }

  // ---- the flight's turns -------------------------------------------------------------------

  // The flight flies a frame (or holds a pause) a call of WebTurn and asks for the next call
  // after a wait, in which the page has its turn. A zero wait still gives the page its turn,
  // without the timers' 4 ms floor. While the page is shown, a wait ends at the first
  // animation frame at or after its end: the turns due by then are taken there, one after
  // another, and their picture put on the canvas in the same frame, so that the page's thread
  // wakes once a frame of the display rather than also once a frame of the flight. The
  // flight keeps its own schedule, so its pace stays its own; hidden, the page takes timers.
  const channel = new MessageChannel();
  channel.port1.onmessage = flightTurn;
  let turnDueMs = null;  // when the next turn is due (performance.now), while one waits
  let turnTimer = 0, turnFrameWanted = false, takingTurns = false, inTurnFrame = false;
  function scheduleTurn(ms) {
    if (ms <= 0) {
      channel.port2.postMessage(0);
      return;
    }
    turnDueMs = performance.now() + ms;
    if (!takingTurns) waitForTurn();
  }
  function waitForTurn() {
    if (document.hidden) {
      if (!turnTimer) turnTimer = setTimeout(turnByTimer, Math.max(0, turnDueMs - performance.now()));
    } else if (!turnFrameWanted) {
      turnFrameWanted = true;
      requestAnimationFrame(turnFrame);
    }
  }
  function takeDueTurns() {
    takingTurns = true;
    try {
      while (turnDueMs !== null && turnDueMs <= performance.now()) {
        turnDueMs = null;
        flightTurn();
      }
    } finally {
      takingTurns = false;
    }
    if (turnDueMs !== null) waitForTurn();
  }
  function turnByTimer() {
    turnTimer = 0;
    if (document.hidden) takeDueTurns();  // shown again, the animation frames have the turns
  }
  function turnFrame() {
    turnFrameWanted = false;
    inTurnFrame = true;
    try {
      takeDueTurns();
    } finally {
      inTurnFrame = false;
    }
    if (putWanted) putChanges();
  }
  document.addEventListener('visibilitychange', () => {
    if (turnDueMs !== null) waitForTurn();
  });
  function flightTurn() {
    try {
      pollGamepads();
      Module._WebTurn();
    } catch (error) {
      if (!isExit(error)) throw error;  // the program's exit ends its turns
    }
  }

  // ---- the gamepads: read before each turn, as the keys each button stands for -------------

  // All pads together: the buttons down in the standard gamepad's order (the triggers from half
  // way, as the window takes them) and the left stick pushed furthest; the table of what each
  // stands for is the program's.
  function pollGamepads() {
    if (!runtimeReady || !navigator.getGamepads) return;
    let buttons = 0, x = 0, y = 0;
    for (const pad of navigator.getGamepads()) {
      if (!pad || !pad.connected) continue;
      pad.buttons.forEach((button, i) => {
        const down = i === 6 || i === 7 ? button.value >= 0.5 : button.pressed;
        if (i < 17 && down) buttons |= 1 << i;
      });
      const px = pad.axes[0] || 0, py = pad.axes[1] || 0;
      if (px * px + py * py > x * x + y * y) [x, y] = [px, py];
    }
    const axis = v => Math.max(-32767, Math.min(32767, Math.round(v * 32767)));
    Module._WebPad(buttons, axis(x), axis(y));
  }

  // ---- sound -------------------------------------------------------------------------------

  const audio = {
    context: null, node: null, ready: false, muted: false,
    start() {
      if (this.context) {
        if (this.context.state === 'suspended') this.context.resume();
        return;
      }
      const AudioContextClass = window.AudioContext || window.webkitAudioContext;
      if (!AudioContextClass || !window.AudioWorkletNode) {
        note('This browser has no AudioWorklet: no sound.');
        return;
      }
      // The synthesiser makes kSpeakerRate; the browser converts for the device if it must.
      this.context = new AudioContextClass({ latencyHint: 'interactive', sampleRate: kSpeakerRate });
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
            processorOptions: { bytes, fps: settings.fps || kPaceDefault, volume: settings.volume,
                                filter: settings.filter },
          });
          this.node.port.onmessage = e => this.report(e.data);
          this.node.connect(this.context.destination);
          this.node.port.postMessage({ mute: this.muted });
        })
        .catch(error => note('No sound: ' + error.message));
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
    },
  };
  // Browsers let a page sound only after a gesture: the first click, tap or key starts it.
  const startSound = () => audio.start();
  window.addEventListener('pointerdown', startSound, true);
  window.addEventListener('keydown', startSound, true);
  audio.setMuted(settings.mute);

  // ---- keys into the flight ----------------------------------------------------------------

  let runtimeReady = false;
  let keyName = 0;  // the module's buffer for a key's code
  // Calls straight into the module: they return at once, also while the flight waits between
  // frames (where a ccall would only hand back a promise).
  function writeKeyName(code) {
    const heap = Module.HEAPU8;
    const length = Math.min(code.length, 31);
    for (let i = 0; i < length; ++i) heap[keyName + i] = code.charCodeAt(i) & 0x7F;
    heap[keyName + length] = 0;
  }
  function keyDown(code, modifiers) {
    if (!runtimeReady) return;
    writeKeyName(code);
    Module._WebKeyDown(keyName, modifiers);
  }
  function keyUp(code) {
    if (!runtimeReady) return;
    writeKeyName(code);
    Module._WebKeyUp(keyName);
  }
  function modifiers(e) {
    return (e.shiftKey ? kShift : 0) | (e.ctrlKey ? kCtrl : 0) | (e.altKey ? kAlt : 0) |
           (e.getModifierState && e.getModifierState('CapsLock') ? kCapsLock : 0) |
           (e.getModifierState && e.getModifierState('NumLock') ? kNumLock : 0);
  }

  // The keys the page takes from the browser: the host's (full screen, screenshot) and the
  // flight's; every other key keeps its browser meaning (zoom, the address bar, Tab, Alt+Left).
  const kArrows = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight']);
  const kCursorBlock = new Set(['Home', 'End', 'PageUp', 'PageDown']);
  const kFlightFKey = /^F([1-9]|10)$/;
  function hostKey(e) {
    if (e.metaKey) return null;
    if (e.code === 'F11' || (e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter')))
      return 'fullscreen';
    if (e.code === 'F12' || (e.code === 'PrintScreen' && !e.altKey)) return 'screenshot';
    if (e.code === 'KeyH' && !e.ctrlKey && !e.altKey) return 'keys';
    return null;
  }
  function isFlightKey(e) {
    if (e.metaKey) return false;
    // The keypad's cursor keys (NumLock off) are the cursor block's.
    const code = /^Numpad[1-46-9]$/.test(e.code) && (kArrows.has(e.key) || kCursorBlock.has(e.key))
      ? e.key : e.code;
    if (code === 'ShiftLeft' || code === 'ShiftRight' || code === 'Pause') return true;
    if (code === 'KeyP') return !e.ctrlKey && !e.altKey;  // the pause, without a Pause key
    if (code === 'ScrollLock') return e.ctrlKey;  // Ctrl+ScrollLock is Break
    if (e.altKey) return false;
    if (code === 'Space' || code === 'Escape' || kArrows.has(code)) return true;
    // Ctrl+F5 and Ctrl+PgUp / PgDn stay the browser's: the flight has no use for them.
    if (kFlightFKey.test(code) || kCursorBlock.has(code)) return !e.ctrlKey;
    return false;
  }
  const isRestartKey = e => (state.ended === 'esc' || state.ended === 'end') && !e.altKey &&
    (e.code === 'Enter' || e.code === 'NumpadEnter');

  let printScreenDown = false;
  canvas.addEventListener('keydown', e => {
    const host = hostKey(e);
    if (host) {
      // The page's own, at once: they never reach the flight, nor wait for it.
      e.preventDefault();
      if (e.code === 'PrintScreen') printScreenDown = true;
      if (e.repeat) return;
      if (host === 'fullscreen') toggleFullScreen();
      else if (host === 'keys') toggleKeyList();
      else saveScreen();
      return;
    }
    if (isRestartKey(e)) {
      e.preventDefault();
      restart();
      return;
    }
    if (isFlightKey(e)) e.preventDefault();
    if (!e.metaKey) keyDown(e.code, modifiers(e));  // Meta with a key is the system's
  });
  canvas.addEventListener('keyup', e => {
    // Some systems keep the Print Screen press for themselves and give the page only its release.
    if (e.code === 'PrintScreen') {
      if (!printScreenDown && !e.altKey) saveScreen();
      printScreenDown = false;
    }
    keyUp(e.code);
  });

  // ---- focus: the keys go to the flight while the screen has it ----------------------------

  function flyAgain() {
    canvas.focus({ preventScroll: true });
  }
  let sliding = false;  // the volume slider held: the keys come back when it is let go
  function showFly() {
    flyButton.hidden = sliding || (document.activeElement === canvas && document.hasFocus());
  }
  canvas.addEventListener('blur', () => {
    if (runtimeReady) Module._WebReleaseKeys();
    heldShifts();  // a finger still on a Shift pad keeps it down
    setTimeout(showFly, 0);
  });
  canvas.addEventListener('focus', () => { flyButton.hidden = true; });
  canvas.addEventListener('pointerdown', flyAgain);
  flyButton.addEventListener('click', flyAgain);

  // ---- the controls ------------------------------------------------------------------------

  const controls = $('controls');
  // A click on a button leaves the focus where it was (on the screen), so the keys stay the
  // flight's; a button reached with Tab gives it back once pressed.
  controls.addEventListener('mousedown', e => {
    if (e.target.closest('button')) e.preventDefault();
  });
  function control(id, action) {
    $(id).addEventListener('click', () => {
      action();
      flyAgain();
    });
  }
  // The screen saver's full screen: the first click or tap on the page takes it, and then a
  // press or a tap (which the flight does not see) leaves it.
  if (screensaver) {
    let saverFullScreen = false;
    const leave = e => {
      if (!saverFullScreen || !document.fullscreenElement) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      saverFullScreen = false;
      document.exitFullscreen().catch(() => {});
    };
    window.addEventListener('keydown', leave, true);
    window.addEventListener('pointerdown', leave, true);
    document.addEventListener('click', function first() {
      document.removeEventListener('click', first, true);
      if (document.fullscreenElement) return;
      toggleFullScreen();
      saverFullScreen = true;
    }, true);
    state.screensaver = true;
  }
  control('fullscreen', toggleFullScreen);
  control('screenshot', saveScreen);
  control('keys-button', toggleKeyList);
  control('pause', () => {
    if (runtimeReady) Module._WebPause(state.paused ? 0 : 1);
  });
  // The autopilot: on, it takes the flight up where it stands (the link's seed, or a new one);
  // off, or at a key of the person's, the flight is theirs.
  let lastSeed = settings.autopilot;
  function showAutopilot() {
    autopilotButton.setAttribute('aria-pressed', String(state.autopilot !== ''));
    keepLink();
  }
  autopilotButton.setAttribute('aria-pressed', String(state.autopilot !== ''));
  control('autopilot', () => {
    if (scriptUrl) return;  // a script gives the keys
    if (state.autopilot === '') lastSeed = state.autopilot = lastSeed || newSeed();
    else state.autopilot = '';
    if (runtimeReady) Module._WebAutopilot(state.autopilot !== '' ? 1 : 0);
    showAutopilot();
    if (state.autopilot !== '') note(`Autopilot, seed ${state.autopilot}: a key of yours takes the flight back.`);
  });
  control('mute', () => {
    audio.setMuted(!audio.muted);
    keepLink();
  });
  control('copy-link', () => {
    keepLink();
    const link = location.href;
    if (!navigator.clipboard || !navigator.clipboard.writeText) {
      note('Copy this link: ' + link);
      return;
    }
    navigator.clipboard.writeText(link).then(() => note('Link copied: ' + link),
                                             () => note('Copy this link: ' + link));
  });
  countField.addEventListener('input', keepLink);
  // The volume slider, as --volume: it starts at the link's volume and moves the level live.
  // Let go after a drag or a click, it gives the keys back; moved with its own keys (reached
  // with Tab), it keeps them until Tab or a click on the screen.
  const volumeSlider = $('volume');
  volumeSlider.value = String(settings.volume);
  volumeSlider.addEventListener('input', () => {
    settings.volume = Number(volumeSlider.value);
    if (audio.node) audio.node.port.postMessage({ volume: settings.volume });
  });
  volumeSlider.addEventListener('change', keepLink);  // once it settles, not at every step of a drag
  volumeSlider.addEventListener('pointerdown', () => {
    sliding = true;
    const letGo = () => {
      window.removeEventListener('pointerup', letGo, true);
      window.removeEventListener('pointercancel', letGo, true);
      setTimeout(() => {  // after the slider has taken its last value
        sliding = false;
        flyAgain();
      }, 0);
    };
    window.addEventListener('pointerup', letGo, true);
    window.addEventListener('pointercancel', letGo, true);
  });
  controls.addEventListener('submit', e => {
    e.preventDefault();
    keepLink();
    restart();
  });

  // ---- touch pads ----------------------------------------------------------------------------

  // Each finger on a pad holds that pad's key; the steering pad follows the finger from one
  // direction to the next. A held key goes to the flight at the touch and then once every
  // frame; as on a keyboard, only the last one pressed repeats. Toggles go once.
  const steer = $('steer');
  const steerCells = Array.from(steer.children);
  const fingers = new Map();  // pointerId -> the pad it holds
  let repeating = null;       // the held pad that repeats
  const isShift = code => code === 'ShiftLeft' || code === 'ShiftRight';

  function padOf(button) {
    return {
      button,
      code: button.dataset.code || '',
      action: button.dataset.action || '',
      modifiers: 'ctrl' in button.dataset ? kCtrl : 0,
      repeat: 'repeat' in button.dataset || button.parentElement === steer,
    };
  }
  function holding(button) {
    for (const pad of fingers.values()) if (pad.button === button) return true;
    return false;
  }
  function pressPad(pad) {
    pad.button.classList.add('held');
    if (pad.repeat) repeating = pad;
    if (pad.action === 'restart') restart();
    else keyDown(pad.code, pad.modifiers);
  }
  function releasePad(pad) {
    if (repeating === pad) repeating = null;
    if (holding(pad.button)) return;
    pad.button.classList.remove('held');
    if (isShift(pad.code)) keyUp(pad.code);
  }
  function heldShifts() {
    for (const pad of fingers.values()) if (isShift(pad.code)) keyDown(pad.code, 0);
  }
  function repeatHeldPads() {
    if (repeating) keyDown(repeating.code, repeating.modifiers);
  }
  // The steering cell under a point, the nearest one when the finger has slid off the pad.
  function steerCellAt(x, y) {
    const box = steer.getBoundingClientRect();
    const column = Math.min(2, Math.max(0, Math.floor((3 * (x - box.left)) / box.width)));
    const row = Math.min(2, Math.max(0, Math.floor((3 * (y - box.top)) / box.height)));
    const cell = steerCells[3 * row + column];
    return cell.tagName === 'BUTTON' ? cell : null;
  }

  pads.addEventListener('pointerdown', e => {
    const button = e.target.closest('button');
    e.preventDefault();  // no focus change, no text selection, no emulated mouse
    if (!button || !pads.contains(button)) return;
    const target = button.parentElement === steer ? steer : button;
    target.setPointerCapture(e.pointerId);
    const pad = padOf(button);
    fingers.set(e.pointerId, pad);
    pressPad(pad);
  });
  pads.addEventListener('pointermove', e => {
    const pad = fingers.get(e.pointerId);
    if (!pad || pad.button.parentElement !== steer) return;
    const cell = steerCellAt(e.clientX, e.clientY);
    if (cell === pad.button) return;
    fingers.delete(e.pointerId);
    releasePad(pad);
    if (!cell) return;
    const next = padOf(cell);
    fingers.set(e.pointerId, next);
    pressPad(next);
  });
  // The hub between the arrows holds nothing, but a finger may slide from it onto one.
  steer.addEventListener('pointerdown', e => {
    if (e.target.closest('button')) return;
    steer.setPointerCapture(e.pointerId);
    const cell = steerCellAt(e.clientX, e.clientY);
    if (cell) {
      const pad = padOf(cell);
      fingers.set(e.pointerId, pad);
      pressPad(pad);
    } else {
      fingers.set(e.pointerId, { button: steerCells[4], code: '', repeat: false, modifiers: 0 });
    }
  });
  function liftFinger(e) {
    const pad = fingers.get(e.pointerId);
    if (!pad) return;
    fingers.delete(e.pointerId);
    releasePad(pad);
  }
  pads.addEventListener('pointerup', liftFinger);
  pads.addEventListener('pointercancel', liftFinger);
  pads.addEventListener('lostpointercapture', liftFinger);
  // Touches on the pads neither scroll, zoom, select nor open a menu.
  pads.addEventListener('touchstart', e => e.preventDefault(), { passive: false });
  pads.addEventListener('contextmenu', e => e.preventDefault());
  // A pad pressed from the keyboard (Enter or Space on it) goes once.
  pads.addEventListener('click', e => {
    const button = e.target.closest('button');
    if (!button || e.detail !== 0) return;
    const pad = padOf(button);
    if (pad.action === 'restart') restart();
    else if (!isShift(pad.code)) keyDown(pad.code, pad.modifiers);
  });
  frame.addEventListener('touchstart', e => {
    if (e.touches.length > 1) e.preventDefault();
  }, { passive: false });

  // ---- flights, restarts and the end -------------------------------------------------------

  let awaitingRestart = false;  // the flight is over and its module waits for a restart
  function restart() {
    if (state.ended === 'exit') {
      location.assign(flightLink());
      return;
    }
    trace.length = 0;
    if (awaitingRestart) {
      awaitingRestart = false;
      Promise.resolve().then(flightTurn);
    } else if (runtimeReady) {
      Module._WebRestart();
    }
    flyAgain();
  }

  // ---- the flight's module -----------------------------------------------------------------

  let scriptText = '';
  let lastConsoleLine = '';
  // The program's exit unwinds its stack with an ExitStatus, which is no error of the page's.
  const isExit = reason => reason && reason.name === 'ExitStatus';
  window.addEventListener('unhandledrejection', e => { if (isExit(e.reason)) e.preventDefault(); });
  window.addEventListener('error', e => { if (isExit(e.error)) e.preventDefault(); });
  window.Module = {
    wfSettings: settings,
    wfText(which) {
      return [countField.value, scriptText, scriptUrl, state.autopilot][which] ?? '';
    },
    wfAutopilotHandedBack() {
      state.autopilot = '';
      showAutopilot();
      note('You have the flight.');
    },
    wfPresent: present,
    wfSound(pointer, count, stride, frameSteps, bells, bellCount) {
      audio.frame(pointer, count, stride, frameSteps, bells, bellCount);
    },
    wfScheduleTurn: scheduleTurn,
    wfTraceLine(line) {
      if (trace.length >= kTraceKept + kTraceDropped) trace.splice(0, kTraceDropped);
      trace.push(line);
    },
    wfPaused(paused) {
      state.paused = !!paused;
      pauseButton.setAttribute('aria-pressed', String(state.paused));
    },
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
      awaitingRestart = true;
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
    onRuntimeInitialized() {
      keyName = Module._WebKeyName();
      runtimeReady = true;
      flightLoaded = true;
      drawScreen();
      heldShifts();
    },
  };

  function loadFlight() {
    const tag = document.createElement('script');
    tag.src = 'flight.js';
    tag.onerror = () => say('Could not load flight.js.', true);
    document.body.appendChild(tag);
  }
  if (refusal) {
    say(refusal, true);
  } else if (scriptUrl) {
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
  flyAgain();

  // ---- offline -----------------------------------------------------------------------------

  // The service worker keeps every file of the page, so the next visit flies without a network.
  if ('serviceWorker' in navigator && /^https?:$/.test(location.protocol)) {
    window.addEventListener('load', () => {
      navigator.serviceWorker.register('sw.js').catch(error => {
        console.info('warpfield: no offline copy: ' + error.message);
      });
    });
  }
})();
