// Audio output in the browser: a Web Audio ScriptProcessorNode whose
// callback runs on the page's main thread and pulls S16 frames from the
// fill function, or, where no AudioContext runs, a silent sink on a page
// timer that calls fill at the same pace and drops the result. The
// AudioContext is the page's (made in the click that started the show,
// so the browser lets it play) or one made here.
#include "platform/platform.h"

#include <emscripten/emscripten.h>

#include <cstdio>
#include <cstring>

namespace {

struct AudioOutputState {
    bool open = false;
    AudioFill fill = nullptr;
    void* user = nullptr;
};
AudioOutputState audio;

// 1: a running AudioContext; 0: a silent sink; the reason goes to `reason`.
EM_JS(int, webAudioOpen, (int rate, int frames, char* reason, int reasonSize), {
    const say = (text) => { stringToUTF8(text, reason, reasonSize); };
    const state = { frames: frames, started: false, node: null, ctx: null, ownContext: false, timer: 0 };
    state.buffer = Module._malloc(frames * 4);
    Module.plinthAudio = state;
    let ctx = Module.plinth && Module.plinth.audioContext;
    try {
        if (!ctx) {
            ctx = new AudioContext({ sampleRate: rate });
            state.ownContext = true;
        }
    } catch (e) {
        ctx = null;
        say('the browser offers no Web Audio (' + e.message + ')');
    }
    if (ctx && ctx.state !== 'running') {
        say('the browser holds the sound back (the AudioContext is ' + ctx.state + ')');
        if (state.ownContext) ctx.close();
        ctx = null;
    }
    if (ctx && ctx.sampleRate !== rate) {
        say('the AudioContext runs at ' + ctx.sampleRate + ' Hz, not ' + rate + ' Hz');
        if (state.ownContext) ctx.close();
        ctx = null;
    }
    if (ctx) {
        const node = ctx.createScriptProcessor(frames, 0, 2);
        node.onaudioprocess = (event) => {
            const left = event.outputBuffer.getChannelData(0);
            const right = event.outputBuffer.getChannelData(1);
            if (!state.started) {
                left.fill(0);
                right.fill(0);
                return;
            }
            Module._plinthAudioFill(state.buffer, frames);
            const samples = HEAP16.subarray(state.buffer >> 1, (state.buffer >> 1) + frames * 2);
            for (let i = 0; i < frames; i++) {
                left[i] = samples[2 * i] / 32768;
                right[i] = samples[2 * i + 1] / 32768;
            }
        };
        node.connect(ctx.destination);
        state.ctx = ctx;
        state.node = node;
        return 1;
    }
    // The sink: whole buffers as they fall due by the page's clock.
    state.rate = rate;
    state.timer = setInterval(() => {
        if (!state.started) return;
        const now = performance.now();
        if (state.due === undefined) state.due = now;
        while (state.due <= now) {
            Module._plinthAudioFill(state.buffer, frames);
            state.due += frames * 1000 / rate;
        }
    }, 10);
    return 0;
});

EM_JS(void, webAudioStart, (), {
    if (Module.plinthAudio) Module.plinthAudio.started = true;
});

EM_JS(void, webAudioClose, (), {
    const state = Module.plinthAudio;
    if (!state) return;
    state.started = false;
    if (state.timer) clearInterval(state.timer);
    if (state.node) {
        state.node.onaudioprocess = null;
        state.node.disconnect();
    }
    if (state.ctx && state.ownContext) state.ctx.close();
    Module._free(state.buffer);
    Module.plinthAudio = null;
});

} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void plinthAudioFill(int16_t* out, int32_t frames) {
    if (audio.open && audio.fill) audio.fill(out, frames, audio.user);
    else std::memset(out, 0, size_t(frames) * 2 * sizeof(int16_t));
}

bool platformHasThreads() { return false; }

// ScriptProcessorNode buffers are a power of two from 256 to 16384 frames.
bool openAudioOutput(int32_t rate, int32_t bufferFrames, AudioFill fill, void* user, AudioOutputInfo* info) {
    if (audio.open) return false;
    int32_t frames = 1024;
    while (frames < bufferFrames && frames < 16384)
        frames *= 2;
    AudioOutputInfo result;
    result.rate = rate;
    result.bufferFrames = frames;
    result.device = webAudioOpen(rate, frames, result.reason, int(sizeof result.reason)) == 1;
    if (result.device) result.reason[0] = '\0';
    audio.open = true;
    audio.fill = fill;
    audio.user = user;
    if (info) *info = result;
    return true;
}

void startAudioOutput() {
    if (audio.open) webAudioStart();
}

void closeAudioOutput() {
    if (!audio.open) return;
    webAudioClose();
    audio = AudioOutputState();
}
