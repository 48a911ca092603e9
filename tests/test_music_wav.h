// Builds small RIFF WAVE files with cue markers for the music tests.
#pragma once

#include "data/data.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace testwav {

// Integers and tags are appended to byte vectors, chunk() turns a body into a tagged block with
// its length, and build() joins the blocks under one RIFF header. writeFile() then sends the
// finished bytes through a Stream. cueChunk() writes the positions and listChunk() the names from
// the same cue list, so id alone ties a name to its position and has to be unique within a file.
// Layout moves these two chunks around the samples, and without cues neither is written.
struct Cue {
    uint32_t id;
    uint32_t sampleOffset;
    std::string name; // no labl sub-chunk when empty
};

enum class Layout {
    CueThenList, // cue, LIST after the data chunk
    ListThenCue, // LIST before cue, both after data
    BeforeData,  // LIST then cue, both before data
};

// Shifting fixes the order as little-endian on any host: 0x12345678 becomes 78 56 34 12.
inline void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
inline void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
// Copies exactly four characters, so shorter tags must be padded with spaces, as in "cue ".
inline void putId(std::vector<uint8_t>& out, const char* id) { out.insert(out.end(), id, id + 4); }

inline std::vector<uint8_t> chunk(const char* id, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out;
    putId(out, id);
    put32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    // RIFF chunks start on even offsets. The pad byte is not counted in the size field: a labl for
    // "ab" has a body of 4 + 2 + 1 = 7 bytes, states 7 and takes 16 with its header.
    if (body.size() & 1) out.push_back(0);
    return out;
}

inline std::vector<uint8_t> cueChunk(const std::vector<Cue>& cues) {
    std::vector<uint8_t> body;
    // The count comes first, then 24 bytes per cue, so two cues make a body of 52 bytes.
    put32(body, uint32_t(cues.size()));
    for (const Cue& c : cues) {
        put32(body, c.id);
        put32(body, c.sampleOffset); // play order position
        putId(body, "data");
        put32(body, 0);
        put32(body, 0);
        put32(body, c.sampleOffset);
    }
    return chunk("cue ", body);
}

inline std::vector<uint8_t> listChunk(const std::vector<Cue>& cues) {
    std::vector<uint8_t> body;
    putId(body, "adtl");
    for (const Cue& c : cues) {
        // If no cue has a name, the LIST chunk is still written, with "adtl" as its whole body.
        if (c.name.empty()) continue;
        std::vector<uint8_t> labl;
        put32(labl, c.id);
        labl.insert(labl.end(), c.name.begin(), c.name.end());
        labl.push_back(0);
        const std::vector<uint8_t> sub = chunk("labl", labl);
        body.insert(body.end(), sub.begin(), sub.end());
    }
    return chunk("LIST", body);
}

// `sample(frame, channel)` gives a value in -1..1. Samples are 16-bit PCM,
// or 32-bit IEEE float with floatSamples.
inline std::vector<uint8_t> build(int32_t rate, int32_t channels, int32_t frames,
                                  const std::function<double(int32_t, int32_t)>& sample,
                                  const std::vector<Cue>& cues, Layout layout = Layout::CueThenList,
                                  bool floatSamples = false) {
    const int32_t bytes = floatSamples ? 4 : 2;
    std::vector<uint8_t> fmt;
    put16(fmt, floatSamples ? 3 : 1);
    put16(fmt, uint16_t(channels));
    put32(fmt, uint32_t(rate));
    // Bytes per second: 44100 Hz stereo in 16 bits gives 44100 * 2 * 2 = 176400.
    put32(fmt, uint32_t(rate * channels * bytes));
    put16(fmt, uint16_t(channels * bytes));
    put16(fmt, uint16_t(bytes * 8));
    std::vector<uint8_t> data;
    for (int32_t f = 0; f < frames; ++f)
        for (int32_t c = 0; c < channels; ++c) {
            // An empty sample function gives silence. Clamping comes before scaling so that the
            // 16-bit value stays within -32767..32767 and cannot wrap.
            const double v = std::max(-1.0, std::min(1.0, sample ? sample(f, c) : 0.0));
            if (floatSamples) {
                const float x = float(v);
                uint32_t raw;
                std::memcpy(&raw, &x, 4);
                put32(data, raw);
            } else {
                put16(data, uint16_t(int16_t(std::lround(v * 32767.0))));
            }
        }
    std::vector<std::vector<uint8_t>> chunks{chunk("fmt ", fmt)};
    const bool markers = !cues.empty();
    if (layout == Layout::BeforeData && markers) {
        chunks.push_back(listChunk(cues));
        chunks.push_back(cueChunk(cues));
    }
    chunks.push_back(chunk("data", data));
    if (layout == Layout::CueThenList && markers) {
        chunks.push_back(cueChunk(cues));
        chunks.push_back(listChunk(cues));
    }
    if (layout == Layout::ListThenCue && markers) {
        chunks.push_back(listChunk(cues));
        chunks.push_back(cueChunk(cues));
    }
    std::vector<uint8_t> body;
    putId(body, "WAVE");
    for (const auto& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    std::vector<uint8_t> out;
    putId(out, "RIFF");
    // The RIFF size covers "WAVE" and the padded chunks, but not the 8 bytes of this header.
    put32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, bool compressed = false) {
    Stream* s = openStream(path.c_str(), OPEN_WRITE | (compressed ? uint32_t(OPEN_COMPRESSED) : 0u));
    if (!s) return false;
    const int32_t n = s->write(bytes.data(), int32_t(bytes.size()));
    // The stream is deleted before the count is compared, so a short write releases it too.
    delete s;
    return n == int32_t(bytes.size());
}

} // namespace testwav
