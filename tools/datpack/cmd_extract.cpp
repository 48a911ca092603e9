// datpack extract 'ARCHIVE|member' OUT
#include "data/data.h"
#include "tools/datpack/datpack.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {
// Copies one archive member to a file through the same stream opening and copying steps as the
// decompress command, but accepts only paths that name a member.
int runExtract(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[1], "--help")) {
        std::printf("usage: datpack extract 'ARCHIVE|member' OUT\n");
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: datpack extract 'ARCHIVE|member' OUT\n");
        return 2;
    }
    const char* path = argv[1];
    // Checked before opening because openStream also takes plain files, which would otherwise be
    // copied out as if they were members.
    if (!hasArchiveSeparator(path)) {
        std::fprintf(stderr, "datpack: %s: not a member path (ARCHIVE|member)\n", path);
        return 1;
    }
    std::unique_ptr<Stream> in(openStream(path, OPEN_READ));
    if (!in) {
        std::fprintf(stderr, "datpack: %s: %s\n", path, openFailureCause(path).c_str());
        return 1;
    }
    return copyStreamToFile(*in, path, argv[2], "read error (member beyond the archive's end?)");
}
} // namespace

DATPACK_COMMAND(extract, "extract", "'ARCHIVE|member' OUT   copy a member out, decoded", runExtract);
