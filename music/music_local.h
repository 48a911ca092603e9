// Internals shared by the music layer's sources and its own tests.
#pragma once

#include "music/music.h"

#include <cstdint>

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
