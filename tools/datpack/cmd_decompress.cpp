// datpack decompress IN OUT
#include "data/data.h"
#include "tools/datpack/datpack.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {
// Opens a file or archive member as a stream and copies what it reads to OUT. Wrong usage returns
// 2 and a failed open returns 1, both before the copy starts; after that, the result of
// copyStreamToFile is the exit status.
int runDecompress(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[1], "--help")) {
        std::printf("usage: datpack decompress IN OUT\n");
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: datpack decompress IN OUT\n");
        return 2;
    }
    std::unique_ptr<Stream> in(openStream(argv[1], OPEN_READ));
    if (!in) {
        std::fprintf(stderr, "datpack: %s: cannot open: %s\n", argv[1], openFailureCause(argv[1]).c_str());
        return 1;
    }
    return copyStreamToFile(*in, argv[1], argv[2], "read error");
}
} // namespace

DATPACK_COMMAND(decompress, "decompress", "IN OUT   write the decoded bytes of any file or member",
                runDecompress);
