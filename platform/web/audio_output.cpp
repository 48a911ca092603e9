// Audio output in the browser: an AudioWorklet (app/web/audio_worklet.js,
// processor "plinth-output") plays the sound on the browser's audio thread
// from a queue of chunks that the main thread posts through its message
// port, kept kAheadFrames ahead of what is heard, so that the main thread
// may stall for a good part of a second without a gap. Where no
// AudioContext runs, or the worklet's module did not load, a silent sink on
// a page timer calls fill at the same pace and drops the result. The
// AudioContext and the worklet's module are the page's: made and loaded in
// the click that started the show, so that the browser lets it play
// (Module.plinth.audioContext, whose plinthWorkletReady is true once the
// module is in).
//
// Timing: the fill for a chunk is called when what is heard comes within
// kAheadFrames of the chunk's end, so the output's latency (bufferFrames)
// is kAheadFrames. What is heard is the frames the worklet reported played
// plus the audio clock's time since that report, never past what was posted.
#include "platform/platform.h"

#include <emscripten/emscripten.h>

#include <cstring>

namespace {

constexpr int32_t kChunkFrames = 1024;       // per fill call and per posted chunk
constexpr int32_t kAheadFrames = 32 * 1024;  // 743 ms at 44100 Hz
constexpr int32_t kFeedIntervalMs = 20;      // the feeding timer, besides the worklet's reports

struct AudioOutputState {
    bool open = false;
    AudioFill fill = nullptr;
    void* user = nullptr;
};
AudioOutputState audio;

// 1: the worklet plays; 0: a silent sink; the reason goes to `reason`.
EM_JS(int, webAudioOpen, (int rate, int chunk, int ahead, int intervalMs, char* reason, int reasonSize), {
    const say = (text) => { stringToUTF8(text, reason, reasonSize); };
    const state = { chunk: chunk, ahead: ahead, started: false, node: null, ctx: null, timer: 0,
                    fed: 0, played: 0, reportTime: 0, underruns: 0 };
    state.buffer = Module._malloc(chunk * 4);
    Module.plinthAudio = state;
    Module.plinthAudioUnderruns = 0;
    let ctx = Module.plinth && Module.plinth.audioContext;
    if (!ctx) say('the page made no AudioContext');
    else if (ctx.state !== 'running') say('the browser holds the sound back (the AudioContext is ' + ctx.state + ')');
    else if (ctx.sampleRate !== rate) say('the AudioContext runs at ' + ctx.sampleRate + ' Hz, not ' + rate + ' Hz');
    else if (!ctx.plinthWorkletReady) say('the audio worklet did not load (' + (ctx.plinthWorkletError || 'not asked for') + ')');
    else {
        try {
            state.node = new AudioWorkletNode(ctx, 'plinth-output', { numberOfInputs: 0, outputChannelCount: [2] });
        } catch (e) {
            say('the audio worklet did not start (' + e.message + ')');
        }
    }
    if (state.node) {
        state.ctx = ctx;
        const feed = () => {
            if (!state.started) return;
            const sinceReport = state.reportTime ? Math.max(0, ctx.currentTime - state.reportTime) * rate : 0;
            const heard = Math.min(state.fed, state.played + sinceReport);
            while (state.fed - heard < state.ahead) {
                Module._plinthAudioFill(state.buffer, chunk);
                const samples = new Float32Array(chunk * 2);
                const from = state.buffer >> 1;
                for (let i = 0; i < chunk * 2; i++) samples[i] = HEAP16[from + i] / 32768;
                state.node.port.postMessage(samples, [samples.buffer]);
                state.fed += chunk;
            }
        };
        state.node.port.onmessage = (event) => {
            state.played = event.data.played;
            state.reportTime = event.data.time;
            state.underruns = event.data.underruns;
            Module.plinthAudioUnderruns = state.underruns;
            feed();
        };
        state.node.connect(ctx.destination);
        state.timer = setInterval(feed, intervalMs);
        return 1;
    }
    // The sink: whole chunks as they fall due by the page's clock.
    state.timer = setInterval(() => {
        if (!state.started) return;
        const now = performance.now();
        if (state.due === undefined) state.due = now;
        while (state.due <= now) {
            Module._plinthAudioFill(state.buffer, chunk);
            state.due += chunk * 1000 / rate;
        }
    }, 10);
    return 0;
});

EM_JS(void, webAudioStart, (), {
    if (Module.plinthAudio) Module.plinthAudio.started = true;
});

// Module.plinthAudioUnderruns keeps the worklet's last count for the page.
EM_JS(void, webAudioClose, (), {
    const state = Module.plinthAudio;
    if (!state) return;
    state.started = false;
    if (state.timer) clearInterval(state.timer);
    if (state.node) {
        state.node.port.onmessage = null;
        state.node.port.postMessage('close');
        state.node.port.close();
        state.node.disconnect();
    }
    Module._free(state.buffer);
    Module.plinthAudio = null;
});

} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void plinthAudioFill(int16_t* out, int32_t frames) {
    if (audio.open && audio.fill) audio.fill(out, frames, audio.user);
    else std::memset(out, 0, size_t(frames) * 2 * sizeof(int16_t));
}

bool platformHasThreads() { return false; }

// The chunk is fixed; bufferFrames reports the latency, kAheadFrames.
bool openAudioOutput(int32_t rate, int32_t, AudioFill fill, void* user, AudioOutputInfo* info) {
    if (audio.open) return false;
    AudioOutputInfo result;
    result.rate = rate;
    result.device = webAudioOpen(rate, kChunkFrames, kAheadFrames, kFeedIntervalMs, result.reason,
                                 int(sizeof result.reason)) == 1;
    result.bufferFrames = result.device ? kAheadFrames : kChunkFrames;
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
