// The instruments. Each voice renders one note at unit scale, centred;
// the mixer applies velocity, pan, sidechain and sends.
#include "tools/gen/music/dsp.h"

#include <algorithm>

namespace musicgen {

// Turns notes into voice objects that synthesise them block by block. makeVoice picks the class by
// instrument; its constructor converts the note into per-sample factors, and render then adds n
// samples onto left and right and returns whether the voice still has sound to give. Phases,
// filters and envelopes carry over between calls, so blocks must be rendered in order into buffers
// that already hold valid values. The seed fixes random phases and noise, so the same note and
// seed repeat exactly. Pitched voices use midiToHz, where 69 gives 440 Hz and 81 gives 880.
float midiToHz(float midi) { return float(440.0 * std::pow(2.0, (midi - 69.0) / 12.0)); }

namespace {

// Setting a filter costs a tangent, so swept voices do it once per 16 samples. They count frames
// across render calls, which keeps the spacing independent of the block size.
constexpr int FILTER_UPDATE = 16; // samples between recomputed filter coefficients

// Pitch-swept sine with a held, then decaying body, a noise click and soft
// saturation. The hard variant keeps most of its energy at 50-60 Hz and
// is gone before the next beat so that each kick forms its own peak.
class KickVoice : public Voice {
  public:
    KickVoice(const Note& note, uint64_t seed) : rng_(seed) {
        struct Shape {
            float startHz, endHz, pitchTau, attackSec, holdSec, ampTau, click, drive;
        };
        static const Shape shapes[] = {
            {115, 57, 0.030f, 0.001f, 0.010f, 0.15f, 0.10f, 1.3f},  // soft
            {150, 55, 0.028f, 0.001f, 0.025f, 0.18f, 0.20f, 1.8f},  // medium
            {150, 54, 0.012f, 0.008f, 0.020f, 0.045f, 0.30f, 2.6f}, // hard
            {70, 44, 0.050f, 0.004f, 0.030f, 0.20f, 0.00f, 1.1f},   // sub pulse
        };
        // Variants outside the table take the nearest row: -1 plays the soft kick and 7 the sub
        // pulse.
        const Shape& s = shapes[std::clamp(note.variant, 0, 3)];
        endHz_ = s.endHz;
        sweepHz_ = s.startHz - s.endHz;
        pitchMul_ = decayFactor(s.pitchTau);
        // At least one frame, because render divides by this count.
        attackFrames_ = std::max(1, int(s.attackSec * SAMPLE_RATE));
        // Counted from the start of the note, so the attack is included and the decay begins only
        // after both.
        holdFrames_ = attackFrames_ + int64_t(s.holdSec * SAMPLE_RATE);
        ampMul_ = decayFactor(s.ampTau);
        click_ = s.click;
        clickMul_ = decayFactor(0.004);
        drive_ = s.drive;
        // Brings the saturated body back to a peak of 1 whatever the drive. For the soft kick
        // tanh(1.3) is 0.86, so the factor is 1.16.
        driveNorm_ = 1.0f / std::tanh(drive_);
        endFrame_ = int64_t(note.lengthSec * SAMPLE_RATE);
        clickFilter_.set(3000, 0.7);
    }

    bool render(float* left, float* right, int n) override {
        for (int i = 0; i < n; ++i) {
            float hz = endHz_ + sweepHz_;
            sweepHz_ *= pitchMul_;
            phase_ += hz / SAMPLE_RATE;
            if (phase_ >= 1.0) phase_ -= 1.0;
            float env = amp_;
            // The +1 makes the ramp start above zero and reach exactly 1 on the last attack frame.
            if (frame_ < attackFrames_) env *= float(frame_ + 1) / float(attackFrames_);
            if (frame_ >= holdFrames_) amp_ *= ampMul_;
            float fade = 1.0f;
            // The gain falls linearly to 0 at endFrame_. The lower bound matters when a block runs
            // past the end: the remaining samples stay silent instead of turning negative. A note
            // shorter than FADE starts already partly faded.
            if (frame_ > endFrame_ - FADE) fade = std::max(0.0f, float(endFrame_ - frame_) / FADE);
            // The envelope sits inside the tanh, so the loud start is saturated and the sound
            // turns into a cleaner sine as it decays.
            float body = std::tanh(drive_ * env * float(std::sin(TWO_PI * phase_))) * driveNorm_;
            // The click bypasses the body's envelope and fades on its own 4 ms time constant, so a
            // slow attack does not dull it.
            float click = clickFilter_.highpass(rng_.bipolar()) * click_;
            click_ *= clickMul_;
            float v = (body + click) * fade;
            left[i] += v;
            right[i] += v;
            ++frame_;
        }
        // Ends at the note length or once the body is 80 dB down, about 9.2 time constants after
        // the hold. For the hard kick that is 0.028 + 9.2 * 0.045, or roughly 0.44 s.
        return frame_ < endFrame_ && amp_ > 1e-4f;
    }

  private:
    static constexpr int FADE = 441; // samples of fade before the forced end
    Rng rng_;
    double phase_ = 0.25; // starts at the sine's crest after the attack ramp
    float endHz_, sweepHz_, pitchMul_, amp_ = 1.0f, ampMul_, click_, clickMul_, drive_, driveNorm_;
    int attackFrames_;
    int64_t holdFrames_, endFrame_, frame_ = 0;
    Svf clickFilter_;
};

// Tuned body plus band-limited noise.
class SnareVoice : public Voice {
  public:
    // The note is ignored, so snares differ only by their seed; length, tone and variant have no
    // effect.
    SnareVoice(const Note&, uint64_t seed) : rng_(seed) {
        hp_.set(1400, 0.7);
        lp_.set(9000, 0.7);
        toneMul_ = decayFactor(0.045);
        noiseMul_ = decayFactor(0.11);
        sweepMul_ = decayFactor(0.02);
    }
    bool render(float* left, float* right, int n) override {
        for (int i = 0; i < n; ++i) {
            // The pitch drops from 275 Hz to 185 Hz with a 20 ms time constant, and the second
            // partial follows at 1.75 times that.
            float hz = 185.0f + sweep_;
            sweep_ *= sweepMul_;
            phaseA_ += hz / SAMPLE_RATE;
            phaseB_ += 1.75 * hz / SAMPLE_RATE;
            float tone = float(std::sin(TWO_PI * phaseA_) + 0.5 * std::sin(TWO_PI * phaseB_)) * toneAmp_;
            toneAmp_ *= toneMul_;
            float noise = lp_.lowpass(hp_.highpass(rng_.bipolar())) * noiseAmp_;
            noiseAmp_ *= noiseMul_;
            // A 30-frame ramp keeps the noise from starting with a hard step.
            float a = frame_ < 30 ? float(frame_ + 1) / 30 : 1.0f;
            float v = (0.55f * tone + 0.9f * noise) * a;
            left[i] += v;
            right[i] += v;
            ++frame_;
        }
        if (phaseA_ > 1e6) phaseA_ -= 1e6;
        // The noise decays slower than the tone (0.11 s against 0.045 s), so it alone decides the
        // end, after about 1 s.
        return noiseAmp_ > 1e-4f;
    }

  private:
    Rng rng_;
    Svf hp_, lp_;
    double phaseA_ = 0, phaseB_ = 0;
    float sweep_ = 90, sweepMul_, toneAmp_ = 1, toneMul_, noiseAmp_ = 1, noiseMul_;
    int64_t frame_ = 0;
};

// A few quick noise bursts followed by a short tail, band-passed.
class ClapVoice : public Voice {
  public:
    ClapVoice(const Note& note, uint64_t seed) : rng_(seed) {
        // A tone of 0.5 centres the band at 1100 Hz, and a tone of 1 at 1650 Hz.
        bp_.set(1100.0 * (0.5 + note.tone), 1.6);
        hp_.set(500, 0.7);
        burstMul_ = decayFactor(0.0035);
        tailMul_ = decayFactor(0.085);
    }
    bool render(float* left, float* right, int n) override {
        for (int i = 0; i < n; ++i) {
            int64_t f = frame_;
            float env;
            if (f < BURSTS * SPACING) {
                // Restarts the burst at frames 0, 420, 840 and 1260; from frame 1680 on the tail
                // takes over at 0.75.
                if (f % SPACING == 0) burst_ = 1.0f;
                env = burst_;
                burst_ *= burstMul_;
            } else {
                env = tail_ * 0.75f;
                tail_ *= tailMul_;
            }
            float v = hp_.highpass(bp_.bandpass(rng_.bipolar())) * env * 2.2f;
            left[i] += v;
            right[i] += v;
            ++frame_;
        }
        // tail_ stays at 1 during the bursts, so the voice cannot end before its tail has played.
        return tail_ > 1e-4f;
    }

  private:
    static constexpr int BURSTS = 4;
    static constexpr int SPACING = 420; // samples between bursts
    Rng rng_;
    Svf bp_, hp_;
    float burst_ = 0, burstMul_, tail_ = 1, tailMul_;
    int64_t frame_ = 0;
};

// Six detuned square waves (a classic metallic cluster) plus noise, high-passed.
class HatVoice : public Voice {
  public:
    HatVoice(const Note& note, uint64_t seed) : rng_(seed) {
        static const double ratios[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
        for (int k = 0; k < 6; ++k) {
            inc_[k] = ratios[k] * 1.6 / SAMPLE_RATE;
            // These draws come from the same generator as the noise, so adding or removing one
            // also changes the noise that a given seed yields.
            phase_[k] = rng_.unit();
        }
        bp_.set(9000 + 2500 * note.tone, 0.9);
        hp_.set(6500 + 1500 * note.tone, 0.7);
        // The length is a decay time constant here, not a gate. Rendering goes on until 3e-4,
        // about 8.1 time constants, so a length of 0.05 s sounds for about 0.4 s.
        mul_ = decayFactor(note.lengthSec);
    }
    bool render(float* left, float* right, int n) override {
        for (int i = 0; i < n; ++i) {
            float metal = 0;
            for (int k = 0; k < 6; ++k) {
                phase_[k] += inc_[k];
                if (phase_[k] >= 1.0) phase_[k] -= 1.0;
                // The six squares add up to between -6 and 6, which the 0.18 below scales to about
                // the size of one oscillator.
                metal += phase_[k] < 0.5 ? 1.0f : -1.0f;
            }
            float x = metal * 0.18f + rng_.bipolar() * 0.8f;
            float a = frame_ < 20 ? float(frame_ + 1) / 20 : 1.0f;
            // Some of the unfiltered mix is added around the band-pass to widen the sound before
            // the high-pass removes its low end.
            float v = hp_.highpass(bp_.bandpass(x) + 0.3f * x) * amp_ * a * 2.0f;
            amp_ *= mul_;
            left[i] += v;
            right[i] += v;
            ++frame_;
        }
        return amp_ > 3e-4f;
    }

  private:
    Rng rng_;
    double phase_[6], inc_[6];
    Svf bp_, hp_;
    float amp_ = 1, mul_;
    int64_t frame_ = 0;
};

// Wide, bright, long noise wash.
class CrashVoice : public Voice {
  public:
    // The altered seed gives the right channel its own noise, which makes the wash wide. The
    // metallic part is shared by both sides and stays centred.
    CrashVoice(const Note& note, uint64_t seed) : rngL_(seed), rngR_(seed ^ 0x5A5A5A5Aull) {
        static const double ratios[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
        // The squares run from about 636 Hz to 2480 Hz. Their phases start at 0, so this part is
        // the same for each crash and only the noise varies.
        for (int k = 0; k < 6; ++k)
            inc_[k] = ratios[k] * 3.1 / SAMPLE_RATE;
        for (Svf* f : {&hpL_, &hpR_})
            f->set(4200, 0.6);
        for (Svf* f : {&lpL_, &lpR_})
            f->set(14000, 0.6);
        // As with the hat, the length is the decay time constant; the voice lasts about 9.2 times
        // as long.
        mul_ = decayFactor(note.lengthSec);
    }
    bool render(float* left, float* right, int n) override {
        for (int i = 0; i < n; ++i) {
            float metal = 0;
            for (int k = 0; k < 6; ++k) {
                phase_[k] += inc_[k];
                if (phase_[k] >= 1.0) phase_[k] -= 1.0;
                metal += phase_[k] < 0.5 ? 1.0f : -1.0f;
            }
            float a = frame_ < 60 ? float(frame_ + 1) / 60 : 1.0f;
            float env = amp_ * a;
            amp_ *= mul_;
            float l = lpL_.lowpass(hpL_.highpass(rngL_.bipolar() + metal * 0.1f));
            float r = lpR_.lowpass(hpR_.highpass(rngR_.bipolar() + metal * 0.1f));
            left[i] += l * env;
            right[i] += r * env;
            ++frame_;
        }
        return amp_ > 1e-4f;
    }

  private:
    Rng rngL_, rngR_;
    double phase_[6] = {}, inc_[6];
    Svf hpL_, hpR_, lpL_, lpR_;
    float amp_ = 1, mul_;
    int64_t frame_ = 0;
};

// Mono bass: saws through a 24 dB low-pass with an envelope, plus a sine sub.
class BassVoice : public Voice {
  public:
    BassVoice(const Note& note, uint64_t seed) : variant_(note.variant) {
        Rng rng(seed);
        double hz = midiToHz(note.pitch);
        sawA_.setHz(hz);
        // The detuning is about 14 cents for variant 1 and 6 cents otherwise. At 55 Hz the two
        // saws then beat at 0.43 Hz or 0.19 Hz.
        sawB_.setHz(hz * (variant_ == 1 ? 1.0079 : 1.0035));
        sawA_.phase = rng.unit();
        sawB_.phase = rng.unit();
        sub_.setHz(hz);
        // baseHz_ is the cutoff the filter settles at and envHz_ the amount added at the start.
        // Variants other than 1 and 2 use the default.
        switch (variant_) {
        case 1: // reese: slow, wide, sustained
            env_.setup(0.02, 0.5, 0.85f, note.releaseSec, note.lengthSec);
            baseHz_ = 300;
            envHz_ = 900 * note.tone;
            filterMul_ = decayFactor(0.5);
            subLevel_ = 0.5f;
            break;
        case 2: // distorted stab
            // With a sustain of 0 the stab dies away under an open gate, yet the voice still runs
            // until the gate has closed.
            env_.setup(0.002, 0.35, 0.0f, note.releaseSec, note.lengthSec);
            baseHz_ = 220;
            envHz_ = 5000 * note.tone;
            filterMul_ = decayFactor(0.18);
            subLevel_ = 0.9f;
            drive_ = 3.0f;
            break;
        default: // round
            env_.setup(0.003, 0.25, 0.7f, note.releaseSec, note.lengthSec);
            baseHz_ = 160;
            envHz_ = 2200 * note.tone;
            filterMul_ = decayFactor(0.09);
            subLevel_ = 0.6f;
            break;
        }
    }
    bool render(float* left, float* right, int n) override {
        for (int i = 0; i < n; ++i) {
            // The counter starts at 0, so both filters are set before the first sample passes
            // through them.
            if (counter_++ % FILTER_UPDATE == 0) {
                // For the default variant with a tone of 0.5 the cutoff falls from 160 + 1100 =
                // 1260 Hz towards 160 Hz.
                double fc = baseHz_ + envHz_ * filterEnv_;
                f1_.set(fc, 0.9);
                f2_.set(fc, 0.6);
            }
            filterEnv_ *= filterMul_;
            float saw = sawA_.next() + 0.7f * sawB_.next();
            float v = f2_.lowpass(f1_.lowpass(saw * 0.55f)) + subLevel_ * sub_.next();
            v *= env_.next();
            // A drive of 0 means no distortion and also avoids the division. With a drive of 3 the
            // output stays within 1.6 / 3, about 0.53.
            if (drive_ > 0) v = std::tanh(drive_ * v) / drive_ * 1.6f;
            left[i] += v;
            right[i] += v;
        }
        return !env_.finished();
    }

  private:
    int variant_;
    Saw sawA_, sawB_;
    Sine sub_;
    Svf f1_, f2_;
    Envelope env_;
    double baseHz_ = 200, envHz_ = 1000;
    float filterEnv_ = 1, filterMul_ = 0.999f, subLevel_ = 0.5f, drive_ = 0;
    int64_t counter_ = 0;
};

// Three detuned saws spread across the stereo field, low-passed with a
// cutoff gliding from tone to tone2 over the gate and a slow wobble.
class PadVoice : public Voice {
  public:
    PadVoice(const Note& note, uint64_t seed) {
        Rng rng(seed);
        double hz = midiToHz(note.pitch);
        static const double detune[3] = {-0.11, 0.0, 0.12}; // semitones
        for (int k = 0; k < 3; ++k) {
            saw_[k].setHz(hz * std::pow(2.0, detune[k] / 12.0));
            saw_[k].phase = rng.unit();
        }
        // The sustain of 1 leaves the decay time without effect: after the attack the level holds
        // until the gate closes.
        env_.setup(note.attackSec, 1.0, 1.0f, note.releaseSec, note.lengthSec);
        startHz_ = note.tone;
        endHz_ = note.tone2;
        // At least one frame, since render divides by it to find the position in the glide.
        gateFrames_ = std::max<int64_t>(1, int64_t(note.lengthSec * SAMPLE_RATE));
        // Wobble phase and rate are both drawn from the seed, so pads with different seeds drift
        // out of step with each other.
        lfoPhase_ = rng.unit();
        lfoInc_ = (0.09 + 0.08 * rng.unit()) / SAMPLE_RATE;
    }
    bool render(float* left, float* right, int n) override {
        for (int i = 0; i < n; ++i) {
            if (frame_ % FILTER_UPDATE == 0) {
                double x = std::min(1.0, double(frame_) / double(gateFrames_));
                // The glide is geometric, so each octave takes equal time: from 200 Hz to 3200 Hz
                // it passes 800 Hz halfway. Both tones must be above 0. x stops at 1, so the
                // release keeps the final cutoff.
                double fc = startHz_ * std::pow(endHz_ / startHz_, x);
                fc *= 1.0 + 0.18 * std::sin(TWO_PI * lfoPhase_);
                fl_.set(fc, 0.75);
                fr_.set(fc * 1.03, 0.75);
            }
            lfoPhase_ += lfoInc_;
            if (lfoPhase_ >= 1.0) lfoPhase_ -= 1.0;
            float a = saw_[0].next(), b = saw_[1].next(), c = saw_[2].next();
            float e = env_.next() * 0.3f;
            // The outer saws swap weights between the channels while the middle one is equal in
            // both, which spreads the sound without shifting its balance.
            left[i] += fl_.lowpass(a + 0.7f * b + 0.3f * c) * e;
            right[i] += fr_.lowpass(c + 0.7f * b + 0.3f * a) * e;
            ++frame_;
        }
        return !env_.finished();
    }

  private:
    Saw saw_[3];
    Svf fl_, fr_;
    Envelope env_;
    double startHz_, endHz_, lfoPhase_, lfoInc_;
    int64_t gateFrames_, frame_ = 0;
};

// Plucked saw/square with a snapping filter; the glitch variant holds each
// sample for several frames and coarsens it to few levels.
class PluckVoice : public Voice {
  public:
    PluckVoice(const Note& note, uint64_t seed) : crush_(note.variant == 1) {
        Rng rng(seed);
        double hz = midiToHz(note.pitch);
        saw_.setHz(hz);
        square_.setHz(hz * 1.005);
        saw_.phase = rng.unit();
        square_.phase = rng.unit();
        env_.setup(0.0015, crush_ ? 0.09 : 0.32, 0.0f, note.releaseSec, note.lengthSec);
        envHz_ = 400 + 5200 * note.tone;
        filterMul_ = decayFactor(crush_ ? 0.05 : 0.13);
        // Drawn for plain plucks too, though only the glitch variant reads it. It must not be 0,
        // because render takes a remainder by it.
        hold_ = 3 + int(rng.next() % 6);
    }
    bool render(float* left, float* right, int n) override {
        for (int i = 0; i < n; ++i) {
            // With a tone of 0.5 the cutoff starts at 250 + 3000 = 3250 Hz and snaps down towards
            // 250 Hz.
            if (frame_ % FILTER_UPDATE == 0) filter_.set(250 + envHz_ * filterEnv_, 1.3);
            filterEnv_ *= filterMul_;
            float x = 0.6f * saw_.next() + 0.4f * square_.next();
            float v = filter_.lowpass(x) * env_.next() * 0.8f;
            if (crush_) {
                // Rounds to steps of 1/12, so 0.30 becomes 4/12 = 0.33. It follows the envelope,
                // so levels under 1/24 become 0 and the tail breaks off into silence.
                if (frame_ % hold_ == 0) held_ = std::round(v * 12.0f) / 12.0f;
                v = held_;
            }
            left[i] += v;
            right[i] += v;
            ++frame_;
        }
        return !env_.finished();
    }

  private:
    bool crush_;
    Saw saw_;
    Square square_;
    Svf filter_;
    Envelope env_;
    double envHz_;
    float filterEnv_ = 1, filterMul_, held_ = 0;
    int hold_;
    int64_t frame_ = 0;
};

// Two detuned saws and a sub-octave square, with delayed vibrato.
class LeadVoice : public Voice {
  public:
    LeadVoice(const Note& note, uint64_t seed) {
        Rng rng(seed);
        hz_ = midiToHz(note.pitch);
        sawA_.phase = rng.unit();
        sawB_.phase = rng.unit();
        env_.setup(0.008, 0.4, 0.75f, note.releaseSec, note.lengthSec);
        baseHz_ = 900 + 2600 * note.tone;
        filterMul_ = decayFactor(0.2);
    }
    bool render(float* left, float* right, int n) override {
        for (int i = 0; i < n; ++i) {
            // The oscillators get their frequencies only here, not in the constructor, so frame 0
            // must pass through this block.
            if (frame_ % FILTER_UPDATE == 0) {
                double t = double(frame_) / SAMPLE_RATE;
                // Vibrato is absent for the first 0.22 s and reaches full depth at 0.62 s; at 0.42
                // s it is half, 0.09 semitones.
                double depth = std::clamp((t - 0.22) / 0.4, 0.0, 1.0) * 0.18; // semitones
                double hz = hz_ * std::pow(2.0, depth * std::sin(TWO_PI * 5.3 * t) / 12.0);
                // The saws sit equally far below and above the note, so the detuning does not
                // shift the perceived pitch. Only the increments change, so the phases run on
                // without a jump.
                sawA_.setHz(hz * 0.9965);
                sawB_.setHz(hz * 1.0035);
                sub_.setHz(hz * 0.5);
                // The cutoff starts at 2.2 times its base: with a tone of 0.5 it falls from 4840
                // Hz to 2200 Hz.
                filter_.set(baseHz_ * (1.0 + 1.2 * filterEnv_), 1.1);
            }
            filterEnv_ *= filterMul_;
            float x = 0.5f * sawA_.next() + 0.5f * sawB_.next() + 0.25f * sub_.next();
            float v = filter_.lowpass(x) * env_.next() * 0.6f;
            left[i] += v;
            right[i] += v;
            ++frame_;
        }
        return !env_.finished();
    }

  private:
    double hz_, baseHz_;
    Saw sawA_, sawB_;
    Square sub_;
    Svf filter_;
    Envelope env_;
    float filterEnv_ = 1, filterMul_;
    int64_t frame_ = 0;
};

// FM chime: an inharmonic 1:3.5 pair for the strike, a 2:1 pair for the
// glassy body and a short high partial.
class BellVoice : public Voice {
  public:
    BellVoice(const Note& note, uint64_t /*seed*/) {
        hz_ = midiToHz(note.pitch);
        // The length is the time in which the ring falls to 1/e, not the note's duration. A length
        // of 2 s keeps the voice alive for about 18 s.
        ringMul_ = decayFactor(note.lengthSec);
        bodyMul_ = decayFactor(note.lengthSec * 0.45);
        indexMul_ = decayFactor(0.22);
        strikeMul_ = decayFactor(0.12);
        index_ = 0.6f + 2.2f * note.tone;
        strike_ = 0.15f + 0.25f * note.tone;
    }
    bool render(float* left, float* right, int n) override {
        const double inc = hz_ / SAMPLE_RATE;
        for (int i = 0; i < n; ++i) {
            double p = phase_;
            float a = frame_ < 90 ? float(frame_ + 1) / 90 : 1.0f;
            // The modulation depth decays with a 0.22 s time constant, so the strike begins rich
            // in overtones and settles into a plain sine.
            float mod = index_ * float(std::sin(TWO_PI * 3.5 * p));
            float body = float(std::sin(TWO_PI * 2.0 * p + 0.9 * bodyIndex_ * std::sin(TWO_PI * p)));
            float v = 0.62f * ring_ * float(std::sin(TWO_PI * p + mod)) + 0.3f * body * bodyAmp_ +
                      strike_ * float(std::sin(TWO_PI * 4.2 * p));
            v *= a;
            index_ *= indexMul_;
            bodyIndex_ *= indexMul_;
            ring_ *= ringMul_;
            bodyAmp_ *= bodyMul_;
            strike_ *= strikeMul_;
            phase_ += inc;
            // In ten cycles these partials complete 35 and 42 whole turns, so the wrap lands on
            // the same point of each sine.
            if (phase_ >= 10.0) phase_ -= 10.0; // 10, not 1: keeps the 3.5 and 4.2 partials continuous
            left[i] += v;
            right[i] += v;
            ++frame_;
        }
        return ring_ > 1e-4f;
    }

  private:
    double hz_, phase_ = 0;
    float ring_ = 1, ringMul_, bodyAmp_ = 1, bodyMul_, index_, indexMul_, bodyIndex_ = 1, strike_, strikeMul_;
    int64_t frame_ = 0;
};

// Impact: a deep sine falling from `tone` Hz to about 36 Hz, saturated,
// with a dull thud of noise.
class BoomVoice : public Voice {
  public:
    BoomVoice(const Note& note, uint64_t seed) : rng_(seed) {
        // The sweep is the distance above 36 Hz: a tone of 120 starts 84 Hz higher. A tone below
        // 36 makes the pitch rise instead.
        sweep_ = note.tone - 36.0f;
        sweepMul_ = decayFactor(0.22);
        ampMul_ = decayFactor(note.lengthSec);
        thudMul_ = decayFactor(0.07);
        thud_.set(900, 0.7);
    }
    bool render(float* left, float* right, int n) override {
        for (int i = 0; i < n; ++i) {
            phase_ += (36.0 + sweep_) / SAMPLE_RATE;
            if (phase_ >= 1.0) phase_ -= 1.0;
            sweep_ *= sweepMul_;
            float a = frame_ < 60 ? float(frame_ + 1) / 60 : 1.0f;
            // Full level lasts through frame HOLD, and only then does the decay set by the note
            // length begin.
            if (frame_ > HOLD) amp_ *= ampMul_;
            float body = std::tanh(2.2f * amp_ * a * float(std::sin(TWO_PI * phase_))) * 0.95f;
            float thud = thud_.lowpass(rng_.bipolar()) * thudAmp_ * 1.5f;
            thudAmp_ *= thudMul_;
            float v = body + thud;
            left[i] += v;
            right[i] += v;
            ++frame_;
        }
        return amp_ > 1e-4f;
    }

  private:
    static constexpr int HOLD = 2200;
    Rng rng_;
    Svf thud_;
    double phase_ = 0;
    float sweep_, sweepMul_, amp_ = 1, ampMul_, thudAmp_ = 1, thudMul_;
    int64_t frame_ = 0;
};

// Rising noise sweep over the gate, cut off at its end.
class RiserVoice : public Voice {
  public:
    // Separate noise for each side makes the sweep wide.
    RiserVoice(const Note& note, uint64_t seed) : rngL_(seed), rngR_(seed ^ 0x1234567ull) {
        swell_ = note.variant == 1;
        startHz_ = note.tone;
        endHz_ = note.tone2;
        gateFrames_ = std::max<int64_t>(1, int64_t(note.lengthSec * SAMPLE_RATE));
        releaseMul_ = decayFactor(note.releaseSec / 4.0);
    }
    bool render(float* left, float* right, int n) override {
        for (int i = 0; i < n; ++i) {
            double x = std::min(1.0, double(frame_) / double(gateFrames_));
            if (frame_ % FILTER_UPDATE == 0) {
                // The sweep is geometric as in PadVoice, so both tones must be above 0 here too.
                double fc = startHz_ * std::pow(endHz_ / startHz_, x);
                fl_.set(fc, swell_ ? 0.7 : 2.2);
                fr_.set(fc * 1.07, swell_ ? 0.7 : 2.2);
            }
            // Squaring keeps the rise quiet for long: halfway through the gate the amplitude is
            // only 0.25.
            float amp = float(x * x);
            // x has reached 1 when the gate ends, and release_ also starts at 1, so the handover
            // causes no jump.
            if (frame_ >= gateFrames_) {
                release_ *= releaseMul_;
                amp = release_;
            }
            float l, r;
            if (swell_) {
                l = fl_.lowpass(rngL_.bipolar());
                r = fr_.lowpass(rngR_.bipolar());
            } else {
                l = fl_.bandpass(rngL_.bipolar()) * 1.6f;
                r = fr_.bandpass(rngR_.bipolar()) * 1.6f;
            }
            left[i] += l * amp;
            right[i] += r * amp;
            ++frame_;
        }
        // The tail lasts about 9.2 time constants of releaseSec / 4 each, or 2.3 times releaseSec
        // after the gate.
        return frame_ < gateFrames_ || release_ > 1e-4f;
    }

  private:
    bool swell_;
    Rng rngL_, rngR_;
    Svf fl_, fr_;
    double startHz_, endHz_;
    int64_t gateFrames_, frame_ = 0;
    float release_ = 1, releaseMul_;
};

// Dark sustained fifth with a sub, its cutoff wandering slowly between
// tone and tone2.
class DroneVoice : public Voice {
  public:
    DroneVoice(const Note& note, uint64_t seed) {
        Rng rng(seed);
        double hz = midiToHz(note.pitch);
        // Two saws lie 0.3 % either side of the root and two close around the fifth. Each channel
        // gets one of each pair, so the slow beating arises between left and right.
        static const double mult[4] = {0.997, 1.003, 1.4983, 1.5017};
        for (int k = 0; k < 4; ++k) {
            saw_[k].setHz(hz * mult[k]);
            saw_[k].phase = rng.unit();
        }
        sub_.setHz(hz);
        env_.setup(note.attackSec, 1.0, 1.0f, note.releaseSec, note.lengthSec);
        lowHz_ = note.tone;
        highHz_ = note.tone2;
    }
    bool render(float* left, float* right, int n) override {
        for (int i = 0; i < n; ++i) {
            if (frame_ % FILTER_UPDATE == 0) {
                double t = double(frame_) / SAMPLE_RATE;
                // Starts at tone, reaches tone2 after about 9 s and is back after 18 s, whatever
                // the note length.
                double x = 0.5 - 0.5 * std::cos(TWO_PI * 0.055 * t);
                double fc = lowHz_ * std::pow(highHz_ / lowHz_, x);
                fl_.set(fc, 1.4);
                fr_.set(fc * 1.05, 1.4);
            }
            float e = env_.next() * 0.35f;
            float a = saw_[0].next(), b = saw_[1].next(), c = saw_[2].next(), d = saw_[3].next();
            float s = sub_.next() * 0.6f;
            // The sub skips the filters, so the bottom stays steady while the cutoff wanders, but
            // it shares the envelope.
            left[i] += (fl_.lowpass(a + 0.6f * c) + s) * e;
            right[i] += (fr_.lowpass(b + 0.6f * d) + s) * e;
            ++frame_;
        }
        return !env_.finished();
    }

  private:
    Saw saw_[4];
    Sine sub_;
    Svf fl_, fr_;
    Envelope env_;
    double lowHz_, highHz_;
    int64_t frame_ = 0;
};

// A dry clock tick: a short sine blip.
class TickVoice : public Voice {
  public:
    TickVoice(const Note& note, uint64_t) {
        // The tone is the blip's frequency in Hz. The sine starts at 0, so no attack ramp is
        // needed.
        inc_ = note.tone / SAMPLE_RATE;
        // The decay is fixed, so the tick ends after about 64 ms whatever the note length.
        mul_ = decayFactor(0.007);
    }
    bool render(float* left, float* right, int n) override {
        for (int i = 0; i < n; ++i) {
            float v = float(std::sin(TWO_PI * phase_)) * amp_;
            phase_ += inc_;
            amp_ *= mul_;
            left[i] += v;
            right[i] += v;
        }
        return amp_ > 1e-4f;
    }

  private:
    double phase_ = 0, inc_;
    float amp_ = 1, mul_;
};

} // namespace

// Voices copy what they need from the note, so it need not outlive this call. What tone means
// depends on the instrument: pad, boom, riser, drone and tick read it as Hz, while clap, hat,
// bass, pluck, lead and bell use it as a factor.
std::unique_ptr<Voice> makeVoice(const Note& note, uint64_t seed) {
    switch (note.instrument) {
    case INST_KICK:
        return std::make_unique<KickVoice>(note, seed);
    case INST_SNARE:
        return std::make_unique<SnareVoice>(note, seed);
    case INST_CLAP:
        return std::make_unique<ClapVoice>(note, seed);
    case INST_HAT:
        return std::make_unique<HatVoice>(note, seed);
    case INST_CRASH:
        return std::make_unique<CrashVoice>(note, seed);
    case INST_BASS:
        return std::make_unique<BassVoice>(note, seed);
    case INST_PAD:
        return std::make_unique<PadVoice>(note, seed);
    case INST_PLUCK:
        return std::make_unique<PluckVoice>(note, seed);
    case INST_LEAD:
        return std::make_unique<LeadVoice>(note, seed);
    case INST_BELL:
        return std::make_unique<BellVoice>(note, seed);
    case INST_BOOM:
        return std::make_unique<BoomVoice>(note, seed);
    case INST_RISER:
        return std::make_unique<RiserVoice>(note, seed);
    case INST_DRONE:
        return std::make_unique<DroneVoice>(note, seed);
    case INST_TICK:
        return std::make_unique<TickVoice>(note, seed);
    }
    // An instrument without a case above yields no voice, so the result must be checked before
    // use.
    return nullptr;
}

} // namespace musicgen
