// datpack list PATH
#include "data/data.h"
#include "tools/datpack/datpack.h"

#include <cstdio>
#include <cstring>

namespace {
int runList(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[1], "--help")) {
        std::printf("usage: datpack list PATH\n");
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: datpack list PATH\n");
        return 2;
    }
    const char* path = argv[1];
    DirectoryListing listing;
    if (listing.openListing(path) != 0) {
        // An archive directory without entries cannot be opened as a
        // listing, but it exists: print nothing.
        if (hasArchiveSeparator(path) && isArchiveDirectory(path)) return 0;
        std::fprintf(stderr, "datpack: %s: cannot list (no such folder or archive directory)\n", path);
        return 1;
    }
    do {
        if (!std::strcmp(listing.name, ".") || !std::strcmp(listing.name, "..")) continue;
        bool dir = listing.attributes & ATTR_DIRECTORY;
        // A member cut off by the archive's end gets a fourth word.
        std::printf("%s %s %u%s\n", listing.name, dir ? "dir" : "file",
                    dir ? 0u : unsigned(listing.entrySize), listing.entryDamaged ? " damaged" : "");
    } while (listing.nextEntry() == 0);
    return 0;
}
} // namespace

DATPACK_COMMAND(list, "list", "PATH   list 'ARCHIVE|dir' or a folder: NAME TYPE SIZE [damaged]", runList);
