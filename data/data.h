// Data files: byte streams, LZSS, archives and directory listings.
// Every loader in the engine reads through Stream; openStream is the only
// way to get one for reading.
#pragma once

#include <cstdint>

// Status bits (low byte of a stream's flags word).
enum : uint32_t {
    STATUS_END = 0x01,   // a read reached the end of the data
    STATUS_ERROR = 0x02, // a read or write failed
};

// Capability bits (second byte of the flags word).
enum : uint32_t {
    MODE_READ = 0x100,
    MODE_WRITE = 0x200,
    MODE_BUFFERED = 0x400,
    MODE_COMPRESSED = 0x800,
    MODE_MEMBER = 0x1000,
};

// openStream access (low byte) and modifier bits.
enum : uint32_t {
    OPEN_READ = 0,
    OPEN_WRITE = 1,
    OPEN_READWRITE = 2,
    OPEN_APPEND = 0x100,
    OPEN_NOCREATE = 0x200,
    OPEN_COMPRESSED = 0x400,
};

// Abstract byte stream. Every operation defaults to "not supported":
// results are 0 (getc too, not -1) and putc does nothing.
// Destroying a stream closes what it owns; a wrapping stream owns the
// stream it wraps.
class Stream {
public:
    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    virtual ~Stream() = default;

    virtual int32_t read(void* dst, int32_t count) { (void)dst; (void)count; return 0; }
    virtual int32_t write(const void* src, int32_t count) { (void)src; (void)count; return 0; }
    virtual int32_t getc() { return 0; }                   // 0..255, or -1 at the end
    virtual void putc(int32_t byte) { (void)byte; }
    virtual int32_t seek(int32_t offset, int32_t whence) { (void)offset; (void)whence; return 0; } // whence 0 set, 1 cur, 2 end
    virtual int32_t tell() { return 0; }
    virtual int32_t size() { return 0; }
    virtual int32_t eof() { return 0; }                    // non-zero once a read hit the end
    virtual int32_t error() { return 0; }                  // non-zero once an I/O error happened
    virtual int32_t mode() { return 0; }                   // capability bits
};

// Opens a plain file, an archive member ("archive.dat|dir/name") or LZSS
// data. Returns a stream owned by the caller, or nullptr.
Stream* openStream(const char* path, uint32_t flags);
