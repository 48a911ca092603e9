// Markers, delivery, fixed-step playback, spectrum and beats.
#include "music/music.h"
#include "music/music_local.h"

#include "framework/framework.h"
#include "tests/test_music_wav.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using testwav::Cue;
using testwav::Layout;

constexpr double kPi = 3.14159265358979323846;

// Marker test file: cue ids out of order, labels written in reverse order,
// a repeated name, a tie and an unnamed cue point.
const std::vector<Cue> kCues = {
    {7, 30000, "b"}, {2, 1000, "a"}, {5, 30000, "c"}, {11, 60000, "b"}, {1, 90000, "s2start"}, {9, 50, ""},
};
// Both offsets at 30000 must keep the order of kCues, "b" before "c". Sorting ties by cue id would
// put "c" (id 5) ahead of "b" (id 7), so the expected list tells a stable sort by offset from a
// sort by id.
const std::vector<std::pair<uint32_t, std::string>> kSorted = {
    {50, ""}, {1000, "a"}, {30000, "b"}, {30000, "c"}, {60000, "b"}, {90000, "s2start"},
};

// Reduces markers to plain pairs so that a whole list can be compared in one expectation, order
// included.
std::vector<std::pair<uint32_t, std::string>> flatten(const std::vector<MusicMarker>& markers) {
    std::vector<std::pair<uint32_t, std::string>> out;
    for (const MusicMarker& m : markers)
        out.emplace_back(m.sampleOffset, m.name);
    return out;
}

// Runs the same six cues through three chunk orders, two of them also in compressed files. The
// expected result is one list for every case, so neither where the cue and label chunks stand nor
// the storage of the file may influence it.
TEST(MusicMarkers, PlaybackOrderInEveryLayoutPlainAndCompressed) {
    const struct {
        Layout layout;
        bool compressed;
        const char* file;
    } cases[] = {
        {Layout::CueThenList, false, "markers_cue_list.wav"},
        {Layout::ListThenCue, false, "markers_list_cue.wav"},
        {Layout::BeforeData, false, "markers_before_data.wav"},
        {Layout::CueThenList, true, "markers_cue_list_lzss.wav"},
        {Layout::ListThenCue, true, "markers_list_cue_lzss.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The file has 2000 frames while the markers reach offset 90000. They are still expected
        // in full, so the reader must not drop or clamp markers that lie past the sample data.
        ASSERT_TRUE(testwav::writeFile(c.file, testwav::build(44100, 2, 2000, nullptr, kCues, c.layout),
                                       c.compressed));
        std::vector<MusicMarker> markers;
        int32_t rate = 0;
        std::string error;
        ASSERT_TRUE(readMusicMarkers(c.file, markers, rate, error)) << error;
        EXPECT_EQ(rate, 44100);
        EXPECT_EQ(flatten(markers), kSorted);
    }
}

TEST(MusicMarkers, NoMarkersLongNamesAndErrors) {
    std::vector<MusicMarker> markers;
    int32_t rate = 0;
    std::string error;

    // A file without cue points is a success with an empty list, not an error, and the sample rate
    // is still filled in.
    ASSERT_TRUE(testwav::writeFile("markers_none.wav", testwav::build(22050, 1, 100, nullptr, {})));
    ASSERT_TRUE(readMusicMarkers("markers_none.wav", markers, rate, error)) << error;
    EXPECT_TRUE(markers.empty());
    EXPECT_EQ(rate, 22050);

    // A label of 300 characters must come back as its first 255. The file is read normally, so an
    // overlong name is cut and the marker kept.
    const std::string longName(300, 'x');
    ASSERT_TRUE(
        testwav::writeFile("markers_long.wav", testwav::build(44100, 2, 10, nullptr, {{1, 3, longName}})));
    ASSERT_TRUE(readMusicMarkers("markers_long.wav", markers, rate, error));
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0].name, std::string(255, 'x'));

    // The error text has to contain the file name, since callers pass it on as it is.
    EXPECT_FALSE(readMusicMarkers("no_such_music.wav", markers, rate, error));
    EXPECT_NE(error.find("no_such_music.wav"), std::string::npos);

    // Twelve bytes are exactly a RIFF header: id, size and form type. With the form "AVI " the
    // size check alone would pass, so the refusal must come from the form type.
    ASSERT_TRUE(
        testwav::writeFile("markers_not_wave.wav", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}));
    EXPECT_FALSE(readMusicMarkers("markers_not_wave.wav", markers, rate, error));
    EXPECT_NE(error.find("not a RIFF WAVE"), std::string::npos);
}

// Every truncation of a file and a few lying sizes read without a fault;
// what survives is a prefix-consistent subset.
TEST(MusicMarkers, TruncatedAndLyingFilesAreSafe) {
    const std::vector<uint8_t> whole = testwav::build(44100, 2, 20, nullptr, kCues, Layout::CueThenList);
    std::vector<MusicMarker> markers;
    int32_t rate = 0;
    std::string error;
    // The bound is inclusive, so the last pass reads the complete file and the first one reads an
    // empty file.
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        std::vector<uint8_t> part(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
        ASSERT_TRUE(testwav::writeFile("markers_cut.wav", part));
        const bool ok = readMusicMarkers("markers_cut.wav", markers, rate, error);
        // Twelve bytes hold "RIFF", the size and "WAVE". From there on the reader succeeds even
        // when no chunk follows or a chunk is cut, and it returns the markers it could read. With
        // 11 bytes or fewer it must fail.
        EXPECT_EQ(ok, cut >= 12) << cut;
        EXPECT_LE(markers.size(), kCues.size());
    }

    // A cue count far beyond the chunk and a labl size beyond its list.
    std::vector<uint8_t> lying = whole;
    // Gives the byte offset of the first occurrence of a four-character id. The size field of that
    // chunk starts at offset + 4 and its body at offset + 8. The id has to be present, because the
    // offsets are written to directly.
    const auto find = [&](const char* id) {
        return size_t(std::search(lying.begin(), lying.end(), id, id + 4) - lying.begin());
    };
    const size_t cue = find("cue ");
    // The first four bytes of the cue body are the number of cue points, here made 0xFFFFFFFF. The
    // chunk size stays true, so the reader must limit the count by the size.
    lying[cue + 8] = lying[cue + 9] = lying[cue + 10] = lying[cue + 11] = 0xFF;
    const size_t labl = find("labl");
    // Sets the low three bytes of the label size, which makes it at least 0x7F7F7F, or 8355711
    // bytes, in a file of a few hundred. The label text may be lost, but no cue point may be.
    lying[labl + 4] = lying[labl + 5] = lying[labl + 6] = 0x7F;
    ASSERT_TRUE(testwav::writeFile("markers_lying.wav", lying));
    ASSERT_TRUE(readMusicMarkers("markers_lying.wav", markers, rate, error));
    // The vector still held six markers from the last pass of the loop above, so a size of six
    // also shows that each call replaces the contents instead of appending.
    EXPECT_EQ(markers.size(), kCues.size());
}

// Runs the datpack program itself, first on a loose compressed file and then on an archive member,
// and compares its printed output. The test is skipped when the program has not been built.
TEST(MusicMarkers, DatpackListsMillisecondsAndNames) {
    const std::string tool = std::string(PLINTH_BINARY_DIR) + "/bin/datpack";
    if (FILE* f = std::fopen(tool.c_str(), "rb"))
        std::fclose(f);
    else
        GTEST_SKIP() << "datpack is not built";
    // At 22050 Hz, offset 441 is 441 * 1000 / 22050 = 20 ms and offset 22050 is 1000 ms. The later
    // cue is given first, so the output also has to be sorted by time.
    const std::vector<uint8_t> wav = testwav::build(
        22050, 1, 10, nullptr, {{1, 22050, "second"}, {2, 441, "s1 text"}}, Layout::ListThenCue);
    ASSERT_TRUE(testwav::writeFile("markers_datpack.wav", wav, true));
    // Runs "datpack markers" with the given arguments and returns all it prints. Standard error is
    // merged into the output because the failure case looks for the file name in the error
    // message. The status is what pclose reports, or -1 if the process could not be started.
    const auto run = [&](const std::string& args, int* status) {
        std::string out;
        FILE* p = popen((tool + " markers " + args + " 2>&1").c_str(), "r");
        // A line longer than 511 characters arrives in several pieces, which are appended one
        // after the other and so join up again.
        char line[512];
        while (p && std::fgets(line, sizeof line, p))
            out += line;
        *status = p ? pclose(p) : -1;
        return out;
    };
    int status = 0;
    EXPECT_EQ(run("markers_datpack.wav", &status), "20 s1 text\n1000 second\n");
    EXPECT_EQ(status, 0);

    // The same file as a member of a compressed archive.
    mkdir("markers_pack", 0755);
    // The results of both mkdir calls are ignored because the directories may remain from an
    // earlier run. The asserted write below needs them to exist.
    mkdir("markers_pack/sound", 0755);
    ASSERT_TRUE(testwav::writeFile("markers_pack/sound/tune.wav", wav));
    std::string packError;
    ASSERT_EQ(packArchive("markers_pack", "markers_pack.dat", true, &packError), 0) << packError;
    // The single quotes keep the shell from taking the bar between archive and member name as a
    // pipe.
    EXPECT_EQ(run("'markers_pack.dat|sound/tune.wav'", &status), "20 s1 text\n1000 second\n");
    EXPECT_EQ(status, 0);

    const std::string missing = run("no_such_music.wav", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(missing.find("no_such_music.wav"), std::string::npos);
}

// ---- Fixed-step playback -------------------------------------------------

struct Delivered {
    // Number of the step in which the marker was delivered, counted from 1 because step()
    // increments currentStep before it delivers.
    int32_t step;
    std::string name;
    int32_t timeMs;
};
std::vector<Delivered> delivered;
// Shared between FixedStep::step, which counts it up, and recordMarker, which stores it. It is
// global because the callback is a plain function without access to the fixture.
int32_t currentStep = 0;

// Sync callback that FixedStep::open installs on its streams. It notes the step and the stream
// position at the moment of delivery, which lets tests check when a marker came as well as whether
// it came.
void recordMarker(MusicStream* stream, const char* name, int32_t, void*) {
    delivered.push_back({currentStep, name, musicStreamTime(stream)});
}

// Fixture for tests in which music advances by calls instead of by a running device. open() writes
// a file and opens it as a stream, and step() then moves time forward by exactly one frame period,
// so positions and marker steps can be predicted.
class FixedStep : public ::testing::Test {
  protected:
    // Fixed-step mode is switched on before the sound layer starts and, in TearDown, off after it
    // has stopped, so the mode does not change while the layer is running.
    void SetUp() override {
        setMusicFixedStep(true);
        ASSERT_TRUE(soundInit(44100, 32, 0));
        delivered.clear();
        currentStep = 0;
    }
    void TearDown() override {
        soundShutdown();
        setMusicFixedStep(false);
        // Tests that call enableSpectrum leave the unit on, and this global state would carry over
        // to the next test.
        setSpectrumActive(spectrumUnit(), false);
    }

    // The default mode 0x42 gives streams that start again at their end, which the loop test
    // depends on. The test without a loop passes 0x01 instead.
    MusicStream* open(const char* file, const std::vector<uint8_t>& bytes, uint32_t mode = 0x42,
                      bool compressed = false) {
        EXPECT_TRUE(testwav::writeFile(file, bytes, compressed));
        MusicStream* s = openMusicStream(file, mode, 0);
        // A function that returns a value cannot use ASSERT macros, so a failed open is recorded
        // here and null is returned. Callers assert on the pointer before they use it.
        EXPECT_NE(s, nullptr) << soundErrorText();
        if (s) setMusicSyncCallback(s, recordMarker, nullptr);
        return s;
    }

    // One main-loop step as the capture tool drives it.
    int32_t step(MusicStream* s) {
        // The order matters. The number goes up first so that markers are booked to this step,
        // then the stream advances, MusicTime takes the new position, and delivery comes last so
        // that callbacks already see that time.
        ++currentStep;
        advanceMusicFixedStep(framePeriod);
        MusicTime = musicStreamTime(s);
        deliverMusicMarkers();
        return MusicTime;
    }
};

TEST_F(FixedStep, ExactPositionsAndMarkersInTheirStep) {
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "LZSS" : "plain");
        // SetUp runs once for both passes of this loop, so the record of the plain pass has to be
        // cleared before the LZSS pass.
        delivered.clear();
        currentStep = 0;
        MusicStream* s =
            open(compressed ? "fixed_lzss.wav" : "fixed.wav",
                 testwav::build(44100, 2, 88200, nullptr,
                                {{1, 0, "m0"}, {2, 1470, "m1"}, {3, 1471, "m2"}, {4, 44100, "m3"}}),
                 0x42, compressed);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(musicStreamTime(s), 0);
        ASSERT_EQ(playMusicStream(-1, s), 0);
        // An advance of zero seconds must leave a playing stream at 0.
        advanceMusicFixedStep(0.0f);
        EXPECT_EQ(musicStreamTime(s), 0);

        std::vector<int32_t> times;
        for (int i = 0; i < 45; ++i)
            times.push_back(step(s));
        // A step is 1470 frames at 44100 Hz. times[n] belongs to step n + 1 and is rounded down:
        // step 1 is at 1470 frames or 33.33 ms, giving 33, step 3 at 4410 frames or 100 ms, and
        // step 45 at 66150 frames or 1500 ms.
        EXPECT_EQ(times[0], 33);
        EXPECT_EQ(times[2], 100);
        EXPECT_EQ(times[29], 1000);
        EXPECT_EQ(times[44], 1500);
        // 45 steps of 1470 frames. The same number is expected in the second pass without a new
        // soundInit, so the count may not add up over successive streams.
        EXPECT_EQ(soundOutputInfo().framesConsumed, 66150);

        ASSERT_EQ(delivered.size(), 4u);
        // A marker is due as soon as the position reaches its offset. Step 1 ends at frame 1470,
        // so offset 1470 still belongs to it, while 1471 waits for step 2. Offset 44100 is the end
        // of step 30.
        const std::pair<int32_t, const char*> expected[] = {{1, "m0"}, {1, "m1"}, {2, "m2"}, {30, "m3"}};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(delivered[i].step, expected[i].first);
            EXPECT_EQ(delivered[i].name, expected[i].second);
        }
        closeMusicStream(s);
    }
}

TEST_F(FixedStep, LoopWrapsToZeroAndRefiresMarkers) {
    // 0.5 s at 22050 Hz mono: the 44100 Hz timeline has 22050 frames a pass.
    MusicStream* s =
        open("loop.wav", testwav::build(22050, 1, 11025, nullptr, {{1, 0, "start"}, {2, 5512, "mid"}}));
    ASSERT_NE(s, nullptr);
    playMusicStream(-1, s);
    int32_t previous = 0;
    int wraps = 0;
    for (int i = 0; i < 48; ++i) {
        const int32_t t = step(s);
        // A pass is exactly 15 steps long, so step 15 lands on the end. It must read 0 there and
        // never 500.
        EXPECT_LT(t, 500);
        if (t < previous) ++wraps;
        previous = t;
    }
    // 48 steps are 70560 frames, or three passes of 22050 and 4410 frames more. The position falls
    // back in steps 15, 30 and 45.
    EXPECT_EQ(wraps, 3);
    std::vector<std::string> names;
    for (const Delivered& d : delivered)
        names.push_back(d.name);
    // Source offset 5512 is output frame 11024, about 250 ms into each pass. The fourth pass ends
    // at 100 ms, so its "start" has been delivered but its "mid" has not.
    EXPECT_EQ(names, (std::vector<std::string>{"start", "mid", "start", "mid", "start", "mid", "start"}));
    // Each pass restarts exactly 500 ms after the previous one: step 15 is at
    // 500 ms, 30 at 1000 ms, 45 at 1500 ms.
    EXPECT_EQ(delivered[2].step, 15);
    EXPECT_EQ(delivered[4].step, 30);
    EXPECT_EQ(delivered[6].step, 45);
}

TEST_F(FixedStep, WithoutLoopThePositionStopsAtTheEnd) {
    // 4410 frames are 100 ms, exactly three steps. The marker sits on the last frame, so it must
    // be delivered in step 3 and must not come again in the seven steps that follow the end.
    MusicStream* s = open("once.wav", testwav::build(44100, 2, 4410, nullptr, {{1, 4409, "last"}}), 0x01);
    ASSERT_NE(s, nullptr);
    playMusicStream(-1, s);
    for (int i = 0; i < 10; ++i)
        step(s);
    EXPECT_EQ(musicStreamTime(s), 100);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].step, 3);
}

TEST_F(FixedStep, SeekJumpsSkipsEarlierMarkersAndKeepsLaterOnes) {
    MusicStream* s =
        open("seek.wav", testwav::build(44100, 2, 88200, nullptr,
                                        {{1, 100, "early"}, {2, 44100, "at"}, {3, 50000, "after"}}));
    ASSERT_NE(s, nullptr);
    playMusicStream(-1, s);
    step(s);
    ASSERT_TRUE(seekMusicStream(s, 1000));
    // The new position is visible right after the seek, before any further step.
    EXPECT_EQ(musicStreamTime(s), 1000);
    for (int i = 0; i < 5; ++i)
        step(s);
    // Five steps from frame 44100 end at 51450, which is 1166.67 ms, rounded down.
    EXPECT_EQ(musicStreamTime(s), 1166);
    std::vector<std::string> names;
    for (const Delivered& d : delivered)
        names.push_back(d.name);
    // "early" came in step 1, before the seek. "at" lies exactly on the target of the seek and
    // must still be delivered, in the next step. "after" at 50000 needs the fifth step, because
    // four end at 49980.
    EXPECT_EQ(names, (std::vector<std::string>{"early", "at", "after"}));
    EXPECT_EQ(delivered[1].step, 2);
}

TEST_F(FixedStep, AnotherFormatPlaysWithItsMarkers) {
    // 48 kHz float: the marker at 0.5 s comes in step 15 at the output rate.
    MusicStream* s = open("float48.wav", testwav::build(48000, 2, 48000, nullptr, {{1, 24000, "s2start"}},
                                                        Layout::CueThenList, true));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(musicHasMarker(s, "s2start"));
    EXPECT_FALSE(musicHasMarker(s, "s4start"));
    // Names are compared as a whole, so a prefix of an existing marker does not count.
    EXPECT_FALSE(musicHasMarker(s, "s2star"));
    double lengthMs = 0;
    std::string error;
    ASSERT_TRUE(readMusicLength("float48.wav", &lengthMs, &error)) << error;
    // 48000 frames at 48000 Hz come out as exactly one second, so the doubles are compared without
    // a tolerance.
    EXPECT_EQ(lengthMs, 1000.0);
    playMusicStream(-1, s);
    for (int i = 0; i < 15; ++i)
        step(s);
    EXPECT_EQ(musicStreamTime(s), 500);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].step, 15);
}

TEST_F(FixedStep, MissingAndUndecodableFilesFailWithTheirName) {
    EXPECT_EQ(openMusicStream("no_such_music.wav", 0x42, 0), nullptr);
    EXPECT_STREQ(soundErrorText(),
                 "Cannot play the music file \"no_such_music.wav\": No such file or directory");
    // The length reader gives the same reasons.
    double lengthMs = 0;
    std::string error;
    EXPECT_FALSE(readMusicLength("no_such_music.wav", &lengthMs, &error));
    // readMusicLength returns its message through a parameter and openMusicStream leaves its own
    // in soundErrorText. Both must word the same failure identically.
    EXPECT_EQ(error, soundErrorText());
    ASSERT_TRUE(testwav::writeFile("empty.wav", {}));
    EXPECT_FALSE(readMusicLength("empty.wav", &lengthMs, &error));
    EXPECT_EQ(openMusicStream("empty.wav", 0x42, 0), nullptr);
    EXPECT_EQ(error, soundErrorText());
    ASSERT_TRUE(testwav::writeFile("garbage.wav", std::vector<uint8_t>(4000, 0x5A)));
    EXPECT_EQ(openMusicStream("garbage.wav", 0x42, 0), nullptr);
    EXPECT_NE(std::string(soundErrorText()).find("\"garbage.wav\""), std::string::npos);
    // A well-formed file with no frames is refused as well, since there is nothing to play.
    ASSERT_TRUE(testwav::writeFile("empty_data.wav", testwav::build(44100, 2, 0, nullptr, {})));
    EXPECT_EQ(openMusicStream("empty_data.wav", 0x42, 0), nullptr);
    MusicStream* s = open("ok.wav", testwav::build(44100, 2, 100, nullptr, {}));
    EXPECT_NE(s, nullptr);
    // A successful open clears the message left by the failures before it.
    EXPECT_STREQ(soundErrorText(), "");
}

// ---- Delivery through the main loop --------------------------------------

std::vector<std::string> events;
// The stream that loopUpdate posts to. It is global because update functions take no arguments.
MusicStream* loopStream = nullptr;

void callbackB(MusicStream*, const char* name, int32_t, void*) { events.push_back(std::string("B:") + name); }
// Replaces itself while it is being called. The next marker of the same delivery must already go
// to callbackB, so the callback has to be looked up again for each marker.
void callbackA(MusicStream* s, const char* name, int32_t, void*) {
    events.push_back(std::string("A:") + name);
    if (std::string(name) == "handover") setMusicSyncCallback(s, callbackB, nullptr);
}
int32_t loopUpdate() {
    events.push_back("update");
    // True in the first update alone, as that is the first event recorded. The second step
    // therefore posts nothing and shows that no marker is delivered twice.
    if (events.size() == 1) {
        postMusicMarker(loopStream, "x");
        postMusicMarker(loopStream, nullptr);
        postMusicMarker(loopStream, "handover");
        postMusicMarker(loopStream, "y");
        setMusicSyncCallback(loopStream, callbackA, nullptr); // registered after the reports
    }
    return 0;
}
void loopRender() { events.push_back("render"); }

// The posts happen while callbackB is registered, and callbackA is registered before delivery.
// "A:x" therefore proves that the callback is chosen on delivery and not on posting. "B:y" follows
// the exchange made during "handover", and the null name leaves no event.
TEST_F(FixedStep, DeliveryRunsBetweenUpdateAndRenderWithTheCallbackOfThatMoment) {
    loopStream = open("delivery.wav", testwav::build(44100, 2, 100, nullptr, {}));
    ASSERT_NE(loopStream, nullptr);
    setMusicSyncCallback(loopStream, callbackB, nullptr);
    static DemoPart part;
    part.update = loopUpdate;
    part.render = loopRender;
    DemoPart* saved = currentPart;
    currentPart = &part;
    // The hook is what puts delivery between update and render. It and currentPart are global, so
    // both are put back after the loop.
    setStepHook(deliverMusicMarkers);
    SteppedClock clock;
    LoopOptions options;
    options.maxSteps = 2;
    events.clear();
    runMainLoop(clock, options);
    setStepHook(nullptr);
    currentPart = saved;
    EXPECT_EQ(events,
              (std::vector<std::string>{"update", "A:x", "A:handover", "B:y", "render", "update", "render"}));
}

// ---- Spectrum and beats --------------------------------------------------

TEST_F(FixedStep, SpectrumPeaksInTheToneBinAndStaysInRange) {
    // A bin is 44100 / 1024 = 43.07 Hz wide. 100 Hz / 43.07 is 2.32, which is bin 2. The square
    // wave changes sign every 220 frames, a period of 440 frames or 100.2 Hz, and so falls into
    // bin 2 too.
    const struct {
        const char* file;
        std::function<double(int32_t, int32_t)> wave;
        int expectedPeakBin; // -1: silence
    } cases[] = {
        {"sine100.wav", [](int32_t f, int32_t) { return std::sin(2 * kPi * 100.0 * f / 44100.0); }, 2},
        {"square.wav", [](int32_t f, int32_t) { return (f / 220) % 2 ? 1.0 : -1.0; }, 2},
        {"dc.wav", [](int32_t, int32_t) { return 1.0; }, 0},
        {"silence.wav", nullptr, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        MusicStream* s = open(c.file, testwav::build(44100, 2, 44100, c.wave, {}));
        ASSERT_NE(s, nullptr);
        playMusicStream(-1, s);
        for (int i = 0; i < 3; ++i)
            step(s);
        // The previous pass left the unit on. While it is off, the bins must read zero although
        // music is playing.
        setSpectrumActive(spectrumUnit(), false);
        EXPECT_EQ(*std::max_element(getSpectrum(), getSpectrum() + 512), 0.0f) << "unit off";
        enableSpectrum();
        const float* bins = getSpectrum();
        // With equal values the first one is returned. For silence that is bin 0, and a maximum of
        // 0 together with the lower bound below means that every bin is 0.
        const float* peak = std::max_element(bins, bins + 512);
        for (int i = 0; i < 512; ++i) {
            EXPECT_GE(bins[i], 0.0f);
            EXPECT_LE(bins[i], 1.0f);
        }
        if (c.expectedPeakBin < 0) {
            EXPECT_EQ(*peak, 0.0f);
        } else {
            EXPECT_EQ(peak - bins, c.expectedPeakBin);
            EXPECT_GT(*peak, 0.3f);
        }
        closeMusicStream(s);
    }
}

// 60 Hz repeats every 735 frames, so every 1470-frame step sees the same
// window: equal amplitudes give equal levels. Amplitudes per step 1, 3, 2.
TEST_F(FixedStep, BeatFromDecodedBass) {
    // One amplitude for each step of 1470 frames. The stream has four such steps, so f / 1470
    // stays within 0 to 3.
    const double amplitude[] = {0.1, 0.3, 0.2, 0.2};
    MusicStream* s = open("bass.wav", testwav::build(44100, 2, 1470 * 4,
                                                     [&](int32_t f, int32_t) {
                                                         return amplitude[f / 1470] *
                                                                std::sin(2 * kPi * 60.0 * f / 44100.0);
                                                     },
                                                     {}));
    ASSERT_NE(s, nullptr);
    playMusicStream(-1, s);
    enableSpectrum();
    setSpectrumBand(20, 200);
    std::vector<float> beats;
    for (int i = 0; i < 4; ++i) {
        step(s);
        beats.push_back(beatLevel());
    }
    // The first call has no peak behind it and the second still rises from 0.1 to 0.3. The beat is
    // seen when the level falls to 0.2, one step after the peak, and the constant level that
    // follows gives none.
    EXPECT_EQ(beats[0], 0.0f);
    EXPECT_EQ(beats[1], 0.0f);
    EXPECT_GT(beats[2], 0.0f);
    // The beat returns the level of the peak, not the lower level of the step in which it is
    // noticed. Here that peak is also the highest level so far.
    EXPECT_EQ(beats[2], spectrumPeak);
    EXPECT_EQ(beats[3], 0.0f);
    EXPECT_NEAR(levelHistory[2], levelHistory[1], 1e-6f); // the two 0.2 steps read alike
}

// Builds a table of 512 bins with the value in [from, to) and zero elsewhere. The end is
// exclusive, so flatBins(v, 0, 5) fills bins 0 to 4.
std::vector<float> flatBins(float value, int from = 0, int to = 512) {
    std::vector<float> bins(512, 0.0f);
    for (int i = from; i < to; ++i)
        bins[size_t(i)] = value;
    return bins;
}

TEST(MusicBeats, SequencesFromTheBandLevel) {
    // A beat is reported when the previous level was higher than both the one before it and the
    // present one. For 1, 3, 2 the third call returns 3 * 100. In 1, 3, 3 the level does not fall,
    // so there is none. In 5, 1 the start counts as a rise.
    const struct {
        const char* name;
        std::vector<float> levels; // bin value of every bin in 0..4
        std::vector<float> beats;  // beatLevel results (100 x level)
    } cases[] = {
        {"steady", {2, 2, 2}, {0, 0, 0}},
        {"1 3 2", {1, 3, 2}, {0, 0, 300}},
        {"1 3 3", {1, 3, 3}, {0, 0, 0}},
        {"first two calls", {5, 1}, {0, 500}},
        {"never twice in a row", {1, 3, 2, 4, 1}, {0, 0, 300, 0, 400}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting the band also starts spectrumPeak afresh. The last case peaks at 400 after one
        // that reached 500, and would fail otherwise.
        setSpectrumBand(20, 200);
        float peak = 0;
        for (size_t i = 0; i < c.levels.size(); ++i) {
            const std::vector<float> bins = flatBins(c.levels[i], 0, 5);
            setSpectrumOverride(bins.data());
            EXPECT_FLOAT_EQ(beatLevel(), c.beats[i]) << "call " << i;
            // The peak follows the band level, not the beats: the steady case has no beat and
            // still ends with a peak of 200.
            peak = std::max(peak, c.levels[i] * 100);
        }
        EXPECT_FLOAT_EQ(spectrumPeak, peak);
    }
    setSpectrumOverride(nullptr);
}

// At a 48000 Hz mix a bin is 46.875 Hz wide: 1000..2000 Hz are bins 21..42
// (23..46 at 44100 Hz), and a 3000 Hz tone peaks in bin 64.
TEST_F(FixedStep, BandsFollowTheMixRate) {
    // SetUp has opened the sound layer at 44100 Hz, so it is closed and opened again at the other
    // rate.
    soundShutdown();
    ASSERT_TRUE(soundInit(48000, 32, 0));
    std::vector<float> bins = flatBins(1.0f, 21, 43);
    setSpectrumOverride(bins.data());
    // If the band were still worked out for 44100 Hz it would cover bins 23 to 46. Twenty of those
    // 24 are set here, and the mean would give about 83 instead of 100.
    EXPECT_FLOAT_EQ(bandLevel(1000, 2000), 100.0f);
    setSpectrumOverride(nullptr);

    MusicStream* s =
        open("tone3000.wav",
             testwav::build(48000, 2, 48000,
                            [](int32_t f, int32_t) { return 0.8 * std::sin(2 * kPi * 3000.0 * f / 48000.0); },
                            {}));
    ASSERT_NE(s, nullptr);
    playMusicStream(-1, s);
    for (int i = 0; i < 3; ++i)
        step(s);
    enableSpectrum();
    EXPECT_GT(bandLevel(2990, 3010), 25.0f); // bins 63 and 64
    EXPECT_LT(bandLevel(3500, 3600), 1.0f);

    // Without the sound layer the bins are 44100 Hz ones again.
    soundShutdown();
    bins = flatBins(1.0f, 23, 47);
    setSpectrumOverride(bins.data());
    EXPECT_FLOAT_EQ(bandLevel(1000, 2000), 100.0f);
    setSpectrumOverride(nullptr);
}

TEST(MusicBeats, BandBinsAndTheCutAt512) {
    std::vector<float> bins = flatBins(1.0f, 0, 5);
    // bandLevel is the mean of the bins in the band times 100. If bin 5 were included the result
    // would be 1005 / 6 * 100 = 16750, so an end bin that is off by one cannot go unnoticed.
    bins[5] = 1000.0f; // 200 Hz ends in bin 4
    setSpectrumOverride(bins.data());
    EXPECT_FLOAT_EQ(bandLevel(20, 200), 100.0f);

    bins = flatBins(0.0f);
    bins[511] = 48.0f; // 20000..30000 Hz: bins 464..511, 48 of them
    setSpectrumOverride(bins.data());
    // 30000 Hz would be bin 696, so the band is cut at 511 and the sum divided by the 48 bins that
    // remain: 48 / 48 * 100. Dividing by the uncut width of 233 bins would give about 20.6.
    EXPECT_FLOAT_EQ(bandLevel(20000, 30000), 100.0f);
    // A start below 0 Hz must not index before the table. 20 Hz lies in bin 0, which is zero here.
    EXPECT_FLOAT_EQ(bandLevel(-500, 20), 0.0f);

    setSpectrumOverride(flatBins(1.0f).data());
    EXPECT_FLOAT_EQ(bandLevel(400, 100), 0.0f);     // reversed
    EXPECT_FLOAT_EQ(bandLevel(30000, 40000), 0.0f); // starts past the table
    setSpectrumOverride(nullptr);
}

} // namespace
