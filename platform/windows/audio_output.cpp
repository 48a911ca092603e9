// Audio output: the system's wave output (waveOut), fed by a thread of its
// own, or the silent sink when no device opens (no sound card, no sound
// server under Wine).
#include "platform/platform_local.h"
#include "platform/windows/windows_local.h"

#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Buffers queued on the device: the feeder refills each as it comes back.
constexpr int kBuffers = 4;
// The device's smallest buffer. Under Wine, through PulseAudio, four
// buffers of 1024 frames came back slowly for the first two seconds of
// every run (the music fell some 600 ms behind the clock); four of 2048
// only on a busy machine.
constexpr int32_t kDeviceBufferFrames = 2048;

// bufferFrames: frames per buffer and per fill call.
struct AudioOutputState : AudioOutputRequest {
    // Device.
    HWAVEOUT device = nullptr;
    HANDLE wake = nullptr; // auto-reset; set by the device as buffers come back, and to stop
    WAVEHDR headers[kBuffers] = {};
    std::vector<int16_t> samples[kBuffers];
    std::thread feeder;
    std::atomic<bool> feederStop{false};

    // Silent sink.
    bool finerTicks = false; // timeBeginPeriod(1) holds
};

AudioOutputState audio;

void queueBuffer(int index) {
    WAVEHDR& header = audio.headers[index];
    audio.fill(audio.samples[index].data(), audio.bufferFrames, audio.user);
    header.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
    waveOutWrite(audio.device, &header, sizeof header);
}

// Queues every buffer, then refills them in the order the device hands
// them back. A device takes its first buffers at once and then one buffer
// per buffer length, as the silent sink does.
void feedLoop() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    for (int i = 0; i < kBuffers; i++)
        queueBuffer(i);
    int next = 0;
    while (!audio.feederStop.load()) {
        WaitForSingleObject(audio.wake, INFINITE);
        while (!audio.feederStop.load() && (audio.headers[next].dwFlags & WHDR_DONE)) {
            queueBuffer(next);
            next = (next + 1) % kBuffers;
        }
    }
}

std::string waveOutErrorText(MMRESULT result) {
    wchar_t text[MAXERRORLENGTH] = {};
    if (waveOutGetErrorTextW(result, text, MAXERRORLENGTH) != MMSYSERR_NOERROR || !text[0])
        return "error " + std::to_string(result);
    return narrow(text);
}

// Opens the default wave output with the buffers prepared, or names why
// it cannot in `reason`.
bool openDevice(char (&reason)[160]) {
    if (waveOutGetNumDevs() == 0) {
        std::snprintf(reason, sizeof reason, "no audio device: the system has no wave output");
        return false;
    }
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = static_cast<DWORD>(audio.rate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    audio.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!audio.wake) {
        std::snprintf(reason, sizeof reason, "no audio device: %s", systemErrorText(GetLastError()).c_str());
        return false;
    }
    const MMRESULT result = waveOutOpen(&audio.device, WAVE_MAPPER, &format,
                                        reinterpret_cast<DWORD_PTR>(audio.wake), 0, CALLBACK_EVENT);
    if (result != MMSYSERR_NOERROR) {
        std::snprintf(reason, sizeof reason, "no audio device: %s", waveOutErrorText(result).c_str());
        audio.device = nullptr;
        CloseHandle(audio.wake);
        audio.wake = nullptr;
        return false;
    }
    for (int i = 0; i < kBuffers; i++) {
        audio.samples[i].assign(static_cast<size_t>(audio.bufferFrames) * 2, 0);
        WAVEHDR& header = audio.headers[i];
        header = WAVEHDR();
        header.lpData = reinterpret_cast<LPSTR>(audio.samples[i].data());
        header.dwBufferLength = static_cast<DWORD>(audio.bufferFrames) * 4;
        waveOutPrepareHeader(audio.device, &header, sizeof header);
    }
    return true;
}

void closeDevice() {
    if (audio.feeder.joinable()) {
        audio.feederStop.store(true);
        SetEvent(audio.wake);
        audio.feeder.join();
    }
    waveOutReset(audio.device); // hands every queued buffer back
    for (WAVEHDR& header : audio.headers)
        waveOutUnprepareHeader(audio.device, &header, sizeof header);
    waveOutClose(audio.device);
    audio.device = nullptr;
    CloseHandle(audio.wake);
    audio.wake = nullptr;
    for (std::vector<int16_t>& s : audio.samples)
        s = std::vector<int16_t>();
}

} // namespace

bool platformHasThreads() { return true; }

bool openAudioOutput(int32_t rate, int32_t bufferFrames, AudioFill fill, void* user, AudioOutputInfo* info) {
    if (!audio.take(rate, bufferFrames, fill, user)) return false;
    const int32_t askedFrames = audio.bufferFrames;
    audio.bufferFrames = std::max(askedFrames, kDeviceBufferFrames);
    audio.feederStop.store(false);

    char reason[160] = {};
    if (!openDevice(reason)) audio.bufferFrames = askedFrames; // the sink keeps the size asked for
    // What is heard trails what fill handed out by every queued buffer.
    audio.opened(audio.device ? kBuffers * audio.bufferFrames : audio.bufferFrames, audio.device != nullptr,
                 reason, info);
    return true;
}

void startAudioOutput() {
    if (!audio.start()) return;
    if (audio.device) {
        audio.feeder = std::thread(feedLoop);
        return;
    }
    // The sink's timed waits end on the system's timer tick: 1 ms while it
    // plays, not the default 15.6 ms, which would jitter its calls.
    audio.finerTicks = timeBeginPeriod(1) == TIMERR_NOERROR;
    startSilentSink(audio.rate, audio.bufferFrames, audio.fill, audio.user);
}

void closeAudioOutput() {
    if (!audio.open) return;
    if (audio.device) closeDevice();
    stopSilentSink();
    if (audio.finerTicks) timeEndPeriod(1);
    audio.finerTicks = false;
    audio.close();
}
