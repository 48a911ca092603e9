// The audio output's contract: one output at a time, what open reports, and
// fill called only between start and close, with a device (SDL's dummy
// driver) and with the silent sink (a driver that does not exist).
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::atomic<int> fillCalls{0};

void countFill(int16_t* out, int32_t frames, void* user) {
    for (int32_t i = 0; i < frames * 2; i++) out[i] = 0;
    *static_cast<std::atomic<int>*>(user) += 1;
}

// Waits up to two seconds for fill to be called.
bool fillRuns() {
    const int before = fillCalls.load();
    for (int i = 0; i < 200 && fillCalls.load() == before; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fillCalls.load() != before;
}

struct OutputCase {
    const char* driver; // SDL_AUDIODRIVER
    bool device;        // a device opens, else the silent sink plays
};

TEST(PlatformAudio, OneOutputAtATimeFilledOnlyBetweenStartAndClose) {
    const OutputCase cases[] = {{"dummy", true}, {"no-such-driver", false}};
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.driver);
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        AudioOutputInfo info;
        EXPECT_FALSE(openAudioOutput(44100, 1024, nullptr, &fillCalls, &info)) << "no fill";
        EXPECT_FALSE(openAudioOutput(0, 1024, countFill, &fillCalls, &info)) << "no rate";

        ASSERT_TRUE(openAudioOutput(44100, 256, countFill, &fillCalls, &info));
        EXPECT_EQ(info.rate, 44100);
        EXPECT_GE(info.bufferFrames, 1024) << "at least 1024 frames per call";
        EXPECT_EQ(info.device, c.device);
        EXPECT_EQ(std::string(info.reason).empty(), c.device) << info.reason;
        EXPECT_FALSE(openAudioOutput(44100, 1024, countFill, &fillCalls, nullptr)) << "a second output";

        const int beforeStart = fillCalls.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(fillCalls.load(), beforeStart) << "fill before start";
        startAudioOutput();
        startAudioOutput();
        EXPECT_TRUE(fillRuns());
        closeAudioOutput();
        closeAudioOutput();
        const int afterClose = fillCalls.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(fillCalls.load(), afterClose) << "fill after close";
        startAudioOutput(); // without an open output: nothing
        EXPECT_EQ(fillCalls.load(), afterClose);
    }
    // Closed outputs leave room for the next.
    ASSERT_TRUE(openAudioOutput(22050, 2048, countFill, &fillCalls, nullptr));
    closeAudioOutput();
}

} // namespace
