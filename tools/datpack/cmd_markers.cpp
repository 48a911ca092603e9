// datpack markers PATH: the music markers of a WAV file or archive member,
// one "MS NAME" line each in playback order, read by the show's own code.
#include "tools/datpack/datpack.h"

#include "music/music.h"

#include <cstdio>

namespace {

int runMarkers(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: datpack markers PATH\n");
        return 2;
    }
    std::vector<MusicMarker> markers;
    int32_t rate = 0;
    std::string error;
    if (!readMusicMarkers(argv[1], markers, rate, error)) {
        std::fprintf(stderr, "datpack markers: %s\n", error.c_str());
        return 1;
    }
    if (rate <= 0) rate = 44100; // no fmt chunk: the show's rate
    for (const MusicMarker& m : markers)
        std::printf("%lld %s\n", static_cast<long long>(int64_t(m.sampleOffset) * 1000 / rate),
                    m.name.c_str());
    return 0;
}

} // namespace

DATPACK_COMMAND(markers, "markers", "PATH   list the music markers of a WAV file or member: MS NAME",
                runMarkers);
