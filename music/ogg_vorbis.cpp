// Ogg Vorbis music decoded by stb_vorbis (Debian's libstb-dev) through its
// push API, read through the file callbacks in pieces, so that a file that
// is still arriving (the page appends the download as it comes) decodes as
// far as its bytes go. The markers and the length travel in the Vorbis
// comments, which come first in the file:
//   CUEnnn=SAMPLE NAME   one per marker: its sample offset in file frames
//                        and its name (nnn: any digits, one key each)
//   FRAMES=N             the file's length in frames
//   SPECTRUM=TABLE       the original's low spectrum bins per show step
//                        (see SpectrumTable); a broken one is ignored
//                        with a warning
// With FRAMES, a read that finds no more bytes before frame N means the
// rest has not arrived yet (waiting()); without it, it means the end.
#include "music/pcm_source.h"

#include "data/data.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wunused-value"
#endif
#define STB_VORBIS_NO_PULLDATA_API
#define STB_VORBIS_NO_STDIO
#include <stb_vorbis.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

constexpr int32_t kReadPiece = 16 << 10;      // file bytes per read call
constexpr size_t kMaxHeaderBytes = 1u << 20;  // the headers must fit in this
constexpr size_t kMaxMarkerName = 255;
constexpr int64_t kUnknownFrames = int64_t(1) << 50;

// Parses a decimal count from the whole of [text, end); false on anything else.
bool parseCount(const char* text, const char* end, int64_t& value) {
    if (text == end || end - text > 15) return false;
    value = 0;
    for (const char* p = text; p < end; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + (*p - '0');
    }
    return true;
}

bool keyIs(const char* comment, const char* key, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (std::toupper(static_cast<unsigned char>(comment[i])) != key[i]) return false;
    return true;
}

class VorbisPcm final : public PcmSource {
  public:
    SoundFile file;
    stb_vorbis* vorbis = nullptr;
    bool lengthKnown = false; // FRAMES was given

    std::vector<uint8_t> input; // file bytes read, not yet used by the decoder
    size_t inputUsed = 0;       // of `input`
    int64_t fileOffset = 0;     // file bytes read so far
    bool fileDone = false;      // no more bytes will come

    std::vector<int16_t> decoded; // interleaved frames decoded, not yet returned
    size_t decodedUsed = 0;       // frames of `decoded` returned
    int64_t next = 0;             // the frame the next read returns
    int64_t skip = 0;             // frames still to drop before that (a seek forward)
    bool starved = false;

    ~VorbisPcm() override {
        if (vorbis) stb_vorbis_close(vorbis);
    }

    bool waiting() const override { return starved; }

    // Appends up to kReadPiece bytes to `input`. False when none came: the
    // end, or (with a known length) not yet.
    bool readMore() {
        if (fileDone) return false;
        if (inputUsed > 0 && inputUsed * 2 >= input.size()) {
            input.erase(input.begin(), input.begin() + std::ptrdiff_t(inputUsed));
            inputUsed = 0;
        }
        const size_t at = input.size();
        input.resize(at + size_t(kReadPiece));
        const int32_t got = file.read(input.data() + at, kReadPiece);
        input.resize(at + size_t(got));
        fileOffset += got;
        if (got > 0) return true;
        if (!lengthKnown) fileDone = true;
        return false;
    }

    // Opens the decoder over the file's first bytes. "" or why not.
    std::string openDecoder() {
        if (file.seek(0, 0) != 0) return "the file cannot seek to its start";
        fileOffset = 0;
        fileDone = false;
        input.clear();
        inputUsed = 0;
        for (;;) {
            int used = 0, error = 0;
            vorbis = stb_vorbis_open_pushdata(input.data(), int(input.size()), &used, &error, nullptr);
            if (vorbis) {
                inputUsed = size_t(used);
                return std::string();
            }
            if (error != VORBIS_need_more_data) return "not an Ogg Vorbis file, or a damaged one";
            if (input.size() >= kMaxHeaderBytes) return "its Vorbis headers are too large";
            if (!readMore()) return fileDone ? "its Vorbis headers are cut short" : "waiting";
        }
    }

    // `name` is the file's, for the warnings.
    void readComments(const char* name) {
        const stb_vorbis_comment comments = stb_vorbis_get_comment(vorbis);
        for (int i = 0; i < comments.comment_list_length; ++i) {
            const char* c = comments.comment_list[i];
            const char* end = c + std::strlen(c);
            const char* equals = std::strchr(c, '=');
            if (!equals) continue;
            int64_t value = 0;
            if (equals - c == 6 && keyIs(c, "FRAMES", 6)) {
                if (parseCount(equals + 1, end, value) && value > 0) {
                    frames = value;
                    lengthKnown = true;
                }
                continue;
            }
            if (equals - c == 8 && keyIs(c, "SPECTRUM", 8)) {
                std::string why = spectrumTable.values.empty() ? "" : "the file has two";
                if (!why.empty() ||
                    !parseSpectrumTable(equals + 1, size_t(end - equals - 1), spectrumTable, why))
                    reportProblem(std::string(name) + ": its SPECTRUM comment is ignored: " + why);
                continue;
            }
            if (equals - c < 4 || !keyIs(c, "CUE", 3)) continue;
            int64_t index = 0;
            if (!parseCount(c + 3, equals, index)) continue;
            const char* space = std::find(equals + 1, end, ' ');
            if (!parseCount(equals + 1, space, value) || value > int64_t(UINT32_MAX)) continue;
            MusicMarker marker;
            marker.sampleOffset = uint32_t(value);
            if (space < end) marker.name.assign(space + 1, std::min<size_t>(size_t(end - space - 1), kMaxMarkerName));
            markers.push_back(std::move(marker));
        }
        std::stable_sort(markers.begin(), markers.end(), [](const MusicMarker& a, const MusicMarker& b) {
            return a.sampleOffset < b.sampleOffset;
        });
    }

    // Decodes the next packet into `decoded`. False when nothing came: the
    // end, or bytes not yet arrived (then `starved`).
    bool decodePacket() {
        for (;;) {
            int packetChannels = 0, samples = 0;
            float** output = nullptr;
            const int used = stb_vorbis_decode_frame_pushdata(vorbis, input.data() + inputUsed,
                                                              int(input.size() - inputUsed), &packetChannels,
                                                              &output, &samples);
            inputUsed += size_t(used);
            if (samples > 0) {
                store(output, packetChannels, samples);
                return true;
            }
            if (used > 0) continue;
            if (!readMore()) {
                starved = !fileDone;
                return false;
            }
        }
    }

    // Keeps `samples` frames, dropping what a seek skips; samples as
    // stb_vorbis's own short conversion gives them (x * 32768, rounded,
    // clamped).
    void store(float** output, int packetChannels, int samples) {
        int first = 0;
        if (skip > 0) {
            first = int(std::min<int64_t>(skip, samples));
            skip -= first;
        }
        decoded.clear();
        decodedUsed = 0;
        const int kept = samples - first;
        decoded.resize(size_t(kept) * size_t(channels));
        for (int c = 0; c < channels; ++c) {
            const float* in = output[std::min(c, packetChannels - 1)] + first;
            for (int i = 0; i < kept; ++i) {
                const long v = std::lround(in[i] * 32768.0f);
                decoded[size_t(i) * size_t(channels) + size_t(c)] = int16_t(std::clamp<long>(v, -32768, 32767));
            }
        }
    }

    int64_t read(int16_t* out, int64_t count) override {
        starved = false;
        int64_t done = 0;
        while (done < count && next < frames) {
            const size_t ready = decoded.size() / size_t(channels) - decodedUsed;
            if (ready == 0) {
                if (!decodePacket()) break;
                continue;
            }
            const int64_t n = std::min({count - done, int64_t(ready), frames - next});
            std::memcpy(out + done * channels, decoded.data() + decodedUsed * size_t(channels),
                        size_t(n) * size_t(channels) * sizeof(int16_t));
            decodedUsed += size_t(n);
            done += n;
            next += n;
        }
        return done;
    }

    // Forward, the frames between are decoded and dropped as they are read;
    // backward, decoding starts again from the file's first byte.
    bool seek(int64_t frame) override {
        if (frame < 0 || frame > frames) return false;
        const int64_t ready = int64_t(decoded.size() / size_t(channels) - decodedUsed);
        if (frame < next) {
            stb_vorbis_close(vorbis);
            vorbis = nullptr;
            if (!openDecoder().empty()) return false;
            decoded.clear();
            decodedUsed = 0;
            next = 0;
            skip = frame;
        } else if (frame - next <= ready) {
            decodedUsed += size_t(frame - next);
        } else {
            skip = frame - next - ready;
            decoded.clear();
            decodedUsed = 0;
        }
        next = frame;
        starved = false;
        return true;
    }
};

} // namespace

bool isOggFile(const SoundFileCallbacks& callbacks, const char* name) {
    SoundFile file;
    std::string why;
    if (!file.open(callbacks, name, why)) return false;
    char magic[4] = {};
    return file.read(magic, 4) == 4 && std::memcmp(magic, "OggS", 4) == 0;
}

std::unique_ptr<PcmSource> openVorbisPcm(const SoundFileCallbacks& callbacks, const char* name,
                                         std::string& why) {
    std::unique_ptr<VorbisPcm> source(new VorbisPcm);
    if (!source->file.open(callbacks, name, why)) return nullptr;
    why = source->openDecoder();
    if (why == "waiting") why = "its Vorbis headers have not arrived";
    if (!why.empty()) return nullptr;
    const stb_vorbis_info info = stb_vorbis_get_info(source->vorbis);
    source->channels = info.channels;
    source->sampleRate = int32_t(std::min<unsigned>(info.sample_rate, INT32_MAX));
    source->frames = kUnknownFrames;
    source->readComments(name);
    return source;
}
