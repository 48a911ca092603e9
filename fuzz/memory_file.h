// A file in memory that the stream layer opens by name: a memfd, named
// /proc/self/fd/N. It vanishes with the process however that ends, so a
// crash or a timeout leaves nothing behind in /dev/shm or /tmp.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

class MemoryFile {
  public:
    MemoryFile() : fd_(memfd_create("fuzz-input", MFD_CLOEXEC)) {
        if (fd_ < 0) std::abort();
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() { close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Replaces the contents with `size` bytes; aborts when memory is short,
    // which would otherwise pass for a refused input.
    void assign(const void* data, size_t size) {
        const char* p = static_cast<const char*>(data);
        size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(fd_, p + done, size - done, off_t(done));
            if (n <= 0) std::abort();
            done += size_t(n);
        }
        if (size < size_ && ftruncate(fd_, off_t(size)) != 0) std::abort();
        size_ = size;
    }

    const std::string& path() const { return path_; }

  private:
    int fd_;
    size_t size_ = 0;
    std::string path_;
};
