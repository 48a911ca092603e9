// Internals shared by the music layer's sources and its own tests.
#pragma once

#include "music/music.h"

#include <cstdint>
#include <string>
#include <vector>

struct SoundFileCallbacks {
    SoundFileOpen open;
    SoundFileClose close;
    SoundFileRead read;
    SoundFileSeek seek;
    SoundFileTell tell;
};

// The callbacks installed by soundSetFileCallbacks (the show's by default).
const SoundFileCallbacks& soundFileCallbacks();

// The output's mix rate in Hz; 44100 while the sound layer is not
// initialised.
int32_t soundMixRate();

// While on, streams played from then on get no feeder thread, as where the
// platform has no threads: they decode only in pumpMusicDecoding. For
// tests of the browser's way on the desktop.
void forceMusicWithoutThreads(bool on);

// Reads the markers through the given callbacks; see readMusicMarkers.
bool readMarkersThrough(const SoundFileCallbacks& callbacks, const char* name,
                        std::vector<MusicMarker>& markers, int32_t& sampleRate, std::string& error);

constexpr int32_t kSpectrumSize = 1024; // FFT points; getSpectrum gives half of them

// Copies the last kSpectrumSize output frames at the play position of the
// playing stream, mixed to mono in -1..1, oldest first; frames before the
// start are 0. Returns false (and leaves mono alone) when nothing plays.
bool copyPlayingWindow(float* mono);

// While set (non-null), getSpectrum returns a copy of these 512 values
// instead of analysing the output. For tests of the band and beat logic.
void setSpectrumOverride(const float* bins);

// The low spectrum bins a music file carries for the show's steps, so that
// a lossy copy of the music (the page's Ogg Vorbis) beats as the original
// did. Entry k holds the first `bins` values of getSpectrum at step k of
// the fixed-step clock (1/30 s steps from the start at mix rate `rate`,
// window ending near frame k * stepFrames) over the original file.
struct SpectrumTable {
    int32_t rate = 0;          // the mix rate the values belong to, Hz
    int32_t stepFrames = 0;    // output frames between entries
    int32_t bins = 0;          // values per entry, 1 .. kSpectrumSize / 2
    std::vector<float> values; // entries * bins, entry after entry; empty: no table

    int64_t entries() const { return bins > 0 ? int64_t(values.size()) / bins : 0; }
};

// The table's text in a Vorbis comment (key SPECTRUM): "RATE STEP BINS DATA",
// three decimal counts and the base64 (standard alphabet, '=' padded) of
// the values as little-endian float32.
std::string formatSpectrumTable(const SpectrumTable& table);
// Parses that text. False with `why` set, and `table` untouched, unless
// every count is in range, the data holds whole entries and every value
// lies in 0 .. 1.
bool parseSpectrumTable(const char* text, size_t length, SpectrumTable& table, std::string& why);

// Copies the playing stream's table entry nearest to its play position
// into bins[0 .. table bins). Returns the number of bins copied; 0 when
// nothing plays, its file carries no table for the mix rate, the position
// lies past the table, or the window reaches back across a loop restart or
// a seek (then the decoded sound is all there is).
int32_t copyPlayingTableBins(float* bins);
