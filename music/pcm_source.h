// Decoded music files: a file read through the sound layer's file
// callbacks, as interleaved signed 16-bit frames. Ogg Vorbis files decode
// with stb_vorbis everywhere; other files with libsndfile on the desktop,
// with the RIFF WAVE reader alone in the browser and on Windows.
#pragma once

#include "music/music_local.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// An open file of the file callbacks, closed when this is destroyed.
struct SoundFile {
    SoundFile() = default;
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;
    ~SoundFile();

    // False with `why` set (a reason that does not name the file) when
    // the callbacks find nothing to open.
    bool open(const SoundFileCallbacks& callbacks, const char* name, std::string& why);
    // Bytes read, 0 at the end or on a failure.
    int32_t read(void* buffer, int32_t count);
    // whence: 0 start, 1 current, 2 end. The new position, negative on failure.
    int32_t seek(int32_t position, int8_t whence);
    int32_t tell();
    // The file's size in bytes, or -1. Asked once (seek to the end, tell,
    // seek back) and kept: over an LZSS stream the seek to the end decodes
    // the whole file.
    int64_t size();

    SoundFileCallbacks callbacks{};
    void* handle = nullptr;
    int64_t cachedSize = -2; // -2: not asked yet
};

// One decoded music file. The frame count, channels and rate are fixed
// once the source is open.
class PcmSource {
  public:
    PcmSource() = default;
    PcmSource(const PcmSource&) = delete;
    PcmSource& operator=(const PcmSource&) = delete;
    virtual ~PcmSource() = default;

    // Reads up to `count` frames (count * channels samples) from the next
    // frame on. Returns the frames read: fewer at the end of the file or
    // when a read fails, 0 once nothing more comes.
    virtual int64_t read(int16_t* out, int64_t count) = 0;
    // Makes `frame` (0 .. frames) the next frame read. False when it is out
    // of range or the file cannot seek there.
    virtual bool seek(int64_t frame) = 0;
    // True when the last read came short because the file's bytes have
    // not all arrived yet (a download in progress): a later read goes on.
    virtual bool waiting() const { return false; }

    int32_t channels = 0;   // samples per frame
    int32_t sampleRate = 0; // frames per second
    int64_t frames = 0;     // frames in the file; very large when unknown
    // Markers the file carries in a form other than RIFF cue points, sorted
    // by sample offset; empty for RIFF WAVE files.
    std::vector<MusicMarker> markers;
    // Low spectrum bins of the original music, for files that carry them
    // (Ogg Vorbis with a SPECTRUM comment); empty otherwise.
    SpectrumTable spectrumTable;
};

// Opens a music file through the callbacks with this build's decoder.
// Returns null with `why` set (a reason that does not name the file) when
// it is missing or cannot be decoded.
std::unique_ptr<PcmSource> openPcmSource(const SoundFileCallbacks& callbacks, const char* name,
                                         std::string& why);

// The RIFF WAVE reader, in every build: PCM integer samples of 1 to 32 bits
// (8 bits and fewer unsigned, more signed), plain or WAVE_FORMAT_EXTENSIBLE,
// little-endian. Wider samples keep their top 16 bits. Chunks may come in
// any order. A data chunk that runs past the end of the file is read up to
// the end; a last partial frame is dropped.
std::unique_ptr<PcmSource> openWavPcm(const SoundFileCallbacks& callbacks, const char* name,
                                      std::string& why);

// Ogg Vorbis through stb_vorbis, in every build: the decoder the page uses.
// Markers, length and spectrum table from the Vorbis comments
// CUEnnn=SAMPLE NAME, FRAMES=N and SPECTRUM=TABLE; with FRAMES, a file
// still being written decodes as far as its bytes go and waiting() tells so.
std::unique_ptr<PcmSource> openVorbisPcm(const SoundFileCallbacks& callbacks, const char* name,
                                         std::string& why);
// True when the file opens and begins as an Ogg stream.
bool isOggFile(const SoundFileCallbacks& callbacks, const char* name);

// libsndfile over its virtual I/O; desktop build only.
std::unique_ptr<PcmSource> openSndfilePcm(const SoundFileCallbacks& callbacks, const char* name,
                                          std::string& why);
