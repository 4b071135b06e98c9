// The page's sound: the speaker synthesiser and its queue, built alone for the AudioWorklet.
#include <algorithm>
#include <cstdint>
#include <new>

#include "host/host.h"
#include "host/speaker_synth.h"

// The page's audio thread runs this module with no runtime of its own: plain C entry points over
// fixed buffers. A frame's tone changes arrive as hz values (0 for silence) in SynthEvents();
// SynthFrame schedules them over the frame's share of samples and renders that share into the
// queue; the processor takes 128 samples a call from SynthPull.

namespace {

constexpr unsigned kRingSize = 1 << 15;  // about 0.7 s at 48 kHz; a power of two
constexpr unsigned kBlock = 128;         // the AudioWorklet's render quantum

alignas(SpeakerSynth) unsigned char synthStorage[sizeof(SpeakerSynth)];
SpeakerSynth* synth = nullptr;
double span = 0;  // samples a frame
alignas(QueueFiller) unsigned char fillerStorage[sizeof(QueueFiller)];
QueueFiller* filler = nullptr;

uint16_t hz[kMaxSpeakerEvents];
SpeakerEvent events[kMaxSpeakerEvents];
float ring[kRingSize];
uint64_t written = 0, read = 0;
float block[kBlock];
float scratch[kRingSize];

}  // namespace

extern "C" {

uint16_t* SynthEvents() {
    return hz;
}
float* SynthBlock() {
    return block;
}

// The queue holds a frame's sound, a render quantum and the margin: the delay from a frame to
// its sound. The page's frames arrive less evenly than a native loop's, hence the margin.
void SynthStart(double sampleRate, double framesPerSecond, double marginSeconds) {
    synth = new (synthStorage) SpeakerSynth(sampleRate);
    span = sampleRate / framesPerSecond;
    const double margin = marginSeconds * sampleRate;
    const double target = span + kBlock + margin;
    const size_t maxQueued = std::min<size_t>(static_cast<size_t>(target + margin), kRingSize);
    filler = new (fillerStorage) QueueFiller(target, maxQueued);
    written = read = 0;
}

// One frame of the flight: count tone changes in SynthEvents(), bells the bells it rang.
// Returns the samples queued after it.
unsigned SynthFrame(unsigned count, unsigned bells) {
    if (!synth) return 0;
    count = std::min(count, kMaxSpeakerEvents);
    for (unsigned i = 0; i < count; ++i) events[i] = {hz[i], 0};
    const size_t queued = static_cast<size_t>(written - read);
    const size_t n = filler->Next(span, queued);
    // Unstamped changes spread evenly over the frame's samples, in order.
    synth->ScheduleFrame(events, count, 0, 0, static_cast<double>(n));
    for (unsigned b = 0; b < bells; ++b) synth->Bell(static_cast<double>(synth->Rendered()));
    synth->Render(scratch, n);
    for (size_t i = 0; i < n; ++i) ring[(written + i) % kRingSize] = scratch[i];
    written += n;
    return static_cast<unsigned>(written - read);
}

// Fills SynthBlock() with the next 128 samples, silence where the queue has run dry.
// Returns how many came from the queue.
unsigned SynthPull() {
    const unsigned have = static_cast<unsigned>(std::min<uint64_t>(written - read, kBlock));
    for (unsigned i = 0; i < have; ++i) block[i] = ring[(read + i) % kRingSize];
    std::fill(block + have, block + kBlock, 0.0f);
    read += have;
    return have;
}

}  // extern "C"
