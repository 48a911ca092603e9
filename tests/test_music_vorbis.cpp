// The page's music: Ogg Vorbis made by scripts/music-ogg and decoded by the
// stb_vorbis source, against the WAV it came from. A small tone file checks
// the samples' alignment, the markers and length carried in the comments,
// seeking, and a file that arrives in pieces; the show's own music checks
// that the bass-beat decisions of three bands stay those of the WAV.
#include "music/pcm_source.h"

#include "tests/test_music_wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kFrames = 3 * kRate;
constexpr float kStepMs = 1000.0f / 30.0f; // one step of the show

// Runs scripts/music-ogg; false when it (or ffmpeg) fails.
bool makeOgg(const std::string& wav, const std::string& ogg) {
    const std::string command =
        std::string(PLINTH_SOURCE_DIR) + "/scripts/music-ogg '" + wav + "' '" + ogg + "' 2>&1";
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
    const size_t firstPart = bytes.size() / 3;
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

// The show's music: each step (1/30 s) decides "beat" or not in three bands
// (the portrait's 20-200 Hz, 200-2000 Hz, 2000-8000 Hz) from the decoded
// sound at that step, as the portrait does; the Ogg made from the WAV must
// decide the same at 99 % of the steps. Needs the generated music.wav and
// the browser build's music.ogg made from it.
std::vector<uint8_t> beatDecisions(const std::string& path) {
    const float bands[3][2] = {{20, 200}, {200, 2000}, {2000, 8000}};
    std::vector<uint8_t> decisions;
    setMusicFixedStep(true);
    EXPECT_TRUE(soundInit(kRate, 32, 0));
    MusicStream* stream = openMusicStream(path.c_str(), 0x41, 0);
    EXPECT_NE(stream, nullptr) << soundErrorText();
    if (stream) {
        playMusicStream(-1, stream);
        enableSpectrum();
        float history[3][3] = {};
        float peak[3] = {};
        for (int32_t step = 0; musicStreamTime(stream) < 319000; ++step) {
            advanceMusicFixedStep(kStepMs);
            for (int b = 0; b < 3; ++b) {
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

TEST(VorbisShowMusic, BeatDecisionsOfThreeBandsAgreeWithTheWavsAtLeast99PercentOfSteps) {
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
    ASSERT_GT(fromWav.size(), 9000u * 3);
    // Bit 0: a local peak of the band's level (a water strike in the
    // portrait); bit 1: one above half the band's peak so far (a camera
    // jolt), the decision the show's picture follows.
    size_t peaks = 0, strong = 0;
    for (size_t i = 0; i < fromWav.size(); ++i) {
        peaks += (fromWav[i] & 1) == (fromOgg[i] & 1);
        strong += (fromWav[i] & 2) == (fromOgg[i] & 2);
    }
    const double share = double(strong) / double(fromWav.size());
    std::printf("beat decisions over %zu steps of three bands: strong beats the same at %.2f %%, "
                "local peaks at %.2f %%\n",
                fromWav.size() / 3, 100.0 * share, 100.0 * double(peaks) / double(fromWav.size()));
    EXPECT_GE(share, 0.99);
}

} // namespace
