// The mixer: starts the score's voices sample-accurately, applies velocity,
// pan and the kick's sidechain, feeds the reverb and the ping-pong delay,
// and runs the master filter, gain and soft clipper.
#include "tools/gen/music/dsp.h"

#include <algorithm>
#include <numeric>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace musicgen {

// Interpolates between breakpoints, which must be in time order, and holds the end values outside
// them; the fallback serves only an empty curve. With points (64, -8) and (66, -9.5), time 65
// gives x = 0.5 and the value -8.75.
double autoValue(const std::vector<AutoPoint>& curve, double timeSec, double fallback) {
    if (curve.empty()) return fallback;
    if (timeSec <= curve.front().timeSec) return curve.front().value;
    if (timeSec >= curve.back().timeSec) return curve.back().value;
    // Finds the first point strictly later than timeSec. The returns above ensure that it is
    // neither the first point nor the end, so the point before it exists, and the divisor below is
    // positive even where two points share a time.
    auto it = std::upper_bound(curve.begin(), curve.end(), timeSec,
                               [](double t, const AutoPoint& p) { return t < p.timeSec; });
    const AutoPoint& b = *it;
    const AutoPoint& a = *(it - 1);
    double x = (timeSec - a.timeSec) / (b.timeSec - a.timeSec);
    return a.value + (b.value - a.value) * x;
}

namespace {

constexpr int BLOCK = 64;

// Schroeder/Moorer reverb of eight damped combs and four all-passes per
// channel; the right channel's delays are 23 samples longer.
class Reverb {
  public:
    Reverb() {
        static const int combs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        static const int allpasses[4] = {556, 441, 341, 225};
        for (int ch = 0; ch < 2; ++ch) {
            // The buffer's size is the delay length, and process() indexes it without a check, so
            // it must be filled before the first frame.
            for (int k = 0; k < 8; ++k)
                comb_[ch][k].buffer.assign(combs[k] + 23 * ch, 0.0f);
            for (int k = 0; k < 4; ++k)
                allpass_[ch][k].buffer.assign(allpasses[k] + 23 * ch, 0.0f);
        }
        predelay_.assign(PREDELAY, 0.0f);
        inputHp_.set(280, 0.7);
    }
    // in: the summed send; writes the wet stereo output.
    void process(float in, float& outL, float& outR) {
        float x = inputHp_.highpass(in);
        // Reading the slot before overwriting it delays the signal by exactly PREDELAY frames.
        float delayed = predelay_[predelayPos_];
        predelay_[predelayPos_] = x;
        if (++predelayPos_ == PREDELAY) predelayPos_ = 0;
        // Scales down for the gain of the combs: a steady input settles at 1 / (1 - 0.86), about
        // 7.1 times its level, in each comb and at about 57 times in the sum of eight.
        float input = delayed * 0.015f;
        float out[2];
        for (int ch = 0; ch < 2; ++ch) {
            float sum = 0;
            for (Comb& c : comb_[ch])
                sum += c.process(input);
            for (Allpass& a : allpass_[ch])
                sum = a.process(sum);
            out[ch] = sum;
        }
        outL = out[0] * 3.0f;
        outR = out[1] * 3.0f;
    }

  private:
    static constexpr int PREDELAY = 882; // 20 ms
    struct Comb {
        std::vector<float> buffer;
        size_t pos = 0;
        float store = 0;
        float process(float in) {
            float out = buffer[pos];
            // The weights add up to 1, so low frequencies keep their level while high ones lose
            // some on each pass. The loop gain is then set by the factor 0.86 alone, which must
            // stay below 1 for the tail to die away.
            store = out * 0.72f + store * 0.28f; // damping
            buffer[pos] = in + store * 0.86f;    // room size
            if (++pos == buffer.size()) pos = 0;
            return out;
        }
    };
    struct Allpass {
        std::vector<float> buffer;
        size_t pos = 0;
        float process(float in) {
            // An impulse of 1 comes out as -1 at once, then as 1, 0.5, 0.25 and so on, one buffer
            // length apart.
            float delayed = buffer[pos];
            buffer[pos] = in + delayed * 0.5f;
            if (++pos == buffer.size()) pos = 0;
            return delayed - in;
        }
    };
    Comb comb_[2][8];
    Allpass allpass_[2][4];
    std::vector<float> predelay_;
    int predelayPos_ = 0;
    Svf inputHp_;
};

// Dotted-eighth ping-pong delay with a darkening feedback path.
class PingPongDelay {
  public:
    PingPongDelay() {
        left_.assign(LENGTH, 0.0f);
        right_.assign(LENGTH, 0.0f);
        lpL_.set(3800, 0.7);
        lpR_.set(3800, 0.7);
        hp_.set(250, 0.7);
    }
    void process(float in, float& outL, float& outR) {
        // Both lines are read before either is written, since each feeds the other. The input
        // enters on the left only: before filtering, its echoes are 1 on the left after 0.375 s,
        // 0.48 on the right after 0.75 s and 0.23 on the left after 1.125 s.
        float dl = left_[pos_];
        float dr = right_[pos_];
        left_[pos_] = hp_.highpass(in) + lpR_.lowpass(dr) * FEEDBACK;
        right_[pos_] = lpL_.lowpass(dl) * FEEDBACK;
        if (++pos_ == LENGTH) pos_ = 0;
        outL = dl;
        outR = dr;
    }

  private:
    static constexpr int LENGTH = 16538; // 0.375 s: a dotted eighth at 120 beats per minute
    static constexpr float FEEDBACK = 0.48f;
    std::vector<float> left_, right_;
    size_t pos_ = 0;
    Svf lpL_, lpR_, hp_;
};

// Gain of ducked voices after a sidechain trigger dt seconds ago.
float duckShape(double dt, float depth) {
    // The dip is a straight 4 ms fall and a half-cosine return. At depth 0.85 the gain is 0.15
    // after 4 ms, 0.575 after 154 ms and 1 again from 304 ms, within the 0.5 s between beats.
    const double attack = 0.004, recover = 0.3;
    double x;
    if (dt < attack)
        x = dt / attack;
    else if (dt < attack + recover)
        x = 0.5 * (1.0 + std::cos(PI * (dt - attack) / recover));
    else
        x = 0;
    return float(1.0 - depth * x);
}

struct ActiveVoice {
    std::unique_ptr<Voice> voice;
    // Points into song.notes, so the song must outlive the voice and its note list must not change
    // during rendering.
    const Note* note;
    int offset; // first frame within the current block
    float gainL, gainR;
};

} // namespace

std::vector<int16_t> renderSong(const Song& song) {
#if defined(__SSE__)
    // Flush denormals: decaying filter and reverb states would otherwise
    // crawl through the slow path.
    _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
    // Sorts indices because the score is composed layer by layer, not in time order. Both the note
    // loop and the trigger list depend on this order, as they only move forward.
    std::vector<size_t> order(song.notes.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return song.notes[a].timeSec < song.notes[b].timeSec; });

    struct Trigger {
        int64_t frame;
        float depth;
    };
    std::vector<Trigger> triggers;
    for (size_t i : order)
        if (song.notes[i].duckDepth > 0)
            triggers.push_back({frameAt(song.notes[i].timeSec), song.notes[i].duckDepth});

    std::vector<int16_t> out(size_t(SONG_FRAMES) * 2);
    std::vector<ActiveVoice> active;
    Reverb reverb;
    PingPongDelay delay;
    Svf masterL, masterR;
    size_t nextNote = 0, nextTrigger = 0;
    // Far enough before the first frame, about 22.7 s, for the duck envelope to be over.
    int64_t lastTrigger = -1000000;
    float lastDepth = 0;

    float voiceL[BLOCK], voiceR[BLOCK], duck[BLOCK];
    float dryL[BLOCK], dryR[BLOCK], revIn[BLOCK], delIn[BLOCK];

    for (int64_t start = 0; start < SONG_FRAMES; start += BLOCK) {
        int n = int(std::min<int64_t>(BLOCK, SONG_FRAMES - start));
        while (nextNote < order.size()) {
            const Note& note = song.notes[order[nextNote]];
            int64_t f = frameAt(note.timeSec);
            if (f >= start + n) break;
            // Equal-power pan: the squares of the two gains add up to 2 before velocity. Centre
            // gives 1 on both sides, hard left about 1.41 and 0.
            double angle = (std::clamp(note.pan, -1.0f, 1.0f) + 1.0) * PI / 4.0;
            ActiveVoice v;
            // The seed follows the note's place in song.notes, not its playing order, so inserting
            // a note in the score changes the seeds of the notes after it.
            v.voice = makeVoice(note, 0x51ED270Bull + order[nextNote] * 7919ull);
            v.note = &note;
            // Lets a note start inside a block: an onset at 0.125 s is frame 5513, which is offset
            // 9 in the block starting at 5504.
            v.offset = int(std::max<int64_t>(0, f - start));
            v.gainL = float(std::cos(angle) * std::sqrt(2.0)) * note.velocity;
            v.gainR = float(std::sin(angle) * std::sqrt(2.0)) * note.velocity;
            active.push_back(std::move(v));
            ++nextNote;
        }
        for (int i = 0; i < n; ++i) {
            int64_t f = start + i;
            // Takes in every trigger up to this frame, so the time since the last one is never
            // negative. Of several on one frame, the last sets the depth.
            while (nextTrigger < triggers.size() && triggers[nextTrigger].frame <= f) {
                lastTrigger = triggers[nextTrigger].frame;
                lastDepth = triggers[nextTrigger].depth;
                ++nextTrigger;
            }
            duck[i] = duckShape(double(f - lastTrigger) / SAMPLE_RATE, lastDepth);
            dryL[i] = dryR[i] = revIn[i] = delIn[i] = 0;
        }
        for (size_t k = 0; k < active.size();) {
            ActiveVoice& v = active[k];
            // Voices add to what they are given, so the scratch buffers must be cleared for each
            // one; this also silences the frames before a new note's offset.
            std::fill(voiceL, voiceL + n, 0.0f);
            std::fill(voiceR, voiceR + n, 0.0f);
            bool alive = v.voice->render(voiceL + v.offset, voiceR + v.offset, n - v.offset);
            v.offset = 0;
            const Note& note = *v.note;
            for (int i = 0; i < n; ++i) {
                // Ducking comes before the sends, so a ducked note also feeds less into the reverb
                // and delay.
                float d = note.ducked ? duck[i] : 1.0f;
                float l = voiceL[i] * v.gainL * d;
                float r = voiceR[i] * v.gainR * d;
                dryL[i] += l;
                dryR[i] += r;
                float mono = 0.5f * (l + r);
                revIn[i] += mono * note.reverb;
                delIn[i] += mono * note.delay;
            }
            if (alive) {
                ++k;
            } else {
                // Moves the last voice into the free place and leaves k as it is, so that the
                // moved voice is rendered next. The finished voice's last frames are already
                // mixed.
                active[k] = std::move(active.back());
                active.pop_back();
            }
        }
        double t0 = double(start) / SAMPLE_RATE;
        double t1 = double(start + n) / SAMPLE_RATE;
        double cutoff = autoValue(song.masterCutoff, t0, 20000.0);
        masterL.set(cutoff, 0.707);
        masterR.set(cutoff, 0.707);
        // Converts dB to linear gain, -8 dB being about 0.4. The gain at t1 is the next block's
        // g0, so the ramp across the block joins up without a step; the cutoff is set once per
        // block.
        float g0 = float(std::pow(10.0, autoValue(song.masterGainDb, t0, 0.0) / 20.0));
        float g1 = float(std::pow(10.0, autoValue(song.masterGainDb, t1, 0.0) / 20.0));
        for (int i = 0; i < n; ++i) {
            float dl, dr, rl, rr;
            // The delay runs first because part of its output goes into the reverb.
            delay.process(delIn[i], dl, dr);
            reverb.process(revIn[i] + 0.25f * (dl + dr), rl, rr);
            float l = dryL[i] + rl + 0.55f * dl;
            float r = dryR[i] + rr + 0.55f * dr;
            float g = g0 + (g1 - g0) * float(i) / float(n);
            // Clipping comes last, after filter and gain, because the 16-bit conversion below
            // needs values within -1 to 1.
            l = softClip(masterL.lowpass(l) * g);
            r = softClip(masterR.lowpass(r) * g);
            size_t o = size_t(start + i) * 2;
            out[o] = int16_t(std::lrint(l * 32767.0f));
            out[o + 1] = int16_t(std::lrint(r * 32767.0f));
        }
    }
    return out;
}

} // namespace musicgen
