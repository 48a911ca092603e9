// The show's five file callbacks over the stream layer.
#include "music/music.h"

#include "data/data.h"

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
