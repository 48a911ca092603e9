// The output spectrum and the bass-beat detection over it.
#include "music/music_local.h"

#include <kiss_fftr.h>

#include <cmath>
#include <cstring>

float bandLow = 0.0f;
float bandHigh = 0.0f;
float spectrumPeak = 0.0f;
float levelHistory[3] = {};

struct SpectrumUnit {
    bool active = false;
};

namespace {

constexpr int32_t kBins = kSpectrumSize / 2;

struct SpectrumState {
    SpectrumUnit unit;
    kiss_fftr_cfg fft = nullptr;
    float window[kSpectrumSize];
    float windowSum = 0.0f;
    float bins[kBins] = {};
    bool overridden = false;
    float overrideBins[kBins] = {};

    SpectrumState() {
        // Periodic Hann window; its sum is kSpectrumSize / 2.
        const double pi = 3.14159265358979323846;
        for (int32_t i = 0; i < kSpectrumSize; ++i) {
            window[i] = float(0.5 - 0.5 * std::cos(2.0 * pi * i / kSpectrumSize));
            windowSum += window[i];
        }
    }
    ~SpectrumState() { kiss_fftr_free(fft); }
};

SpectrumState spectrum;

} // namespace

SpectrumUnit* spectrumUnit() { return &spectrum.unit; }

void setSpectrumActive(SpectrumUnit* unit, bool active) {
    if (unit) unit->active = active;
}

void setSpectrumOverride(const float* bins) {
    spectrum.overridden = bins != nullptr;
    if (bins) std::memcpy(spectrum.overrideBins, bins, sizeof spectrum.overrideBins);
}

const float* getSpectrum() {
    if (spectrum.overridden) {
        std::memcpy(spectrum.bins, spectrum.overrideBins, sizeof spectrum.bins);
        return spectrum.bins;
    }
    float mono[kSpectrumSize];
    if (!spectrum.unit.active || !copyPlayingWindow(mono)) {
        std::memset(spectrum.bins, 0, sizeof spectrum.bins);
        return spectrum.bins;
    }
    if (!spectrum.fft) spectrum.fft = kiss_fftr_alloc(kSpectrumSize, 0, nullptr, nullptr);
    for (int32_t i = 0; i < kSpectrumSize; ++i)
        mono[i] *= spectrum.window[i];
    kiss_fft_cpx out[kBins + 1];
    kiss_fftr(spectrum.fft, mono, out);
    for (int32_t i = 0; i < kBins; ++i) {
        const float magnitude = std::sqrt(out[i].r * out[i].r + out[i].i * out[i].i) / spectrum.windowSum;
        spectrum.bins[i] = magnitude < 1.0f ? magnitude : 1.0f;
    }
    return spectrum.bins;
}

void enableSpectrum() { setSpectrumActive(spectrumUnit(), true); }

void setSpectrumBand(float low, float high) {
    bandLow = low;
    bandHigh = high;
    spectrumPeak = 0.0f;
    levelHistory[0] = levelHistory[1] = levelHistory[2] = 0.0f;
}

float bandLevel(float low, float high) {
    const float* bins = getSpectrum();
    const float rate = float(soundMixRate());
    int32_t start = int32_t(low * 1024.0f / rate);
    int32_t end = int32_t(high * 1024.0f / rate + 1.0f);
    if (end > kBins) end = kBins;
    if (start < 0) start = 0;
    if (end <= start) return 0.0f;
    float sum = 0.0f;
    for (int32_t i = start; i < end; ++i)
        sum += bins[i];
    return sum * 100.0f / float(end - start);
}

float beatLevel() {
    const float level = bandLevel(bandLow, bandHigh);
    if (level > spectrumPeak) spectrumPeak = level;
    levelHistory[0] = levelHistory[1];
    levelHistory[1] = levelHistory[2];
    levelHistory[2] = level;
    if (levelHistory[1] > levelHistory[0] && levelHistory[1] > levelHistory[2]) return levelHistory[1];
    return 0.0f;
}
