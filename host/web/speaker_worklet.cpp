// SPDX-License-Identifier: GPL-2.0-or-later
// The page's sound: the speaker synthesiser and its queue, built alone for the AudioWorklet.
#include <algorithm>
#include <cstdint>
#include <new>

#include "host/host.h"
#include "sound/speaker_queue.h"
#include "sound/speaker_synth.h"

// The page's audio thread runs this module with no runtime of its own: plain C entry points over
// fixed buffers. A frame's tone changes arrive as hz values (0 for silence) in SynthEvents(),
// with the star steps begun before each in SynthSteps() and the bells' in SynthBells();
// SynthFrame places them on the flight's timeline over the frame's share of samples, as the
// other hosts do, and renders that share into the queue; the processor takes 128 samples a
// call from SynthPull.

namespace {

constexpr unsigned kBlock = 128;  // the AudioWorklet's render quantum

alignas(SpeakerSynth) unsigned char synthStorage[sizeof(SpeakerSynth)];
SpeakerSynth* synth = nullptr;
double span = 0;  // samples a frame
double fedUntil = 0;
alignas(QueueFiller) unsigned char fillerStorage[sizeof(QueueFiller)];
QueueFiller* filler = nullptr;
SpeakerQueue queue;

uint16_t hz[kMaxSpeakerEvents];
uint32_t steps[kMaxSpeakerEvents];
uint32_t bells[kMaxBellsPerFrame];
SpeakerEvent events[kMaxSpeakerEvents];
float block[kBlock];
int16_t samples[kBlock];
int16_t scratch[SpeakerQueue::kCapacity];

}  // namespace

extern "C" {

uint16_t* SynthEvents() {
    return hz;
}
uint32_t* SynthSteps() {
    return steps;
}
uint32_t* SynthBells() {
    return bells;
}
float* SynthBlock() {
    return block;
}

// The queue holds a frame's sound, a render quantum and the margin: the delay from a frame to
// its sound. The page's frames arrive less evenly than a native loop's, hence the margin.
void SynthStart(double framesPerSecond, double marginSeconds, int volume, int filter) {
    synth = new (synthStorage) SpeakerSynth(SoundSettings{volume, filter != 0});
    span = kSpeakerRate / framesPerSecond;
    const double margin = marginSeconds * kSpeakerRate;
    const double target = span + kBlock + margin;
    const double maxQueued = std::min<double>(target + margin, SpeakerQueue::kCapacity);
    filler = new (fillerStorage) QueueFiller(target, maxQueued);
    fedUntil = 0;
    queue.Clear();
}

void SynthVolume(int volume) {
    if (synth) synth->SetVolume(volume);
}

// One frame of the flight: count tone changes, bellCount bells, frameSteps star steps.
// Returns the samples queued after it.
unsigned SynthFrame(unsigned count, unsigned bellCount, unsigned frameSteps) {
    if (!synth) return 0;
    count = std::min(count, kMaxSpeakerEvents);
    bellCount = std::min(bellCount, kMaxBellsPerFrame);
    for (unsigned i = 0; i < count; ++i) events[i] = {hz[i], steps[i]};
    const double add = filler->Next(span, static_cast<double>(queue.Queued()));
    synth->ScheduleFrame(events, count, bells, bellCount, frameSteps, fedUntil, fedUntil + add);
    fedUntil += add;
    const size_t n = std::min<size_t>(synth->DueSamples(fedUntil), SpeakerQueue::kCapacity);
    synth->Render(scratch, n);
    queue.Push(scratch, n);
    return static_cast<unsigned>(queue.Queued());
}

// Fills SynthBlock() with the next 128 samples, faded to silence where the queue has run dry.
// Returns how many came from the queue.
unsigned SynthPull() {
    const size_t have = queue.Pull(samples, kBlock);
    for (unsigned i = 0; i < kBlock; ++i) block[i] = samples[i] / 32768.0f;
    return static_cast<unsigned>(have);
}

}  // extern "C"
