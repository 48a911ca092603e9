// The sound layer: music streams decoded by libsndfile through the file
// callbacks, a feeder thread per playing stream, the mixer that the audio
// output calls, the play position, marker reports and their delivery.
//
// Frame counting. Every frame decoded into a stream's ring gets a running
// "total" index. Segments map totals to stream frames: a segment starts at
// a loop restart or a seek. The output consumes frames in total order;
// what is heard at a moment is total readTotal - latency + (time since the
// last output call, capped at latency), and the segments turn that into the
// stream position.
#include "music/music_local.h"

#include "data/data.h"
#include "platform/platform.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

MusicStream* musicStream = nullptr;
int32_t MusicTime = 0;

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int32_t kOutputBufferFrames = 1024;
constexpr int32_t kRingFrames = 1 << 16;    // about 1.5 s decoded ahead
constexpr int32_t kHistoryFrames = 1 << 14; // mono output kept for the spectrum
constexpr int32_t kDecodeBlock = 4096;      // output frames per decode call
constexpr int32_t kSourceBlock = 4096;      // file frames per read: large forward reads
constexpr int32_t kSeekPrefill = 8192;

struct Segment {
    int64_t total; // first ring index of the segment
    int64_t frame; // stream frame (output rate) at that index
};

struct TimedMarker {
    int64_t frame; // output frames
    std::string name;
};

// Decodes the file into stereo S16 frames at the output rate, restarting at
// the end when looping. Linear interpolation when the rates differ.
struct Decoder {
    SNDFILE* file = nullptr;
    int32_t channels = 0;
    double step = 1.0; // file frames per output frame
    int32_t fileRate = 0;
    int32_t outRate = 0;
    bool loop = false;
    bool ended = false;

    std::vector<int16_t> raw;     // one read of interleaved file frames
    std::vector<int16_t> pending; // stereo file frames not yet used up
    double pos = 0.0;             // next output frame, in frames of `pending`
    bool fileEnd = false;         // the file reached its end in this pass
    int64_t passFrames = 0;       // output frames since the last restart

    // Appends up to kSourceBlock file frames to `pending` as stereo.
    bool readMore() {
        if (fileEnd) return false;
        raw.resize(size_t(kSourceBlock) * size_t(channels));
        const sf_count_t got = sf_readf_short(file, raw.data(), kSourceBlock);
        if (got <= 0) {
            fileEnd = true;
            return false;
        }
        const size_t at = pending.size();
        pending.resize(at + size_t(got) * 2);
        for (sf_count_t i = 0; i < got; ++i) {
            const int16_t* in = raw.data() + size_t(i) * size_t(channels);
            pending[at + size_t(i) * 2] = in[0];
            pending[at + size_t(i) * 2 + 1] = channels > 1 ? in[1] : in[0];
        }
        return true;
    }

    void restartPass(int64_t fileFrame, double fraction) {
        pending.clear();
        pos = fraction;
        fileEnd = false;
        if (sf_seek(file, fileFrame, SEEK_SET) < 0) fileEnd = true;
    }

    // Writes up to `frames` output frames. A loop restart before output
    // frame k of this call appends k to `restarts`. Sets `ended` when no
    // more frames will come.
    int32_t decode(int16_t* out, int32_t frames, std::vector<int32_t>& restarts) {
        int32_t made = 0;
        while (made < frames && !ended) {
            size_t index = size_t(pos);
            const size_t available = pending.size() / 2;
            if (index + 1 >= available && readMore()) continue;
            if (index >= available) {
                if (loop && passFrames > 0) {
                    restartPass(0, 0.0);
                    passFrames = 0;
                    restarts.push_back(made);
                    continue;
                }
                ended = true;
                break;
            }
            const double fraction = pos - double(index);
            const size_t next = index + 1 < available ? index + 1 : index;
            for (int c = 0; c < 2; ++c) {
                const double a = pending[index * 2 + size_t(c)];
                const double b = pending[next * 2 + size_t(c)];
                out[size_t(made) * 2 + size_t(c)] = int16_t(std::lround(a + (b - a) * fraction));
            }
            ++made;
            ++passFrames;
            pos += step;
            // Drop what no later frame needs.
            index = size_t(pos);
            if (index >= size_t(kSourceBlock)) {
                const size_t drop = std::min(index, pending.size() / 2);
                pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(drop * 2));
                pos -= double(drop);
            }
        }
        return made;
    }

    void seekOutputFrame(int64_t frame) {
        const double fileFrame = double(frame) * step;
        const int64_t whole = int64_t(fileFrame);
        restartPass(whole, fileFrame - double(whole));
        passFrames = 0;
        ended = false;
    }
};

} // namespace

struct MusicStream {
    MusicStream() = default;
    MusicStream(const MusicStream&) = delete;
    MusicStream& operator=(const MusicStream&) = delete;

    std::string name;
    SoundFileCallbacks cb{};
    void* handle = nullptr;
    int64_t fileLength = -1; // cached answer of the length callback
    SF_INFO info{};
    int32_t outRate = 44100;
    std::vector<TimedMarker> markers; // sorted by frame

    // Decoder, used by the feeder thread, or by the main thread in
    // fixed-step mode and while seeking. Lock order: decodeLock, ringLock,
    // syncLock.
    std::mutex decodeLock;
    Decoder decoder;
    std::vector<int16_t> decodeBuffer;

    // Ring and play state, shared with the audio thread.
    std::mutex ringLock;
    std::condition_variable ringChanged;
    std::vector<int16_t> ring = std::vector<int16_t>(size_t(kRingFrames) * 2);
    int64_t writeTotal = 0;
    int64_t readTotal = 0;
    bool feedEnded = false;
    std::deque<Segment> segments{Segment{0, 0}};
    std::vector<float> history = std::vector<float>(size_t(kHistoryFrames), 0.0f);
    int64_t firedTotal = -1; // markers of ring indices up to here are reported
    size_t markerCursor = 0;
    int32_t latency = 0; // output buffer frames; 0 in fixed-step mode
    bool called = false; // the output has taken frames since play or seek
    SteadyClock::time_point lastCall{};
    int64_t floorTotal = 0;    // a seek's start: never report earlier
    int64_t reportedTotal = 0; // the position never goes back below this
    int64_t fixedFrames = 0;   // fixed-step clock, output frames since play
    double fixedMs = 0.0;      // fixed-step clock, ms since play
    bool playing = false;
    bool feederStop = false;
    std::thread feeder;

    // Marker queue and sync callback.
    std::mutex syncLock;
    MusicSyncCallback callback = nullptr;
    void* user = nullptr;
    std::vector<std::string> queue;

    int64_t ringFree() const { return kRingFrames - (writeTotal - readTotal); }

    // Needs decodeLock. Decodes up to `frames` frames (no more than fit)
    // into the ring. Returns the number written.
    int32_t fillRing(int32_t frames) {
        int64_t space;
        {
            std::lock_guard<std::mutex> lock(ringLock);
            space = ringFree();
        }
        frames = int32_t(std::min<int64_t>(frames, space));
        int32_t written = 0;
        std::vector<int32_t> restarts;
        while (written < frames && !decoder.ended) {
            const int32_t want = std::min(kDecodeBlock, frames - written);
            decodeBuffer.resize(size_t(want) * 2);
            restarts.clear();
            const int32_t made = decoder.decode(decodeBuffer.data(), want, restarts);
            std::lock_guard<std::mutex> lock(ringLock);
            for (int32_t at : restarts) {
                const Segment start{writeTotal + at, 0};
                if (segments.back().total == start.total)
                    segments.back() = start;
                else
                    segments.push_back(start);
            }
            for (int32_t i = 0; i < made; ++i) {
                const size_t slot = size_t((writeTotal + i) % kRingFrames) * 2;
                ring[slot] = decodeBuffer[size_t(i) * 2];
                ring[slot + 1] = decodeBuffer[size_t(i) * 2 + 1];
            }
            writeTotal += made;
            written += made;
            if (decoder.ended) feedEnded = true;
        }
        return written;
    }

    // The segment that holds ring index `total`. Needs ringLock.
    const Segment& segmentAt(int64_t total) const {
        for (size_t i = segments.size(); i-- > 1;)
            if (segments[i].total <= total) return segments[i];
        return segments.front();
    }

    // Reports the markers of ring indices up to `upTo`. Needs ringLock.
    void fireMarkers(int64_t upTo) {
        while (firedTotal < upTo) {
            const int64_t first = firedTotal + 1;
            size_t s = segments.size() - 1;
            while (s > 0 && segments[s].total > first)
                --s;
            const Segment& segment = segments[s];
            const int64_t segmentEnd = s + 1 < segments.size() ? segments[s + 1].total - 1 : INT64_MAX;
            if (first == segment.total) {
                markerCursor =
                    size_t(std::lower_bound(markers.begin(), markers.end(), segment.frame,
                                            [](const TimedMarker& m, int64_t f) { return m.frame < f; }) -
                           markers.begin());
            }
            const int64_t last = std::min(upTo, segmentEnd);
            const int64_t lastFrame = segment.frame + (last - segment.total);
            if (markerCursor < markers.size() && markers[markerCursor].frame <= lastFrame) {
                std::lock_guard<std::mutex> lock(syncLock);
                while (markerCursor < markers.size() && markers[markerCursor].frame <= lastFrame)
                    queue.push_back(markers[markerCursor++].name);
            }
            firedTotal = last;
        }
        // Segments wholly before both the reported range and the marker
        // scan are no longer needed.
        const int64_t keepFrom = std::min(firedTotal + 1, readTotal - latency);
        while (segments.size() > 1 && segments[1].total <= keepFrom)
            segments.pop_front();
    }

    // Takes up to `frames` frames out of the ring into `out` (may be null),
    // silence for the rest. Needs ringLock.
    void consume(int16_t* out, int32_t frames) {
        const int32_t n = int32_t(std::min<int64_t>(frames, writeTotal - readTotal));
        for (int32_t i = 0; i < n; ++i) {
            const int64_t total = readTotal + i;
            const size_t slot = size_t(total % kRingFrames) * 2;
            const int16_t left = ring[slot];
            const int16_t right = ring[slot + 1];
            if (out) {
                out[size_t(i) * 2] = left;
                out[size_t(i) * 2 + 1] = right;
            }
            history[size_t(total % kHistoryFrames)] = (float(left) + float(right)) * (1.0f / 65536.0f);
        }
        if (out && n < frames) std::memset(out + size_t(n) * 2, 0, size_t(frames - n) * 2 * sizeof(int16_t));
        readTotal += n;
        called = true;
        lastCall = SteadyClock::now();
        fireMarkers(readTotal - latency);
    }

    // The ring index being heard now. Needs ringLock.
    int64_t audibleTotal() const {
        int64_t t = readTotal - latency;
        if (called && latency > 0) {
            const double elapsed = std::chrono::duration<double>(SteadyClock::now() - lastCall).count();
            t += std::min<int64_t>(int64_t(elapsed * outRate), latency);
        }
        return std::max({t, floorTotal, reportedTotal});
    }
};

namespace {

struct SoundState {
    bool initialised = false;
    bool fixedStep = false;
    int32_t mixRate = 44100;
    SoundFileCallbacks callbacks{fileOpen, fileClose, fileRead, fileSeek, fileTell};
    AudioOutputInfo output;
    bool outputOpen = false;
    bool muteReported = false;         // the line saying why there is no sound was written since soundInit
    std::vector<MusicStream*> streams; // main thread only
    std::mutex mixLock;                // guards `playing` against the audio thread
    MusicStream* playing = nullptr;
    std::string error;
};

SoundState sound;

// ---- libsndfile's virtual I/O over the file callbacks ----

sf_count_t ioTell(void* user) {
    MusicStream* s = static_cast<MusicStream*>(user);
    return s->cb.tell(s->handle);
}

sf_count_t ioSeek(sf_count_t offset, int whence, void* user) {
    MusicStream* s = static_cast<MusicStream*>(user);
    if (offset < INT32_MIN || offset > INT32_MAX) return -1;
    return s->cb.seek(s->handle, int32_t(offset), int8_t(whence));
}

sf_count_t ioRead(void* ptr, sf_count_t count, void* user) {
    MusicStream* s = static_cast<MusicStream*>(user);
    if (count <= 0) return 0;
    const int32_t got = s->cb.read(ptr, int32_t(std::min<sf_count_t>(count, INT32_MAX)), s->handle);
    return got > 0 ? got : 0;
}

sf_count_t ioWrite(const void*, sf_count_t, void*) { return 0; }

// Seek to the end, tell, seek back. The answer is kept: over an LZSS
// stream the seek to the end decodes the whole file.
sf_count_t ioLength(void* user) {
    MusicStream* s = static_cast<MusicStream*>(user);
    if (s->fileLength < 0) {
        const int32_t here = s->cb.tell(s->handle);
        s->cb.seek(s->handle, 0, 2);
        s->fileLength = s->cb.tell(s->handle);
        s->cb.seek(s->handle, here, 0);
    }
    return s->fileLength;
}

void mixerFill(int16_t* out, int32_t frames, void*) {
    std::lock_guard<std::mutex> lock(sound.mixLock);
    if (!sound.playing) {
        std::memset(out, 0, size_t(frames) * 2 * sizeof(int16_t));
        return;
    }
    MusicStream* s = sound.playing;
    {
        std::lock_guard<std::mutex> ring(s->ringLock);
        s->consume(out, frames);
    }
    s->ringChanged.notify_all();
}

void feederLoop(MusicStream* s) {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(s->ringLock);
            s->ringChanged.wait(
                lock, [s] { return s->feederStop || (!s->feedEnded && s->ringFree() >= kDecodeBlock); });
            if (s->feederStop) return;
        }
        std::lock_guard<std::mutex> lock(s->decodeLock);
        s->fillRing(kDecodeBlock);
    }
}

bool isOpen(MusicStream* s) {
    return s && std::find(sound.streams.begin(), sound.streams.end(), s) != sound.streams.end();
}

void stopPlaying(MusicStream* s) {
    {
        std::lock_guard<std::mutex> lock(sound.mixLock);
        if (sound.playing == s) sound.playing = nullptr;
    }
    if (s->feeder.joinable()) {
        {
            std::lock_guard<std::mutex> lock(s->ringLock);
            s->feederStop = true;
        }
        s->ringChanged.notify_all();
        s->feeder.join();
    }
    s->playing = false;
}

void destroyStream(MusicStream* s) {
    if (s->decoder.file) sf_close(s->decoder.file);
    if (s->handle) s->cb.close(s->handle);
    delete s;
}

std::string cannotPlay(const char* name, const std::string& reason) {
    return std::string("Cannot play the music file \"") + name + "\": " + reason;
}

MusicStream* failOpen(MusicStream* s, const char* name, const std::string& reason) {
    sound.error = cannotPlay(name, reason);
    destroyStream(s);
    return nullptr;
}

// Opens the file through the stream's callbacks and the decoder on it.
// Returns "" on success, else why not; s->handle and s->decoder.file hold
// what was opened either way.
std::string openDecoder(MusicStream* s, const char* name) {
    s->handle = s->cb.open(name);
    if (!s->handle) {
        // The show's own callbacks can tell why; others cannot.
        if (s->cb.open == fileOpen) return openFailureCause(name);
        return "the file is missing or cannot be opened";
    }
    SF_VIRTUAL_IO io{ioLength, ioSeek, ioRead, ioWrite, ioTell};
    s->decoder.file = sf_open_virtual(&io, SFM_READ, &s->info, s);
    if (!s->decoder.file) return sf_strerror(nullptr);
    if (s->info.channels < 1 || s->info.samplerate < 1) return "the file has no channels or no sample rate";
    if (s->info.frames == 0) return "the file holds no sound";
    return std::string();
}

} // namespace

const SoundFileCallbacks& soundFileCallbacks() { return sound.callbacks; }

void soundSetOutput(int32_t) {}
void soundSetDriver(int32_t) {}

namespace {
// Opens the output at the mix rate, not yet started. Without a device the
// show plays silently; one line on stderr says why, once until shutdown.
void openOutput() {
    sound.output = AudioOutputInfo();
    sound.outputOpen = openAudioOutput(sound.mixRate, kOutputBufferFrames, mixerFill, nullptr, &sound.output);
    if (!sound.outputOpen)
        std::snprintf(sound.output.reason, sizeof sound.output.reason,
                      "the audio output is held by another user");
    if (!sound.output.device && !sound.muteReported) {
        reportProblem(std::string("no sound, the show plays silently: ") + sound.output.reason);
        sound.muteReported = true;
    }
}
} // namespace

bool soundInit(int32_t mixRate, int32_t, uint32_t) {
    if (sound.initialised) return true;
    sound.mixRate = mixRate > 0 ? mixRate : 44100;
    sound.output = AudioOutputInfo();
    if (!sound.fixedStep) {
        openOutput();
        if (sound.outputOpen) startAudioOutput();
    }
    sound.initialised = true;
    return true;
}

void soundSetFileCallbacks(SoundFileOpen open, SoundFileClose close, SoundFileRead read, SoundFileSeek seek,
                           SoundFileTell tell) {
    if (open && close && read && seek && tell) sound.callbacks = {open, close, read, seek, tell};
}

MusicStream* openMusicStream(const char* name, uint32_t mode, int32_t) {
    sound.error.clear();
    if (!name) name = "";
    MusicStream* s = new MusicStream;
    s->name = name;
    s->cb = sound.callbacks;
    s->outRate = sound.mixRate;
    if (!sound.initialised) return failOpen(s, name, "the sound layer is not initialised");
    const std::string cause = openDecoder(s, name);
    if (!cause.empty()) return failOpen(s, name, cause);

    Decoder& d = s->decoder;
    d.channels = s->info.channels;
    d.fileRate = s->info.samplerate;
    d.outRate = s->outRate;
    d.step = double(d.fileRate) / double(d.outRate);
    d.loop = (mode & MUSIC_LOOP_NORMAL) != 0;

    std::vector<MusicMarker> found;
    int32_t markerRate = 0;
    std::string markerError;
    // Formats other than RIFF WAVE simply have no markers.
    if (readMarkersThrough(s->cb, name, found, markerRate, markerError)) {
        for (MusicMarker& m : found)
            s->markers.push_back({int64_t(m.sampleOffset) * d.outRate / d.fileRate, std::move(m.name)});
    }

    std::lock_guard<std::mutex> lock(s->decodeLock);
    s->fillRing(kRingFrames);
    if (s->writeTotal == 0) return failOpen(s, name, "no sound could be decoded");
    sound.streams.push_back(s);
    return s;
}

bool readMusicLength(const char* name, double* lengthMs, std::string* error) {
    if (!name) name = "";
    MusicStream probe;
    probe.cb = sound.callbacks;
    const std::string cause = openDecoder(&probe, name);
    if (cause.empty() && lengthMs)
        *lengthMs = double(probe.info.frames) * 1000.0 / double(probe.info.samplerate);
    if (probe.decoder.file) sf_close(probe.decoder.file);
    if (probe.handle) probe.cb.close(probe.handle);
    if (!cause.empty() && error) *error = cannotPlay(name, cause);
    return cause.empty();
}

bool musicHasMarker(MusicStream* s, const char* name) {
    if (!isOpen(s) || !name) return false;
    for (const TimedMarker& m : s->markers)
        if (m.name == name) return true;
    return false;
}

bool setMusicSyncCallback(MusicStream* s, MusicSyncCallback callback, void* user) {
    if (!s) return false;
    std::lock_guard<std::mutex> lock(s->syncLock);
    s->callback = callback;
    s->user = user;
    return true;
}

int32_t playMusicStream(int32_t, MusicStream* s) {
    if (!isOpen(s)) return -1;
    if (s->playing) return 0;
    if (sound.playing) stopPlaying(sound.playing);
    {
        std::lock_guard<std::mutex> lock(s->ringLock);
        s->latency = sound.fixedStep ? 0 : sound.output.bufferFrames;
        s->called = false;
        s->fixedFrames = 0;
        s->fixedMs = 0.0;
        s->feederStop = false;
    }
    s->playing = true;
    if (!sound.fixedStep) s->feeder = std::thread(feederLoop, s);
    std::lock_guard<std::mutex> lock(sound.mixLock);
    sound.playing = s;
    return 0;
}

int32_t musicStreamTime(MusicStream* s) {
    if (!isOpen(s)) return 0;
    std::lock_guard<std::mutex> lock(s->ringLock);
    const int64_t t = s->audibleTotal();
    s->reportedTotal = t;
    const Segment& segment = s->segmentAt(t);
    const int64_t frame = segment.frame + (t - segment.total);
    return int32_t(frame * 1000 / s->outRate);
}

bool seekMusicStream(MusicStream* s, int32_t positionMs) {
    if (!isOpen(s)) return false;
    int64_t frame = int64_t(std::max(positionMs, 0)) * s->outRate / 1000;
    const int64_t fileFrames = s->info.frames < (int64_t(1) << 40) ? s->info.frames : 0; // unknown: huge
    const int64_t length = fileFrames * s->outRate / s->info.samplerate;
    if (length > 0 && frame >= length) frame = s->decoder.loop ? frame % length : length;
    {
        std::lock_guard<std::mutex> decode(s->decodeLock);
        {
            std::lock_guard<std::mutex> lock(s->ringLock);
            s->writeTotal = s->readTotal;
            while (s->segments.size() > 1 && s->segments.back().total >= s->readTotal)
                s->segments.pop_back();
            const Segment start{s->readTotal, frame};
            if (s->segments.back().total >= s->readTotal)
                s->segments.back() = start;
            else
                s->segments.push_back(start);
            s->floorTotal = s->readTotal;
            s->reportedTotal = s->readTotal;
            s->firedTotal = s->readTotal - 1;
            s->called = false;
            s->feedEnded = false;
        }
        s->decoder.seekOutputFrame(frame);
        s->fillRing(kSeekPrefill);
    }
    s->ringChanged.notify_all();
    return true;
}

void closeMusicStream(MusicStream* s) {
    if (!isOpen(s)) return;
    stopPlaying(s);
    sound.streams.erase(std::find(sound.streams.begin(), sound.streams.end(), s));
    if (musicStream == s) musicStream = nullptr;
    destroyStream(s);
}

void soundShutdown() {
    while (!sound.streams.empty())
        closeMusicStream(sound.streams.back());
    if (sound.outputOpen) closeAudioOutput();
    sound.outputOpen = false;
    sound.output = AudioOutputInfo();
    sound.initialised = false;
    sound.muteReported = false;
}

const char* soundErrorText() { return sound.error.c_str(); }

void deliverMusicMarkers() {
    const std::vector<MusicStream*> streams = sound.streams;
    for (MusicStream* s : streams) {
        std::vector<std::string> names;
        {
            std::lock_guard<std::mutex> lock(s->syncLock);
            names.swap(s->queue);
        }
        for (const std::string& name : names) {
            // A callback may close the stream or replace its callback.
            if (!isOpen(s)) break;
            MusicSyncCallback callback;
            void* user;
            {
                std::lock_guard<std::mutex> lock(s->syncLock);
                callback = s->callback;
                user = s->user;
            }
            if (callback) callback(s, name.c_str(), int32_t(name.size()), user);
        }
    }
}

void postMusicMarker(MusicStream* s, const char* name) {
    if (!isOpen(s) || !name) return;
    std::lock_guard<std::mutex> lock(s->syncLock);
    s->queue.emplace_back(name);
}

void setMusicFixedStep(bool on) { sound.fixedStep = on; }

void endMusicFixedStep() {
    if (!sound.fixedStep) return;
    sound.fixedStep = false;
    if (!sound.initialised) return;
    openOutput();
    MusicStream* s = sound.playing;
    if (s) {
        {
            std::lock_guard<std::mutex> lock(s->ringLock);
            // With the output latency the audible index falls one buffer
            // back; the floor keeps the position from going backwards.
            s->latency = sound.output.bufferFrames;
            s->floorTotal = s->readTotal;
            s->called = false;
            s->feederStop = false;
        }
        s->feeder = std::thread(feederLoop, s);
    }
    if (sound.outputOpen) startAudioOutput();
}

bool musicFixedStep() { return sound.fixedStep; }

void advanceMusicFixedStep(float ms) {
    MusicStream* s = sound.playing;
    if (!sound.fixedStep || !s || ms <= 0.0f) return;
    std::lock_guard<std::mutex> decode(s->decodeLock);
    s->fixedMs += double(ms);
    const int64_t target = std::llround(s->fixedMs * s->outRate / 1000.0);
    int64_t due = target - s->fixedFrames;
    s->fixedFrames = target;
    while (due > 0) {
        const int32_t chunk = int32_t(std::min<int64_t>(due, kDecodeBlock));
        int64_t ready;
        {
            std::lock_guard<std::mutex> lock(s->ringLock);
            ready = s->writeTotal - s->readTotal;
        }
        if (ready < chunk) s->fillRing(kRingFrames);
        std::lock_guard<std::mutex> lock(s->ringLock);
        s->consume(nullptr, chunk);
        due -= chunk;
    }
}

SoundOutputInfo soundOutputInfo() {
    SoundOutputInfo info;
    info.open = sound.initialised;
    info.device = sound.output.device;
    info.rate = sound.mixRate;
    info.bufferFrames = sound.fixedStep ? 0 : sound.output.bufferFrames;
    info.reason = sound.output.reason;
    std::lock_guard<std::mutex> lock(sound.mixLock);
    if (sound.playing) {
        std::lock_guard<std::mutex> ring(sound.playing->ringLock);
        info.framesConsumed = sound.playing->readTotal;
    }
    return info;
}

bool copyPlayingWindow(float* mono) {
    std::lock_guard<std::mutex> lock(sound.mixLock);
    MusicStream* s = sound.playing;
    if (!s) return false;
    std::lock_guard<std::mutex> ring(s->ringLock);
    const int64_t end = s->audibleTotal();
    const int64_t oldest = std::max<int64_t>(0, s->readTotal - kHistoryFrames);
    for (int32_t i = 0; i < kSpectrumSize; ++i) {
        const int64_t total = end - kSpectrumSize + i;
        mono[i] = total >= oldest && total < s->readTotal ? s->history[size_t(total % kHistoryFrames)] : 0.0f;
    }
    return true;
}
