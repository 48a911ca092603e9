// Stream kinds and helpers shared by the data layer's own sources.
#pragma once

#include "data/data.h"
#include "data/file_system.h"

#include <cstring>

constexpr int32_t kStreamBufferSize = 4096;

// Base of the buffered read kinds: an open file, the flags word and a
// 4096-byte buffer served from memory. `ptr`/`unread` are visible to the
// LZSS decoder so that it can take bytes without a virtual call; refill()
// is the one slow path and behaves exactly as getc() at an empty buffer.
class BufferedReadStream : public Stream {
public:
    ~BufferedReadStream() override;

    int32_t getc() override {
        if (unread > 0) {
            --unread;
            return *ptr++;
        }
        return refill();
    }
    int32_t read(void* dst, int32_t count) override;
    int32_t eof() override { return flags & STATUS_END; }
    int32_t error() override { return flags & STATUS_ERROR; }
    int32_t mode() override { return flags & 0xFF00; }

    // Fetches the next buffer; returns its first byte (consumed) or -1.
    virtual int32_t refill() = 0;

protected:
    // Takes the result of a system read of n bytes into buffer: a failed
    // read sets STATUS_ERROR, no bytes set STATUS_END and give -1, otherwise
    // the first byte is served.
    int32_t serveFilled(int64_t n);

public:
    FileHandle file = kNoFile; // owned
    uint32_t flags = 0;
    uint8_t buffer[kStreamBufferSize];
    const uint8_t* ptr = buffer;
    int32_t unread = 0; // bytes of buffer not yet served
};

class FileReadStream : public BufferedReadStream {
public:
    explicit FileReadStream(FileHandle opened);
    int32_t refill() override;
    int32_t seek(int32_t offset, int32_t whence) override;
    int32_t tell() override;
    int32_t size() override;
    // Gives up the file without closing it.
    FileHandle release();
};

class ArchiveMemberStream : public BufferedReadStream {
public:
    // Owns `opened`. An offset beyond the file's end (or a size that does
    // not fit in 31 bits) gives an empty stream with STATUS_END and
    // STATUS_ERROR set.
    ArchiveMemberStream(FileHandle opened, uint32_t offset, uint32_t memberSize);
    int32_t refill() override;
    int32_t seek(int32_t offset, int32_t whence) override;
    int32_t tell() override;
    int32_t size() override { return memberSize; }

    int64_t base = 0;
    int32_t memberSize = 0;
    int32_t remaining = 0; // member bytes not yet fetched into the buffer
};

// What appendToWriteBuffer took.
struct BufferedWrite {
    int32_t taken = 0;   // bytes copied into the buffer (and drained, for all but the last fill)
    bool failed = false; // a drain failed; the copy stopped right after it
};

// The write kinds' buffered write: appends count bytes from src to a
// buffer of kStreamBufferSize bytes that holds `fill` bytes, calling
// drain() each time it is full. drain() empties the buffer (fill = 0) and
// returns false when its bytes could not be written. A negative count
// takes nothing.
template <typename Drain>
BufferedWrite appendToWriteBuffer(uint8_t* buffer, int32_t& fill, const void* src, int32_t count, Drain drain) {
    const uint8_t* in = static_cast<const uint8_t*>(src);
    BufferedWrite result;
    while (result.taken < count) {
        int32_t n = count - result.taken;
        if (n > kStreamBufferSize - fill) n = kStreamBufferSize - fill;
        std::memcpy(buffer + fill, in + result.taken, size_t(n));
        fill += n;
        result.taken += n;
        if (fill == kStreamBufferSize && !drain()) {
            result.failed = true;
            break;
        }
    }
    return result;
}

class FileWriteStream : public Stream {
public:
    explicit FileWriteStream(FileHandle opened);
    ~FileWriteStream() override;
    int32_t write(const void* src, int32_t count) override;
    void putc(int32_t byte) override;
    int32_t seek(int32_t offset, int32_t whence) override;
    int32_t tell() override;
    int32_t size() override;
    int32_t eof() override { return 0; }
    int32_t error() override { return flags & STATUS_ERROR; }
    int32_t mode() override { return flags & 0xFF00; }

private:
    void flush();
    FileHandle file = kNoFile; // owned
    uint32_t flags = 0;
    uint8_t buffer[kStreamBufferSize];
    int32_t waiting = 0; // bytes in buffer not yet written
};

class RawFileStream : public Stream {
public:
    explicit RawFileStream(FileHandle opened);
    ~RawFileStream() override;
    int32_t read(void* dst, int32_t count) override;
    int32_t write(const void* src, int32_t count) override;
    int32_t seek(int32_t offset, int32_t whence) override;
    int32_t tell() override;
    int32_t size() override;
    int32_t eof() override { return flags & STATUS_END; }
    int32_t error() override { return flags & STATUS_ERROR; }
    int32_t mode() override { return flags & 0xFF00; }

private:
    FileHandle file = kNoFile; // owned
    uint32_t flags = 0;
};

// Builds the path openStream and the listing really use: the archive
// current directory followed by `path` when one is set and `path` is
// relative. False when the result would exceed kMaxPath.
bool applyCurrentDirectory(const char* path, std::string* out);

// Opens "archive|member" (no current-directory prefix applied here).
Stream* openArchiveMember(const char* path);

// Size of an open file in bytes, or -1.
int64_t fileSize(FileHandle file);

inline uint32_t readLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void writeLe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// One 40-byte directory-table entry as stored.
inline void parseArchiveEntry(const uint8_t* b, ArchiveEntry* e) {
    std::memcpy(e->type, b, 4);
    std::memcpy(e->name, b + 4, kArchiveNameSize);
    e->reserved = readLe32(b + 28);
    e->offset = readLe32(b + 32);
    e->size = readLe32(b + 36);
}
