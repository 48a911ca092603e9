// The show's five file callbacks over the stream layer, and SoundFile over
// whichever callbacks are installed.
#include "music/pcm_source.h"

#include "data/data.h"

#include <algorithm>

void* fileOpen(const char* name) { return openStream(name, OPEN_READ); }

void fileClose(void* handle) {
    if (handle) delete static_cast<Stream*>(handle);
}

// A null handle reads nothing and fails to seek or tell.
int32_t fileRead(void* buffer, int32_t count, void* handle) {
    if (!handle) return 0;
    return static_cast<Stream*>(handle)->read(buffer, count);
}

// whence arrives as a signed 8-bit value and is widened unchanged.
int32_t fileSeek(void* handle, int32_t position, int8_t whence) {
    if (!handle) return -1;
    return static_cast<Stream*>(handle)->seek(position, whence);
}

int32_t fileTell(void* handle) { return handle ? static_cast<Stream*>(handle)->tell() : -1; }

// ---- SoundFile -------------------------------------------------------------

SoundFile::~SoundFile() {
    if (handle) callbacks.close(handle);
}

bool SoundFile::open(const SoundFileCallbacks& with, const char* name, std::string& why) {
    callbacks = with;
    handle = callbacks.open(name);
    if (handle) return true;
    // The show's own callbacks can tell why; others cannot.
    why = callbacks.open == fileOpen ? openFailureCause(name) : "the file is missing or cannot be opened";
    return false;
}

int32_t SoundFile::read(void* buffer, int32_t count) {
    if (count <= 0) return 0;
    const int32_t got = callbacks.read(buffer, count, handle);
    return got > 0 ? std::min(got, count) : 0;
}

int32_t SoundFile::seek(int32_t position, int8_t whence) { return callbacks.seek(handle, position, whence); }

int32_t SoundFile::tell() { return callbacks.tell(handle); }

int64_t SoundFile::size() {
    if (cachedSize == -2) {
        const int32_t here = tell();
        cachedSize = seek(0, 2) >= 0 ? tell() : -1;
        if (cachedSize < 0 || here < 0 || seek(here, 0) < 0) cachedSize = -1;
    }
    return cachedSize;
}
