// SPDX-License-Identifier: GPL-2.0-or-later
// The PC speaker on the page's audio thread: the synthesiser's WebAssembly module, fed by frames.
'use strict';

const kBlock = 128;
const kQueueMarginSeconds = 0.02;  // beyond a frame's sound and a render quantum

class SpeakerProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.synth = null;
    this.block = null;
    this.events = null;
    this.muted = false;
    this.peak = 0;
    this.frames = 0;
    this.underruns = 0;
    this.quanta = 0;
    const { bytes, fps, volume, filter } = options.processorOptions;
    const imports = {
      wasi_snapshot_preview1: { proc_exit(code) { throw new Error('speaker module exit ' + code); } },
    };
    WebAssembly.instantiate(bytes, imports).then(({ instance }) => {
      const synth = instance.exports;
      synth._initialize();
      // The synthesiser makes its own rate, which the page asks of the context.
      synth.SynthStart(fps, kQueueMarginSeconds, volume, filter ? 1 : 0);
      // The module's memory never grows, so these views stay valid.
      this.block = new Float32Array(synth.memory.buffer, synth.SynthBlock(), kBlock);
      this.events = new Uint16Array(synth.memory.buffer, synth.SynthEvents(), 16384);
      this.steps = new Uint32Array(synth.memory.buffer, synth.SynthSteps(), 16384);
      this.bells = new Uint32Array(synth.memory.buffer, synth.SynthBells(), 8);
      this.synth = synth;
      this.port.postMessage({ ready: true, rate: sampleRate });
    });
    this.port.onmessage = e => this.receive(e.data);
  }

  receive(message) {
    if ('mute' in message) {
      this.muted = message.mute;
      return;
    }
    if (!this.synth) return;
    if ('volume' in message) {
      this.synth.SynthVolume(message.volume);
      return;
    }
    const hz = message.hz || new Uint16Array(0);
    const steps = message.steps || new Uint32Array(hz.length);
    const bells = message.bells || new Uint32Array(0);
    const count = Math.min(hz.length, steps.length, this.events.length);
    const bellCount = Math.min(bells.length, this.bells.length);
    this.events.set(hz.subarray(0, count));
    this.steps.set(steps.subarray(0, count));
    this.bells.set(bells.subarray(0, bellCount));
    this.synth.SynthFrame(count, bellCount, message.frameSteps || 0);
    this.frames++;
  }

  process(inputs, outputs) {
    const output = outputs[0];
    if (!this.synth) return true;
    const got = this.synth.SynthPull();
    if (got < kBlock && this.frames > 0) this.underruns++;  // the queue ran dry
    const block = this.block;
    if (!this.muted) {
      let peak = this.peak;
      for (let i = 0; i < kBlock; ++i) {
        const v = block[i] < 0 ? -block[i] : block[i];
        if (v > peak) peak = v;
      }
      this.peak = peak;
      for (const channel of output) channel.set(block.subarray(0, channel.length));
    }  // muted, the outputs stay as they come: silent
    // About twice a second: the loudest sample sent out and how the queue kept up.
    if (++this.quanta % Math.round(sampleRate / kBlock / 2) === 0) {
      this.port.postMessage({ peak: this.peak, frames: this.frames, underruns: this.underruns });
      this.peak = 0;
    }
    return true;
  }
}

registerProcessor('pc-speaker', SpeakerProcessor);
