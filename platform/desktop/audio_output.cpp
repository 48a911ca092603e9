// Audio output: the SDL audio device, or a silent sink that keeps the same
// pace when no device opens (no sound card, no sound server).
#include "platform/platform.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct AudioOutputState {
    bool open = false;
    bool started = false;
    AudioFill fill = nullptr;
    void* user = nullptr;
    int32_t rate = 0;
    int32_t bufferFrames = 0;

    // Device.
    SDL_AudioDeviceID device = 0;

    // Silent sink.
    std::thread sink;
    std::mutex sinkLock;
    std::condition_variable sinkWake;
    bool sinkStop = false;
};

AudioOutputState audio;

void SDLCALL deviceCallback(void* user, Uint8* stream, int len) {
    (void)user;
    audio.fill(reinterpret_cast<int16_t*>(stream), len / 4, audio.user);
}

// A device asks for its first buffer at once and then one buffer per buffer
// length. Call k is therefore made at k * bufferFrames / rate seconds, so
// that "frames handed out minus one buffer plus the time since the last
// call" is the wall-clock time.
void sinkLoop() {
    using Clock = std::chrono::steady_clock;
    std::vector<int16_t> buffer(static_cast<size_t>(audio.bufferFrames) * 2);
    const Clock::time_point start = Clock::now();
    const double secondsPerBuffer = double(audio.bufferFrames) / audio.rate;
    for (int64_t call = 0;; ++call) {
        const Clock::time_point due =
            start + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(secondsPerBuffer * double(call)));
        {
            std::unique_lock<std::mutex> lock(audio.sinkLock);
            audio.sinkWake.wait_until(lock, due, [] { return audio.sinkStop; });
            if (audio.sinkStop) return;
        }
        audio.fill(buffer.data(), audio.bufferFrames, audio.user);
    }
}

} // namespace

bool platformHasThreads() { return true; }

bool openAudioOutput(int32_t rate, int32_t bufferFrames, AudioFill fill, void* user, AudioOutputInfo* info) {
    if (audio.open || !fill || rate <= 0) return false;
    if (bufferFrames < 1024) bufferFrames = 1024;
    audio.fill = fill;
    audio.user = user;
    audio.rate = rate;
    audio.bufferFrames = bufferFrames;
    audio.started = false;
    audio.sinkStop = false;

    char reason[160] = {};
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::snprintf(reason, sizeof reason, "no audio driver: %s", SDL_GetError());
    } else {
        SDL_AudioSpec want;
        SDL_zero(want);
        want.freq = rate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = static_cast<Uint16>(bufferFrames);
        want.callback = deviceCallback;
        SDL_AudioSpec have;
        SDL_zero(have);
        // No changes allowed: SDL converts to whatever the hardware takes,
        // and the callback keeps our format and buffer size.
        audio.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (audio.device == 0) {
            std::snprintf(reason, sizeof reason, "no audio device: %s", SDL_GetError());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        } else if (have.samples > 0) {
            audio.bufferFrames = have.samples;
        }
    }
    audio.open = true;
    if (info) {
        info->rate = audio.rate;
        info->bufferFrames = audio.bufferFrames;
        info->device = audio.device != 0;
        std::snprintf(info->reason, sizeof info->reason, "%s", reason);
    }
    return true;
}

void startAudioOutput() {
    if (!audio.open || audio.started) return;
    audio.started = true;
    if (audio.device)
        SDL_PauseAudioDevice(audio.device, 0);
    else
        audio.sink = std::thread(sinkLoop);
}

void closeAudioOutput() {
    if (!audio.open) return;
    if (audio.device) {
        SDL_CloseAudioDevice(audio.device); // waits for a running callback
        audio.device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (audio.sink.joinable()) {
        {
            std::lock_guard<std::mutex> lock(audio.sinkLock);
            audio.sinkStop = true;
        }
        audio.sinkWake.notify_all();
        audio.sink.join();
    }
    audio.open = false;
    audio.started = false;
    audio.fill = nullptr;
    audio.user = nullptr;
}
