// datpack pack DIR OUT.dat [--store]
#include "data/data.h"
#include "tools/datpack/datpack.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
int runPack(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[1], "--help")) {
        std::printf("usage: datpack pack DIR OUT.dat [--store]\n");
        return 0;
    }
    bool store = false;
    const char* args[2] = {};
    // n counts the positional arguments; a third one sets it to 3, where it stays, so extra words
    // fail the check below. --store is accepted in any position.
    int n = 0;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--store")) store = true;
        else if (n < 2) args[n++] = argv[i];
        else n = 3;
    }
    if (n != 2) {
        std::fprintf(stderr, "usage: datpack pack DIR OUT.dat [--store]\n");
        return 2;
    }
    std::string error;
    // The third argument asks for compression, the reverse of --store. The error text is printed
    // only when the result is nonzero.
    if (packArchive(args[0], args[1], !store, &error) != 0) {
        std::fprintf(stderr, "datpack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
} // namespace

DATPACK_COMMAND(pack, "pack", "DIR OUT.dat [--store]   pack a folder tree (LZSS members unless --store)", runPack);
