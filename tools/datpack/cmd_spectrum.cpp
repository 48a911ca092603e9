// datpack spectrum PATH BINS: the low spectrum bins of a music file at
// every step of the show, as the text of the SPECTRUM Vorbis comment that
// scripts/music-ogg puts in the page's music, computed by the show's own
// spectrum code.
#include "tools/datpack/datpack.h"

#include "music/music.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int runSpectrum(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: datpack spectrum PATH BINS\n");
        return 2;
    }
    std::string value, error;
    if (!makeSpectrumTable(argv[1], std::atoi(argv[2]), value, error)) {
        std::fprintf(stderr, "datpack spectrum: %s\n", error.c_str());
        return 1;
    }
    std::fwrite(value.data(), 1, value.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

DATPACK_COMMAND(spectrum, "spectrum",
                "PATH BINS   the first BINS spectrum bins of a music file at every step, "
                "as a SPECTRUM comment's text",
                runSpectrum);
