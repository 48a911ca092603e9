// The page's music: Ogg Vorbis made by scripts/music-ogg and decoded by the
// stb_vorbis source, against the WAV it came from. A small tone file checks
// the samples' alignment, the markers and length carried in the comments,
// seeking, and a file that arrives in pieces; the show's own music checks
// that the bass-beat decisions of three bands stay those of the WAV.
#include "music/pcm_source.h"

#include "tests/test_music_wav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kFrames = 3 * kRate;
constexpr float kStepMs = 1000.0f / 30.0f; // one step of the show

// Runs scripts/music-ogg with this build's datpack; false when it (or
// ffmpeg) fails.
bool makeOgg(const std::string& wav, const std::string& ogg) {
    const std::string command = "PLINTH_DATPACK='" + std::string(PLINTH_BINARY_DIR) + "/bin/datpack' " +
                                std::string(PLINTH_SOURCE_DIR) + "/scripts/music-ogg '" + wav + "' '" + ogg +
                                "' 2>&1";
    return std::system(command.c_str()) == 0;
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const uint8_t* bytes, size_t size, bool append) {
    std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    out.write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
}

std::unique_ptr<PcmSource> openVorbis(const char* name) {
    std::string why;
    std::unique_ptr<PcmSource> source = openVorbisPcm(soundFileCallbacks(), name, why);
    EXPECT_TRUE(source) << name << ": " << why;
    return source;
}

// Reads up to `frames` frames in pieces of 1000.
std::vector<int16_t> readFrames(PcmSource& source, int64_t frames) {
    std::vector<int16_t> out;
    int16_t piece[2000];
    while (int64_t(out.size()) / 2 < frames) {
        const int64_t got = source.read(piece, std::min<int64_t>(1000, frames - int64_t(out.size()) / 2));
        if (got == 0) break;
        out.insert(out.end(), piece, piece + got * 2);
    }
    return out;
}

class VorbisTone : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // 440 Hz left, 660 Hz right: one sample of shift costs either more
        // than 20 dB of signal to noise.
        const auto tone = [](int32_t f, int32_t c) {
            return 0.5 * std::sin(2 * 3.14159265358979 * (c ? 660.0 : 440.0) * f / kRate);
        };
        const std::vector<testwav::Cue> cues{{1, 66150, "second"}, {2, 22050, "first"}, {3, 100000, ""}};
        wav = testwav::build(kRate, 2, kFrames, tone, cues);
        made = testwav::writeFile("tone.wav", wav) && makeOgg("tone.wav", "tone.ogg");
    }
    void SetUp() override {
        if (!made) GTEST_SKIP() << "scripts/music-ogg could not make tone.ogg (ffmpeg missing?)";
    }
    static std::vector<uint8_t> wav;
    static bool made;
};
std::vector<uint8_t> VorbisTone::wav;
bool VorbisTone::made = false;

TEST_F(VorbisTone, DecodesTheWavsSamplesInPlaceWithItsMarkersAndLength) {
    std::unique_ptr<PcmSource> source = openVorbis("tone.ogg");
    ASSERT_TRUE(source);
    EXPECT_EQ(source->channels, 2);
    EXPECT_EQ(source->sampleRate, kRate);
    EXPECT_EQ(source->frames, kFrames);
    ASSERT_EQ(source->markers.size(), 3u);
    const std::pair<uint32_t, std::string> want[] = {{22050, "first"}, {66150, "second"}, {100000, ""}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(source->markers[i].sampleOffset, want[i].first);
        EXPECT_EQ(source->markers[i].name, want[i].second);
    }

    const std::vector<int16_t> decoded = readFrames(*source, kFrames + 10);
    ASSERT_EQ(decoded.size(), size_t(kFrames) * 2);
    EXPECT_FALSE(source->waiting());
    // The WAV's samples, from its data chunk (after the 44-byte header).
    double signal = 0, noise = 0;
    for (size_t i = 0; i < decoded.size(); ++i) {
        const double original = double(int16_t(wav[44 + 2 * i] | wav[45 + 2 * i] << 8));
        signal += original * original;
        noise += (decoded[i] - original) * (decoded[i] - original);
    }
    EXPECT_GT(10 * std::log10(signal / noise), 30.0) << "signal to noise, dB";
}

TEST_F(VorbisTone, SeeksForwardAndBackToTheSamplesOfAStraightRead) {
    std::unique_ptr<PcmSource> straight = openVorbis("tone.ogg");
    std::unique_ptr<PcmSource> seeking = openVorbis("tone.ogg");
    ASSERT_TRUE(straight && seeking);
    const std::vector<int16_t> all = readFrames(*straight, kFrames);
    ASSERT_EQ(all.size(), size_t(kFrames) * 2);
    readFrames(*seeking, 3000);
    for (int64_t frame : {int64_t(3100), int64_t(100000), int64_t(5000), int64_t(0), int64_t(kFrames - 500)}) {
        ASSERT_TRUE(seeking->seek(frame)) << frame;
        const std::vector<int16_t> got = readFrames(*seeking, 500);
        ASSERT_EQ(got.size(), 1000u) << frame;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin() + frame * 2)) << "after a seek to " << frame;
    }
    EXPECT_FALSE(seeking->seek(kFrames + 1));
}

TEST_F(VorbisTone, AFileStillArrivingWaitsAndThenGoesOnWithTheSameSamples) {
    std::unique_ptr<PcmSource> straight = openVorbis("tone.ogg");
    ASSERT_TRUE(straight);
    const std::vector<int16_t> all = readFrames(*straight, kFrames);
    const std::vector<uint8_t> bytes = readBytes("tone.ogg");
    const size_t firstPart = bytes.size() / 2; // the headers, the spectrum table and some sound
    writeBytes("arriving.ogg", bytes.data(), firstPart, false);

    std::unique_ptr<PcmSource> arriving = openVorbis("arriving.ogg");
    ASSERT_TRUE(arriving);
    std::vector<int16_t> got = readFrames(*arriving, kFrames);
    EXPECT_TRUE(arriving->waiting());
    EXPECT_GT(got.size(), 0u);
    EXPECT_LT(got.size(), size_t(kFrames));
    EXPECT_EQ(readFrames(*arriving, 100).size(), 0u) << "nothing more before more bytes";

    writeBytes("arriving.ogg", bytes.data() + firstPart, bytes.size() - firstPart, true);
    const std::vector<int16_t> rest = readFrames(*arriving, kFrames);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_FALSE(arriving->waiting());
    ASSERT_EQ(got.size(), all.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin()));
}

TEST_F(VorbisTone, TheSoundLayerTakesItsMarkersAndLength) {
    double lengthMs = 0;
    std::string error;
    EXPECT_TRUE(readMusicLength("tone.ogg", &lengthMs, &error)) << error;
    EXPECT_DOUBLE_EQ(lengthMs, 3000.0);
    setMusicFixedStep(true);
    ASSERT_TRUE(soundInit(kRate, 32, 0));
    MusicStream* stream = openMusicStream("tone.ogg", 0x42, 0);
    ASSERT_NE(stream, nullptr) << soundErrorText();
    EXPECT_TRUE(musicHasMarker(stream, "first"));
    EXPECT_TRUE(musicHasMarker(stream, "second"));
    closeMusicStream(stream);
    soundShutdown();
    setMusicFixedStep(false);
}

TEST(VorbisBadFiles, AreRefusedWithAReason) {
    const std::vector<uint8_t> notOgg = testwav::build(kRate, 1, 100, nullptr, {});
    ASSERT_TRUE(testwav::writeFile("plain.wav", notOgg));
    const uint8_t cut[] = {'O', 'g', 'g', 'S', 0, 2, 0, 0};
    writeBytes("cut.ogg", cut, sizeof cut, false);
    for (const char* name : {"plain.wav", "cut.ogg", "missing.ogg"}) {
        std::string why;
        EXPECT_FALSE(openVorbisPcm(soundFileCallbacks(), name, why)) << name;
        EXPECT_FALSE(why.empty()) << name;
    }
}

// ---- The spectrum table ----------------------------------------------------

TEST(VorbisSpectrumTable, TextKeepsEveryValueExactlyAndBrokenTextIsRefused) {
    // 1, 2 and 3 values: base64 with two, one and no '=' of padding.
    const std::vector<float> values{0.0f, 1.0f, 1e-40f, 0.123456789f, 0.5f, 0.999999f};
    for (size_t count : {1u, 2u, 3u, 6u}) {
        SpectrumTable table;
        table.rate = 44100;
        table.stepFrames = 1470;
        table.bins = count == 6 ? 2 : 1;
        table.values.assign(values.begin(), values.begin() + std::ptrdiff_t(count));
        const std::string text = formatSpectrumTable(table);
        SpectrumTable back;
        std::string why;
        ASSERT_TRUE(parseSpectrumTable(text.data(), text.size(), back, why)) << text << ": " << why;
        EXPECT_EQ(back.rate, 44100);
        EXPECT_EQ(back.stepFrames, 1470);
        EXPECT_EQ(back.bins, table.bins);
        ASSERT_EQ(back.values.size(), count);
        EXPECT_EQ(std::memcmp(back.values.data(), table.values.data(), count * sizeof(float)), 0) << text;
    }
    // "AACAPw==" is 1.0f; "AAAAQA==" 2.0f, "AACAvw==" -1.0f, "AADAfw==" a NaN.
    const char* broken[] = {
        "",
        "44100 1470 1",
        "44100 1470 1 ",
        "44100  1470 1 AACAPw==",
        "x 1470 1 AACAPw==",
        "0 1470 1 AACAPw==",
        "44100 0 1 AACAPw==",
        "44100 1470 0 AACAPw==",
        "44100 1470 513 AACAPw==",
        "1234567890 1470 1 AACAPw==",
        "44100 1470 2 AACAPw==",
        "44100 1470 1 AACAPw=",
        "44100 1470 1 AACA*w==",
        "44100 1470 1 AA=APw==",
        "44100 1470 1 AACAPw==AACAPw==",
        "44100 1470 1 AAAAQA==",
        "44100 1470 1 AACAvw==",
        "44100 1470 1 AADAfw==",
    };
    for (const char* text : broken) {
        SpectrumTable table;
        table.bins = 7;
        std::string why;
        EXPECT_FALSE(parseSpectrumTable(text, std::strlen(text), table, why)) << '"' << text << '"';
        EXPECT_FALSE(why.empty()) << text;
        EXPECT_EQ(table.bins, 7) << "a refused text leaves the table alone: " << text;
        EXPECT_TRUE(table.values.empty()) << text;
    }
}

// Two seconds of bass drum (60 and 150 Hz, struck every 0.4 s) over a
// steady 440 Hz tone: the low bins change from step to step.
class VorbisBass : public ::testing::Test {
  protected:
    static constexpr int32_t kBassFrames = 2 * kRate; // 60 steps exactly
    static void SetUpTestSuite() {
        const auto sound = [](int32_t f, int32_t) {
            const double t = double(f) / kRate, strike = std::fmod(t, 0.4);
            const double pi = 3.14159265358979;
            return 0.5 * std::exp(-8 * strike) * (std::sin(2 * pi * 60 * t) + 0.5 * std::sin(2 * pi * 150 * t)) +
                   0.2 * std::sin(2 * pi * 440 * t);
        };
        made = testwav::writeFile("bass.wav", testwav::build(kRate, 2, kBassFrames, sound, {{1, 100, "hit"}})) &&
               makeOgg("bass.wav", "bass.ogg");
    }
    void SetUp() override {
        if (!made) GTEST_SKIP() << "scripts/music-ogg could not make bass.ogg (ffmpeg missing?)";
    }
    static bool made;
};
bool VorbisBass::made = false;

constexpr int32_t kTableBins = 5; // the bass band's, 20 to 200 Hz
constexpr int32_t kSeenBins = 16;

// Plays a file in fixed-step mode, `steps` steps of stepMs from its start,
// and keeps the play position (output frames) and the first kSeenBins of
// getSpectrum at each step, the start included.
struct SteppedSpectrum {
    std::vector<int64_t> frames;
    std::vector<float> bins; // kSeenBins a step
};
SteppedSpectrum playStepped(const char* name, float stepMs, int32_t steps) {
    SteppedSpectrum out;
    setMusicFixedStep(true);
    EXPECT_TRUE(soundInit(kRate, 32, 0));
    MusicStream* stream = openMusicStream(name, 0x41, 0);
    EXPECT_NE(stream, nullptr) << soundErrorText();
    if (stream) {
        playMusicStream(-1, stream);
        enableSpectrum();
        for (int32_t step = 0; step <= steps; ++step) {
            if (step > 0) advanceMusicFixedStep(stepMs);
            out.frames.push_back(soundOutputInfo().framesConsumed);
            const float* bins = getSpectrum();
            out.bins.insert(out.bins.end(), bins, bins + kSeenBins);
        }
    }
    soundShutdown();
    setMusicFixedStep(false);
    return out;
}

TEST_F(VorbisBass, TheOggCarriesTheWavsLowBinsOfEveryStepAsTheSpectrumComputesThem) {
    std::string value, error;
    ASSERT_TRUE(makeSpectrumTable("bass.wav", kTableBins, value, error)) << error;
    SpectrumTable fromWav;
    ASSERT_TRUE(parseSpectrumTable(value.data(), value.size(), fromWav, error)) << error;
    ASSERT_EQ(fromWav.entries(), kBassFrames / 1470 + 1);

    std::unique_ptr<PcmSource> source = openVorbis("bass.ogg");
    ASSERT_TRUE(source);
    const SpectrumTable& table = source->spectrumTable;
    EXPECT_EQ(table.rate, kRate);
    EXPECT_EQ(table.stepFrames, 1470);
    EXPECT_EQ(table.bins, kTableBins);
    ASSERT_EQ(table.values.size(), fromWav.values.size());
    EXPECT_EQ(std::memcmp(table.values.data(), fromWav.values.data(), table.values.size() * sizeof(float)), 0);
    ASSERT_EQ(source->markers.size(), 1u);
    EXPECT_EQ(source->frames, kBassFrames);

    // The table is that of stepped play: entry k is the WAV's spectrum at step k.
    const SteppedSpectrum wav = playStepped("bass.wav", kStepMs, 60);
    for (int32_t k = 0; k <= 60; ++k) {
        ASSERT_EQ(wav.frames[size_t(k)], 1470 * k);
        for (int32_t b = 0; b < kTableBins; ++b)
            ASSERT_EQ(wav.bins[size_t(k * kSeenBins + b)], table.values[size_t(k * kTableBins + b)]) << k << " " << b;
    }
}

TEST_F(VorbisBass, PlayingTheOggTheSpectrumTakesTheNearestStepsLowBinsAndAnalysesTheRest) {
    const SteppedSpectrum wav = playStepped("bass.wav", kStepMs, 60);
    const SteppedSpectrum ogg = playStepped("bass.ogg", kStepMs, 60);
    ASSERT_EQ(ogg.bins.size(), wav.bins.size());
    int32_t analysedDiffer = 0;
    for (int32_t k = 0; k <= 60; ++k) {
        for (int32_t b = 0; b < kSeenBins; ++b) {
            const float w = wav.bins[size_t(k * kSeenBins + b)], o = ogg.bins[size_t(k * kSeenBins + b)];
            if (b < kTableBins) {
                ASSERT_EQ(o, w) << "step " << k << ", bin " << b;
            } else {
                EXPECT_NEAR(o, w, 0.01) << "step " << k << ", bin " << b;
                analysedDiffer += o != w;
            }
        }
    }
    EXPECT_GT(analysedDiffer, 0) << "the bins above the table are the decoded sound's, not the WAV's";

    // Off the steps' grid (as in live play), the nearest step's entry.
    std::unique_ptr<PcmSource> source = openVorbis("bass.ogg");
    ASSERT_TRUE(source);
    const SpectrumTable& table = source->spectrumTable;
    const SteppedSpectrum offGrid = playStepped("bass.ogg", 7.0f, 280);
    for (size_t i = 0; i < offGrid.frames.size(); ++i) {
        const int64_t entry = (offGrid.frames[i] + 735) / 1470;
        for (int32_t b = 0; b < kTableBins; ++b)
            ASSERT_EQ(offGrid.bins[i * kSeenBins + size_t(b)], table.values[size_t(entry * kTableBins + b)])
                << "at frame " << offGrid.frames[i] << ", bin " << b;
    }
}

TEST_F(VorbisBass, ABrokenTableIsIgnoredAndTheFilePlaysOn) {
    std::vector<uint8_t> bytes = readBytes("bass.ogg");
    const std::string key = "SPECTRUM=44100 1470 5 ";
    const auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
    ASSERT_NE(at, bytes.end());
    at[std::ptrdiff_t(key.size()) + 10] = '*';
    writeBytes("broken.ogg", bytes.data(), bytes.size(), false);
    std::unique_ptr<PcmSource> source = openVorbis("broken.ogg");
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->spectrumTable.values.empty());
    EXPECT_EQ(source->markers.size(), 1u);
    EXPECT_EQ(readFrames(*source, kBassFrames).size(), size_t(kBassFrames) * 2);
}

// The show's music: each step (1/30 s) decides "beat" or not in three bands
// (the portrait's 20-200 Hz, 200-2000 Hz, 2000-8000 Hz) from the decoded
// sound at that step, as the portrait does. The Ogg made from the WAV
// carries the WAV's bins of the first band, so there it must decide as the
// WAV at every step; the others follow the decoded sound, and all three
// together must agree at 99 % of the steps. Needs the generated music.wav
// and the browser build's music.ogg made from it.
constexpr int32_t kBands = 3;

std::vector<uint8_t> beatDecisions(const std::string& path) {
    const float bands[kBands][2] = {{20, 200}, {200, 2000}, {2000, 8000}};
    std::vector<uint8_t> decisions;
    setMusicFixedStep(true);
    EXPECT_TRUE(soundInit(kRate, 32, 0));
    MusicStream* stream = openMusicStream(path.c_str(), 0x41, 0);
    EXPECT_NE(stream, nullptr) << soundErrorText();
    if (stream) {
        playMusicStream(-1, stream);
        enableSpectrum();
        float history[kBands][3] = {};
        float peak[kBands] = {};
        for (int32_t step = 0; musicStreamTime(stream) < 319000; ++step) {
            advanceMusicFixedStep(kStepMs);
            for (int b = 0; b < kBands; ++b) {
                float* h = history[b];
                h[0] = h[1];
                h[1] = h[2];
                h[2] = bandLevel(bands[b][0], bands[b][1]);
                peak[b] = std::max(peak[b], h[2]);
                const bool beat = h[1] > h[0] && h[1] > h[2];
                decisions.push_back(uint8_t(beat) | uint8_t(beat && h[1] > peak[b] * 0.5f) << 1);
            }
        }
        closeMusicStream(stream);
    }
    soundShutdown();
    setMusicFixedStep(false);
    return decisions;
}

TEST(VorbisShowMusic, BeatDecisionsAreTheWavsAtEveryStepInTheBassBandAnd99PercentOverThreeBands) {
    const std::string wav = std::string(PLINTH_BINARY_DIR) + "/data/music.wav";
    const char* webOut = std::getenv("PLINTH_WEB_OUT");
    const std::string ogg = (webOut && *webOut ? std::string(webOut) : std::string(PLINTH_SOURCE_DIR) + "/build-web") +
                            "/music.ogg";
    struct stat wavStat, oggStat;
    if (::stat(wav.c_str(), &wavStat) != 0) GTEST_SKIP() << wav << " is not built (PLINTH_DATA=OFF)";
    if (::stat(ogg.c_str(), &oggStat) != 0 || oggStat.st_mtime < wavStat.st_mtime)
        GTEST_SKIP() << ogg << " is missing or older than " << wav << " (scripts/web makes it)";

    const std::vector<uint8_t> fromWav = beatDecisions(wav);
    const std::vector<uint8_t> fromOgg = beatDecisions(ogg);
    ASSERT_EQ(fromWav.size(), fromOgg.size());
    ASSERT_GT(fromWav.size(), 9000u * kBands);
    // Bit 0: a local peak of the band's level (a water strike in the
    // portrait); bit 1: one above half the band's peak so far (a camera
    // jolt), the decision the show's picture follows.
    const size_t steps = fromWav.size() / kBands;
    size_t peaks[kBands] = {}, strong[kBands] = {};
    for (size_t i = 0; i < fromWav.size(); ++i) {
        peaks[i % kBands] += (fromWav[i] & 1) == (fromOgg[i] & 1);
        strong[i % kBands] += (fromWav[i] & 2) == (fromOgg[i] & 2);
    }
    size_t strongAll = 0;
    for (int b = 0; b < kBands; ++b) {
        std::printf("band %d, %zu steps: strong beats the same at %.2f %%, local peaks at %.2f %%\n", b, steps,
                    100.0 * double(strong[b]) / double(steps), 100.0 * double(peaks[b]) / double(steps));
        strongAll += strong[b];
    }
    EXPECT_EQ(strong[0], steps) << "strong beats of the bass band";
    EXPECT_EQ(peaks[0], steps) << "local peaks of the bass band";
    EXPECT_GE(double(strongAll) / double(fromWav.size()), 0.99);
}

} // namespace
