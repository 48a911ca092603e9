// The music generator: a small offline sequencer and synthesiser that
// writes the show's "music.wav" (44.1 kHz, stereo, 16-bit, 120 beats per
// minute) with its named cue markers. Everything is computed from fixed
// seeds, so the same binary writes the same bytes on every run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace musicgen {

constexpr int SAMPLE_RATE = 44100;
constexpr double BEAT_SECONDS = 0.5;   // 120 beats per minute
constexpr double BAR_SECONDS = 2.0;    // four beats
constexpr double SONG_SECONDS = 320.0; // the file's length
constexpr int64_t SONG_FRAMES = int64_t(SONG_SECONDS * SAMPLE_RATE);

inline int64_t frameAt(double seconds) { return int64_t(seconds * SAMPLE_RATE + 0.5); }

// 64-bit linear congruential generator: the generator's only source of
// noise and variation.
struct Rng {
    uint64_t state;
    explicit Rng(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 32);
    }
    float unit() { return float(next() >> 8) * (1.0f / 16777216.0f); } // 0 .. <1
    float bipolar() { return unit() * 2.0f - 1.0f; }                   // -1 .. <1
};

enum Instrument {
    INST_KICK,  // variant: 0 soft, 1 medium, 2 hard (50-60 Hz body), 3 sub pulse
    INST_SNARE, //
    INST_CLAP,  // tone: band centre, 0.5 = 1.1 kHz
    INST_HAT,   // length: decay time constant in seconds; tone: brightness 0..1
    INST_CRASH, // length: decay time constant in seconds
    INST_BASS,  // variant: 0 round, 1 reese, 2 distorted stab; tone: filter envelope 0..1
    INST_PAD,   // tone: cutoff Hz at the start, tone2: cutoff Hz at the gate's end
    INST_PLUCK, // tone: brightness 0..1; variant 1 adds a sample-rate crush (glitch)
    INST_LEAD,  // tone: brightness 0..1
    INST_BELL,  // length: ring time constant in seconds; tone: strike hardness 0..1
    INST_BOOM,  // tone: start pitch in Hz; pitch: ignored
    INST_RISER, // tone, tone2: band centre Hz at start and end; variant 1 is a low swell
    INST_DRONE, // tone, tone2: lowest and highest cutoff Hz of its slow sweep
    INST_TICK,  // tone: pitch in Hz
};

// One event of the score.
struct Note {
    double timeSec = 0; // onset
    Instrument instrument = INST_KICK;
    int variant = 0;
    float pitch = 69;      // MIDI note number, 69 = A4 = 440 Hz
    float lengthSec = 0.1; // gate length; the release follows it
    float velocity = 1;    // linear gain, about 0..1.2
    float pan = 0;         // -1 left .. +1 right
    float reverb = 0;      // send levels, linear
    float delay = 0;
    bool ducked = false; // follows the kick's sidechain envelope
    float duckDepth = 0; // a kick with depth > 0 triggers the sidechain (0..1)
    float tone = 0.5f;   // instrument-specific, see Instrument
    float tone2 = 0.5f;
    float attackSec = 0.005f;
    float releaseSec = 0.1f;
};

// A breakpoint of a piecewise-linear automation curve.
struct AutoPoint {
    double timeSec;
    double value;
};

struct Marker {
    std::string name;
    int64_t timeMs;
};

struct Song {
    std::vector<Note> notes;
    std::vector<AutoPoint> masterGainDb; // overall level in dB
    std::vector<AutoPoint> masterCutoff; // master low-pass in Hz; 20000 is open
    std::vector<Marker> markers;         // in time order
};

double autoValue(const std::vector<AutoPoint>& curve, double timeSec, double fallback);

// A playing note. Voices add their output into the block they are given.
class Voice {
  public:
    virtual ~Voice() = default;
    // Adds n frames to left/right. Returns false once the voice is silent for good.
    virtual bool render(float* left, float* right, int n) = 0;
};

std::unique_ptr<Voice> makeVoice(const Note& note, uint64_t seed);

float midiToHz(float midi);

// The composition, section by section.
Song composeSong();
// The markers the show reacts to, with their times.
std::vector<Marker> showMarkers();

// Mixes the song into interleaved stereo 16-bit samples, SONG_FRAMES frames.
std::vector<int16_t> renderSong(const Song& song);

// RIFF/WAVE with `cue ` points and LIST/adtl/labl names after the data chunk.
bool writeWav(const std::string& path, const std::vector<int16_t>& interleaved,
              const std::vector<Marker>& markers);

struct WavContents {
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    std::vector<int16_t> samples; // interleaved
    struct Cue {
        std::string name;
        uint32_t sampleOffset;
    };
    std::vector<Cue> cues; // in file order
};

// Reads back what writeWav writes; every size is checked against the file.
// On failure returns false with a message naming the fault.
bool readWav(const std::string& path, WavContents& out, std::string& error);

// Beat check: the show's bass-band peak picking (average magnitude of the
// 20..200 Hz bins of a 1024-point spectrum, one reading per 1/30 s step)
// over [fromSec, toSec).
struct BeatReport {
    int steps = 0;
    int beats = 0;       // readings that form a peak
    int strongBeats = 0; // peaks above half the running maximum
    int beatsOnKicks = 0;
    int kicks = 0; // musical beats in the range
};
BeatReport analyseBeats(const std::vector<int16_t>& interleaved, double fromSec, double toSec,
                        bool hannWindow, double offsetMs);

} // namespace musicgen
