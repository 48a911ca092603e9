// The output spectrum and the bass-beat detection over it.
#include "music/music_local.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Turns the sound now playing into magnitude bins, finds beats in one frequency band of them, and
// records, writes and reads tables of such bins. Control runs from beatLevel through bandLevel to
// getSpectrum, which refills one shared buffer on each call from the override, from zeros or from
// a fresh transform. The band must be set before beats mean anything, and beatLevel has to be
// called at a regular pace, since it compares three successive levels. makeSpectrumTable drives
// the same getSpectrum step by step, and formatSpectrumTable and parseSpectrumTable are each
// other's inverse.
float bandLow = 0.0f;
float bandHigh = 0.0f;
float spectrumPeak = 0.0f;
// Oldest level first; the middle one is the candidate for a beat.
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

// The bins are copied, so the caller may free them afterwards, but there must be kBins of them.
// Null lifts the override.
void setSpectrumOverride(const float* bins) {
    spectrum.overridden = bins != nullptr;
    if (bins) std::memcpy(spectrum.overrideBins, bins, sizeof spectrum.overrideBins);
}

// The result points into the shared state, and the next call overwrites it, so a caller that needs
// two spectra must copy the first. An override wins even while the unit is inactive.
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
    // A real transform of kSpectrumSize samples writes kBins + 1 values; the last, at half the mix
    // rate, is dropped below.
    kiss_fft_cpx out[kBins + 1];
    kiss_fftr(spectrum.fft, mono, out);
    for (int32_t i = 0; i < kBins; ++i) {
        // Dividing by the window's sum makes the scale independent of the size: a constant signal
        // of 1 reads 1 in bin 0, while a sine of amplitude 1 centred on a bin reads 0.5, its other
        // half lying in the negative frequencies.
        const float magnitude = std::sqrt(out[i].r * out[i].r + out[i].i * out[i].i) / spectrum.windowSum;
        spectrum.bins[i] = magnitude < 1.0f ? magnitude : 1.0f;
    }
    // A lossy file's low bins differ a little from its original's; where
    // it carries the original's, they decide the beats instead.
    copyPlayingTableBins(spectrum.bins);
    return spectrum.bins;
}

void enableSpectrum() { setSpectrumActive(spectrumUnit(), true); }

// Clearing the history along with the peak keeps levels of the old band from forming a beat with
// those of the new one.
void setSpectrumBand(float low, float high) {
    bandLow = low;
    bandHigh = high;
    spectrumPeak = 0.0f;
    levelHistory[0] = levelHistory[1] = levelHistory[2] = 0.0f;
}

// Averages the bins from low to high Hz and scales the mean to 0..100. At 44100 Hz, a band of 100
// to 200 gives start 2 (from 2.32) and end 5 (from 5.64), so bins 2, 3 and 4 are averaged.
float bandLevel(float low, float high) {
    const float* bins = getSpectrum();
    const float rate = float(soundMixRate());
    int32_t start = int32_t(low * 1024.0f / rate);
    int32_t end = int32_t(high * 1024.0f / rate + 1.0f);
    if (end > kBins) end = kBins;
    if (start < 0) start = 0;
    // A band wholly above the last bin ends up here, which also keeps the division below from
    // dividing by zero.
    if (end <= start) return 0.0f;
    float sum = 0.0f;
    for (int32_t i = start; i < end; ++i)
        sum += bins[i];
    return sum * 100.0f / float(end - start);
}

// Reports a beat one call late, because a level is known to be a maximum only once the next is
// lower. Levels 10, 30, 20 return 30 on the third call. Both comparisons are strict, so a plateau
// such as 10, 30, 30, 20 reports nothing.
float beatLevel() {
    const float level = bandLevel(bandLow, bandHigh);
    if (level > spectrumPeak) spectrumPeak = level;
    levelHistory[0] = levelHistory[1];
    levelHistory[1] = levelHistory[2];
    levelHistory[2] = level;
    if (levelHistory[1] > levelHistory[0] && levelHistory[1] > levelHistory[2]) return levelHistory[1];
    return 0.0f;
}

// ---- The spectrum table ----------------------------------------------------

namespace {

constexpr int32_t kTableRate = 44100;           // the show's mix rate
constexpr float kTableStepMs = 1000.0f / 30.0f; // the show's step, as its clock adds it up
constexpr int32_t kTableStepFrames = 1470;      // kTableStepMs at kTableRate
constexpr int32_t kMaxTableRate = 1000000;
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of a base64 digit, -1 for any other character.
int32_t base64Digit(char c) {
    // strchr also finds the terminating zero, so without the test a zero character would count as
    // digit 64.
    const char* at = c ? std::strchr(kBase64, c) : nullptr;
    return at ? int32_t(at - kBase64) : -1;
}

// Parses a decimal count of 1 to 9 digits from [text, end) up to the next
// space, which it steps over. False when there is none.
bool parseField(const char*& text, const char* end, int64_t& value) {
    const char* p = text;
    value = 0;
    // Nine digits at most keep the value below 2^31, so the later casts to int32_t fit. A tenth
    // digit fails the test for a space.
    while (p < end && *p >= '0' && *p <= '9' && p - text < 9)
        value = value * 10 + (*p++ - '0');
    if (p == text || p == end || *p != ' ') return false;
    text = p + 1;
    return true;
}

} // namespace

std::string formatSpectrumTable(const SpectrumTable& table) {
    std::string text = std::to_string(table.rate) + " " + std::to_string(table.stepFrames) + " " +
                       std::to_string(table.bins) + " ";
    std::vector<uint8_t> bytes;
    bytes.reserve(table.values.size() * 4);
    for (float v : table.values) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        // Shifting out the low byte first fixes the byte order whatever the machine's own.
        for (int32_t b = 0; b < 32; b += 8)
            bytes.push_back(uint8_t(bits >> b));
    }
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t group = uint32_t(bytes[i]) << 16;
        if (n > 1) group |= uint32_t(bytes[i + 1]) << 8;
        if (n > 2) group |= bytes[i + 2];
        // n bytes give n + 1 digits and the rest is padding. The single value 1.0f has bytes 00 00
        // 80 3F and becomes "AACAPw==".
        for (size_t d = 0; d < 4; ++d)
            text += d <= n ? kBase64[(group >> (18 - 6 * d)) & 63] : '=';
    }
    return text;
}

// The table is assigned only after every check has passed, so a failure leaves it as it was and
// explains itself in why.
bool parseSpectrumTable(const char* text, size_t length, SpectrumTable& table, std::string& why) {
    const char* end = text + length;
    int64_t rate = 0, step = 0, bins = 0;
    if (!parseField(text, end, rate) || !parseField(text, end, step) || !parseField(text, end, bins)) {
        why = "it does not begin with RATE STEP BINS";
        return false;
    }
    if (rate < 1 || rate > kMaxTableRate || step < 1 || bins < 1 || bins > kBins) {
        why = "a count is out of range";
        return false;
    }
    const size_t digits = size_t(end - text);
    size_t padding = 0;
    while (padding < 2 && padding < digits && text[digits - 1 - padding] == '=')
        ++padding;
    const size_t bytes = digits / 4 * 3 - padding;
    const size_t entryBytes = size_t(bins) * 4;
    // Lengths that are no multiple of 4 may have wrapped the byte count above, but they are
    // refused here before it is used.
    if (digits == 0 || digits % 4 != 0 || bytes % entryBytes != 0) {
        why = "its data does not hold whole entries";
        return false;
    }
    // The last group stores three bytes even when padded, hence two spare ones: "AACAPw==" holds 4
    // bytes but writes 6.
    std::vector<uint8_t> data(bytes + 2);
    for (size_t i = 0; i < digits - padding; i += 4) {
        uint32_t group = 0;
        for (size_t d = 0; d < 4; ++d) {
            const int32_t digit = i + d < digits - padding ? base64Digit(text[i + d]) : 0;
            if (digit < 0) {
                why = "its data has a character outside base64 at " + std::to_string(i + d);
                return false;
            }
            group = group << 6 | uint32_t(digit);
        }
        const size_t at = i / 4 * 3;
        data[at] = uint8_t(group >> 16);
        data[at + 1] = uint8_t(group >> 8);
        data[at + 2] = uint8_t(group);
    }
    std::vector<float> values(bytes / 4);
    for (size_t i = 0; i < values.size(); ++i) {
        const uint32_t bits = uint32_t(data[4 * i]) | uint32_t(data[4 * i + 1]) << 8 |
                              uint32_t(data[4 * i + 2]) << 16 | uint32_t(data[4 * i + 3]) << 24;
        std::memcpy(&values[i], &bits, 4);
        // Written as a negation so that NaN, which fails both comparisons, is refused too.
        if (!(values[i] >= 0.0f && values[i] <= 1.0f)) {
            why = "value " + std::to_string(i) + " is not a magnitude from 0 to 1";
            return false;
        }
    }
    table.rate = int32_t(rate);
    table.stepFrames = int32_t(step);
    table.bins = int32_t(bins);
    table.values = std::move(values);
    return true;
}

// Plays the music through the sound layer in fixed steps, so it needs that layer closed and shuts
// it down again, restoring the step mode and the unit's state.
bool makeSpectrumTable(const char* name, int32_t bins, std::string& value, std::string& error) {
    if (bins < 1 || bins > kBins) {
        error = "the bins per step must be 1 to " + std::to_string(kBins);
        return false;
    }
    if (soundOutputInfo().open) {
        error = "the sound layer is in use";
        return false;
    }
    const bool wasFixedStep = musicFixedStep();
    const bool wasActive = spectrum.unit.active;
    setMusicFixedStep(true);
    soundInit(kTableRate, 2, 0);
    SpectrumTable table;
    table.rate = kTableRate;
    table.stepFrames = kTableStepFrames;
    table.bins = bins;
    // Looping must be off: the loop below ends only when the consumed frames stop growing.
    MusicStream* stream = openMusicStream(name, MUSIC_LOOP_OFF | MUSIC_STEREO, 0);
    if (stream) {
        playMusicStream(-1, stream);
        spectrum.unit.active = true;
        // Step k's entry is at step k's position, as the show's clock adds
        // the steps up: from about step 8900 on that is k * 1470 - 1. The
        // last entry is the first step at the music's end.
        int64_t position = -1;
        while (soundOutputInfo().framesConsumed > position) {
            position = soundOutputInfo().framesConsumed;
            const float* spectrumBins = getSpectrum();
            table.values.insert(table.values.end(), spectrumBins, spectrumBins + bins);
            advanceMusicFixedStep(kTableStepMs);
        }
        closeMusicStream(stream);
        value = formatSpectrumTable(table);
    } else {
        error = soundErrorText();
    }
    soundShutdown();
    setMusicFixedStep(wasFixedStep);
    spectrum.unit.active = wasActive;
    return stream != nullptr;
}
