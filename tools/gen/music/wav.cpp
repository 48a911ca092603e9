// RIFF/WAVE writing and reading with named cue markers.
//
// Layout written: "RIFF" size "WAVE", "fmt " (16-byte PCM), "data", then
// "cue " with one 24-byte point per marker (id, position, "data", chunk
// start 0, block start 0, sample offset), then "LIST" "adtl" with one
// "labl" (id, zero-terminated name, padded to even size) per marker.
// Cue ids run from 1 in time order, so repeated names stay distinct points.
#include "tools/gen/music/music_gen.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace musicgen {

namespace {

// Shifting out the low byte first fixes the order as little-endian on any host: 0x01020304 is
// appended as 04 03 02 01.
void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// Copies exactly four characters and no terminator, so three-letter tags must carry their trailing
// space, as in "fmt " and "cue ".
void putTag(std::vector<uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// Each byte is widened before its shift; otherwise it would promote to signed int, and a top byte
// of 0x80 or more would not fit after << 24.
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

} // namespace

// Expects left/right pairs, since the header is fixed at two channels. Markers are not sorted
// here: ids follow vector order, so the caller must supply them in time order. Returns false if
// opening, writing or closing fails, and a failed write can leave a partial file.
bool writeWav(const std::string& path, const std::vector<int16_t>& interleaved,
              const std::vector<Marker>& markers) {
    const uint32_t dataBytes = uint32_t(interleaved.size() * 2);
    // Built before the header because the RIFF size has to include its length.
    std::vector<uint8_t> tail; // everything after the data chunk
    putTag(tail, "cue ");
    put32(tail, uint32_t(4 + 24 * markers.size()));
    put32(tail, uint32_t(markers.size()));
    for (size_t i = 0; i < markers.size(); ++i) {
        // Counts sample frames, not single int16 values: at a rate of 44100, 500 ms would give
        // 22050.
        uint32_t offset = uint32_t(markers[i].timeMs * SAMPLE_RATE / 1000);
        put32(tail, uint32_t(i + 1));
        put32(tail, offset);
        putTag(tail, "data");
        put32(tail, 0);
        put32(tail, 0);
        put32(tail, offset);
    }
    std::vector<uint8_t> adtl;
    putTag(adtl, "adtl");
    for (size_t i = 0; i < markers.size(); ++i) {
        const std::string& name = markers[i].name;
        // Covers the id, the name and its terminator, but not the pad byte. "beat" gives 4 + 4 + 1
        // = 9 and gets one pad; "hit" gives 8 and gets none.
        uint32_t size = uint32_t(4 + name.size() + 1);
        putTag(adtl, "labl");
        put32(adtl, size);
        put32(adtl, uint32_t(i + 1));
        adtl.insert(adtl.end(), name.begin(), name.end());
        adtl.push_back(0);
        if (size & 1) adtl.push_back(0);
    }
    putTag(tail, "LIST");
    // The pads are counted here, unlike in each labl size, so the LIST body is always even and
    // needs no pad of its own.
    put32(tail, uint32_t(adtl.size()));
    tail.insert(tail.end(), adtl.begin(), adtl.end());

    std::vector<uint8_t> head;
    putTag(head, "RIFF");
    // Everything after the first 8 bytes of the file. With 100 samples and no markers: 4 + 24 +
    // 208 + 24 = 260, for a file of 268 bytes.
    put32(head, uint32_t(4 + (8 + 16) + (8 + dataBytes) + tail.size()));
    putTag(head, "WAVE");
    putTag(head, "fmt ");
    put32(head, 16);
    put16(head, 1); // PCM
    put16(head, 2);
    put32(head, SAMPLE_RATE);
    // Bytes per second: two channels of two bytes make the 4-byte frame written next.
    put32(head, SAMPLE_RATE * 4);
    put16(head, 4);
    put16(head, 16);
    putTag(head, "data");
    put32(head, dataBytes);

    std::vector<uint8_t> data(dataBytes);
    for (size_t i = 0; i < interleaved.size(); ++i) {
        uint16_t v = uint16_t(interleaved[i]);
        data[2 * i] = uint8_t(v);
        data[2 * i + 1] = uint8_t(v >> 8);
    }

    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size() &&
              std::fwrite(data.data(), 1, data.size(), f) == data.size() &&
              std::fwrite(tail.data(), 1, tail.size(), f) == tail.size();
    // The close comes first in the expression so that it runs even after a short write; it can
    // also report buffered data that failed to reach the file.
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

// Fills out while parsing, so after a false return it may be partly set. Cues are appended without
// clearing, so pass a fresh object.
bool readWav(const std::string& path, WavContents& out, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open";
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.insert(bytes.end(), buf, buf + got);
    std::fclose(f);

    const size_t size = bytes.size();
    if (size < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(bytes.data() + 8, "WAVE", 4)) {
        error = "no RIFF/WAVE header";
        return false;
    }
    // The stored size omits the tag and the size field itself. Both truncated files and extra
    // trailing bytes fail this test.
    if (size_t(get32(bytes.data() + 4)) + 8 != size) {
        error = "RIFF size " + std::to_string(get32(bytes.data() + 4)) + " does not match the file size";
        return false;
    }
    std::map<uint32_t, uint32_t> cueOffsets;
    std::vector<uint32_t> cueOrder;
    std::map<uint32_t, std::string> labels;
    bool haveFmt = false, haveData = false;
    size_t pos = 12;
    while (pos < size) {
        if (size - pos < 8) {
            error = "truncated chunk header at byte " + std::to_string(pos);
            return false;
        }
        const uint8_t* h = bytes.data() + pos;
        std::string tag(reinterpret_cast<const char*>(h), 4);
        uint32_t len = get32(h + 4);
        size_t body = pos + 8;
        // The subtraction cannot wrap, because at least 8 bytes were known to remain at pos.
        if (len > size - body) {
            error = "chunk \"" + tag + "\" at byte " + std::to_string(pos) + " runs past the end";
            return false;
        }
        const uint8_t* p = bytes.data() + body;
        if (tag == "fmt ") {
            if (len < 16 || get16(p) != 1) {
                error = "fmt chunk is not 16-byte PCM";
                return false;
            }
            out.channels = get16(p + 2);
            out.sampleRate = int(get32(p + 4));
            out.bitsPerSample = get16(p + 14);
            haveFmt = true;
        } else if (tag == "data") {
            if (!haveFmt) {
                error = "data chunk before fmt chunk";
                return false;
            }
            out.samples.resize(len / 2);
            for (size_t i = 0; i < out.samples.size(); ++i)
                out.samples[i] = int16_t(get16(p + 2 * i));
            haveData = true;
        } else if (tag == "cue ") {
            if (!haveData) {
                error = "cue chunk before the data chunk";
                return false;
            }
            // Dividing the length avoids overflow from multiplying an untested count. A length of
            // 52 has room for (52 - 4) / 24 = 2 points, so a count of 3 is rejected.
            if (len < 4 || (len - 4) / 24 < get32(p)) {
                error = "cue chunk too short for its point count";
                return false;
            }
            uint32_t count = get32(p);
            for (uint32_t i = 0; i < count; ++i) {
                const uint8_t* c = p + 4 + 24 * size_t(i);
                uint32_t id = get32(c);
                if (cueOffsets.count(id)) {
                    error = "cue id " + std::to_string(id) + " repeats";
                    return false;
                }
                // Takes the last field of the point, the sample offset, rather than the position
                // at byte 4.
                cueOffsets[id] = get32(c + 20);
                cueOrder.push_back(id);
            }
        } else if (tag == "LIST" && len >= 4 && !std::memcmp(p, "adtl", 4)) {
            if (!haveData) {
                error = "LIST/adtl chunk before the data chunk";
                return false;
            }
            size_t q = 4;
            while (q + 8 <= len) {
                uint32_t sub = get32(p + q + 4);
                if (sub > len - q - 8) {
                    error = "adtl sub-chunk runs past its LIST";
                    return false;
                }
                // Five bytes is the id plus a lone terminator, so an empty name still counts as a
                // label. strnlen stops at the sub-chunk's end if no terminator is present.
                if (!std::memcmp(p + q, "labl", 4) && sub >= 5) {
                    const char* text = reinterpret_cast<const char*>(p + q + 12);
                    labels[get32(p + q + 8)] = std::string(text, strnlen(text, sub - 4));
                }
                q += 8 + sub + (sub & 1);
            }
        }
        // Skips the pad after an odd length. If a final odd chunk has no pad, pos lands one past
        // size and the loop still ends.
        pos = body + len + (len & 1);
    }
    if (!haveFmt || !haveData) {
        error = "missing fmt or data chunk";
        return false;
    }
    // Joined only after all chunks are read, so labels may precede the cues. cueOrder keeps file
    // order, which the map would replace with id order. A label without a cue is ignored, and a
    // file without cues succeeds.
    for (uint32_t id : cueOrder) {
        auto label = labels.find(id);
        if (label == labels.end()) {
            error = "cue id " + std::to_string(id) + " has no label";
            return false;
        }
        out.cues.push_back({label->second, cueOffsets[id]});
    }
    return true;
}

} // namespace musicgen
