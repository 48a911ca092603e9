// datpack compress IN OUT
#include "data/data.h"
#include "tools/datpack/datpack.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The input is taken byte for byte: a file that already starts with
// "LZSS" is compressed again, not decoded first.
bool readRaw(const char* path, std::vector<uint8_t>* data) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "datpack: %s: %s\n", path, std::strerror(errno));
        return false;
    }
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data->insert(data->end(), chunk, chunk + n);
    bool ok = !std::ferror(f);
    // Saved before fclose, which may change errno, so that the message below gives the cause of
    // the read error.
    int e = errno;
    std::fclose(f);
    if (!ok) std::fprintf(stderr, "datpack: %s: %s\n", path, std::strerror(e));
    return ok;
}

// argv[0] is the command's own name, so two operands make argc 3. Returns 2 for wrong usage and 1
// for a failed read or write.
int runCompress(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[1], "--help")) {
        std::printf("usage: datpack compress IN OUT\n");
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: datpack compress IN OUT\n");
        return 2;
    }
    std::vector<uint8_t> data;
    if (!readRaw(argv[1], &data)) return 1;
    if (data.size() > 0x7FFFFFFF) {
        std::fprintf(stderr, "datpack: %s: file too large\n", argv[1]);
        return 1;
    }
    // The whole result is in memory before OUT is opened, so IN and OUT may be the same file.
    std::vector<uint8_t> body = lzssEncode(data.data(), data.size());
    FILE* f = std::fopen(argv[2], "wb");
    bool ok = f && std::fwrite("LZSS", 1, 4, f) == 4 && std::fwrite(body.data(), 1, body.size(), f) == body.size();
    int e = errno;
    // Closing flushes buffered bytes and can be the first step to fail. The test of ok keeps the
    // errno of an earlier write error.
    if (f && std::fclose(f) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        std::fprintf(stderr, "datpack: %s: %s\n", argv[2], std::strerror(e));
        return 1;
    }
    return 0;
}
} // namespace

DATPACK_COMMAND(compress, "compress", "IN OUT   write IN as an LZSS file", runCompress);
