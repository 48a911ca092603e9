// Plain-file streams and openStream.
#include "data/data_local.h"

#include <cstdio>
#include <new>

namespace {

// Opens paths as streams and moves bytes between their buffers and file handles. openStream
// resolves the path and picks by mode: a buffered reader, wrapped in a decoder if the file starts
// with the LZSS tag, a buffered writer, or an unbuffered stream for both directions. Readers keep
// ptr at the next byte and unread as the count left, so the system's position runs ahead of the
// stream's. A stream owns its handle and closes it when destroyed; until one exists, the opening
// function must close the handle itself.
int64_t readFully(FileHandle file, void* dst, size_t count) {
    size_t done = 0;
    while (done < count) {
        int64_t n = readFileBytes(file, static_cast<uint8_t*>(dst) + done, count - done);
        // Bytes read before the failure still count; -1 comes back when nothing was read.
        if (n < 0) return done ? int64_t(done) : -1;
        if (n == 0) break;
        done += size_t(n);
    }
    return int64_t(done);
}

// Repeats because one write may take fewer bytes. If 1000 of 4096 bytes go out before an error the
// result is 1000, so callers must compare it with count, not just test for -1.
int64_t writeFully(FileHandle file, const void* src, size_t count) {
    size_t done = 0;
    while (done < count) {
        int64_t n = writeFileBytes(file, static_cast<const uint8_t*>(src) + done, count - done);
        if (n <= 0) return done ? int64_t(done) : n;
        done += size_t(n);
    }
    return int64_t(done);
}

int32_t systemSeek(FileHandle file, int64_t offset, int32_t whence) {
    if (whence < 0 || whence > 2) return -1;
    int64_t r = seekFile(file, offset, whence);
    if (r > INT32_MAX) return -1;
    return int32_t(r);
}

int32_t systemTell(FileHandle file) {
    int64_t r = seekFile(file, 0, 1);
    return r > INT32_MAX ? -1 : int32_t(r);
}

// A size beyond the int32_t range is capped, which keeps -1 for failure.
int32_t systemSize(FileHandle file) {
    int64_t s = fileSize(file);
    return s > INT32_MAX ? INT32_MAX : int32_t(s);
}

} // namespace

void reportProblem(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", programName(), text.c_str());
}

int64_t fileSize(FileHandle file) {
    FileInfo info;
    return fileInfo(file, &info) ? info.size : -1;
}

// ---- BufferedReadStream ----------------------------------------------------

BufferedReadStream::~BufferedReadStream() {
    if (file != kNoFile) closeFile(file);
}

int32_t BufferedReadStream::read(void* dst, int32_t count) {
    uint8_t* out = static_cast<uint8_t*>(dst);
    int32_t done = 0;
    while (done < count) {
        if (unread > 0) {
            int32_t n = count - done < unread ? count - done : unread;
            std::memcpy(out + done, ptr, size_t(n));
            ptr += n;
            unread -= n;
            done += n;
            continue;
        }
        // refill returns the first byte of the new buffer itself, so it is stored here; the next
        // round copies the rest.
        int32_t c = refill();
        if (c < 0) break;
        out[done++] = uint8_t(c);
    }
    return done;
}

// ---- FileReadStream ----------------------------------------------------------

int32_t BufferedReadStream::serveFilled(int64_t n) {
    // A failed read sets both the error and the end flag, an empty one just the end flag.
    if (n < 0) flags |= STATUS_ERROR;
    if (n <= 0) {
        flags |= STATUS_END;
        ptr = buffer;
        unread = 0;
        return -1;
    }
    // The first byte is handed out as the result: a read of 4096 bytes leaves 4095 unread.
    ptr = buffer + 1;
    unread = int32_t(n) - 1;
    return buffer[0];
}

FileReadStream::FileReadStream(FileHandle opened) {
    file = opened;
    flags = MODE_READ | MODE_BUFFERED;
}

int32_t FileReadStream::refill() {
    return serveFilled(readFileBytes(file, buffer, sizeof buffer));
}

int32_t FileReadStream::seek(int32_t offset, int32_t whence) {
    int64_t target = offset;
    // The system's position already lies past the buffered bytes. After 10 bytes of a full
    // 4096-byte buffer, unread is 4086, so seek(5, 1) moves by -4081 and lands on 15. This must
    // come before unread is cleared.
    if (whence == 1) target -= unread;
    ptr = buffer;
    unread = 0;
    // The end flag is dropped because there may be data at the new place; an error flag stays.
    flags &= ~uint32_t(STATUS_END);
    return systemSeek(file, target, whence);
}

int32_t FileReadStream::tell() {
    int32_t pos = systemTell(file);
    return pos < 0 ? pos : pos - unread;
}

int32_t FileReadStream::size() { return systemSize(file); }

// Ownership passes to the caller and the destructor no longer closes the handle. Buffered bytes
// are not given back, so the handle's position may be ahead of tell().
FileHandle FileReadStream::release() {
    FileHandle f = file;
    file = kNoFile;
    return f;
}

// ---- ArchiveMemberStream -----------------------------------------------------

ArchiveMemberStream::ArchiveMemberStream(FileHandle opened, uint32_t offset, uint32_t size) {
    file = opened;
    flags = MODE_READ | MODE_BUFFERED | MODE_MEMBER;
    int64_t pos = seekFile(file, int64_t(offset), 0);
    base = int64_t(offset);
    memberSize = int32_t(size);
    // Seeking past the end succeeds, so the file's size decides.
    if (pos != int64_t(offset) || int64_t(offset) > fileSize(file) || size > uint32_t(INT32_MAX)) {
        // A constructor cannot return failure, so a bad range becomes an empty member with the
        // error flag set; refill then never asks for data.
        flags |= STATUS_END | STATUS_ERROR;
        memberSize = 0;
    }
    remaining = memberSize;
}

int32_t ArchiveMemberStream::refill() {
    // Asks for no byte beyond the member, so its neighbour is never served. A member of 5000 bytes
    // is requested as 4096, then 904, then 0, which serveFilled takes as the end.
    int32_t want = remaining < kStreamBufferSize ? remaining : kStreamBufferSize;
    remaining -= want;
    return serveFilled(want > 0 ? readFileBytes(file, buffer, size_t(want)) : 0);
}

int32_t ArchiveMemberStream::seek(int32_t offset, int32_t whence) {
    int64_t target = offset;
    // tell() depends on remaining and unread, so the target is worked out before either changes.
    if (whence == 1) target += tell();
    else if (whence == 2) target += memberSize;
    else if (whence != 0) return -1;
    if (target < 0) target = 0;
    if (target > memberSize) target = memberSize;
    // The target is clamped to the member first, which keeps this between 0 and memberSize. In a
    // member of 5000 bytes, seek(-100, 2) gives target 4900 and remaining 100.
    remaining = memberSize - int32_t(target);
    ptr = buffer;
    unread = 0;
    flags &= ~uint32_t(STATUS_END);
    int64_t r = seekFile(file, base + target, 0);
    if (r < 0) return int32_t(r);
    return int32_t(r - base);
}

// remaining counts bytes not yet requested from the file. After 10 bytes of a 5000-byte member it
// is 904 and unread is 4086, which gives 10.
int32_t ArchiveMemberStream::tell() { return memberSize - remaining - unread; }

// ---- FileWriteStream -----------------------------------------------------------

FileWriteStream::FileWriteStream(FileHandle opened) : file(opened), flags(MODE_WRITE | MODE_BUFFERED) {}

FileWriteStream::~FileWriteStream() {
    // A partly filled buffer reaches the file here, so this must precede the close.
    flush();
    if (file != kNoFile) closeFile(file);
}

void FileWriteStream::flush() {
    if (waiting <= 0) return;
    if (writeFully(file, buffer, size_t(waiting)) != waiting) flags |= STATUS_ERROR;
    // Emptied even after a failure, so that putc has room again; the error flag records the loss.
    waiting = 0;
}

void FileWriteStream::putc(int32_t byte) {
    buffer[waiting++] = uint8_t(byte);
    // Flushing as soon as the buffer is full leaves room for the next byte on entry.
    if (waiting == kStreamBufferSize) flush();
}

int32_t FileWriteStream::write(const void* src, int32_t count) {
    // Returning false reports the flush as failed. The flag is not cleared by a later flush that
    // works, so one failure also marks the writes after it.
    const BufferedWrite w = appendToWriteBuffer(buffer, waiting, src, count, [this] {
        flush();
        return !(flags & STATUS_ERROR);
    });
    // The byte that completed the failed buffer is not counted.
    return w.failed ? w.taken - 1 : w.taken;
}

int32_t FileWriteStream::seek(int32_t offset, int32_t whence) {
    // The waiting bytes belong at the old position and must go out before the move.
    flush();
    return systemSeek(file, offset, whence);
}

int32_t FileWriteStream::tell() {
    int32_t pos = systemTell(file);
    // With 8192 bytes in the file and 100 waiting, the position is 8292.
    return pos < 0 ? pos : pos + waiting;
}

int32_t FileWriteStream::size() { return systemSize(file); }

// ---- RawFileStream ---------------------------------------------------------------

RawFileStream::RawFileStream(FileHandle opened) : file(opened), flags(MODE_READ | MODE_WRITE) {}

RawFileStream::~RawFileStream() {
    if (file != kNoFile) closeFile(file);
}

int32_t RawFileStream::read(void* dst, int32_t count) {
    if (count < 0) count = 0;
    int64_t n = readFileBytes(file, dst, size_t(count));
    // A failed read returns -1, which is also below count, so it sets the end flag as well as the
    // error flag.
    if (n < count) flags |= STATUS_END;
    if (n < 0) flags |= STATUS_ERROR;
    return int32_t(n);
}

int32_t RawFileStream::write(const void* src, int32_t count) {
    if (count < 0) count = 0;
    int64_t n = writeFileBytes(file, src, size_t(count));
    if (n < count) flags |= STATUS_ERROR;
    return int32_t(n);
}

int32_t RawFileStream::seek(int32_t offset, int32_t whence) {
    flags &= ~uint32_t(STATUS_END);
    return systemSeek(file, offset, whence);
}

int32_t RawFileStream::tell() { return systemTell(file); }

int32_t RawFileStream::size() { return systemSize(file); }

// ---- openStream ----------------------------------------------------------------------

namespace {

Stream* openForRead(const char* path) {
    if (hasArchiveSeparator(path)) return openArchiveMember(path);
    FileHandle opened = openFile(path, FILEOPEN_READ);
    if (opened == kNoFile) return nullptr;
    FileInfo info;
    // A folder opens but cannot be read: refuse it here.
    if (!fileInfo(opened, &info) || info.folder) {
        closeFile(opened);
        return nullptr;
    }
    FileReadStream* file = new (std::nothrow) FileReadStream(opened);
    if (!file) {
        closeFile(opened);
        return nullptr;
    }
    uint8_t magic[4];
    // On a match the handle stays at offset 4, where the decoder finds its length field and notes
    // the position for restarts. The file stream's own buffer is still empty, so reading past it
    // does no harm. Otherwise, also for files under 4 bytes, the handle goes back to the start.
    if (readFully(opened, magic, 4) == 4 && std::memcmp(magic, "LZSS", 4) == 0) return newLzssReadStream(file);
    seekFile(opened, 0, 0);
    return file;
}

Stream* openForWrite(const char* path, uint32_t flags) {
    uint32_t access = FILEOPEN_WRITE;
    if (!(flags & OPEN_NOCREATE)) access |= FILEOPEN_CREATE;
    if (!(flags & OPEN_APPEND)) access |= FILEOPEN_TRUNCATE;
    FileHandle opened = openFile(path, access);
    if (opened == kNoFile) return nullptr;
    // Moves to the end once, at opening; a later seek can still write elsewhere.
    if (flags & OPEN_APPEND) seekFile(opened, 0, 2);
    FileWriteStream* file = new (std::nothrow) FileWriteStream(opened);
    if (!file) {
        closeFile(opened);
        return nullptr;
    }
    if (!(flags & OPEN_COMPRESSED)) return file;
    // The tag goes first because the encoder stream takes the position after it for its length
    // field, which it fills in when destroyed. tell() counts the four buffered bytes, so that
    // position is right before any flush.
    file->write("LZSS", 4);
    return newLzssWriteStream(file);
}

// Existing content is kept, since truncation is not requested in this mode.
Stream* openForReadWrite(const char* path, uint32_t flags) {
    uint32_t access = FILEOPEN_READ | FILEOPEN_WRITE;
    if (!(flags & OPEN_NOCREATE)) access |= FILEOPEN_CREATE;
    FileHandle opened = openFile(path, access);
    if (opened == kNoFile) return nullptr;
    RawFileStream* file = new (std::nothrow) RawFileStream(opened);
    if (!file) closeFile(opened);
    return file;
}

} // namespace

Stream* openStream(const char* path, uint32_t flags) {
    if (!path) return nullptr;
    std::string full;
    if (!applyCurrentDirectory(path, &full)) return nullptr;
    // The low byte selects the mode, so option flags must lie above it or no case would match.
    switch (flags & 0xFF) {
    case OPEN_READ: return openForRead(full.c_str());
    case OPEN_WRITE: return openForWrite(full.c_str(), flags);
    case OPEN_READWRITE: return openForReadWrite(full.c_str(), flags);
    default: return nullptr;
    }
}

// Repeats the steps of opening for reading to find the one that fails, so the answer describes the
// file as it is now.
std::string openFailureCause(const char* path) {
    if (!path) return "no path given";
    std::string full;
    if (!applyCurrentDirectory(path, &full)) return "the path is too long";
    const std::string file = archivePart(full.c_str());
    FileHandle opened = openFile(file.c_str(), FILEOPEN_READ);
    if (opened == kNoFile) {
        // Taken at once, before another call can change errno.
        std::string cause = fileErrorText();
        return hasArchiveSeparator(full.c_str()) ? "the archive cannot be opened: " + cause : cause;
    }
    FileInfo info;
    bool folder = fileInfo(opened, &info) && info.folder;
    if (folder || !hasArchiveSeparator(full.c_str())) {
        closeFile(opened);
        return folder ? (hasArchiveSeparator(full.c_str()) ? "the archive is a folder" : "it is a folder")
                      : "it cannot be read";
    }
    // This stream now owns the handle and closes it on each return below.
    FileReadStream archive(opened);
    ArchiveTrailer trailer;
    ArchiveEntry entry;
    int found = findMember(&archive, memberPart(full.c_str()).c_str(), &trailer, &entry);
    if (found == 1) return "not an archive";
    if (found != 0) return "no such member";
    if (!isFileEntry(entry)) return "the member is a directory";
    return "the member cannot be read";
}
