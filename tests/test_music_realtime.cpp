// Real-time playback: the SDL dummy device and the silent sink, with a
// feeder thread or pumped decoding.
#include "music/music.h"
#include "music/music_local.h"

#include "framework/framework.h"

#include "tests/test_music_wav.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

struct Arrival {
    std::string name;
    int32_t timeMs; // MusicTime when the name reached the main thread
};
std::vector<Arrival> arrivals;

void recordArrival(MusicStream* stream, const char* name, int32_t, void*) {
    arrivals.push_back({name, musicStreamTime(stream)});
}

// Markers every 200 ms from 200 ms on, named by their time.
std::vector<testwav::Cue> markerEvery200ms(int32_t count, int32_t rate = 44100) {
    std::vector<testwav::Cue> cues;
    for (int32_t i = 1; i <= count; ++i)
        cues.push_back({uint32_t(i), uint32_t(i * rate / 5), "at" + std::to_string(i * 200)});
    return cues;
}

int32_t threadCount() {
    int32_t count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

double toneAt(int32_t frame, int32_t) { return 0.25 * std::sin(frame * 0.0314); }

class Realtime : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* driver = std::getenv("SDL_AUDIODRIVER");
        savedDriver = driver ? driver : "";
        arrivals.clear();
    }
    void TearDown() override {
        soundShutdown();
        setMusicFixedStep(false);
        forceMusicWithoutThreads(false);
        if (savedDriver.empty())
            unsetenv("SDL_AUDIODRIVER");
        else
            setenv("SDL_AUDIODRIVER", savedDriver.c_str(), 1);
    }

    MusicStream* start(const char* file, int32_t frames, const std::vector<testwav::Cue>& cues,
                       int32_t rate = 44100) {
        EXPECT_TRUE(testwav::writeFile(file, testwav::build(rate, 2, frames, toneAt, cues)));
        MusicStream* s = openMusicStream(file, MUSIC_LOOP_NORMAL | MUSIC_STEREO, 0);
        EXPECT_NE(s, nullptr) << soundErrorText();
        if (!s) return nullptr;
        setMusicSyncCallback(s, recordArrival, nullptr);
        EXPECT_EQ(playMusicStream(-1, s), 0);
        return s;
    }

    // Checks that every marker arrived once, in order, not before its time
    // and at most `lateMs` after it.
    void expectArrivals(int32_t count, int32_t lateMs) {
        ASSERT_EQ(arrivals.size(), size_t(count));
        for (int32_t i = 0; i < count; ++i) {
            const int32_t due = (i + 1) * 200;
            EXPECT_EQ(arrivals[size_t(i)].name, "at" + std::to_string(due));
            EXPECT_GE(arrivals[size_t(i)].timeMs, due);
            EXPECT_LE(arrivals[size_t(i)].timeMs, due + lateMs);
            std::printf("marker %-6s at %4d ms reached the main thread at MusicTime %4d ms\n",
                        arrivals[size_t(i)].name.c_str(), due, arrivals[size_t(i)].timeMs);
        }
    }

    // Polls `s` every `pollMs` for `playMs` of wall clock, delivering its
    // markers (and decoding first when `pump`): the position never goes back
    // and stays between the frames the output took and one buffer plus
    // `slackFrames` behind them. `last` is the last position, in ms.
    void followPosition(MusicStream* s, int32_t rate, int64_t slackFrames, int32_t playMs, int32_t pollMs,
                        bool pump, int32_t& last) {
        const int64_t buffer = soundOutputInfo().bufferFrames;
        const SteadyClock::time_point begin = SteadyClock::now();
        while (SteadyClock::now() - begin < std::chrono::milliseconds(playMs)) {
            if (pump) pumpMusicDecoding();
            const int64_t before = soundOutputInfo().framesConsumed;
            const int32_t t = musicStreamTime(s);
            const int64_t after = soundOutputInfo().framesConsumed;
            ASSERT_GE(t, last);
            last = t;
            const int64_t frame = int64_t(t) * rate / 1000;
            EXPECT_GE(frame, before - buffer - slackFrames);
            EXPECT_LE(frame, after);
            deliverMusicMarkers();
            std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
        }
    }

    std::string savedDriver;
};

// The dummy driver's pace is only near real time, so the position has to
// follow the frames it took, not the wall clock.
TEST_F(Realtime, DummyDeviceTracksConsumedFrames) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(soundInit(44100, 32, 0));
    SoundOutputInfo info = soundOutputInfo();
    ASSERT_TRUE(info.device) << info.reason;
    ASSERT_GE(info.bufferFrames, 1024);
    const int64_t buffer = info.bufferFrames;

    MusicStream* s = start("realtime_dummy.wav", 44100 * 3, markerEvery200ms(6));
    ASSERT_NE(s, nullptr);
    int32_t previous = 0;
    ASSERT_NO_FATAL_FAILURE(followPosition(s, 44100, 45, 1400, 3, false, previous));
    EXPECT_GT(previous, 1000);
    // A marker is reported in the output call that passes it and arrives
    // at the next delivery: one buffer and a poll late, with room for a
    // loaded machine.
    expectArrivals(6, int32_t(buffer * 1000 / 44100) + 80);
}

TEST_F(Realtime, SilentSinkKeepsTimeWithoutADevice) {
    setenv("SDL_AUDIODRIVER", "plinth-no-such-driver", 1);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(soundInit(44100, 32, 0));
    const std::string said = testing::internal::GetCapturedStderr();
    const SoundOutputInfo info = soundOutputInfo();
    ASSERT_FALSE(info.device);
    EXPECT_FALSE(info.reason.empty());
    // One line tells the user why the show is mute.
    EXPECT_EQ(said, std::string(program_invocation_short_name) +
                        ": no sound, the show plays silently: " + info.reason + "\n");

    MusicStream* s = start("realtime_sink.wav", 44100 * 6, markerEvery200ms(24));
    ASSERT_NE(s, nullptr);
    const SteadyClock::time_point begin = SteadyClock::now();
    int32_t previous = 0;
    while (SteadyClock::now() - begin < std::chrono::milliseconds(5000)) {
        const int32_t t = musicStreamTime(s);
        ASSERT_GE(t, previous);
        previous = t;
        deliverMusicMarkers();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double wallMs = std::chrono::duration<double, std::milli>(SteadyClock::now() - begin).count();
    const int32_t t = musicStreamTime(s);
    std::printf("silent sink: MusicTime %d ms after %.1f ms of wall time\n", t, wallMs);
    EXPECT_NEAR(t, wallMs, wallMs * 0.01);
    expectArrivals(24, 23 + 80);
}

// A fast seek in fixed-step mode, then live play from that position: the
// time never goes back, and no marker comes twice or goes missing.
TEST_F(Realtime, RealTimeGoesOnFromTheFixedStepPosition) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setMusicFixedStep(true);
    ASSERT_TRUE(soundInit(44100, 32, 0));
    MusicStream* s = start("realtime_fixed.wav", 44100 * 3, markerEvery200ms(12));
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 30; ++i) {
        advanceMusicFixedStep(framePeriod);
        deliverMusicMarkers();
    }
    EXPECT_EQ(musicStreamTime(s), 1000);
    EXPECT_EQ(arrivals.size(), 5u);

    endMusicFixedStep();
    EXPECT_FALSE(musicFixedStep());
    ASSERT_TRUE(soundOutputInfo().device) << soundOutputInfo().reason;
    int32_t previous = 1000;
    const SteadyClock::time_point begin = SteadyClock::now();
    while (SteadyClock::now() - begin < std::chrono::milliseconds(900)) {
        const int32_t t = musicStreamTime(s);
        ASSERT_GE(t, previous);
        previous = t;
        deliverMusicMarkers();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    EXPECT_GT(previous, 1500);
    ASSERT_GE(arrivals.size(), 7u);
    for (size_t i = 0; i < arrivals.size(); ++i)
        EXPECT_EQ(arrivals[i].name, "at" + std::to_string((i + 1) * 200));
}

TEST_F(Realtime, LoopRestartsFromZeroAndRefiresMarkers) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(soundInit(44100, 32, 0));
    MusicStream* s = start("realtime_loop.wav", 44100 * 3 / 10, {{1, 4410, "tick"}});
    ASSERT_NE(s, nullptr);
    int32_t previous = 0;
    int wraps = 0;
    const SteadyClock::time_point begin = SteadyClock::now();
    while (SteadyClock::now() - begin < std::chrono::milliseconds(1000)) {
        const int32_t t = musicStreamTime(s);
        EXPECT_LT(t, 300);
        if (t < previous) ++wraps;
        previous = t;
        deliverMusicMarkers();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    EXPECT_GE(wraps, 2);
    EXPECT_GE(arrivals.size(), size_t(wraps));
    EXPECT_LE(arrivals.size(), size_t(wraps) + 1);
}

// Seeks and spectrum reads while the device and the feeder run. toneAt is
// 220 Hz, in spectrum bin 5.
TEST_F(Realtime, SeeksAndSpectrumWhilePlaying) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(soundInit(44100, 32, 0));
    MusicStream* s = start("realtime_seek.wav", 44100 * 3, {});
    ASSERT_NE(s, nullptr);
    enableSpectrum();
    int32_t previous = 0;
    int32_t seeks = 0;
    SteadyClock::time_point nextSeek = SteadyClock::now() + std::chrono::milliseconds(100);
    while (seeks < 8) {
        if (SteadyClock::now() >= nextSeek) {
            const int32_t target = (++seeks * 700) % 2500;
            ASSERT_TRUE(seekMusicStream(s, target));
            const int32_t t = musicStreamTime(s);
            EXPECT_GE(t, target);
            EXPECT_LT(t, target + 250); // the test thread may sleep through a few output calls
            previous = t;
            nextSeek += std::chrono::milliseconds(100);
        }
        const int32_t t = musicStreamTime(s);
        ASSERT_GE(t, previous);
        previous = t;
        // A window across a seek smears the tone into its neighbour bins.
        // The first window holds silence before the start.
        const bool fullWindow = soundOutputInfo().framesConsumed >= soundOutputInfo().bufferFrames + 1024;
        const float* bins = getSpectrum();
        const float* peak = std::max_element(bins, bins + 512);
        if (fullWindow) {
            EXPECT_NEAR(peak - bins, 5, 1);
            EXPECT_GT(*peak, 0.05f);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    setSpectrumActive(spectrumUnit(), false);
}

// The browser's way: no feeder thread, the decoding done by
// pumpMusicDecoding alone. At 192 kHz the stream's buffer holds about 1.2 s,
// so 2.5 s of play runs dry unless the pump refills it.
TEST_F(Realtime, PumpedDecodingWithoutAThread) {
    setenv("SDL_AUDIODRIVER", "plinth-no-such-driver", 1);
    forceMusicWithoutThreads(true);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(soundInit(192000, 32, 0));
    testing::internal::GetCapturedStderr();
    const int64_t buffer = soundOutputInfo().bufferFrames;
    const int32_t threads = threadCount();
    MusicStream* s = start("realtime_pumped.wav", 192000 * 3, markerEvery200ms(12, 192000), 192000);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(threadCount(), threads);

    int32_t previous = 0;
    ASSERT_NO_FATAL_FAILURE(followPosition(s, 192000, 192, 2500, 5, true, previous));
    // The fill at open lasts 341 ms, a full buffer about 1.2 s: only
    // pumping again and again gets this far.
    EXPECT_GT(previous, 2000);
    expectArrivals(12, int32_t(buffer * 1000 / 192000) + 80);

    // The same play with threads starts the feeder.
    forceMusicWithoutThreads(false);
    MusicStream* threaded = start("realtime_threaded.wav", 1920, {}, 192000);
    ASSERT_NE(threaded, nullptr);
    EXPECT_EQ(threadCount(), threads + 1);
}

} // namespace
