// The show's generated data (build/data) for tests that run real parts.
#pragma once

#include "framework/framework.h"
#include "music/music.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

inline const std::string kDataDir = std::string(PLINTH_BINARY_DIR) + "/data";

// gfx.dat, sce.dat and music.wav are all readable.
inline bool haveData() {
    for (const char* name : {"gfx.dat", "sce.dat", "music.wav"})
        if (access((kDataDir + "/" + name).c_str(), R_OK) != 0) return false;
    return true;
}

// An offscreen 800x600 show window, the data folder as the working
// directory, the clock at 30 steps per second and the music layer in
// fixed-step mode. Use with ASSERT_NO_FATAL_FAILURE.
inline void openShowHeadless() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(createWindow("OpenGL application", 800, 600, 32, 0, demoKeyHandler), 0);
    ASSERT_EQ(chdir(kDataDir.c_str()), 0);
    initClock();
    setUpdateRate(30);
    setMusicFixedStep(true);
}

// The show's music as the intro opens it, with marker delivery as the
// step hook. Use with ASSERT_NO_FATAL_FAILURE.
inline void openShowMusic() {
    soundInit(44100, 32, 0);
    musicStream = openMusicStream("music.wav", 66, 0);
    ASSERT_NE(musicStream, nullptr) << soundErrorText();
    setStepHook(deliverMusicMarkers);
}

// Every part loaded as the show loads them, headless (openShowHeadless):
// the intro's init has started the music. Skips without the data. The
// parts' state is one-shot: one such test per process.
class LoadedShow : public testing::Test {
  protected:
    void SetUp() override {
        if (!haveData()) GTEST_SKIP() << "show data not generated in " << kDataDir << " (build target show_data)";
        ASSERT_NO_FATAL_FAILURE(openShowHeadless());
        ASSERT_EQ(loadAllParts(), 0) << loadFailureMessage();
        ASSERT_NE(musicStream, nullptr) << soundErrorText();
        loaded = true;
    }
    void TearDown() override {
        if (loaded) unloadAllParts();
        soundShutdown();
        if (windowExists()) closeWindow();
    }
    bool loaded = false;
};
