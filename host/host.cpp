// The current host, the frame end and the outside request to end the run.
#include "host/host.h"

#include <atomic>

namespace {
Host* currentHost = nullptr;
bool (*frameEndHandler)(uint32_t) = nullptr;
uint32_t frameNumber = 0;
std::atomic<bool> endRequested{false};
}  // namespace

void SetHost(Host* host) { currentHost = host; }
Host* CurrentHost() { return currentHost; }

bool EndFrame() {
    const uint32_t frame = frameNumber++;
    if (!frameEndHandler) return false;
    return frameEndHandler(frame);
}

void SetFrameEndHandler(bool (*handler)(uint32_t frame)) { frameEndHandler = handler; }
uint32_t FrameNumber() { return frameNumber; }
void SetFrameNumber(uint32_t frame) { frameNumber = frame; }

void ResetFrames() {
    frameNumber = 0;
    endRequested.store(false);
}

void RequestEnd() { endRequested.store(true, std::memory_order_relaxed); }
bool EndRequested() { return endRequested.load(std::memory_order_relaxed); }
