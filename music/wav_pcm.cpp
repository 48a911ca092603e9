// The RIFF WAVE reader: PCM integer samples as signed 16-bit frames, read
// only through the file callbacks. Its samples are those libsndfile's
// sf_readf_short gives for the same files.
#include "music/pcm_source.h"

#include "base/portable.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kMaxChunks = 1 << 16;  // guards against files of endless tiny chunks
constexpr int32_t kMaxChannels = 1023;   // as many as libsndfile takes
constexpr int32_t kReadBytes = 64 << 10; // file bytes per read call, at most
constexpr uint16_t kFormatPcm = 0x0001;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// The tail of the KSDATAFORMAT_SUBTYPE_PCM GUID, after its first 4 bytes
// (the format tag, 1 for PCM, stored as a little-endian 32-bit value).
constexpr uint8_t kPcmGuidTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

const char* formatName(uint16_t tag) {
    switch (tag) {
    case 0x0002:
        return "MS ADPCM";
    case 0x0003:
        return "IEEE float";
    case 0x0006:
        return "A-law";
    case 0x0007:
        return "mu-law";
    case 0x0011:
        return "IMA ADPCM";
    case 0x0031:
        return "GSM 6.10";
    case 0x0055:
        return "MPEG layer 3";
    default:
        return "unknown";
    }
}

PLINTH_PRINTF_FORMAT(1, 2) std::string printed(const char* format, ...) {
    char text[160];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

struct Format {
    uint16_t tag = 0;
    uint32_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t bits = 0; // container bits per sample
};

// Checks a `fmt ` body of `size` bytes (at least 16, of which `body`
// holds the first min(size, 40)). Returns "" when the samples are PCM
// integer this reader takes, else why not.
std::string readFormat(const uint8_t* body, uint32_t size, Format& format) {
    format.tag = le16(body);
    format.channels = le16(body + 2);
    format.sampleRate = le32(body + 4);
    format.bits = le16(body + 14);
    if (format.tag == kFormatExtensible) {
        // cbSize, valid bits, channel mask, then the sub-format GUID.
        if (size < 40) return "its extensible fmt chunk is cut short";
        const uint8_t* guid = body + 24;
        const uint32_t subTag = le32(guid);
        if (std::memcmp(guid + 4, kPcmGuidTail, sizeof kPcmGuidTail) != 0 || subTag > 0xFFFF)
            return "its samples are of an unknown extensible sub-format";
        if (subTag != kFormatPcm)
            return printed("its samples are in format 0x%04X (%s); only PCM integer samples are read",
                           unsigned(subTag), formatName(uint16_t(subTag)));
    } else if (format.tag != kFormatPcm) {
        return printed("its samples are in format 0x%04X (%s); only PCM integer samples are read",
                       unsigned(format.tag), formatName(format.tag));
    }
    if (format.channels < 1 || format.channels > uint32_t(kMaxChannels))
        return printed("its fmt chunk gives %u channels", unsigned(format.channels));
    if (format.sampleRate < 1 || format.sampleRate > uint32_t(INT32_MAX))
        return printed("its fmt chunk gives a sample rate of %u Hz", unsigned(format.sampleRate));
    if (format.bits < 1 || format.bits > 32)
        return printed("its samples of %u bits are not supported", unsigned(format.bits));
    return std::string();
}

class WavPcm final : public PcmSource {
  public:
    SoundFile file;
    int64_t dataOffset = 0;  // bytes
    int32_t sampleBytes = 0; // 1 to 4
    int32_t frameBytes = 0;
    int64_t next = 0;    // the next frame read
    bool failed = false; // a read came short: nothing more until a seek
    std::vector<uint8_t> raw;

    int64_t read(int16_t* out, int64_t count) override {
        int64_t done = 0;
        const int64_t framesPerRead = std::max(1, kReadBytes / frameBytes);
        raw.resize(size_t(std::min<int64_t>(framesPerRead, frames) * frameBytes));
        while (done < count && next < frames && !failed) {
            const int64_t want = std::min({count - done, frames - next, framesPerRead});
            const int32_t bytes = int32_t(want * frameBytes);
            const int32_t got = file.read(raw.data(), bytes);
            const int64_t whole = got / frameBytes;
            convert(raw.data(), whole * channels, out + done * channels);
            done += whole;
            next += whole;
            if (got != bytes) {
                failed = true;
                break;
            }
        }
        return done;
    }

    bool seek(int64_t frame) override {
        if (frame < 0 || frame > frames) return false;
        const int64_t at = dataOffset + frame * frameBytes;
        if (file.seek(int32_t(at), 0) != at) return false;
        next = frame;
        failed = false;
        return true;
    }

  private:
    // 8-bit samples are unsigned; wider ones keep their top two bytes.
    void convert(const uint8_t* in, int64_t samples, int16_t* out) const {
        if (sampleBytes == 1) {
            for (int64_t i = 0; i < samples; ++i)
                out[i] = int16_t((int32_t(in[i]) - 128) * 256);
            return;
        }
        const uint8_t* top = in + sampleBytes - 2;
        for (int64_t i = 0; i < samples; ++i, top += sampleBytes)
            out[i] = int16_t(le16(top));
    }
};

} // namespace

std::unique_ptr<PcmSource> openWavPcm(const SoundFileCallbacks& callbacks, const char* name,
                                      std::string& why) {
    std::unique_ptr<WavPcm> wav(new WavPcm);
    SoundFile& file = wav->file;
    if (!file.open(callbacks, name, why)) return nullptr;
    const int64_t length = file.size();
    uint8_t riff[12];
    if (length < 12 || file.seek(0, 0) != 0 || file.read(riff, 12) != 12) {
        why = "not a RIFF WAVE file (it is too short)";
        return nullptr;
    }
    if (std::memcmp(riff, "RIFX", 4) == 0) {
        why = "big-endian (RIFX) WAVE files are not supported";
        return nullptr;
    }
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        why = "not a RIFF WAVE file";
        return nullptr;
    }

    // The RIFF size is not trusted: the chunks are walked up to the end of
    // the file.
    Format format;
    std::string formatProblem = "it has no fmt chunk";
    bool haveFormat = false;
    int64_t dataSize = -1;
    int64_t at = 12;
    for (int32_t chunk = 0; chunk < kMaxChunks && at + 8 <= length; ++chunk) {
        uint8_t head[8];
        if (file.seek(int32_t(at), 0) != at || file.read(head, 8) != 8) break;
        const uint32_t size = le32(head + 4);
        const int64_t body = at + 8;
        if (std::memcmp(head, "fmt ", 4) == 0 && !haveFormat) {
            haveFormat = true;
            uint8_t bytes[40] = {};
            const int32_t want = int32_t(std::min<uint32_t>(size, sizeof bytes));
            if (size < 16)
                formatProblem = printed("its fmt chunk has %u bytes, fewer than 16", unsigned(size));
            else if (file.read(bytes, want) != want)
                formatProblem = "its fmt chunk is cut short by the end of the file";
            else
                formatProblem = readFormat(bytes, size, format);
        } else if (std::memcmp(head, "data", 4) == 0 && dataSize < 0) {
            wav->dataOffset = body;
            dataSize = std::min<int64_t>(size, length - body);
        }
        at = body + int64_t(size) + (size & 1);
    }
    if (!formatProblem.empty()) {
        why = formatProblem;
        return nullptr;
    }
    if (dataSize < 0) {
        why = "it has no data chunk";
        return nullptr;
    }
    wav->channels = int32_t(format.channels);
    wav->sampleRate = int32_t(format.sampleRate);
    wav->sampleBytes = int32_t(format.bits + 7) / 8;
    wav->frameBytes = wav->sampleBytes * wav->channels;
    wav->frames = dataSize / wav->frameBytes;
    if (!wav->seek(0)) {
        why = "the file cannot seek to its samples";
        return nullptr;
    }
    return wav;
}
