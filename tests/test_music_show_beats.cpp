// The show's generated music against the bass-beat detection: from 180 s to
// 249 s every kick (two per second at 120 BPM) must form one strong beat,
// counted the way the portrait scene counts them (above half the peak).
#include "framework/framework.h"
#include "music/music.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

TEST(ShowMusic, KicksFromThePortraitToTheTerminalFormOneBeatEach) {
    const std::string path = std::string(PLINTH_BINARY_DIR) + "/data/music.wav";
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) GTEST_SKIP() << path << " is not built (PLINTH_DATA=OFF)";

    setMusicFixedStep(true);
    ASSERT_TRUE(soundInit(44100, 32, 0));
    MusicStream* stream = openMusicStream(path.c_str(), 0x42, 0);
    ASSERT_NE(stream, nullptr) << soundErrorText();
    playMusicStream(-1, stream);
    ASSERT_TRUE(seekMusicStream(stream, 180000));
    enableSpectrum();
    setSpectrumBand(20, 200);

    int32_t strongBeats = 0;
    int32_t position = musicStreamTime(stream);
    while (position < 249000) {
        advanceMusicFixedStep(framePeriod);
        position = musicStreamTime(stream);
        const float level = beatLevel();
        if (level > spectrumPeak * 0.5f) ++strongBeats;
    }
    closeMusicStream(stream);
    soundShutdown();
    setMusicFixedStep(false);

    const int32_t kicks = (249000 - 180000) / 500; // 138
    EXPECT_GE(strongBeats, kicks * 9 / 10) << strongBeats << " strong beats";
    EXPECT_LE(strongBeats, kicks * 11 / 10) << strongBeats << " strong beats";
}
