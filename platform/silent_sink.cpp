// The silent sink: an audio output that keeps a device's pace and plays
// nowhere, for machines without a sound card or sound server; and the
// bookkeeping that every back end's audio output shares.
#include "platform/platform_local.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct SilentSink {
    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    AudioFill fill = nullptr;
    void* user = nullptr;
    int32_t rate = 0;
    int32_t bufferFrames = 0;
};
SilentSink sink;

// A device asks for its first buffer at once and then one buffer per
// buffer length. The sink keeps that schedule, so that "frames handed out
// minus one buffer plus the time since the last call" is the wall-clock
// time.
void sinkLoop() {
    using Clock = std::chrono::steady_clock;
    std::vector<int16_t> buffer(static_cast<size_t>(sink.bufferFrames) * 2);
    const Clock::time_point start = Clock::now();
    const double secondsPerBuffer = double(sink.bufferFrames) / sink.rate;
    for (int64_t call = 0;; ++call) {
        const Clock::time_point due =
            start + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(secondsPerBuffer * double(call)));
        {
            std::unique_lock<std::mutex> lock(sink.lock);
            sink.wake.wait_until(lock, due, [] { return sink.stop; });
            if (sink.stop) return;
        }
        sink.fill(buffer.data(), sink.bufferFrames, sink.user);
    }
}

} // namespace

void startSilentSink(int32_t rate, int32_t bufferFrames, AudioFill fill, void* user) {
    stopSilentSink();
    sink.stop = false;
    sink.fill = fill;
    sink.user = user;
    sink.rate = rate;
    sink.bufferFrames = bufferFrames;
    sink.thread = std::thread(sinkLoop);
}

void stopSilentSink() {
    if (!sink.thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(sink.lock);
        sink.stop = true;
    }
    sink.wake.notify_all();
    sink.thread.join();
}

bool AudioOutputRequest::take(int32_t rate_, int32_t bufferFrames_, AudioFill fill_, void* user_) {
    if (open || !fill_ || rate_ <= 0) return false;
    fill = fill_;
    user = user_;
    rate = rate_;
    bufferFrames = bufferFrames_ < 1024 ? 1024 : bufferFrames_;
    started = false;
    return true;
}

void AudioOutputRequest::opened(int32_t latencyFrames, bool device, const char* reason, AudioOutputInfo* info) {
    open = true;
    if (!info) return;
    info->rate = rate;
    info->bufferFrames = latencyFrames;
    info->device = device;
    std::snprintf(info->reason, sizeof info->reason, "%s", reason);
}

bool AudioOutputRequest::start() {
    if (!open || started) return false;
    started = true;
    return true;
}

void AudioOutputRequest::close() {
    open = false;
    started = false;
    fill = nullptr;
    user = nullptr;
}
