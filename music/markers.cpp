// Markers of a RIFF WAVE file: `cue ` points named by `labl` sub-chunks of
// a `LIST`/`adtl` chunk, read through the sound layer's file callbacks.
// The chunks may come in either order, before or after `data`.
#include "music/music_local.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// Walks the chunks of a RIFF WAVE file once, front to back, gathering the sample rate, cue points
// and labels, and joins points to labels by id after the file is closed. The position only moves
// forward, so each chunk must use up exactly its size and pad byte before the next header is read.
// Once the RIFF header is accepted, a file that breaks off is no error: what was gathered until
// then is returned.
constexpr uint32_t kMaxChunkBody = 16u << 20; // cue/LIST bodies beyond this are cut
constexpr int32_t kReadPiece = 64 << 10;
constexpr size_t kMaxNameLength = 255;
constexpr int32_t kMaxChunks = 1 << 16; // guards against files of endless tiny chunks

uint32_t le32(const uint8_t* p) {
    // Built byte by byte, so neither the host's byte order nor the alignment of p matters. The
    // casts keep the shift by 24 out of signed arithmetic.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Borrows the handle and never closes it; readMarkersThrough does that on each path after a
// successful open.
struct CallbackFile {
    const SoundFileCallbacks& cb;
    void* handle;

    bool readExact(void* dst, int32_t count) { return cb.read(dst, count, handle) == count; }

    // Reads up to `size` bytes; fewer when the file ends first.
    std::vector<uint8_t> readBody(uint32_t size) {
        std::vector<uint8_t> body;
        // The buffer grows a piece at a time, so a header claiming far more than the file holds
        // costs at most one piece beyond the real data.
        while (body.size() < size) {
            const int32_t want = int32_t(std::min<size_t>(kReadPiece, size - body.size()));
            const size_t at = body.size();
            body.resize(at + size_t(want));
            const int32_t got = cb.read(body.data() + at, want, handle);
            // Trims the piece to what arrived; a negative result counts as no bytes.
            body.resize(at + size_t(got > 0 ? got : 0));
            if (got != want) break;
        }
        return body;
    }

    // Forward skip from the current position. The stream offsets are
    // 32-bit, so a skip is done in pieces of at most 1 GiB.
    bool skip(uint64_t count) {
        while (count > 0) {
            // The largest chunk, 4 GiB with its pad byte, takes four seeks.
            const int32_t piece = int32_t(std::min<uint64_t>(count, 1u << 30));
            if (cb.seek(handle, piece, 1) < 0) return false;
            count -= uint64_t(piece);
        }
        return true;
    }
};

struct CuePoint {
    uint32_t id;
    uint32_t sampleOffset;
};

// The body is a 32-bit count and then 24-byte records, with the id at offset 0 and the sample
// offset at 20. The count is limited to the records present: a 52-byte body yields (52 - 4) / 24 =
// 2 points even if it claims 1000.
void parseCue(const std::vector<uint8_t>& body, std::vector<CuePoint>& points) {
    if (body.size() < 4) return;
    const uint64_t fit = (body.size() - 4) / 24;
    const uint64_t count = std::min<uint64_t>(le32(body.data()), fit);
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* p = body.data() + 4 + i * 24;
        points.push_back({le32(p), le32(p + 20)});
    }
}

// labl sub-chunks of an adtl list; the first label of an id wins.
void parseAdtl(const std::vector<uint8_t>& body, std::map<uint32_t, std::string>& labels) {
    size_t pos = 4; // after "adtl"
    // Guarantees a full sub-chunk header, which also keeps the subtraction for `avail` from going
    // below zero.
    while (pos + 8 <= body.size()) {
        const uint8_t* head = body.data() + pos;
        const uint64_t size = le32(head + 4);
        const size_t avail = size_t(std::min<uint64_t>(size, body.size() - pos - 8));
        if (std::memcmp(head, "labl", 4) == 0 && avail >= 4) {
            const uint32_t id = le32(head + 8);
            const char* text = reinterpret_cast<const char*>(head + 12);
            size_t length = 0;
            // The text need not be zero-terminated; the 4 bytes taken off are the id in front of
            // it.
            while (length < avail - 4 && text[length] != '\0')
                ++length;
            length = std::min(length, kMaxNameLength);
            labels.emplace(id, std::string(text, length));
        }
        // Sub-chunks are padded to even length: a size of 9 advances by 8 + 10 = 18. The cap at
        // the body's size ends the loop when a size is too large, without overflowing `pos`.
        pos += 8 + size_t(std::min<uint64_t>(size + (size & 1), body.size()));
    }
}

} // namespace

bool readMarkersThrough(const SoundFileCallbacks& callbacks, const char* name,
                        std::vector<MusicMarker>& markers, int32_t& sampleRate, std::string& error) {
    // Clearing first means that a failed open or a foreign file leaves no results of an earlier
    // call behind.
    markers.clear();
    sampleRate = 0;
    error.clear();
    void* handle = callbacks.open(name);
    if (!handle) {
        error = std::string("\"") + name + "\": cannot open the file";
        return false;
    }
    CallbackFile file{callbacks, handle};
    uint8_t riff[12];
    if (!file.readExact(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        callbacks.close(handle);
        error = std::string("\"") + name + "\": not a RIFF WAVE file";
        return false;
    }

    std::vector<CuePoint> points;
    std::map<uint32_t, std::string> labels;
    bool haveCue = false;
    for (int32_t chunk = 0; chunk < kMaxChunks; ++chunk) {
        uint8_t head[8];
        // The normal way out: at the end of the file no full header is left.
        if (!file.readExact(head, 8)) break;
        const uint32_t size = le32(head + 4);
        const uint32_t pad = size & 1;
        bool whole = true;
        // 64-bit, because an odd size of 0xFFFFFFFF plus its pad byte would wrap to 0.
        uint64_t rest = uint64_t(size) + pad;
        if (std::memcmp(head, "fmt ", 4) == 0 && size >= 8) {
            // The rate is at offset 4 of the body, so 8 bytes are enough; the skip below passes
            // over the remainder.
            const std::vector<uint8_t> body = file.readBody(8);
            if (body.size() < 8) break;
            sampleRate = int32_t(std::min<uint32_t>(le32(body.data() + 4), INT32_MAX));
            rest -= 8;
        } else if ((std::memcmp(head, "cue ", 4) == 0 && !haveCue) || std::memcmp(head, "LIST", 4) == 0) {
            // Only the first `cue ` chunk counts, but each LIST is looked at. Of a 20 MiB body, 16
            // MiB are read and the other 4 stay in `rest` to be skipped.
            const uint32_t want = std::min(size, kMaxChunkBody);
            const std::vector<uint8_t> body = file.readBody(want);
            // A short body is still parsed for what it holds, and the walk then stops.
            whole = body.size() == want;
            rest -= body.size();
            // The first letter is enough here, as only `cue ` and `LIST` reach this branch.
            if (head[0] == 'c') {
                parseCue(body, points);
                haveCue = true;
            } else if (body.size() >= 4 && std::memcmp(body.data(), "adtl", 4) == 0) {
                parseAdtl(body, labels);
            }
        }
        if (!whole || !file.skip(rest)) break;
    }
    callbacks.close(handle);

    markers.reserve(points.size());
    // A label whose id has no cue point is dropped here, and several points sharing an id get the
    // same name.
    for (const CuePoint& point : points) {
        MusicMarker marker;
        marker.sampleOffset = point.sampleOffset;
        const auto label = labels.find(point.id);
        if (label != labels.end()) marker.name = label->second;
        markers.push_back(std::move(marker));
    }
    std::stable_sort(markers.begin(), markers.end(), [](const MusicMarker& a, const MusicMarker& b) {
        return a.sampleOffset < b.sampleOffset;
    });
    return true;
}

bool readMusicMarkers(const char* name, std::vector<MusicMarker>& markers, int32_t& sampleRate,
                      std::string& error) {
    return readMarkersThrough(soundFileCallbacks(), name, markers, sampleRate, error);
}
