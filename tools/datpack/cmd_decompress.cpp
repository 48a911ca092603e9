// datpack decompress IN OUT
#include "data/data.h"
#include "tools/datpack/datpack.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {
int runDecompress(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[1], "--help")) {
        std::printf("usage: datpack decompress IN OUT\n");
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: datpack decompress IN OUT\n");
        return 1;
    }
    std::unique_ptr<Stream> in(openStream(argv[1], OPEN_READ));
    if (!in) {
        std::fprintf(stderr, "datpack: %s: cannot open (missing, a folder, or no such member)\n", argv[1]);
        return 1;
    }
    FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::fprintf(stderr, "datpack: %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    static uint8_t chunk[65536];
    bool writeOk = true;
    int32_t n;
    while (writeOk && (n = in->read(chunk, sizeof chunk)) > 0)
        writeOk = std::fwrite(chunk, 1, size_t(n), out) == size_t(n);
    int e = errno;
    if (std::fclose(out) != 0 && writeOk) {
        writeOk = false;
        e = errno;
    }
    if (!writeOk) {
        std::fprintf(stderr, "datpack: %s: %s\n", argv[2], std::strerror(e));
        return 1;
    }
    if (in->error()) {
        std::fprintf(stderr, "datpack: %s: read error\n", argv[1]);
        return 1;
    }
    return 0;
}
} // namespace

DATPACK_COMMAND(decompress, "decompress", "IN OUT   write the decoded bytes of any file or member",
                runDecompress);
