// Feeds arbitrary bytes to the WAV marker reader through file callbacks
// over memory that behave as the stream layer's: reads stop at the end,
// seeks may pass it, positions beyond 31 bits fail. Whatever it returns
// must be sorted, with names of at most 255 characters, and no more cue
// points than the input could hold.
#include "music/music_local.h"

#include <cstdlib>
#include <cstring>

namespace {

struct MemoryFile {
    const uint8_t* data;
    int64_t size;
    int64_t pos;
    int opens;
};

MemoryFile file;

void* memoryOpen(const char*) {
    file.pos = 0;
    file.opens++;
    return &file;
}

void memoryClose(void* handle) {
    if (handle != &file || file.opens-- != 1) std::abort();
}

int32_t memoryRead(void* buffer, int32_t count, void* handle) {
    MemoryFile& f = *static_cast<MemoryFile*>(handle);
    if (count <= 0 || f.pos >= f.size) return 0;
    const int64_t n = count < f.size - f.pos ? count : f.size - f.pos;
    std::memcpy(buffer, f.data + f.pos, size_t(n));
    f.pos += n;
    return int32_t(n);
}

int32_t memorySeek(void* handle, int32_t position, int8_t whence) {
    MemoryFile& f = *static_cast<MemoryFile*>(handle);
    const int64_t base = whence == 0 ? 0 : whence == 1 ? f.pos : whence == 2 ? f.size : -1;
    if (base < 0) return -1;
    const int64_t target = base + position;
    if (target < 0 || target > INT32_MAX) return -1;
    f.pos = target;
    return int32_t(target);
}

int32_t memoryTell(void* handle) { return int32_t(static_cast<MemoryFile*>(handle)->pos); }

const SoundFileCallbacks kMemoryCallbacks{memoryOpen, memoryClose, memoryRead, memorySeek, memoryTell};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    file = MemoryFile{data, int64_t(size), 0, 0};
    std::vector<MusicMarker> markers;
    int32_t rate = -1;
    std::string error;
    const bool ok = readMarkersThrough(kMemoryCallbacks, "fuzz.wav", markers, rate, error);
    if (file.opens != 0) std::abort();
    if (!ok) {
        if (error.empty() || !markers.empty() || rate != 0) std::abort();
        return 0;
    }
    if (!error.empty() || rate < 0) std::abort();
    // A cue point takes 24 bytes of a chunk body.
    if (markers.size() > size / 24) std::abort();
    for (size_t i = 0; i < markers.size(); ++i) {
        if (markers[i].name.size() > 255) std::abort();
        if (i > 0 && markers[i - 1].sampleOffset > markers[i].sampleOffset) std::abort();
    }
    return 0;
}
