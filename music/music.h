// Music and synchronisation: the sound layer that streams the music through
// the five file callbacks, its named markers, the play position, the
// output spectrum and the bass-beat detection.
//
// Threads: every function here is for the main thread. Where the platform
// has threads, the playing stream decodes on a feeder thread of its own;
// where it has none (the browser), it decodes when the main loop calls
// pumpMusicDecoding. The audio output's callback only copies decoded frames
// and counts them. The main thread turns that count into the play position
// and the markers passed, which deliverMusicMarkers hands to the sync
// callback (install it with setStepHook).
//
// Time base: the output runs at the mix rate (44100 Hz in the show). Files
// at other rates are resampled; all positions count output frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---- File callbacks --------------------------------------------------------
// A handle is the Stream* itself (data/data.h); nullptr means no stream.
// The sound layer reads files only through the installed callbacks, on the
// calling thread while a stream opens and seeks, and afterwards on its
// feeder thread or in pumpMusicDecoding.

using SoundFileOpen = void* (*)(const char* name);
using SoundFileClose = void (*)(void* handle);
using SoundFileRead = int32_t (*)(void* buffer, int32_t count, void* handle);
// whence: 0 start, 1 current, 2 end. Returns the new position, negative on failure.
using SoundFileSeek = int32_t (*)(void* handle, int32_t position, int8_t whence);
using SoundFileTell = int32_t (*)(void* handle);

// The show's callbacks over the stream layer: openStream(name, OPEN_READ),
// destroy, read, seek, tell. Plain, LZSS-compressed and archive member
// files all work.
void* fileOpen(const char* name);
void fileClose(void* handle);
int32_t fileRead(void* buffer, int32_t count, void* handle);
int32_t fileSeek(void* handle, int32_t position, int8_t whence);
int32_t fileTell(void* handle);

// ---- The sound layer -------------------------------------------------------

struct MusicStream; // one opened music file; owned by the sound layer

// Open modes; other bits are accepted and ignored. The show passes 66.
enum : uint32_t {
    MUSIC_LOOP_OFF = 0x01,    // stop at the end (the default)
    MUSIC_LOOP_NORMAL = 0x02, // restart at the end: the position starts again from 0
    MUSIC_STEREO = 0x40,      // output is always stereo
};

// Called on the main thread, from deliverMusicMarkers, once per marker that
// playback passed. `name` is the marker's zero-terminated name (at most 255
// characters); nameLength its length.
using MusicSyncCallback = void (*)(MusicStream* stream, const char* name, int32_t nameLength, void* user);

// Opens the output at mixRate (stereo S16, 1024-frame buffers). channels
// and flags are accepted and ignored. Returns true; without a device the
// silent sink keeps time instead. In fixed-step mode no output is opened.
bool soundInit(int32_t mixRate, int32_t channels, uint32_t flags);
// Installs the callbacks used by every later open. Until this is called
// the show's own fileOpen ... fileTell are used.
void soundSetFileCallbacks(SoundFileOpen open, SoundFileClose close, SoundFileRead read, SoundFileSeek seek,
                           SoundFileTell tell);
// Opens a music file through the file callbacks and reads its markers.
// length is accepted and ignored. Returns nullptr when the file is missing
// or cannot be decoded; soundErrorText() then tells which and why.
// Needs soundInit.
MusicStream* openMusicStream(const char* name, uint32_t mode, int32_t length);
// True when the stream's file carries a marker of exactly this name.
bool musicHasMarker(MusicStream* stream, const char* name);
// The length of a music file in ms, read through the file callbacks
// without the output or a stream. False with *error set as
// soundErrorText() would be after a failed openMusicStream.
bool readMusicLength(const char* name, double* lengthMs, std::string* error);
// Replaces the stream's sync callback; nullptr removes it. Returns false
// for a null stream.
bool setMusicSyncCallback(MusicStream* stream, MusicSyncCallback callback, void* user);
// Starts playback. channel is accepted (-1: any). Returns the channel used
// (0), or -1 for a null stream. Playing a playing stream does nothing.
int32_t playMusicStream(int32_t channel, MusicStream* stream);
// Play position in milliseconds: what is being heard now. It counts the
// frames the output consumed minus one buffer, plus the time since the
// last output callback capped at one buffer; it never goes backwards except
// to 0 when a looping stream restarts, or on seekMusicStream. 0 for null.
int32_t musicStreamTime(MusicStream* stream);
// Holds the position that musicStreamTime reports, and the markers that
// deliverMusicMarkers hands out, behindMs behind what is heard, for every
// open stream (0, the start: no hold). The main loop's late steps set it to
// their lateness, so that each step catching up after a stall (a hidden
// page) sees the music time of its own step. The position still never
// goes backwards.
void setMusicTimeBehind(int32_t behindMs);
// What is heard now, as musicStreamTime would say without that hold (and
// without reporting it: the hold can still bring the position back to it).
int32_t musicStreamTimeHeard(MusicStream* stream);
// Moves the stream to positionMs (clamped at 0). Markers before it are not
// reported; a marker at or after it is reported when playback reaches it.
// Blocks while the decoder seeks. Returns false for a null stream.
bool seekMusicStream(MusicStream* stream, int32_t positionMs);
// Stops playback, closes the file and frees the stream. Its queued markers
// are dropped.
void closeMusicStream(MusicStream* stream);
// Closes every stream and the output.
void soundShutdown();
// Why the last openMusicStream failed, naming the file; "" after a success.
const char* soundErrorText();

// Empties the marker queue of every stream and calls the sync callback that
// is registered at that moment with each name, in the order reported. The
// show installs it as the main loop's step hook.
void deliverMusicMarkers();
// Queues a name as if playback had passed a marker of that name. For tests
// and tools; a null name is ignored.
void postMusicMarker(MusicStream* stream, const char* name);

// Decodes the playing stream ahead as far as its buffer has room (about
// 5 s); cheap when it is full. Where the platform has no threads the main
// loop calls it every frame, and a timer while the page is hidden; where it
// has threads, and in fixed-step mode, it does nothing.
void pumpMusicDecoding();
// True while the playing stream waits for its file's bytes (a download
// slower than the music): its sound stops, and so does its position, until
// pumpMusicDecoding has a few seconds decoded again. The show waits too.
bool musicWaitsForData();

// Fixed-step mode for tests and frame capture. Set it before soundInit.
// While it is on, no output is opened and a playing stream advances only
// through advanceMusicFixedStep: call it once per main-loop step with
// framePeriod, before that step's update (e.g. from the afterStep hook of
// the previous step). The position then is the accumulated time rounded to
// the nearest output frame; markers crossed by the advance are queued for
// that step's delivery, and the spectrum reads the decoded samples that end
// at the new position. Decoding happens inside the call.
void setMusicFixedStep(bool on);
bool musicFixedStep();
void advanceMusicFixedStep(float ms);
// Leaves fixed-step mode after soundInit: opens the output as soundInit
// would, and a playing stream goes on in real time from its fixed-step
// position (held there until the output has taken one buffer). Markers
// already reported are not reported again. For starting the live show
// part-way after a fast seek. Does nothing outside fixed-step mode.
void endMusicFixedStep();

// What the output does, for tests and logs.
struct SoundOutputInfo {
    bool open = false;          // soundInit opened an output
    bool device = false;        // a real device (SDL, waveOut, Web Audio); false: the silent sink
    int32_t rate = 0;           // mix rate in Hz
    int32_t bufferFrames = 0;   // output buffer, frames; 0 in fixed-step mode
    int64_t framesConsumed = 0; // music frames the output took from the playing stream
    std::string reason;         // why no device opened
};
SoundOutputInfo soundOutputInfo();

// ---- Markers ---------------------------------------------------------------

struct MusicMarker {
    uint32_t sampleOffset = 0; // the cue point's sample offset, in file frames
    std::string name;          // "" for a cue point without a label
};

// Reads the `cue ` points of a RIFF WAVE file and their `labl` names
// through the installed file callbacks, whatever order the chunks come in,
// sorted by sample offset (ties keep file order). sampleRate receives the
// file's rate from its `fmt ` chunk (0 if there is none). Returns false and
// fills error when the file cannot be opened or is no RIFF WAVE file; a
// file without markers gives an empty list.
bool readMusicMarkers(const char* name, std::vector<MusicMarker>& markers, int32_t& sampleRate,
                      std::string& error);

// ---- Spectrum and beats ----------------------------------------------------

// 512 magnitudes of a 1024-point real FFT over the last 1024 output frames
// at the play position of the playing stream, mixed to mono, Hann window.
// Bin i starts at i * rate / 1024 Hz, rate being the mix rate. Magnitude =
// |X[i]| / sum(window): a sine of amplitude A (full scale 1.0) centred in a
// bin reads A / 2 and no input within full scale gives more than 1. All
// zeros while the unit is off or nothing plays. While a file that carries
// its original's low bins plays (the page's Ogg music, see
// makeSpectrumTable), those bins are the original's at the nearest step.
struct SpectrumUnit;
SpectrumUnit* spectrumUnit();
void setSpectrumActive(SpectrumUnit* unit, bool active);
const float* getSpectrum(); // 512 floats, valid until the next call

// Band limits in Hz, the largest level since the band was set, and the last
// three levels (oldest first). setSpectrumBand clears the peak and history.
extern float bandLow;
extern float bandHigh;
extern float spectrumPeak;
extern float levelHistory[3];

// Switches the spectrum on for the rest of the run.
void enableSpectrum();
void setSpectrumBand(float low, float high);
// The band's average magnitude times 100. Bins from low * 1024 / rate up
// to high * 1024 / rate + 1 (exclusive), cut at 512; rate is the mix rate,
// 44100 while the sound layer is not initialised. An empty or reversed
// band gives 0.
float bandLevel(float low, float high);
// The middle of the last three levels when it is strictly above both
// neighbours, else 0. Measures once per call.
float beatLevel();

// Plays a music file in fixed-step mode at 44100 Hz from its start to its
// end, 1/30 s a step as the show's capture does, and returns in `value` the
// first `bins` (1 .. 512) values of getSpectrum at every step, as the text
// of the SPECTRUM Vorbis comment that scripts/music-ogg puts in the page's
// music (the Ogg Vorbis reader takes it back, and the spectrum then uses
// it). For the build, with the sound layer not initialised; false with
// `error` set when the file cannot play or the layer is in use.
bool makeSpectrumTable(const char* name, int32_t bins, std::string& value, std::string& error);

// ---- The show's globals ----------------------------------------------------

extern MusicStream* musicStream; // the show's music, set by the Intro's load
extern int32_t MusicTime;        // its play position in ms, read by the parts' updates
