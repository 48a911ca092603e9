/*
 * Drains a Stream into a new file in 64 KB pieces and turns each kind of failure into one message
 * and exit status 1. Write errors are reported first, then read errors, then a stream that ended
 * before its stated size.
 */
#include "data/data.h"
#include "tools/datpack/datpack.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

int copyStreamToFile(Stream& in, const char* inName, const char* outPath, const char* readError) {
    FILE* out = std::fopen(outPath, "wb");
    if (!out) {
        std::fprintf(stderr, "datpack: %s: %s\n", outPath, std::strerror(errno));
        return 1;
    }
    std::vector<uint8_t> chunk(65536);
    bool writeOk = true;
    int64_t copied = 0;
    int32_t n;
    while (writeOk && (n = in.read(chunk.data(), int32_t(chunk.size()))) > 0) {
        writeOk = std::fwrite(chunk.data(), 1, size_t(n), out) == size_t(n);
        copied += n;
    }
    // Saved before fclose, which may change errno.
    int e = errno;
    // fclose flushes buffered bytes, so a full disk may show up only here; an earlier write error
    // keeps its own cause.
    if (std::fclose(out) != 0 && writeOk) {
        writeOk = false;
        e = errno;
    }
    if (!writeOk) {
        std::fprintf(stderr, "datpack: %s: %s\n", outPath, std::strerror(e));
        return 1;
    }
    if (in.error()) {
        std::fprintf(stderr, "datpack: %s: %s\n", inName, readError);
        return 1;
    }
    // The size is what the LZSS header or the archive's table promises.
    if (copied < in.size()) {
        std::fprintf(stderr, "datpack: %s: ends early: %lld of its %d bytes\n", inName, (long long)copied,
                     int(in.size()));
        return 1;
    }
    return 0;
}
