// The sound layer: music streams decoded through the file callbacks into a
// ring per stream, the mixer that the audio output calls, the play
// position, marker reports and their delivery.
//
// Frame counting. Every frame decoded into a stream's ring gets a running
// "total" index. Segments map totals to stream frames: a segment starts at
// a loop restart or a seek. The output consumes frames in total order;
// what is heard at a moment is total readTotal - latency + (time since the
// last output call, capped at latency), and the segments turn that into the
// stream position.
//
// Roles. A playing stream's ring has one producer and one consumer:
// - the consumer is the output's fill callback (mixerFill, on the audio
//   thread, or on the browser's main thread), or the main thread in
//   fixed-step mode. It copies frames and advances readTotal: no lock, no
//   allocation.
// - the producer is the stream's feeder thread, or the main thread when
//   there are no threads (pumpMusicDecoding), in fixed-step mode and while
//   it seeks. It decodes under decodeLock, which only the feeder and the
//   main thread take.
// Everything else (markers, segments' pruning, positions, the queue) is the
// main thread's. It resolves markers from readTotal when it reads the
// position or delivers.
//
// Hand-off. The callback finds the playing stream through sound.playing and
// raises sound.mixing while it uses it. To take a stream away (stop, seek,
// close) the main thread clears sound.playing and waits for sound.mixing to
// fall; from then on no callback touches the stream.
#include "music/pcm_source.h"

#include "data/data.h"
#include "platform/platform.h"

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

constexpr int32_t kOutputBufferFrames = 1024;
// A power of two: 5.2 s at 44100 Hz besides the history. A hidden browser
// tab pumps the decoding about once a second.
constexpr int64_t kRingFrames = int64_t(1) << 18;
// Consumed frames the producer leaves in the ring for the spectrum's window,
// which ends up to one output buffer (at most 16384 frames) before readTotal.
constexpr int64_t kHistoryFrames = int64_t(1) << 15;
constexpr int32_t kDecodeBlock = 4096;    // output frames per decode call
constexpr int32_t kSourceBlock = 4096;    // file frames per read: large forward reads
constexpr int32_t kOpenPrefill = 1 << 16; // decoded before openMusicStream returns
constexpr int32_t kSeekPrefill = 8192;
constexpr int64_t kResumeFrames = 2 * 44100; // a held stream plays again with this much decoded
constexpr auto kFeederPoll = std::chrono::milliseconds(10); // how often the feeder looks at a full ring

int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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
    std::unique_ptr<PcmSource> source;
    double step = 1.0; // file frames per output frame
    bool loop = false;
    bool ended = false;
    bool waiting = false; // the last decode stopped for bytes of the file still to arrive

    std::vector<int16_t> raw;     // one read of interleaved file frames
    std::vector<int16_t> pending; // stereo file frames not yet used up
    double pos = 0.0;             // next output frame, in frames of `pending`
    bool fileEnd = false;         // the file reached its end in this pass
    int64_t passFrames = 0;       // output frames since the last restart

    // Appends up to kSourceBlock file frames to `pending` as stereo. False
    // when none came: at the end (fileEnd), or while the file's bytes are
    // still arriving.
    bool readMore() {
        if (fileEnd) return false;
        const int32_t channels = source->channels;
        raw.resize(size_t(kSourceBlock) * size_t(channels));
        const int64_t got = source->read(raw.data(), kSourceBlock);
        if (got <= 0) {
            fileEnd = !source->waiting();
            return false;
        }
        const size_t at = pending.size();
        pending.resize(at + size_t(got) * 2);
        for (int64_t i = 0; i < got; ++i) {
            const int16_t* in = raw.data() + size_t(i) * size_t(channels);
            pending[at + size_t(i) * 2] = in[0];
            pending[at + size_t(i) * 2 + 1] = channels > 1 ? in[1] : in[0];
        }
        return true;
    }

    void restartPass(int64_t fileFrame, double fraction) {
        pending.clear();
        pos = fraction;
        fileEnd = !source->seek(fileFrame);
    }

    // Writes up to `frames` output frames. A loop restart before output
    // frame k of this call appends k to `restarts`. Sets `ended` when no
    // more frames will come, `waiting` when it stopped for bytes.
    int32_t decode(int16_t* out, int32_t frames, std::vector<int32_t>& restarts) {
        int32_t made = 0;
        waiting = false;
        while (made < frames && !ended) {
            size_t index = size_t(pos);
            const size_t available = pending.size() / 2;
            if (index + 1 >= available && readMore()) continue;
            if (index + 1 >= available && !fileEnd) {
                waiting = true;
                break;
            }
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

    // Fixed once open.
    std::string name;
    int32_t outRate = 44100;
    int32_t fileRate = 0;
    int64_t fileFrames = 0;
    std::vector<TimedMarker> markers; // sorted by frame
    SpectrumTable spectrumTable;      // the file's, if it carries one

    // Producer side: the feeder thread, or the main thread.
    std::mutex decodeLock; // guards the decoder and writeTotal's changes
    Decoder decoder;
    std::vector<int16_t> decodeBuffer;
    std::vector<int32_t> restarts;

    // The ring: slot (total % kRingFrames) holds frame `total`, stereo.
    // The producer writes totals from writeTotal up to readTotal -
    // kHistoryFrames + kRingFrames, and not at or past pinnedTotal +
    // kRingFrames; the consumer reads from readTotal up to writeTotal.
    std::vector<int16_t> ring = std::vector<int16_t>(size_t(kRingFrames) * 2);
    std::atomic<int64_t> writeTotal{0}; // published by the producer (release)
    // Stored by the consumer only. Its stores and the loads that the
    // producer and the spectrum's pin depend on are sequentially consistent.
    std::atomic<int64_t> readTotal{0};
    // Steady clock, ns, of the consumer's last call since play or seek; 0: none.
    std::atomic<int64_t> lastCallNs{0};
    // Set by the main thread while the file's bytes lag behind the music:
    // the consumer then takes nothing, and the position stops where the
    // frames it took end.
    std::atomic<bool> holding{false};
    // Odd while the consumer changes readTotal and lastCallNs, which the
    // main thread reads as a pair.
    std::atomic<uint32_t> clockSequence{0};
    // The oldest total the main thread is reading for the spectrum.
    std::atomic<int64_t> pinnedTotal{INT64_MAX};

    // Appended by the producer at loop restarts; read, pruned and reset by
    // the main thread.
    std::mutex segmentLock;
    std::deque<Segment> segments{Segment{0, 0}};

    // Main thread only.
    int64_t firedTotal = -1; // markers of ring indices up to here are reported
    size_t markerCursor = 0;
    int32_t latency = 0;       // output buffer frames; 0 in fixed-step mode
    int64_t floorTotal = 0;    // a seek's start: never report earlier
    int64_t reportedTotal = 0; // the position never goes back below this
    int64_t behindFrames = 0;  // setMusicTimeBehind's hold, output frames
    int64_t fixedFrames = 0;   // fixed-step clock, output frames since play
    double fixedMs = 0.0;      // fixed-step clock, ms since play
    bool playing = false;
    MusicSyncCallback callback = nullptr;
    void* user = nullptr;
    std::vector<std::string> queue; // names reported, not yet delivered

    // The feeder thread, where the platform has threads.
    std::thread feeder;
    std::mutex feederLock;
    std::condition_variable feederWake;
    bool feederStop = false; // under feederLock
    bool feederKick = false; // under feederLock: the decoder may have more to give

    // ---- Producer ----

    // Frames the producer may write after total `write`.
    int64_t ringRoom(int64_t write) const {
        const int64_t read = readTotal.load(std::memory_order_seq_cst);
        const int64_t pinned = pinnedTotal.load(std::memory_order_seq_cst);
        return std::max<int64_t>(0, std::min(read - kHistoryFrames, pinned) + kRingFrames - write);
    }

    // Needs decodeLock. Decodes up to `frames` frames (no more than fit)
    // into the ring. Returns the number written.
    int64_t fillRing(int64_t frames) {
        int64_t write = writeTotal.load(std::memory_order_relaxed);
        frames = std::min(frames, ringRoom(write));
        int64_t written = 0;
        while (written < frames && !decoder.ended) {
            const int32_t want = int32_t(std::min<int64_t>(kDecodeBlock, frames - written));
            decodeBuffer.resize(size_t(want) * 2);
            restarts.clear();
            const int32_t made = decoder.decode(decodeBuffer.data(), want, restarts);
            if (made == 0 && decoder.waiting) break;
            if (!restarts.empty()) {
                std::lock_guard<std::mutex> lock(segmentLock);
                for (int32_t at : restarts) {
                    const Segment start{write + at, 0};
                    if (segments.back().total == start.total)
                        segments.back() = start;
                    else
                        segments.push_back(start);
                }
            }
            for (int32_t i = 0; i < made; ++i) {
                const size_t slot = size_t((write + i) & (kRingFrames - 1)) * 2;
                ring[slot] = decodeBuffer[size_t(i) * 2];
                ring[slot + 1] = decodeBuffer[size_t(i) * 2 + 1];
            }
            write += made;
            written += made;
            writeTotal.store(write, std::memory_order_release);
        }
        return written;
    }

    // ---- Consumer ----

    // Takes up to `frames` frames out of the ring into `out` (may be null),
    // silence for the rest.
    void consume(int16_t* out, int32_t frames) {
        if (holding.load(std::memory_order_acquire)) {
            if (out) std::memset(out, 0, size_t(frames) * 2 * sizeof(int16_t));
            return;
        }
        const int64_t read = readTotal.load(std::memory_order_relaxed);
        const int64_t ready = writeTotal.load(std::memory_order_acquire) - read;
        const int32_t n = int32_t(std::max<int64_t>(0, std::min<int64_t>(frames, ready)));
        if (out) {
            const int64_t slot = read & (kRingFrames - 1);
            const int64_t first = std::min<int64_t>(n, kRingFrames - slot);
            std::memcpy(out, ring.data() + slot * 2, size_t(first) * 2 * sizeof(int16_t));
            std::memcpy(out + first * 2, ring.data(), size_t(n - first) * 2 * sizeof(int16_t));
            std::memset(out + size_t(n) * 2, 0, size_t(frames - n) * 2 * sizeof(int16_t));
        }
        const uint32_t sequence = clockSequence.load(std::memory_order_relaxed);
        clockSequence.store(sequence + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        lastCallNs.store(std::max<int64_t>(1, steadyNowNs()), std::memory_order_relaxed);
        readTotal.store(read + n, std::memory_order_seq_cst);
        clockSequence.store(sequence + 2, std::memory_order_release);
    }

    // ---- Main thread ----

    // readTotal and the time of the consumer call that stored it.
    void outputClock(int64_t& read, int64_t& callNs) const {
        for (;;) {
            const uint32_t before = clockSequence.load(std::memory_order_acquire);
            read = readTotal.load(std::memory_order_seq_cst);
            callNs = lastCallNs.load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if ((before & 1) == 0 && clockSequence.load(std::memory_order_relaxed) == before) return;
            std::this_thread::yield();
        }
    }

    // The segment that holds ring index `total`. Needs segmentLock.
    const Segment& segmentAt(int64_t total) const {
        for (size_t i = segments.size(); i-- > 1;)
            if (segments[i].total <= total) return segments[i];
        return segments.front();
    }

    // Queues the markers of ring indices up to `upTo`.
    void fireMarkers(int64_t upTo) {
        std::lock_guard<std::mutex> lock(segmentLock);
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
            while (markerCursor < markers.size() && markers[markerCursor].frame <= lastFrame)
                queue.push_back(markers[markerCursor++].name);
            firedTotal = last;
        }
        // Segments wholly before both the reported range and the position
        // are no longer needed.
        const int64_t keepFrom = std::min(firedTotal + 1, upTo);
        while (segments.size() > 1 && segments[1].total <= keepFrom)
            segments.pop_front();
    }

    // Reports the markers the output has passed: those of the frames
    // consumed one output buffer ago. Nothing before the consumer's first
    // call since play or seek.
    void catchUp() {
        if (!playing || lastCallNs.load(std::memory_order_acquire) == 0) return;
        fireMarkers(readTotal.load(std::memory_order_seq_cst) - latency - behindFrames);
    }

    // The ring index being heard now.
    int64_t audibleTotal() const {
        int64_t read, callNs;
        outputClock(read, callNs);
        int64_t t = read - latency;
        if (callNs != 0 && latency > 0) {
            const double elapsed = double(std::max<int64_t>(0, steadyNowNs() - callNs)) * 1e-9;
            t += std::min<int64_t>(int64_t(elapsed * outRate), latency);
        }
        return std::max({t, floorTotal, reportedTotal});
    }
};

namespace {

struct SoundState {
    bool initialised = false;
    bool fixedStep = false;
    bool withoutThreads = false; // forced for tests
    int32_t mixRate = 44100;
    SoundFileCallbacks callbacks{fileOpen, fileClose, fileRead, fileSeek, fileTell};
    AudioOutputInfo output;
    bool outputOpen = false;
    bool muteReported = false;         // the line saying why there is no sound was written since soundInit
    std::vector<MusicStream*> streams; // main thread only
    // The stream the output plays; written by the main thread only.
    std::atomic<MusicStream*> playing{nullptr};
    std::atomic<bool> mixing{false}; // raised by the fill callback while it uses `playing`
    std::string error;
};

SoundState sound;

void mixerFill(int16_t* out, int32_t frames, void*) {
    sound.mixing.store(true, std::memory_order_seq_cst);
    MusicStream* s = sound.playing.load(std::memory_order_seq_cst);
    if (s)
        s->consume(out, frames);
    else
        std::memset(out, 0, size_t(frames) * 2 * sizeof(int16_t));
    sound.mixing.store(false, std::memory_order_seq_cst);
}

MusicStream* playingStream() { return sound.playing.load(std::memory_order_relaxed); }

void attach(MusicStream* s) { sound.playing.store(s, std::memory_order_seq_cst); }

// Once this returns, no fill callback uses the stream that was playing.
void detach() {
    sound.playing.store(nullptr, std::memory_order_seq_cst);
    while (sound.mixing.load(std::memory_order_seq_cst))
        std::this_thread::yield();
}

bool withFeeder() { return platformHasThreads() && !sound.withoutThreads; }

void feederLoop(MusicStream* s) {
    for (;;) {
        int64_t written = 0;
        bool ended;
        {
            std::lock_guard<std::mutex> lock(s->decodeLock);
            if (s->ringRoom(s->writeTotal.load(std::memory_order_relaxed)) >= kDecodeBlock)
                written = s->fillRing(kDecodeBlock);
            ended = s->decoder.ended;
        }
        std::unique_lock<std::mutex> lock(s->feederLock);
        if (written == 0) {
            const auto woken = [s] { return s->feederStop || s->feederKick; };
            if (ended)
                s->feederWake.wait(lock, woken);
            else
                s->feederWake.wait_for(lock, kFeederPoll, woken);
            s->feederKick = false;
        }
        if (s->feederStop) return;
    }
}

void startFeeder(MusicStream* s) {
    s->feederStop = false;
    s->feederKick = false;
    s->feeder = std::thread(feederLoop, s);
}

void kickFeeder(MusicStream* s) {
    if (!s->feeder.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(s->feederLock);
        s->feederKick = true;
    }
    s->feederWake.notify_all();
}

void stopFeeder(MusicStream* s) {
    if (!s->feeder.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(s->feederLock);
        s->feederStop = true;
    }
    s->feederWake.notify_all();
    s->feeder.join();
}

bool isOpen(MusicStream* s) {
    return s && std::find(sound.streams.begin(), sound.streams.end(), s) != sound.streams.end();
}

void stopPlaying(MusicStream* s) {
    if (playingStream() == s) detach();
    s->catchUp();
    stopFeeder(s);
    s->playing = false;
}

std::string cannotPlay(const char* name, const std::string& reason) {
    return std::string("Cannot play the music file \"") + name + "\": " + reason;
}

MusicStream* failOpen(MusicStream* s, const char* name, const std::string& reason) {
    sound.error = cannotPlay(name, reason);
    delete s;
    return nullptr;
}

// Opens the file through the callbacks with this build's decoder. Returns
// null with `why` set when it cannot play.
std::unique_ptr<PcmSource> openSource(const char* name, std::string& why) {
    std::unique_ptr<PcmSource> source = openPcmSource(sound.callbacks, name, why);
    if (!source) return nullptr;
    if (source->channels < 1 || source->sampleRate < 1) {
        why = "the file has no channels or no sample rate";
        return nullptr;
    }
    if (source->frames <= 0) {
        why = "the file holds no sound";
        return nullptr;
    }
    return source;
}

} // namespace

const SoundFileCallbacks& soundFileCallbacks() { return sound.callbacks; }

int32_t soundMixRate() { return sound.initialised ? sound.mixRate : 44100; }

void forceMusicWithoutThreads(bool on) { sound.withoutThreads = on; }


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
    s->outRate = sound.mixRate;
    if (!sound.initialised) return failOpen(s, name, "the sound layer is not initialised");
    std::string why;
    Decoder& d = s->decoder;
    d.source = openSource(name, why);
    if (!d.source) return failOpen(s, name, why);
    s->fileRate = d.source->sampleRate;
    s->fileFrames = d.source->frames;
    d.step = double(s->fileRate) / double(s->outRate);
    d.loop = (mode & MUSIC_LOOP_NORMAL) != 0;
    s->spectrumTable = std::move(d.source->spectrumTable);

    std::vector<MusicMarker> found = d.source->markers;
    int32_t markerRate = 0;
    std::string markerError;
    // Formats other than RIFF WAVE have the markers their source read, if any.
    if (!found.empty() || readMarkersThrough(sound.callbacks, name, found, markerRate, markerError)) {
        for (MusicMarker& m : found)
            s->markers.push_back({int64_t(m.sampleOffset) * s->outRate / s->fileRate, std::move(m.name)});
    }

    std::lock_guard<std::mutex> lock(s->decodeLock);
    if (s->fillRing(kOpenPrefill) == 0) return failOpen(s, name, "no sound could be decoded");
    sound.streams.push_back(s);
    return s;
}

bool readMusicLength(const char* name, double* lengthMs, std::string* error) {
    if (!name) name = "";
    std::string why;
    const std::unique_ptr<PcmSource> source = openSource(name, why);
    if (!source) {
        if (error) *error = cannotPlay(name, why);
        return false;
    }
    if (lengthMs) *lengthMs = double(source->frames) * 1000.0 / double(source->sampleRate);
    return true;
}

bool musicHasMarker(MusicStream* s, const char* name) {
    if (!isOpen(s) || !name) return false;
    for (const TimedMarker& m : s->markers)
        if (m.name == name) return true;
    return false;
}

bool setMusicSyncCallback(MusicStream* s, MusicSyncCallback callback, void* user) {
    if (!s) return false;
    s->callback = callback;
    s->user = user;
    return true;
}

int32_t playMusicStream(int32_t, MusicStream* s) {
    if (!isOpen(s)) return -1;
    if (s->playing) return 0;
    if (MusicStream* current = playingStream()) stopPlaying(current);
    s->latency = sound.fixedStep ? 0 : sound.output.bufferFrames;
    s->lastCallNs.store(0, std::memory_order_relaxed);
    s->fixedFrames = 0;
    s->fixedMs = 0.0;
    s->playing = true;
    if (!sound.fixedStep && withFeeder()) startFeeder(s);
    attach(s);
    return 0;
}

namespace {

// The music time of a ring index.
int32_t msAtTotal(MusicStream* s, int64_t total) {
    std::lock_guard<std::mutex> lock(s->segmentLock);
    const Segment& segment = s->segmentAt(total);
    const int64_t frame = segment.frame + (total - segment.total);
    return int32_t(frame * 1000 / s->outRate);
}

} // namespace

int32_t musicStreamTime(MusicStream* s) {
    if (!isOpen(s)) return 0;
    s->catchUp();
    const int64_t t = std::max(s->audibleTotal() - s->behindFrames, s->reportedTotal);
    s->reportedTotal = t;
    return msAtTotal(s, t);
}

int32_t musicStreamTimeHeard(MusicStream* s) { return isOpen(s) ? msAtTotal(s, s->audibleTotal()) : 0; }

bool seekMusicStream(MusicStream* s, int32_t positionMs) {
    if (!isOpen(s)) return false;
    int64_t frame = int64_t(std::max(positionMs, 0)) * s->outRate / 1000;
    const int64_t fileFrames = s->fileFrames < (int64_t(1) << 40) ? s->fileFrames : 0; // unknown: huge
    const int64_t length = fileFrames * s->outRate / s->fileRate;
    if (length > 0 && frame >= length) frame = s->decoder.loop ? frame % length : length;

    // The ring restarts at the frames consumed so far: the callback must not
    // take frames meanwhile.
    const bool attached = playingStream() == s;
    if (attached) detach();
    s->catchUp();
    {
        std::lock_guard<std::mutex> decode(s->decodeLock);
        const int64_t read = s->readTotal.load(std::memory_order_relaxed);
        s->writeTotal.store(read, std::memory_order_relaxed);
        {
            std::lock_guard<std::mutex> lock(s->segmentLock);
            while (s->segments.size() > 1 && s->segments.back().total >= read)
                s->segments.pop_back();
            const Segment start{read, frame};
            if (s->segments.back().total >= read)
                s->segments.back() = start;
            else
                s->segments.push_back(start);
        }
        s->floorTotal = read;
        s->reportedTotal = read;
        s->firedTotal = read - 1;
        s->lastCallNs.store(0, std::memory_order_relaxed);
        s->decoder.seekOutputFrame(frame);
        s->fillRing(kSeekPrefill);
    }
    if (attached) attach(s);
    kickFeeder(s);
    return true;
}

void closeMusicStream(MusicStream* s) {
    if (!isOpen(s)) return;
    stopPlaying(s);
    sound.streams.erase(std::find(sound.streams.begin(), sound.streams.end(), s));
    if (musicStream == s) musicStream = nullptr;
    delete s;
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
        if (!isOpen(s)) continue; // closed by an earlier stream's callback
        s->catchUp();
        std::vector<std::string> names;
        names.swap(s->queue);
        for (const std::string& name : names) {
            // A callback may close the stream or replace its callback.
            if (!isOpen(s)) break;
            if (s->callback) s->callback(s, name.c_str(), int32_t(name.size()), s->user);
        }
    }
}

void postMusicMarker(MusicStream* s, const char* name) {
    if (!isOpen(s) || !name) return;
    s->queue.emplace_back(name);
}

void pumpMusicDecoding() {
    MusicStream* s = playingStream();
    if (!s || sound.fixedStep || s->feeder.joinable()) return;
    std::lock_guard<std::mutex> lock(s->decodeLock);
    s->fillRing(kRingFrames);
    // Held from when the ring runs dry for want of bytes until it holds a
    // few seconds again, so that the sound does not stutter in between.
    const int64_t ready =
        s->writeTotal.load(std::memory_order_relaxed) - s->readTotal.load(std::memory_order_relaxed);
    const bool holding = s->holding.load(std::memory_order_relaxed);
    if (!holding && s->decoder.waiting && ready < kOutputBufferFrames)
        s->holding.store(true, std::memory_order_release);
    else if (holding && (!s->decoder.waiting || ready >= kResumeFrames))
        s->holding.store(false, std::memory_order_release);
}

bool musicWaitsForData() {
    MusicStream* s = playingStream();
    return s && s->holding.load(std::memory_order_relaxed);
}

void setMusicFixedStep(bool on) { sound.fixedStep = on; }

void setMusicTimeBehind(int32_t behindMs) {
    for (MusicStream* s : sound.streams)
        if (isOpen(s)) s->behindFrames = int64_t(std::max(behindMs, 0)) * s->outRate / 1000;
}

void endMusicFixedStep() {
    if (!sound.fixedStep) return;
    sound.fixedStep = false;
    if (!sound.initialised) return;
    openOutput();
    if (MusicStream* s = playingStream()) {
        // What fixed-step play passed is reported before the latency
        // changes. With the latency the audible index falls one buffer
        // back; the floor keeps the position from going backwards.
        s->catchUp();
        s->latency = sound.output.bufferFrames;
        s->floorTotal = s->readTotal.load(std::memory_order_relaxed);
        s->lastCallNs.store(0, std::memory_order_relaxed);
        if (withFeeder()) startFeeder(s);
    }
    if (sound.outputOpen) startAudioOutput();
}

bool musicFixedStep() { return sound.fixedStep; }

void advanceMusicFixedStep(float ms) {
    MusicStream* s = playingStream();
    // With an output open its callback is the consumer.
    if (!sound.fixedStep || sound.outputOpen || !s || ms <= 0.0f) return;
    std::lock_guard<std::mutex> decode(s->decodeLock);
    s->fixedMs += double(ms);
    const int64_t target = std::llround(s->fixedMs * s->outRate / 1000.0);
    int64_t due = target - s->fixedFrames;
    s->fixedFrames = target;
    while (due > 0) {
        const int32_t chunk = int32_t(std::min<int64_t>(due, kDecodeBlock));
        const int64_t ready =
            s->writeTotal.load(std::memory_order_relaxed) - s->readTotal.load(std::memory_order_relaxed);
        if (ready < chunk) s->fillRing(kRingFrames);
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
    if (MusicStream* s = playingStream()) info.framesConsumed = s->readTotal.load(std::memory_order_seq_cst);
    return info;
}

bool copyPlayingWindow(float* mono) {
    MusicStream* s = playingStream();
    if (!s) return false;
    const int64_t first = s->audibleTotal() - kSpectrumSize;
    // The pin keeps the producer off these slots from here on; the load of
    // readTotal after it bounds what a producer that missed it can reach.
    const int64_t pinned = std::max<int64_t>(first, 0);
    s->pinnedTotal.store(pinned, std::memory_order_seq_cst);
    const int64_t read = s->readTotal.load(std::memory_order_seq_cst);
    const int64_t oldest = std::max(pinned, read - kHistoryFrames);
    for (int32_t i = 0; i < kSpectrumSize; ++i) {
        const int64_t total = first + i;
        if (total < oldest || total >= read) {
            mono[i] = 0.0f;
            continue;
        }
        const size_t slot = size_t(total & (kRingFrames - 1)) * 2;
        mono[i] = (float(s->ring[slot]) + float(s->ring[slot + 1])) * (1.0f / 65536.0f);
    }
    s->pinnedTotal.store(INT64_MAX, std::memory_order_release);
    return true;
}

int32_t copyPlayingTableBins(float* bins) {
    MusicStream* s = playingStream();
    if (!s) return 0;
    const SpectrumTable& table = s->spectrumTable;
    if (table.values.empty() || table.rate != s->outRate) return 0;
    const int64_t end = s->audibleTotal();
    int64_t frame = 0;
    {
        std::lock_guard<std::mutex> lock(s->segmentLock);
        const Segment& segment = s->segmentAt(end);
        // Before the first segment's start the ring holds silence, as the
        // table's first entries do; another segment's frames are not the
        // music's own before this one.
        const bool fromStart = segment.total == 0 && segment.frame == 0;
        if (end - segment.total < kSpectrumSize && !fromStart) return 0;
        frame = segment.frame + (end - segment.total);
    }
    const int64_t entry = (frame + table.stepFrames / 2) / table.stepFrames;
    if (entry >= table.entries()) return 0;
    std::memcpy(bins, table.values.data() + entry * table.bins, size_t(table.bins) * sizeof(float));
    return table.bins;
}
