// Audio output: the SDL audio device, or the silent sink that keeps the
// same pace when no device opens (no sound card, no sound server).
#include "platform/platform_local.h"

#include <SDL.h>

#include <cstdio>

namespace {

struct AudioOutputState : AudioOutputRequest {
    SDL_AudioDeviceID device = 0; // 0: the silent sink plays
};

AudioOutputState audio;

void SDLCALL deviceCallback(void* user, Uint8* stream, int len) {
    (void)user;
    audio.fill(reinterpret_cast<int16_t*>(stream), len / 4, audio.user);
}

} // namespace

bool platformHasThreads() { return true; }

bool openAudioOutput(int32_t rate, int32_t bufferFrames, AudioFill fill, void* user, AudioOutputInfo* info) {
    if (!audio.take(rate, bufferFrames, fill, user)) return false;

    char reason[160] = {};
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::snprintf(reason, sizeof reason, "no audio driver: %s", SDL_GetError());
    } else {
        SDL_AudioSpec want;
        SDL_zero(want);
        want.freq = rate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = static_cast<Uint16>(audio.bufferFrames);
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
    audio.opened(audio.bufferFrames, audio.device != 0, reason, info);
    return true;
}

void startAudioOutput() {
    if (!audio.start()) return;
    if (audio.device)
        SDL_PauseAudioDevice(audio.device, 0);
    else
        startSilentSink(audio.rate, audio.bufferFrames, audio.fill, audio.user);
}

void closeAudioOutput() {
    if (!audio.open) return;
    if (audio.device) {
        SDL_CloseAudioDevice(audio.device); // waits for a running callback
        audio.device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    stopSilentSink();
    audio.close();
}
