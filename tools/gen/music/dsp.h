// Signal building blocks of the music generator: band-limited oscillators,
// a state-variable filter and small helpers. All rates are per sample at
// SAMPLE_RATE.
#pragma once

#include <cmath>

#include "tools/gen/music/music_gen.h"

namespace musicgen {

constexpr double PI = 3.14159265358979323846;
constexpr double TWO_PI = 2.0 * PI;

// Per-sample factor of an exponential decay with time constant tauSec.
inline float decayFactor(double tauSec) { return float(std::exp(-1.0 / (tauSec * SAMPLE_RATE))); }

// Correction of a unit step at phase t for a phase increment dt (PolyBLEP).
inline double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// Phase in cycles, 0 .. <1.
struct Phasor {
    double phase = 0;
    double inc = 0; // cycles per sample
    void setHz(double hz) { inc = hz / SAMPLE_RATE; }
    void advance() {
        phase += inc;
        if (phase >= 1.0) phase -= 1.0;
    }
};

// Band-limited sawtooth, -1..1.
struct Saw : Phasor {
    float next() {
        double v = 2.0 * phase - 1.0 - polyBlep(phase, inc);
        advance();
        return float(v);
    }
};

// Band-limited square, -1..1.
struct Square : Phasor {
    float next() {
        double v = phase < 0.5 ? 1.0 : -1.0;
        v += polyBlep(phase, inc);
        double shifted = phase + 0.5;
        if (shifted >= 1.0) shifted -= 1.0;
        v -= polyBlep(shifted, inc);
        advance();
        return float(v);
    }
};

struct Sine : Phasor {
    float next() {
        float v = float(std::sin(TWO_PI * phase));
        advance();
        return v;
    }
};

// Topology-preserving state-variable filter (trapezoidal integration):
// stable under fast cutoff changes. q of 0.707 is flat.
struct Svf {
    float ic1 = 0, ic2 = 0;
    float a1 = 1, a2 = 0, a3 = 0, k = 1.414f;

    void set(double cutoffHz, double q) {
        if (cutoffHz < 10.0) cutoffHz = 10.0;
        if (cutoffHz > SAMPLE_RATE * 0.45) cutoffHz = SAMPLE_RATE * 0.45;
        double g = std::tan(PI * cutoffHz / SAMPLE_RATE);
        k = float(1.0 / q);
        a1 = float(1.0 / (1.0 + g * (g + k)));
        a2 = float(g * a1);
        a3 = float(g * a2);
    }
    // One sample; writes the low-, band- and high-pass outputs.
    void run(float v0, float& low, float& band, float& high) {
        float v3 = v0 - ic2;
        float v1 = a1 * ic1 + a2 * v3;
        float v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0f * v1 - ic1;
        ic2 = 2.0f * v2 - ic2;
        low = v2;
        band = v1;
        high = v0 - k * v1 - v2;
    }
    float lowpass(float v) {
        float l, b, h;
        run(v, l, b, h);
        return l;
    }
    float bandpass(float v) {
        float l, b, h;
        run(v, l, b, h);
        return b;
    }
    float highpass(float v) {
        float l, b, h;
        run(v, l, b, h);
        return h;
    }
};

// Gate-driven envelope: linear attack, exponential decay to the sustain
// level while the gate is open, exponential release after it.
struct Envelope {
    float level = 0;
    float attackStep = 1;
    float decayMul = 1;
    float sustain = 1;
    float releaseMul = 0.999f;
    int64_t gateFrames = 0;
    int64_t frame = 0;
    bool attacking = true;

    void setup(double attackSec, double decaySec, float sustainLevel, double releaseSec, double gateSec) {
        attackStep = float(1.0 / (attackSec * SAMPLE_RATE + 1.0));
        decayMul = decayFactor(decaySec);
        sustain = sustainLevel;
        releaseMul = decayFactor(releaseSec / 4.0); // to -35 dB within releaseSec
        gateFrames = int64_t(gateSec * SAMPLE_RATE);
    }
    float next() {
        if (frame < gateFrames) {
            if (attacking) {
                level += attackStep;
                if (level >= 1.0f) {
                    level = 1.0f;
                    attacking = false;
                }
            } else {
                level = sustain + (level - sustain) * decayMul;
            }
        } else {
            level *= releaseMul;
        }
        ++frame;
        return level;
    }
    bool finished() const { return frame > gateFrames && level < 1e-4f; }
};

inline float softClip(float x) {
    float a = std::fabs(x);
    if (a <= 0.7f) return x;
    float y = 0.7f + 0.3f * std::tanh((a - 0.7f) / 0.3f);
    return x < 0 ? -y : y;
}

} // namespace musicgen
