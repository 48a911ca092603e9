// Plain-file streams and openStream.
#include "data/data_local.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

ssize_t readFully(int fd, void* dst, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(fd, static_cast<uint8_t*>(dst) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done ? ssize_t(done) : -1;
        if (n == 0) break;
        done += size_t(n);
    }
    return ssize_t(done);
}

ssize_t writeFully(int fd, const void* src, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd, static_cast<const uint8_t*>(src) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return done ? ssize_t(done) : n;
        done += size_t(n);
    }
    return ssize_t(done);
}

// A single system read, retried only when a signal interrupted it.
ssize_t readOnce(int fd, void* dst, size_t count) {
    ssize_t n;
    do n = ::read(fd, dst, count);
    while (n < 0 && errno == EINTR);
    return n;
}

int32_t systemSeek(int fd, int64_t offset, int32_t whence) {
    if (whence < 0 || whence > 2) return -1;
    static const int kWhence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    off_t r = ::lseek(fd, off_t(offset), kWhence[whence]);
    if (r > INT32_MAX) return -1;
    return int32_t(r);
}

int32_t systemTell(int fd) {
    off_t r = ::lseek(fd, 0, SEEK_CUR);
    return r > INT32_MAX ? -1 : int32_t(r);
}

int32_t systemSize(int fd) {
    int64_t s = descriptorSize(fd);
    return s > INT32_MAX ? INT32_MAX : int32_t(s);
}

} // namespace

void reportProblem(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
}

int64_t descriptorSize(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return -1;
    return int64_t(st.st_size);
}

// ---- BufferedReadStream ----------------------------------------------------

BufferedReadStream::~BufferedReadStream() {
    if (fd >= 0) ::close(fd);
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
        int32_t c = refill();
        if (c < 0) break;
        out[done++] = uint8_t(c);
    }
    return done;
}

// ---- FileReadStream ----------------------------------------------------------

int32_t BufferedReadStream::serveFilled(ssize_t n) {
    if (n < 0) flags |= STATUS_ERROR;
    if (n <= 0) {
        flags |= STATUS_END;
        ptr = buffer;
        unread = 0;
        return -1;
    }
    ptr = buffer + 1;
    unread = int32_t(n) - 1;
    return buffer[0];
}

FileReadStream::FileReadStream(int descriptor) {
    fd = descriptor;
    flags = MODE_READ | MODE_BUFFERED;
}

int32_t FileReadStream::refill() {
    ssize_t n = readOnce(fd, buffer, sizeof buffer);
    return serveFilled(n);
}

int32_t FileReadStream::seek(int32_t offset, int32_t whence) {
    int64_t target = offset;
    if (whence == 1) target -= unread;
    ptr = buffer;
    unread = 0;
    flags &= ~uint32_t(STATUS_END);
    return systemSeek(fd, target, whence);
}

int32_t FileReadStream::tell() {
    int32_t pos = systemTell(fd);
    return pos < 0 ? pos : pos - unread;
}

int32_t FileReadStream::size() { return systemSize(fd); }

int FileReadStream::release() {
    int d = fd;
    fd = -1;
    return d;
}

// ---- ArchiveMemberStream -----------------------------------------------------

ArchiveMemberStream::ArchiveMemberStream(int descriptor, uint32_t offset, uint32_t size) {
    fd = descriptor;
    flags = MODE_READ | MODE_BUFFERED | MODE_MEMBER;
    off_t pos = ::lseek(fd, off_t(offset), SEEK_SET);
    base = int64_t(offset);
    memberSize = int32_t(size);
    // lseek succeeds past the end on this system, so the file's size decides.
    if (pos != off_t(offset) || int64_t(offset) > descriptorSize(fd) || size > uint32_t(INT32_MAX)) {
        flags |= STATUS_END | STATUS_ERROR;
        memberSize = 0;
    }
    remaining = memberSize;
}

int32_t ArchiveMemberStream::refill() {
    int32_t want = remaining < kStreamBufferSize ? remaining : kStreamBufferSize;
    remaining -= want;
    ssize_t n = want > 0 ? readOnce(fd, buffer, size_t(want)) : 0;
    return serveFilled(n);
}

int32_t ArchiveMemberStream::seek(int32_t offset, int32_t whence) {
    int64_t target = offset;
    if (whence == 1) target += tell();
    else if (whence == 2) target += memberSize;
    else if (whence != 0) return -1;
    if (target < 0) target = 0;
    if (target > memberSize) target = memberSize;
    remaining = memberSize - int32_t(target);
    ptr = buffer;
    unread = 0;
    flags &= ~uint32_t(STATUS_END);
    off_t r = ::lseek(fd, off_t(base + target), SEEK_SET);
    if (r < 0) return int32_t(r);
    return int32_t(int64_t(r) - base);
}

int32_t ArchiveMemberStream::tell() { return memberSize - remaining - unread; }

// ---- FileWriteStream -----------------------------------------------------------

FileWriteStream::FileWriteStream(int descriptor) : fd(descriptor), flags(MODE_WRITE | MODE_BUFFERED) {}

FileWriteStream::~FileWriteStream() {
    flush();
    if (fd >= 0) ::close(fd);
}

void FileWriteStream::flush() {
    if (waiting <= 0) return;
    if (writeFully(fd, buffer, size_t(waiting)) != waiting) flags |= STATUS_ERROR;
    waiting = 0;
}

void FileWriteStream::putc(int32_t byte) {
    buffer[waiting++] = uint8_t(byte);
    if (waiting == kStreamBufferSize) flush();
}

int32_t FileWriteStream::write(const void* src, int32_t count) {
    const uint8_t* in = static_cast<const uint8_t*>(src);
    int32_t done = 0;
    while (done < count) {
        int32_t n = count - done;
        if (n > kStreamBufferSize - waiting) n = kStreamBufferSize - waiting;
        std::memcpy(buffer + waiting, in + done, size_t(n));
        waiting += n;
        done += n;
        if (waiting == kStreamBufferSize) {
            flush();
            // The byte that completed the failed buffer is not counted.
            if (flags & STATUS_ERROR) return done - 1;
        }
    }
    return count < 0 ? 0 : count;
}

int32_t FileWriteStream::seek(int32_t offset, int32_t whence) {
    flush();
    return systemSeek(fd, offset, whence);
}

int32_t FileWriteStream::tell() {
    int32_t pos = systemTell(fd);
    return pos < 0 ? pos : pos + waiting;
}

int32_t FileWriteStream::size() { return systemSize(fd); }

// ---- RawFileStream ---------------------------------------------------------------

RawFileStream::RawFileStream(int descriptor) : fd(descriptor), flags(MODE_READ | MODE_WRITE) {}

RawFileStream::~RawFileStream() {
    if (fd >= 0) ::close(fd);
}

int32_t RawFileStream::read(void* dst, int32_t count) {
    if (count < 0) count = 0;
    ssize_t n = readOnce(fd, dst, size_t(count));
    if (n < count) flags |= STATUS_END;
    if (n < 0) flags |= STATUS_ERROR;
    return int32_t(n);
}

int32_t RawFileStream::write(const void* src, int32_t count) {
    if (count < 0) count = 0;
    ssize_t n;
    do n = ::write(fd, src, size_t(count));
    while (n < 0 && errno == EINTR);
    if (n < count) flags |= STATUS_ERROR;
    return int32_t(n);
}

int32_t RawFileStream::seek(int32_t offset, int32_t whence) {
    flags &= ~uint32_t(STATUS_END);
    return systemSeek(fd, offset, whence);
}

int32_t RawFileStream::tell() { return systemTell(fd); }

int32_t RawFileStream::size() { return systemSize(fd); }

// ---- openStream ----------------------------------------------------------------------

namespace {

Stream* openForRead(const char* path) {
    if (hasArchiveSeparator(path)) return openArchiveMember(path);
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    // A folder opens on this system but cannot be read: refuse it here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    FileReadStream* file = new (std::nothrow) FileReadStream(fd);
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    uint8_t magic[4];
    if (readFully(fd, magic, 4) == 4 && std::memcmp(magic, "LZSS", 4) == 0) return newLzssReadStream(file);
    ::lseek(fd, 0, SEEK_SET);
    return file;
}

Stream* openForWrite(const char* path, uint32_t flags) {
    int oflags = O_WRONLY | O_CLOEXEC;
    if (!(flags & OPEN_NOCREATE)) oflags |= O_CREAT;
    if (!(flags & OPEN_APPEND)) oflags |= O_TRUNC;
    int fd = ::open(path, oflags, 0644);
    if (fd < 0) return nullptr;
    if (flags & OPEN_APPEND) ::lseek(fd, 0, SEEK_END);
    FileWriteStream* file = new (std::nothrow) FileWriteStream(fd);
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    if (!(flags & OPEN_COMPRESSED)) return file;
    file->write("LZSS", 4);
    return newLzssWriteStream(file);
}

Stream* openForReadWrite(const char* path, uint32_t flags) {
    int oflags = O_RDWR | O_CLOEXEC;
    if (!(flags & OPEN_NOCREATE)) oflags |= O_CREAT;
    int fd = ::open(path, oflags, 0644);
    if (fd < 0) return nullptr;
    RawFileStream* file = new (std::nothrow) RawFileStream(fd);
    if (!file) ::close(fd);
    return file;
}

} // namespace

Stream* openStream(const char* path, uint32_t flags) {
    if (!path) return nullptr;
    std::string full;
    if (!applyCurrentDirectory(path, &full)) return nullptr;
    switch (flags & 0xFF) {
    case OPEN_READ: return openForRead(full.c_str());
    case OPEN_WRITE: return openForWrite(full.c_str(), flags);
    case OPEN_READWRITE: return openForReadWrite(full.c_str(), flags);
    default: return nullptr;
    }
}

std::string openFailureCause(const char* path) {
    if (!path) return "no path given";
    std::string full;
    if (!applyCurrentDirectory(path, &full)) return "the path is too long";
    const std::string file = archivePart(full.c_str());
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::string cause = std::strerror(errno);
        return hasArchiveSeparator(full.c_str()) ? "the archive cannot be opened: " + cause : cause;
    }
    struct stat st;
    bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    if (folder || !hasArchiveSeparator(full.c_str())) {
        ::close(fd);
        return folder ? (hasArchiveSeparator(full.c_str()) ? "the archive is a folder" : "it is a folder")
                      : "it cannot be read";
    }
    FileReadStream archive(fd);
    ArchiveTrailer trailer;
    ArchiveEntry entry;
    int found = findMember(&archive, memberPart(full.c_str()).c_str(), &trailer, &entry);
    if (found == 1) return "not an archive";
    if (found != 0) return "no such member";
    if (!isFileEntry(entry)) return "the member is a directory";
    return "the member cannot be read";
}
