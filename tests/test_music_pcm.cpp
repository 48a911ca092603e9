// The RIFF WAVE reader against libsndfile: the same frames from the same
// files, clean refusals of what it does not read, no fault on any input.
// Fixtures are read from memory through file callbacks of the test's own.
#include "music/pcm_source.h"

#include "tests/test_music_wav.h"

#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using testwav::chunk;
using testwav::put16;
using testwav::put32;
using testwav::putId;
using Bytes = std::vector<uint8_t>;

// ---- Files in memory -------------------------------------------------------

std::map<std::string, Bytes> memoryFiles;

// State of one open handle. The bytes belong to memoryFiles and are merely pointed to, so an entry
// must not be replaced while a source still has it open.
struct MemoryFile {
    const Bytes* bytes;
    int64_t position;
};

// Returns null for an unknown name, which the readers take as a file that cannot be opened.
// Otherwise the handle is allocated here and released by memoryClose.
void* memoryOpen(const char* name) {
    const auto found = memoryFiles.find(name);
    return found == memoryFiles.end() ? nullptr : new MemoryFile{&found->second, 0};
}
void memoryClose(void* handle) { delete static_cast<MemoryFile*>(handle); }
int32_t memoryRead(void* buffer, int32_t count, void* handle) {
    MemoryFile* f = static_cast<MemoryFile*>(handle);
    const int64_t size = int64_t(f->bytes->size());
    // Limits the count to what is left. In a file of 10 bytes at position 8, a request for 4 gives
    // 2. After a seek past the end the remainder is negative and becomes 0, so the copy is
    // skipped.
    const int32_t n = int32_t(std::max<int64_t>(0, std::min<int64_t>(count, size - f->position)));
    if (n > 0) std::memcpy(buffer, f->bytes->data() + f->position, size_t(n));
    f->position += n;
    return n;
}
int32_t memorySeek(void* handle, int32_t position, int8_t whence) {
    MemoryFile* f = static_cast<MemoryFile*>(handle);
    const int64_t base = whence == 0 ? 0 : whence == 1 ? f->position : int64_t(f->bytes->size());
    // A target before the start is refused and leaves the position as it was. A target past the
    // end is accepted, and reads from there return 0 bytes.
    if (base + position < 0) return -1;
    f->position = base + position;
    return int32_t(f->position);
}
int32_t memoryTell(void* handle) { return int32_t(static_cast<MemoryFile*>(handle)->position); }

// Both readers get these callbacks, so they are compared on the same bytes without touching the
// disk.
const SoundFileCallbacks kMemory{memoryOpen, memoryClose, memoryRead, memorySeek, memoryTell};

// ---- Fixture bytes ---------------------------------------------------------

// Every byte value, in no order: a deterministic generator of our own.
Bytes noise(size_t count, uint32_t seed) {
    Bytes out(count);
    for (uint8_t& b : out) {
        // Unsigned arithmetic wraps modulo 2^32, so equal count and seed give equal bytes on every
        // platform. The "data before fmt" case needs this, as it builds its data twice from seed
        // 16.
        seed = seed * 1664525u + 1013904223u;
        // Takes the top byte, because the low bits of such a generator repeat after short periods.
        b = uint8_t(seed >> 24);
    }
    return out;
}

// The defaults are 16-bit stereo PCM at 44100 Hz. The cases initialise it by position, so the
// order of the fields matters: {1, 1, 8000, 8} is tag 1, one channel, 8000 Hz and 8 bits.
struct Format {
    uint16_t tag = 1;
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    uint32_t subTag = 0; // WAVE_FORMAT_EXTENSIBLE with this sub-format when non-zero
};

// `extra` follows the 16 common bytes of a plain fmt chunk.
Bytes fmtChunk(const Format& f, const Bytes& extra = {}) {
    // Bytes of one frame, with each sample rounded up to whole bytes. 12 bits in stereo take 2 * 2
    // = 4 bytes, and 24 bits take 6.
    const uint16_t align = uint16_t(f.channels * ((f.bits + 7) / 8));
    Bytes body;
    // An extensible chunk carries 0xFFFE in the tag field and the real format in the sub-format
    // further down, so a reader has to look there.
    put16(body, f.subTag ? 0xFFFE : f.tag);
    put16(body, f.channels);
    put32(body, f.rate);
    put32(body, f.rate * align);
    put16(body, align);
    put16(body, f.bits);
    if (f.subTag) {
        // Size of the extension that follows: 2 bytes of valid bits, 4 of channel mask and 16 of
        // sub-format identifier. The identifier is subTag followed by the fixed twelve bytes of
        // the tail.
        put16(body, 22);
        put16(body, f.bits);
        put32(body, 0);
        put32(body, f.subTag);
        const uint8_t tail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        body.insert(body.end(), tail, tail + 12);
    }
    body.insert(body.end(), extra.begin(), extra.end());
    return chunk("fmt ", body);
}

// A chunk whose size field says `size`, whatever the body holds.
Bytes rawChunk(const char* id, uint32_t size, const Bytes& body) {
    // Adds no pad byte and does not compare the size with the body, so a case can claim more data
    // than it has.
    Bytes out;
    putId(out, id);
    put32(out, size);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes riff(const std::vector<Bytes>& chunks) {
    Bytes body;
    putId(body, "WAVE");
    for (const Bytes& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    Bytes out;
    putId(out, "RIFF");
    // The RIFF size counts everything after itself, the form type "WAVE" included, and is
    // therefore the file length minus 8.
    put32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes markerList() {
    // A label list with a single entry for cue 1. Its size of 6 is the 4-byte cue id plus "x" and
    // the terminating zero.
    return chunk("LIST", {'a', 'd', 't', 'l', 'l', 'a', 'b', 'l', 6, 0, 0, 0, 1, 0, 0, 0, 'x', 0});
}

// ---- Reading -----------------------------------------------------------------

struct Decoded {
    // False if the opener refused the file. In that case `why` holds the reason and the other
    // fields keep their defaults.
    bool open = false;
    std::string why;
    int32_t channels = 0;
    int32_t rate = 0;
    int64_t frames = 0;
    std::vector<int16_t> samples; // everything, read `block` frames at a time
};

using Opener = std::unique_ptr<PcmSource> (*)(const SoundFileCallbacks&, const char*, std::string&);

// Opens the file with either reader and reads it to the end in blocks of `block` frames. Both go
// through this same loop, so a difference between two results comes from the readers.
Decoded decode(Opener opener, const SoundFileCallbacks& callbacks, const char* name, int64_t block) {
    Decoded d;
    std::unique_ptr<PcmSource> source = opener(callbacks, name, d.why);
    if (!source) return d;
    d.open = true;
    d.channels = source->channels;
    d.rate = source->sampleRate;
    d.frames = source->frames;
    // read() counts frames while the buffer holds interleaved samples, hence the factor of the
    // channel count here and in the insert below.
    std::vector<int16_t> buffer(size_t(block * d.channels));
    for (;;) {
        const int64_t got = source->read(buffer.data(), block);
        if (got <= 0) break;
        d.samples.insert(d.samples.end(), buffer.begin(), buffer.begin() + got * d.channels);
    }
    return d;
}

// Frames [from, from + count) after a seek; empty when the seek fails.
std::vector<int16_t> readAfterSeek(PcmSource& source, int64_t from, int64_t count) {
    if (!source.seek(from)) return {};
    std::vector<int16_t> out(size_t(count * source.channels));
    // Near the end read() returns fewer frames than asked for, and the vector shrinks to those, so
    // comparing two results also compares how much was read.
    out.resize(size_t(source.read(out.data(), count) * source.channels));
    return out;
}

void expectSameAsLibsndfile(const Decoded& ours, const Decoded& reference) {
    // A failed ASSERT leaves this helper and not the test that called it. It does keep the
    // comparisons below from running on a file that did not open.
    ASSERT_TRUE(reference.open) << reference.why;
    ASSERT_TRUE(ours.open) << ours.why;
    EXPECT_EQ(ours.channels, reference.channels);
    EXPECT_EQ(ours.rate, reference.rate);
    EXPECT_EQ(ours.frames, reference.frames);
    // The number of frames announced on opening must be the number that reading delivers.
    EXPECT_EQ(int64_t(ours.samples.size()), ours.frames * ours.channels);
    // Compared as a bool, so a mismatch does not print two long lists of samples.
    EXPECT_TRUE(ours.samples == reference.samples);
}

// ---- The show's music ------------------------------------------------------

TEST(MusicPcm, ShowMusicFramesAndMarkersAreLibsndfiles) {
    const std::string path = std::string(PLINTH_BINARY_DIR) + "/data/music.wav";
    struct stat st;
    // The music is made by a build step that can be turned off. Without it the test is skipped and
    // does not fail.
    if (::stat(path.c_str(), &st) != 0) GTEST_SKIP() << path << " is not built (PLINTH_DATA=OFF)";

    // The show's own callbacks over the stream layer.
    const SoundFileCallbacks& show = soundFileCallbacks();
    std::string why;
    std::unique_ptr<PcmSource> wav = openWavPcm(show, path.c_str(), why);
    ASSERT_TRUE(wav) << why;
    std::unique_ptr<PcmSource> sndfile = openSndfilePcm(show, path.c_str(), why);
    ASSERT_TRUE(sndfile) << why;
    // This has to be an ASSERT because both buffers below are sized from the channel count of the
    // first source. A second source with more channels would write past the end of its buffer.
    ASSERT_EQ(wav->channels, sndfile->channels);
    EXPECT_EQ(wav->sampleRate, sndfile->sampleRate);
    const int64_t frames = wav->frames;
    ASSERT_EQ(frames, sndfile->frames);
    constexpr int64_t kBlock = 65536;
    std::vector<int16_t> mine(size_t(kBlock * wav->channels)), theirs(mine.size());
    int64_t same = 0;
    for (;;) {
        const int64_t got = wav->read(mine.data(), kBlock);
        // Both sources move on by one block in each pass and stay in step. The lengths are
        // compared before the samples, so the comparison below covers frames that both have
        // delivered.
        ASSERT_EQ(got, sndfile->read(theirs.data(), kBlock)) << "at frame " << same;
        if (got == 0) break;
        // The factor 2 is the size of a 16-bit sample in bytes.
        ASSERT_EQ(std::memcmp(mine.data(), theirs.data(), size_t(got * wav->channels) * 2), 0)
            << "frames from " << same;
        same += got;
    }
    EXPECT_EQ(same, frames);
    std::printf("music.wav: %lld frames identical to libsndfile's\n", (long long)same);

    // The targets go forwards and backwards and include both ends. From frames - 1000 just 1000 of
    // the 4099 frames remain, and a seek to `frames` itself succeeds and reads nothing.
    for (int64_t at : {frames / 2, int64_t(0), int64_t(1), frames - 1000, int64_t(12345), frames}) {
        SCOPED_TRACE(at);
        const std::vector<int16_t> after = readAfterSeek(*wav, at, 4099);
        // The factor 2 is the channel count, so this expectation holds for stereo music.
        EXPECT_EQ(after.size(), size_t(std::min<int64_t>(4099, frames - at) * 2));
        EXPECT_TRUE(after == readAfterSeek(*sndfile, at, 4099));
    }
    // One frame past the end and any negative frame are refused.
    EXPECT_FALSE(wav->seek(frames + 1));
    EXPECT_FALSE(wav->seek(-1));

    // The markers, as libsndfile reads the cue points and their labels.
    std::vector<MusicMarker> markers;
    int32_t rate = 0;
    ASSERT_TRUE(readMusicMarkers(path.c_str(), markers, rate, why)) << why;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    uint32_t count = 0;
    sf_command(file, SFC_GET_CUE_COUNT, &count, sizeof count);
    // libsndfile fills a 32-bit count followed by that many cue points. The count is therefore
    // asked for first, and the buffer sized from it.
    std::vector<uint8_t> cues(sizeof(uint32_t) + count * sizeof(SF_CUE_POINT));
    ASSERT_EQ(sf_command(file, SFC_GET_CUE, cues.data(), int(cues.size())), SF_TRUE);
    sf_close(file);
    std::vector<std::pair<uint32_t, std::string>> libsndfileCues, ourCues;
    for (uint32_t i = 0; i < count; ++i) {
        SF_CUE_POINT point;
        // The cue points start 4 bytes into a byte buffer, so each is copied out instead of being
        // read through a cast pointer.
        std::memcpy(&point, cues.data() + sizeof(uint32_t) + i * sizeof point, sizeof point);
        libsndfileCues.emplace_back(point.sample_offset, point.name);
    }
    // readMusicMarkers returns markers by offset and cues with the same offset in file order. The
    // reference is brought into that order, and a plain sort could swap the ties.
    std::stable_sort(libsndfileCues.begin(), libsndfileCues.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const MusicMarker& m : markers)
        ourCues.emplace_back(m.sampleOffset, m.name);
    // Two empty lists would be equal as well, so a minimum number is asked for.
    EXPECT_GT(ourCues.size(), 10u);
    EXPECT_EQ(ourCues, libsndfileCues);
}

// ---- Small files -------------------------------------------------------------

TEST(MusicPcm, FixturesReadAsLibsndfileReadsThem) {
    const Format stereo16;
    const Format mono8{1, 1, 8000, 8};
    const Bytes junk = chunk("JUNK", noise(5, 1)); // odd: padded
    // Some cases check sizes that are not true. Under the claim of 100000 bytes there are 4003,
    // which make 1000 frames of 4 bytes, and the 3 left over are dropped. A size of 0xFFFFFFFF
    // likewise means the data up to the end of the file.
    const struct {
        const char* name;
        Bytes file;
        Bytes reference = {}; // what libsndfile reads instead; empty: the same file
    } cases[] = {
        {"16-bit stereo", riff({fmtChunk(stereo16), chunk("data", noise(4000, 2))})},
        {"16-bit mono 22050 Hz", riff({fmtChunk({1, 1, 22050, 16}), chunk("data", noise(2002, 3))})},
        {"8-bit mono", riff({fmtChunk(mono8), chunk("data", noise(1000, 4))})},
        {"8-bit mono, odd data, padded, then markers",
         riff({fmtChunk(mono8), chunk("data", noise(999, 5)), markerList()})},
        {"8-bit mono, odd data, padded, last", riff({fmtChunk(mono8), chunk("data", noise(777, 6))})},
        {"8-bit stereo", riff({fmtChunk({1, 2, 11025, 8}), chunk("data", noise(1000, 7))})},
        {"12 bits in 16", riff({fmtChunk({1, 2, 44100, 12}), chunk("data", noise(800, 8))})},
        {"24-bit stereo", riff({fmtChunk({1, 2, 48000, 24}), chunk("data", noise(1200, 9))})},
        {"32-bit mono", riff({fmtChunk({1, 1, 96000, 32}), chunk("data", noise(1200, 10))})},
        {"3 channels", riff({fmtChunk({1, 3, 44100, 16}), chunk("data", noise(1200, 11))})},
        {"extensible 16-bit", riff({fmtChunk({1, 2, 44100, 16, 1}), chunk("data", noise(800, 12))})},
        {"odd chunks before fmt and data",
         riff({junk, markerList(), fmtChunk(stereo16), chunk("abcd", noise(3, 13)), chunk("data", noise(400, 14))})},
        {"fmt with cbSize", riff({fmtChunk(stereo16, {0, 0}), chunk("data", noise(400, 15))})},
        {"data before fmt", riff({chunk("data", noise(400, 16)), fmtChunk(stereo16)}),
         riff({fmtChunk(stereo16), chunk("data", noise(400, 16))})},
        {"data chunk past the end, partial last frame",
         riff({fmtChunk(stereo16), rawChunk("data", 100000, noise(4003, 17))})},
        {"data size 0xFFFFFFFF", riff({fmtChunk(stereo16), rawChunk("data", 0xFFFFFFFF, noise(800, 18))})},
        {"RIFF size too small", [&] {
             // The RIFF size is set to 4, just enough for "WAVE". The chunks behind it must still
             // be found, so the reader may not stop at that size.
             Bytes b = riff({fmtChunk(stereo16), chunk("data", noise(800, 19))});
             b[4] = 4, b[5] = b[6] = b[7] = 0;
             return b;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        memoryFiles["ours.wav"] = c.file;
        memoryFiles["reference.wav"] = c.reference.empty() ? c.file : c.reference;
        // Single frames, blocks that mostly do not divide the length, and one block larger than
        // any of the fixtures. The samples must not depend on how they are fetched.
        for (int64_t block : {1, 7, 4096}) {
            const Decoded ours = decode(openWavPcm, kMemory, "ours.wav", block);
            expectSameAsLibsndfile(ours, decode(openSndfilePcm, kMemory, "reference.wav", block));
            // Keeps a case from passing because both readers found nothing.
            EXPECT_GT(ours.frames, 0);
        }
        std::string why;
        std::unique_ptr<PcmSource> wav = openWavPcm(kMemory, "ours.wav", why);
        std::unique_ptr<PcmSource> sndfile = openSndfilePcm(kMemory, "reference.wav", why);
        ASSERT_TRUE(wav && sndfile);
        // Goes to a third of the file, to the last frame, where one frame is left of the 50 asked
        // for, and back to the start.
        for (int64_t at : {wav->frames / 3, wav->frames - 1, int64_t(0)})
            EXPECT_TRUE(readAfterSeek(*wav, at, 50) == readAfterSeek(*sndfile, at, 50))
                << "after a seek to " << at;
    }
}

TEST(MusicPcm, RefusesWhatItCannotReadAndSaysWhy) {
    const Bytes data = chunk("data", noise(400, 20));
    // Each case breaks one thing and names a fragment that the reason must contain. The extensible
    // case without a sub-format has tag 0xFFFE in a chunk of 16 bytes, so the extension is
    // missing. In the last case the claimed 5000 bytes of JUNK run over the data chunk, which must
    // not be found by searching on.
    const struct {
        const char* name;
        Bytes file;
        const char* why;
    } cases[] = {
        {"empty", {}, "not a RIFF WAVE file"},
        {"not RIFF", Bytes(200, 'x'), "not a RIFF WAVE file"},
        {"AVI",
         [&] {
             Bytes b = riff({fmtChunk({}), data});
             std::memcpy(b.data() + 8, "AVI ", 4);
             return b;
         }(),
         "not a RIFF WAVE file"},
        {"RIFX",
         [&] {
             Bytes b = riff({fmtChunk({}), data});
             // Changes "RIFF" into "RIFX", the big-endian variant, which gets a reason of its own
             // instead of the general one.
             b[3] = 'X';
             return b;
         }(),
         "big-endian (RIFX)"},
        {"no fmt", riff({data}), "no fmt chunk"},
        {"no data", riff({fmtChunk({})}), "no data chunk"},
        {"short fmt", riff({chunk("fmt ", Bytes(14, 1)), data}), "fmt chunk has 14 bytes"},
        {"fmt cut by the end", riff({rawChunk("fmt ", 16, Bytes(6, 1))}), "cut short"},
        {"float", riff({fmtChunk({3, 2, 44100, 32}), data}), "0x0003 (IEEE float)"},
        {"MS ADPCM", riff({fmtChunk({2, 2, 44100, 4}), data}), "0x0002 (MS ADPCM)"},
        {"extensible float", riff({fmtChunk({1, 2, 44100, 32, 3}), data}), "0x0003 (IEEE float)"},
        {"extensible cut short", riff({fmtChunk({0xFFFE, 2, 44100, 16}), data}),
         "extensible fmt chunk is cut short"},
        {"no channels", riff({fmtChunk({1, 0, 44100, 16}), data}), "0 channels"},
        {"no rate", riff({fmtChunk({1, 2, 0, 16}), data}), "sample rate of 0 Hz"},
        {"0 bits", riff({fmtChunk({1, 2, 44100, 0}), data}), "samples of 0 bits"},
        {"64 bits", riff({fmtChunk({1, 2, 44100, 64}), data}), "samples of 64 bits"},
        {"a chunk too long hides the data", riff({fmtChunk({}), rawChunk("JUNK", 5000, {}), data}),
         "no data chunk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        memoryFiles["refused.wav"] = c.file;
        std::string why;
        EXPECT_EQ(openWavPcm(kMemory, "refused.wav", why), nullptr);
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
    std::string why;
    EXPECT_EQ(openWavPcm(kMemory, "no_such.wav", why), nullptr);
    // The memory callbacks can return no more than null, so the reason is general. The callbacks
    // of the stream layer know the cause, and their text is used in its place.
    EXPECT_EQ(why, "the file is missing or cannot be opened");
    EXPECT_EQ(openWavPcm(soundFileCallbacks(), "no_such.wav", why), nullptr);
    EXPECT_EQ(why, "No such file or directory");
}

// Every cut of a small file and every header byte set to 0x00, 0x7F or 0xFF:
// no fault, a frame count the file holds, and libsndfile's frames wherever
// both read the file.
TEST(MusicPcm, CutAndDamagedFilesAreSafe) {
    // The RIFF header takes bytes 0 to 11, JUNK with its pad byte 12 to 23, fmt 24 to 47 and the
    // data header 48 to 55. The data is 16 frames of 4 bytes.
    const Bytes whole = riff({chunk("JUNK", noise(3, 21)), fmtChunk({1, 2, 44100, 16}),
                              chunk("data", noise(64, 22)), markerList()});
    std::vector<Bytes> files;
    for (size_t cut = 0; cut <= whole.size(); ++cut)
        files.emplace_back(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
    // The first 64 bytes are all the headers up to the data and the first two frames. Three values
    // for each make 192 files, on top of one for each cut length.
    for (size_t at = 0; at < 64; ++at)
        for (uint8_t value : {0x00, 0x7F, 0xFF}) {
            files.push_back(whole);
            files.back()[at] = value;
        }
    int bothRead = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        memoryFiles["damaged.wav"] = files[i];
        const Decoded ours = decode(openWavPcm, kMemory, "damaged.wav", 5);
        // Refusing a damaged file is a valid result, but it must come with a reason.
        if (!ours.open) {
            EXPECT_FALSE(ours.why.empty());
            continue;
        }
        // A frame takes at least one byte, so a larger count would have been believed from a
        // damaged size field.
        EXPECT_LE(ours.frames, int64_t(files[i].size()));
        EXPECT_EQ(int64_t(ours.samples.size()), ours.frames * ours.channels);
        const Decoded reference = decode(openSndfilePcm, kMemory, "damaged.wav", 5);
        // Where libsndfile refuses the file or finds no frames there is nothing to compare, and
        // the checks above are what remains.
        if (!reference.open || reference.frames == 0) continue;
        ++bothRead;
        EXPECT_EQ(ours.frames, reference.frames);
        EXPECT_TRUE(ours.samples == reference.samples);
    }
    // Makes sure that the comparison really took place for a good part of the files and was not
    // skipped by the two early exits.
    EXPECT_GT(bothRead, 100);
}

} // namespace
