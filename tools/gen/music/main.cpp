// gen-music OUT.wav: composes and renders the show's music, writes it with
// its markers, then reads the file back and checks the format, every
// marker and the kicks that the show's beat detection follows. Exits 1 on
// any failure so that the build stops.
#include "tools/gen/music/music_gen.h"

#include "music/music.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

using namespace musicgen;

namespace {

// Reports each mismatch it finds instead of stopping at the first. An unreadable file is the one
// early return and leaves samples untouched; a file with a wrong format or marker still hands its
// samples over, so that the beat check can run on them.
bool checkFile(const std::string& path, std::vector<int16_t>& samples) {
    WavContents wav;
    std::string error;
    if (!readWav(path, wav, error)) {
        std::fprintf(stderr, "gen-music: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    bool ok = true;
    if (wav.channels != 2 || wav.sampleRate != SAMPLE_RATE || wav.bitsPerSample != 16) {
        std::fprintf(stderr, "gen-music: %s: format is %d channels, %d Hz, %d bits; wanted 2, 44100, 16\n",
                     path.c_str(), wav.channels, wav.sampleRate, wav.bitsPerSample);
        ok = false;
    }
    // The count covers both interleaved channels: 320 s at 44100 Hz are 14112000 frames, hence
    // 28224000 samples.
    if (int64_t(wav.samples.size()) != SONG_FRAMES * 2) {
        std::fprintf(stderr, "gen-music: %s: %zu samples, wanted %lld\n", path.c_str(), wav.samples.size(),
                     (long long)(SONG_FRAMES * 2));
        ok = false;
    }
    const std::vector<Marker> wanted = showMarkers();
    // Marks the cues already matched, so that no cue can stand for two markers. Together with the
    // count check after the loop this makes the match one to one, whatever the order of the cues.
    std::vector<bool> used(wav.cues.size(), false);
    for (const Marker& m : wanted) {
        // Multiplies before dividing, so that only the final result is truncated: 133300 ms gives
        // 133300 * 44100 / 1000 = sample 5878530. The product needs more than 32 bits and relies
        // on timeMs being 64-bit.
        uint32_t offset = uint32_t(m.timeMs * SAMPLE_RATE / 1000);
        bool found = false;
        for (size_t i = 0; i < wav.cues.size() && !found; ++i) {
            if (!used[i] && wav.cues[i].name == m.name && wav.cues[i].sampleOffset == offset) {
                used[i] = true;
                found = true;
            }
        }
        if (!found) {
            std::fprintf(stderr, "gen-music: %s: marker \"%s\" at %lld ms (sample %u) is missing\n",
                         path.c_str(), m.name.c_str(), (long long)m.timeMs, offset);
            ok = false;
        }
    }
    if (wav.cues.size() != wanted.size()) {
        std::fprintf(stderr, "gen-music: %s: %zu cue points, wanted %zu\n", path.c_str(), wav.cues.size(),
                     wanted.size());
        ok = false;
    }
    samples = std::move(wav.samples);
    return ok;
}

// The show's own marker reader must list the same markers in time order.
bool checkWithEngine(const std::string& path) {
    std::vector<MusicMarker> markers;
    int32_t rate = 0;
    std::string error;
    if (!readMusicMarkers(path.c_str(), markers, rate, error)) {
        std::fprintf(stderr, "gen-music: %s: the show's reader fails: %s\n", path.c_str(), error.c_str());
        return false;
    }
    const std::vector<Marker> wanted = showMarkers();
    // The sizes are compared first because the loop below indexes markers over wanted's range;
    // with unequal sizes ok is false and the loop never starts.
    bool ok = markers.size() == wanted.size() && rate == SAMPLE_RATE;
    for (size_t i = 0; ok && i < wanted.size(); ++i)
        ok = markers[i].name == wanted[i].name &&
             markers[i].sampleOffset == uint32_t(wanted[i].timeMs * SAMPLE_RATE / 1000);
    if (!ok)
        std::fprintf(stderr,
                     "gen-music: %s: the show's reader lists %zu markers at %d Hz, not the %zu written\n",
                     path.c_str(), markers.size(), rate, wanted.size());
    return ok;
}

// The portrait and flower parts follow the kicks of 180 - 249 s: each kick
// must make its own clear peak in the bass band, whatever the window and
// the phase of the readings.
bool checkBeats(const std::vector<int16_t>& samples, bool verbose) {
    bool ok = true;
    for (bool hann : {false, true}) {
        // fewestHit starts far above any real count so that the first report replaces it. The
        // extremes may come from different phases, so each limit is tested against its own worst
        // case.
        int fewestHit = 1 << 30, mostStrong = 0, mostPeaks = 0, kicks = 0;
        // Readings at every phase against the beat, 3 ms apart over one step.
        for (int offsetMs = 0; offsetMs < 33; offsetMs += 3) {
            BeatReport r = analyseBeats(samples, 180.0, 249.0, hann, offsetMs);
            kicks = r.kicks;
            fewestHit = std::min(fewestHit, r.beatsOnKicks);
            mostStrong = std::max(mostStrong, r.strongBeats);
            mostPeaks = std::max(mostPeaks, r.beats);
        }
        if (verbose)
            std::printf("beats, %s window: %d kicks; at worst %d hit, %d strong peaks, %d peaks\n",
                        hann ? "Hann" : "flat", kicks, fewestHit, mostStrong, mostPeaks);
        // Allows 5 percent either way, in whole numbers. The score puts 72 + 66 = 138 kicks in
        // this range, so at least 131 must be hit and at most 144 strong peaks may appear.
        // mostPeaks is printed but not tested.
        if (fewestHit < kicks * 95 / 100 || mostStrong > kicks * 105 / 100) {
            std::fprintf(stderr,
                         "gen-music: beat check failed (%s window): at worst %d of %d kicks make a peak, "
                         "%d strong peaks\n",
                         hann ? "Hann" : "flat", fewestHit, kicks, mostStrong);
            ok = false;
        }
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    bool verbose = false;
    const char* out = nullptr;
    // A second file name clears out and sets argc to 0, which ends the loop and leads to the usage
    // message, just as a missing name does.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-v"))
            verbose = true;
        else if (!out)
            out = argv[i];
        else
            out = nullptr, argc = 0;
    }
    if (!out) {
        std::fprintf(stderr, "usage: gen-music [-v] OUT.wav\n");
        return 1;
    }
    Song song = composeSong();
    std::vector<int16_t> samples = renderSong(song);
    if (!writeWav(out, samples, song.markers)) {
        std::fprintf(stderr, "gen-music: %s: cannot write\n", out);
        return 1;
    }
    std::vector<int16_t> readBack;
    bool ok = checkFile(out, readBack);
    if (ok && readBack != samples) {
        std::fprintf(stderr, "gen-music: %s: samples read back differ from those written\n", out);
        ok = false;
    }
    // The call stands to the left of && so that it runs even after an earlier failure; with the
    // operands swapped, one failed check would hide the results of the next.
    ok = checkWithEngine(out) && ok;
    ok = checkBeats(readBack, verbose) && ok;
    if (!ok) return 1;
    std::printf("gen-music: %s: %.1f s, %zu notes, %zu markers\n", out, SONG_SECONDS, song.notes.size(),
                song.markers.size());
    return 0;
}
