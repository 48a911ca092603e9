// The composition: A minor, 120 beats per minute, a bar is 2 s. Times are
// in seconds; helpers place notes on a grid of sixteenths (0.125 s) from a
// section's start.
//
//   0 - 50      intro: pads swelling in, slow arpeggio, a chime on each text
//   50 - 128    groove: hats and pads, then bass hits every two bars
//   128 - 133.3 breakdown
//   133.3 - 180 dark and minimal, three bursts, build-up
//   180 - 216   full beat: hard kick on every beat
//   216 - 249   lighter and melodic over the same kick
//   249 - 272   glitchy arpeggios over a broken beat
//   272 - 304   finale theme
//   304 - 320   outro, fading out
#include "tools/gen/music/music_gen.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace musicgen {

std::vector<Marker> showMarkers() {
    std::vector<Marker> m;
    m.push_back({"s1fadeBias", 1000});
    m.push_back({"s1fadeScale", 3000});
    for (int i = 1; i <= 10; ++i)
        m.push_back({"s1text" + std::to_string(i), 2000 + 4000 * i});
    m.push_back({"s2start", 50000});
    m.push_back({"s2firstbass", 66000});
    m.push_back({"s2secbass", 70000});
    for (int t = 74000; t <= 126000; t += 4000)
        m.push_back({"s2bass", t});
    m.push_back({"s2fade", 128000});
    m.push_back({"s3start", 133300});
    m.push_back({"s4start", 180000});
    return m;
}

namespace {

constexpr double STEP = 0.125; // a sixteenth, seconds

struct Chord {
    int root;             // bass note, MIDI, E1 (28) to D2 (38)
    std::vector<int> pad; // voicing around middle C
};

const Chord AM9 = {33, {57, 60, 64, 71}};
const Chord AM = {33, {57, 60, 64, 69}};
const Chord FMAJ7 = {29, {53, 57, 60, 64}};
const Chord F = {29, {53, 57, 60, 65}};
const Chord CADD9 = {36, {55, 60, 62, 67}};
const Chord C = {36, {55, 60, 64, 67}};
const Chord G = {31, {55, 59, 62, 67}};
const Chord DM7 = {38, {57, 60, 62, 65}};
const Chord DM = {38, {57, 62, 65, 69}};
const Chord E = {28, {56, 59, 64, 68}};
const Chord EM7 = {28, {55, 59, 62, 64}};

// Main theme over Am | F | C | G, two bars each (lengths in beats).
const char* const THEME = "E5:1.5 D5:.5 C5:1 B4:.5 C5:.5 A4:2 r:1 E4:.5 A4:.5 "
                          "C5:1.5 A4:.5 C5:1 D5:1 E5:3 r:1 "
                          "G5:1.5 E5:.5 D5:1 C5:1 D5:1.5 E5:.5 D5:1 C5:1 "
                          "B4:1.5 D5:.5 G5:1 E5:1 D5:2 B4:1 G4:1";

// Second theme over F | G | Em | Am, two bars each.
const char* const THEME_B = "A5:1 G5:.5 A5:.5 C6:1 A5:1 G5:1.5 F5:.5 E5:2 "
                            "D5:1 E5:.5 G5:.5 B5:2 A5:1 G5:1 D5:2 "
                            "E5:1 G5:.5 B5:.5 E6:2 D6:1 B5:1 G5:2 "
                            "A5:1.5 C6:.5 B5:1 A5:1 E5:2 A5:2";

float stepLevel(char c) {
    switch (c) {
    case '-':
        return 0.4f;
    case 'o':
        return 0.7f;
    case 'x':
        return 1.0f;
    case 'X':
        return 1.2f;
    default:
        return 0.0f;
    }
}

// Parses "E5", "C#4", "Bb3" into a MIDI number; -1 for anything else.
int parsePitch(const std::string& s) {
    static const int base[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (s.empty() || s[0] < 'A' || s[0] > 'G') return -1;
    int semis = base[s[0] - 'A'];
    size_t i = 1;
    if (i < s.size() && s[i] == '#')
        semis += 1, ++i;
    else if (i < s.size() && s[i] == 'b')
        semis -= 1, ++i;
    if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return -1;
    return 12 * (s[i] - '0' + 1) + semis;
}

class Composer {
  public:
    explicit Composer(Song& song) : song_(song) {}

    // Notes starting at or after endSec are dropped and sustained notes are
    // cut there, so that repeated patterns stop at their section's end.
    void setSectionEnd(double endSec) { end_ = endSec; }

    void add(Note note) {
        if (note.timeSec >= end_ - 1e-9) return;
        bool sustained = note.instrument == INST_PAD || note.instrument == INST_BASS ||
                         note.instrument == INST_DRONE || note.instrument == INST_LEAD;
        if (sustained && note.timeSec + note.lengthSec > end_) note.lengthSec = float(end_ - note.timeSec);
        song_.notes.push_back(note);
    }

    // One character per sixteenth, repeated over `bars` bars:
    // '.' rest, '-' soft, 'o' medium, 'x' full, 'X' accent. Odd sixteenths
    // are pushed late by `swing` of a sixteenth.
    void pattern(double start, int bars, const char* steps, Note proto, float humanise = 0.06f,
                 double swing = 0) {
        size_t len = std::strlen(steps);
        for (int s = 0; s < bars * 16; ++s) {
            float level = stepLevel(steps[size_t(s) % len]);
            if (level <= 0) continue;
            Note n = proto;
            n.timeSec = start + s * STEP + ((s & 1) ? swing * STEP : 0.0);
            n.velocity = proto.velocity * level * (1.0f + humanise * rng_.bipolar());
            add(n);
        }
    }

    // Plays `melody` ("NOTE:beats" or "r:beats" tokens) from `start`.
    void melody(double start, const char* text, Note proto, int transpose = 0, float legato = 0.92f) {
        double beat = 0;
        const char* p = text;
        while (*p) {
            while (*p == ' ')
                ++p;
            if (!*p) break;
            const char* colon = std::strchr(p, ':');
            if (!colon) break;
            std::string name(p, colon);
            char* end = nullptr;
            double beats = std::strtod(colon + 1, &end);
            p = end;
            int pitch = parsePitch(name);
            if (pitch >= 0) {
                Note n = proto;
                n.timeSec = start + beat * BEAT_SECONDS;
                n.pitch = float(pitch + transpose);
                n.lengthSec = float(beats * BEAT_SECONDS * legato);
                n.velocity = proto.velocity * (1.0f + 0.05f * rng_.bipolar());
                add(n);
            }
            beat += beats;
        }
    }

    // Sustained chords, one every `chordSec`, each note a pad voice.
    void pads(double start, const std::vector<Chord>& chords, double chordSec, Note proto,
              int transpose = 0) {
        for (size_t i = 0; i < chords.size(); ++i) {
            for (size_t k = 0; k < chords[i].pad.size(); ++k) {
                Note n = proto;
                n.timeSec = start + i * chordSec;
                n.lengthSec = float(chordSec);
                n.pitch = float(chords[i].pad[k] + transpose);
                n.pan = (float(k) / float(chords[i].pad.size() - 1) - 0.5f) * 0.7f;
                add(n);
            }
        }
    }

    // Arpeggio over the chords' pad notes, `stepSec` apart, following
    // `order` (indices into the voicing; 4 and up reach an octave higher).
    void arpeggio(double start, const std::vector<Chord>& chords, double chordSec, double stepSec,
                  const std::vector<int>& order, Note proto, int transpose = 12) {
        size_t step = 0;
        for (size_t i = 0; i < chords.size(); ++i) {
            const std::vector<int>& v = chords[i].pad;
            int count = int(chordSec / stepSec + 0.5);
            for (int s = 0; s < count; ++s, ++step) {
                int idx = order[step % order.size()];
                Note n = proto;
                n.timeSec = start + i * chordSec + s * stepSec;
                n.pitch = float(v[size_t(idx) % v.size()] + 12 * (idx / int(v.size())) + transpose);
                n.velocity = proto.velocity * (1.0f + 0.08f * rng_.bipolar());
                n.pan = 0.45f * float(((step % 4) < 2) ? -1 : 1) * (0.6f + 0.4f * rng_.unit());
                add(n);
            }
        }
    }

    // Bass notes on the chords' roots following a sixteenth pattern.
    void bassline(double start, const std::vector<Chord>& chords, double chordSec, const char* steps,
                  Note proto, int octave) {
        size_t len = std::strlen(steps);
        for (size_t i = 0; i < chords.size(); ++i) {
            int count = int(chordSec / STEP + 0.5);
            for (int s = 0; s < count; ++s) {
                char c = steps[size_t(s) % len];
                float level = stepLevel(c);
                if (level <= 0) continue;
                Note n = proto;
                n.timeSec = start + i * chordSec + s * STEP;
                n.pitch = float(chords[i].root + 12 * octave);
                n.velocity = proto.velocity * level;
                add(n);
            }
        }
    }

    // Accelerating snare roll from `start` to `end`, rising in level.
    void snareRoll(double start, double end, float fromVel, float toVel) {
        double t = start;
        double span = end - start;
        while (t < end - 1e-6) {
            double x = (t - start) / span;
            double step = x < 0.5 ? STEP * 2 : (x < 0.8 ? STEP : STEP / 2);
            Note n = snare();
            n.timeSec = t;
            n.velocity = float(fromVel + (toVel - fromVel) * x);
            add(n);
            t += step;
        }
    }

    void riser(double start, double end, float velocity, float fromHz = 300, float toHz = 9000) {
        Note n;
        n.instrument = INST_RISER;
        n.timeSec = start;
        n.lengthSec = float(end - start);
        n.releaseSec = 0.06f;
        n.velocity = velocity;
        n.tone = fromHz;
        n.tone2 = toHz;
        n.reverb = 0.3f;
        add(n);
    }

    // A hit: boom, crash and optionally a bass stab.
    void impact(double t, float velocity, int stabPitch = -1) {
        Note boom;
        boom.instrument = INST_BOOM;
        boom.timeSec = t;
        boom.tone = 110;
        boom.lengthSec = 0.7f;
        boom.velocity = 0.75f * velocity;
        boom.reverb = 0.15f;
        add(boom);
        add(crash(t, 0.32f * velocity, 1.1f));
        if (stabPitch >= 0) {
            Note stab;
            stab.instrument = INST_BASS;
            stab.variant = 2;
            stab.timeSec = t;
            stab.pitch = float(stabPitch);
            stab.lengthSec = 0.6f;
            stab.releaseSec = 0.3f;
            stab.tone = 0.8f;
            stab.velocity = 0.45f * velocity;
            stab.reverb = 0.1f;
            add(stab);
        }
    }

    Note kick(int variant, float velocity, float duckDepth, float lengthSec = 0.46f) const {
        Note n;
        n.instrument = INST_KICK;
        n.variant = variant;
        n.velocity = velocity;
        n.duckDepth = duckDepth;
        n.lengthSec = lengthSec;
        return n;
    }
    Note snare() const {
        Note n;
        n.instrument = INST_SNARE;
        n.velocity = 0.4f;
        n.reverb = 0.22f;
        return n;
    }
    Note clap(float velocity, float tone = 0.5f) const {
        Note n;
        n.instrument = INST_CLAP;
        n.velocity = velocity;
        n.tone = tone;
        n.reverb = 0.25f;
        return n;
    }
    Note hat(float velocity, float decaySec, float pan = 0.2f, float tone = 0.5f) const {
        Note n;
        n.instrument = INST_HAT;
        n.velocity = velocity;
        n.lengthSec = decaySec;
        n.pan = pan;
        n.tone = tone;
        n.reverb = 0.05f;
        return n;
    }
    Note crash(double t, float velocity, float decaySec) const {
        Note n;
        n.instrument = INST_CRASH;
        n.timeSec = t;
        n.velocity = velocity;
        n.lengthSec = decaySec;
        n.reverb = 0.3f;
        return n;
    }
    Note pad(float velocity, float fromHz, float toHz, float attackSec = 0.6f,
             float releaseSec = 1.6f) const {
        Note n;
        n.instrument = INST_PAD;
        n.velocity = velocity;
        n.tone = fromHz;
        n.tone2 = toHz;
        n.attackSec = attackSec;
        n.releaseSec = releaseSec;
        n.reverb = 0.35f;
        return n;
    }
    Note pluck(float velocity, float brightness, float lengthSec = 0.1f) const {
        Note n;
        n.instrument = INST_PLUCK;
        n.velocity = velocity;
        n.tone = brightness;
        n.lengthSec = lengthSec;
        n.releaseSec = 0.15f;
        n.reverb = 0.25f;
        n.delay = 0.3f;
        return n;
    }
    Note lead(float velocity, float brightness) const {
        Note n;
        n.instrument = INST_LEAD;
        n.velocity = velocity;
        n.tone = brightness;
        n.releaseSec = 0.2f;
        n.reverb = 0.25f;
        n.delay = 0.16f;
        return n;
    }
    Note bell(float velocity, float ringSec = 2.0f, float hardness = 0.5f) const {
        Note n;
        n.instrument = INST_BELL;
        n.velocity = velocity;
        n.lengthSec = ringSec;
        n.tone = hardness;
        n.reverb = 0.5f;
        n.delay = 0.28f;
        return n;
    }
    Note bass(int variant, float velocity, float envelope, float lengthSec) const {
        Note n;
        n.instrument = INST_BASS;
        n.variant = variant;
        n.velocity = velocity;
        n.tone = envelope;
        n.lengthSec = lengthSec;
        n.releaseSec = 0.06f;
        return n;
    }

    Rng& rng() { return rng_; }

  private:
    Song& song_;
    Rng rng_{20240601};
    double end_ = SONG_SECONDS;
};

std::vector<Chord> repeat(const std::vector<Chord>& chords, int times) {
    std::vector<Chord> out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), chords.begin(), chords.end());
    return out;
}

// 0 - 50 s.
void intro(Composer& c) {
    c.setSectionEnd(50.0);
    // Low bed from the first sample; the swell at 1 s and the shimmer at 3 s.
    for (int p : {45, 52}) {
        Note n = c.pad(0.22f, 250, 500, 2.5f, 2.0f);
        n.pitch = float(p);
        n.lengthSec = 5.0f;
        c.add(n);
    }
    c.pads(1.0, {AM9}, 5.0, c.pad(0.3f, 350, 2200, 2.2f, 2.0f));
    Note swell;
    swell.instrument = INST_RISER;
    swell.variant = 1;
    swell.timeSec = 1.0;
    swell.lengthSec = 5.0f;
    swell.releaseSec = 2.5f;
    swell.tone = 200;
    swell.tone2 = 4000;
    swell.velocity = 0.12f;
    swell.reverb = 0.6f;
    c.add(swell);
    for (int p : {76, 81}) {
        Note n = c.pad(0.12f, 1500, 4500, 2.5f, 2.5f);
        n.timeSec = 3.0;
        n.pitch = float(p);
        n.lengthSec = 3.0f;
        n.reverb = 0.6f;
        c.add(n);
    }

    // A chord per text, the texts arriving every 4 s from 6 s.
    const std::vector<Chord> chords = {AM9, FMAJ7, CADD9, G, AM, F, DM7, E, F};
    for (size_t i = 0; i < chords.size(); ++i) {
        float open = float(i) / float(chords.size());
        c.pads(6.0 + 4.0 * i, {chords[i]}, 4.0,
               c.pad(0.28f + 0.05f * open, 900 + 800 * open, 1500 + 1200 * open, 0.8f, 2.5f));
        Note b = c.bass(1, 0.28f, 0.3f, 3.9f);
        b.timeSec = 6.0 + 4.0 * i;
        b.pitch = float(chords[i].root + 12);
        b.attackSec = 0.3f;
        b.releaseSec = 0.8f;
        c.add(b);
    }

    // Slow arpeggio: quarters from 2 s, eighths from 26 s, sixteenths in the build.
    c.arpeggio(2.0, {AM9}, 4.0, 0.5, {0, 1, 2, 3}, c.pluck(0.2f, 0.25f));
    c.arpeggio(6.0, std::vector<Chord>(chords.begin(), chords.begin() + 5), 4.0, 0.5,
               {0, 2, 1, 3, 4, 3, 2, 1}, c.pluck(0.22f, 0.3f));
    c.arpeggio(26.0, std::vector<Chord>(chords.begin() + 5, chords.end()), 4.0, 0.25,
               {0, 1, 2, 3, 4, 3, 2, 1}, c.pluck(0.2f, 0.4f));

    // The chimes: a strike on each text and a softer answer.
    struct Chime {
        int strike, answer;
    };
    const Chime chimes[9] = {{76, 83}, {81, 76}, {79, 84}, {74, 83}, {76, 81},
                             {84, 81}, {77, 86}, {80, 83}, {81, 84}};
    for (int i = 0; i < 9; ++i) {
        double t = 6.0 + 4.0 * i;
        Note strike = c.bell(0.34f, 2.2f, 0.7f);
        strike.timeSec = t;
        strike.pitch = float(chimes[i].strike);
        strike.pan = i % 2 ? 0.3f : -0.3f;
        c.add(strike);
        Note answer = c.bell(0.17f, 1.6f, 0.3f);
        answer.timeSec = t + 0.75;
        answer.pitch = float(chimes[i].answer);
        answer.pan = -strike.pan;
        c.add(answer);
    }
    // Soft motion under the later texts.
    c.pattern(26.0, 8, "..-...-...-...o.", c.hat(0.12f, 0.03f, 0.35f, 0.3f));
    for (double t = 34.0; t < 42.0; t += 2.0) {
        Note k = c.kick(3, 0.35f, 0);
        k.timeSec = t;
        c.add(k);
    }

    // The tenth text: the title, with the big chime.
    c.impact(42.0, 0.8f);
    for (int p : {69, 76, 81, 84, 88}) {
        Note b = c.bell(0.22f, 3.5f, 0.8f);
        b.timeSec = 42.0;
        b.pitch = float(p);
        b.pan = float(p - 78) / 20.0f;
        c.add(b);
    }
    c.pads(42.0, {AM, F}, 4.0, c.pad(0.32f, 700, 3000, 0.3f, 1.0f));
    c.arpeggio(42.0, {AM, F}, 4.0, 0.125, {0, 1, 2, 3, 4, 5, 6, 7}, c.pluck(0.18f, 0.45f));
    Note bass = c.bass(1, 0.3f, 0.5f, 7.8f);
    bass.timeSec = 42.0;
    bass.pitch = 45;
    c.add(bass);
    c.riser(44.0, 50.0, 0.22f);
    c.snareRoll(46.0, 50.0, 0.08f, 0.45f);
    c.pattern(46.0, 2, "x...x...x...x...", c.kick(0, 0.45f, 0));
}

// 50 - 133.3 s: the data scene.
void dataScene(Composer& c) {
    c.setSectionEnd(133.3);
    const std::vector<Chord> cycle = {AM, F, C, G}; // two bars each: a cycle of 16 s from 50 s
    std::vector<Chord> groove = repeat(cycle, 5);
    groove.resize(19); // 50 - 126 s; G holds 126 - 128 s
    c.add(c.crash(50.0, 0.3f, 1.2f));
    c.pads(50.0, groove, 4.0, c.pad(0.4f, 1100, 1900, 0.4f, 1.2f));
    c.pads(126.0, {G}, 2.0, c.pad(0.4f, 1900, 2600, 0.4f, 0.6f));

    // 50 - 66: hats and pads, a light kick and claps from 58.
    c.pattern(50.0, 8, "-.o.-.o.-.o.-.oo", c.hat(0.36f, 0.028f, 0.25f, 0.5f));
    {
        Note b = c.bass(1, 0.32f, 0.35f, 3.9f);
        b.attackSec = 0.05f;
        b.releaseSec = 0.3f;
        c.bassline(50.0, {AM, F}, 4.0, "x...............................", b, 1);
    }
    c.pattern(50.0, 8, "..x...x...x...x.", c.hat(0.13f, 0.16f, -0.2f, 0.7f));
    c.arpeggio(50.0, {AM, F, C, G}, 4.0, 0.25, {0, 2, 1, 3, 2, 4, 3, 1}, c.pluck(0.26f, 0.35f));
    Note softKick = c.kick(0, 0.55f, 0.4f);
    c.pattern(58.0, 3, "x...x...x...x...", softKick);
    c.pattern(64.0, 1, "x...x...x.x.x...", softKick);
    c.pattern(58.0, 4, "....x.......x...", c.clap(0.3f));
    {
        Note b = c.bass(0, 0.38f, 0.35f, 0.2f);
        b.ducked = true;
        c.bassline(58.0, {C, G}, 4.0, "..x...x...x...xx", b, 1);
    }
    c.riser(62.0, 66.0, 0.2f);
    c.snareRoll(64.0, 65.75, 0.15f, 0.5f);

    // 66 - 128: heavy bass hit every two bars.
    const double hits[] = {66, 70, 74, 78, 82, 86, 90, 94, 98, 102, 106, 110, 114, 118, 122, 126};
    for (double t : hits) {
        int chordIndex = int((t - 50.0) / 4.0) % 4;
        c.impact(t, t == 66 || t == 70 ? 1.1f : 0.85f, cycle[size_t(chordIndex)].root + 12);
    }
    Note kick = c.kick(1, 0.8f, 0.7f);
    c.pattern(66.0, 4, "x.......x.......", kick); // half time between the first hits
    c.pattern(66.0, 4, "........x.......", c.clap(0.4f));
    c.snareRoll(72.0, 74.0, 0.1f, 0.4f);
    c.pattern(74.0, 27, "x...x...x...x...", kick);
    c.pattern(74.0, 27, "....x.......x...", c.clap(0.42f));
    c.pattern(66.0, 31, "-.o.-.o.-.o.-.o-", c.hat(0.22f, 0.03f, 0.25f, 0.55f));
    c.pattern(74.0, 27, "..x...x...x...x.", c.hat(0.14f, 0.17f, -0.2f, 0.7f));
    {
        Note b = c.bass(0, 0.45f, 0.45f, 0.2f);
        b.ducked = true;
        std::vector<Chord> chords(groove.begin() + 4, groove.end());
        chords.push_back(G);
        c.bassline(66.0, chords, 4.0, "..x...x...x.x.x.", b, 1);
    }
    c.arpeggio(66.0, repeat(cycle, 2), 4.0, 0.25, {0, 2, 1, 3, 2, 4, 3, 1}, c.pluck(0.17f, 0.4f));
    c.melody(98.0, THEME, c.lead(0.3f, 0.5f));
    c.arpeggio(114.0, {AM, F, C}, 4.0, 0.125, {0, 1, 2, 3, 4, 3, 2, 1}, c.pluck(0.15f, 0.5f));
    c.melody(114.0,
             "E5:1.5 D5:.5 C5:1 B4:.5 C5:.5 A4:2 r:1 E5:.5 A5:.5 C6:1.5 A5:.5 C6:1 D6:1 E6:3 r:1 "
             "G5:1.5 E5:.5 D5:1 C5:1 D5:2 E5:2",
             c.lead(0.3f, 0.65f));
    c.snareRoll(126.0, 128.0, 0.15f, 0.55f);

    // 128 - 133.3: breakdown. The drums stop; the harmony hangs and darkens.
    c.add(c.crash(128.0, 0.35f, 1.6f));
    c.pads(128.0, {F}, 5.3, c.pad(0.34f, 2500, 300, 0.05f, 1.5f));
    Note tail = c.bass(1, 0.35f, 0.2f, 5.0f);
    tail.timeSec = 128.0;
    tail.pitch = 41;
    tail.releaseSec = 1.0f;
    c.add(tail);
    for (int i = 0; i < 3; ++i) {
        Note b = c.bell(0.2f - 0.05f * i, 2.5f, 0.4f);
        b.timeSec = 128.0 + 1.5 * i;
        b.pitch = float(81 - 5 * i);
        b.delay = 0.45f;
        c.add(b);
    }
}

// 133.3 - 180 s: dark and minimal.
void darkSection(Composer& c) {
    c.setSectionEnd(180.0);
    Note hit;
    hit.instrument = INST_BOOM;
    hit.timeSec = 133.3;
    hit.tone = 70;
    hit.lengthSec = 1.8f;
    hit.velocity = 0.7f;
    hit.reverb = 0.2f;
    c.add(hit);
    Note drone;
    drone.instrument = INST_DRONE;
    drone.timeSec = 133.3;
    drone.pitch = 33;
    drone.lengthSec = 46.7f - 0.6f;
    drone.attackSec = 2.5f;
    drone.releaseSec = 1.0f;
    drone.tone = 140;
    drone.tone2 = 900;
    drone.velocity = 0.55f;
    drone.reverb = 0.2f;
    c.add(drone);
    // A quiet, unresolved cluster high above.
    for (int p : {76, 77}) {
        Note n = c.pad(0.1f, 1200, 2600, 6.0f, 5.0f);
        n.timeSec = 136.0;
        n.pitch = float(p);
        n.lengthSec = 34.0f;
        n.pan = p == 76 ? -0.5f : 0.5f;
        n.reverb = 0.7f;
        c.add(n);
    }
    // Clock ticks, then sixteenths.
    for (double t = 136.0; t < 172.0; t += 0.25) {
        Note n;
        n.instrument = INST_TICK;
        n.timeSec = t;
        bool down = std::fmod(t, 0.5) < 1e-6;
        n.tone = down ? 2200 : 1650;
        n.velocity = (down ? 0.16f : 0.09f) * (1.0f + 0.1f * c.rng().bipolar());
        n.pan = down ? -0.4f : 0.4f;
        n.reverb = 0.15f;
        n.delay = 0.1f;
        c.add(n);
    }
    // Heartbeat.
    for (double t = 140.0; t < 172.0; t += 2.0) {
        Note a = c.kick(3, 0.55f, 0);
        a.timeSec = t;
        c.add(a);
        Note b = c.kick(3, 0.35f, 0);
        b.timeSec = t + 0.3;
        c.add(b);
    }
    // A phrygian motif in the bells, every four bars.
    for (double t = 144.0; t < 172.0; t += 8.0) {
        c.melody(t, "E5:1.5 F5:1.5 E5:1 C5:4", c.bell(0.16f, 2.5f, 0.3f), 0, 1.0f);
    }
    // Pulsing bass and faint hats as the tension grows.
    c.bassline(156.0, repeat({AM}, 4), 4.0, "x.x.x.x.x.x.x.x.", c.bass(0, 0.34f, 0.1f, 0.18f), 0);
    c.pattern(164.0, 4, "..-...-...-...-.", c.hat(0.1f, 0.05f, 0.3f, 0.2f));

    // The three bursts, each bigger than the one before.
    const double bursts[3] = {138.3, 167.9, 177.3};
    for (int i = 0; i < 3; ++i) {
        double t = bursts[i];
        float v = 0.7f + 0.15f * i;
        Note swell;
        swell.instrument = INST_RISER;
        swell.timeSec = t - 1.2;
        swell.lengthSec = 1.2f;
        swell.releaseSec = 0.02f;
        swell.tone = 600;
        swell.tone2 = 7000;
        swell.velocity = 0.15f * v;
        swell.reverb = 0.3f;
        c.add(swell);
        c.impact(t, v, 33 + 12);
        for (int p : {81, 82, 88}) {
            Note b = c.bell(0.16f * v, 3.0f, 0.9f);
            b.timeSec = t;
            b.pitch = float(p);
            b.pan = float(p - 84) / 8.0f;
            b.reverb = 0.7f;
            c.add(b);
        }
    }

    // Build into the full beat.
    c.riser(172.0, 180.0, 0.28f, 200, 10000);
    c.snareRoll(176.0, 179.75, 0.1f, 0.6f);
    c.pattern(176.0, 2, "x...x...x...x...", c.kick(1, 0.55f, 0));
}

// 180 - 216 s: the full beat. A hard kick on every beat from here to 249 s.
void portraitSection(Composer& c) {
    c.setSectionEnd(216.0);
    const std::vector<Chord> cycle = {AM, F, C, G};
    // A crash but no boom: the beat detection starts here and takes its
    // reference peak from the first kicks.
    c.add(c.crash(180.0, 0.34f, 1.4f));
    for (int b = 0; b < 72; ++b) {
        Note k = c.kick(2, 0.95f, 0.85f);
        k.timeSec = 180.0 + b * BEAT_SECONDS;
        c.add(k);
    }
    c.pattern(180.0, 17, "....x.......x...", c.clap(0.42f));
    c.pattern(214.0, 1, "....x.......x.x.", c.clap(0.42f));
    c.pattern(180.0, 18, "-.o.-.o.-.o.-.oo", c.hat(0.24f, 0.03f, 0.25f, 0.6f));
    c.pattern(184.0, 16, "..x...x...x...x.", c.hat(0.15f, 0.17f, -0.25f, 0.75f));
    // Sustained, pumping bass under the sidechain, so that the bass band
    // only rises again between kicks and never forms a peak of its own;
    // the groove's off-beats are chord stabs above the band.
    {
        Note b = c.bass(0, 0.42f, 0.25f, 3.95f);
        b.ducked = true;
        c.bassline(180.0, repeat(cycle, 3), 4.0, "x...............................", b, 1);
        Note stab = c.pluck(0.14f, 0.35f, 0.12f);
        stab.ducked = true;
        stab.delay = 0.12f;
        for (size_t i = 0; i < 9; ++i) {
            for (int beat = 0; beat < 8; ++beat) {
                for (int note : cycle[i % 4].pad) {
                    Note n = stab;
                    n.timeSec = 180.0 + 4.0 * i + beat * BEAT_SECONDS + 0.25;
                    n.pitch = float(note);
                    c.add(n);
                }
            }
        }
    }
    {
        Note p = c.pad(0.3f, 1400, 2400, 0.3f, 1.2f);
        p.ducked = true;
        std::vector<Chord> chords = repeat(cycle, 3);
        chords.resize(9);
        c.pads(180.0, chords, 4.0, p);
    }
    c.arpeggio(188.0, repeat(cycle, 2), 4.0, 0.125, {0, 1, 2, 4, 3, 2, 5, 1}, c.pluck(0.15f, 0.55f));
    c.melody(196.0, THEME, c.lead(0.32f, 0.6f));
    c.snareRoll(214.0, 216.0, 0.12f, 0.45f);
}

// 216 - 249 s: lighter and melodic; the kick goes on.
void flowerSection(Composer& c) {
    c.setSectionEnd(249.0);
    const std::vector<Chord> cycle = {FMAJ7, G, EM7, AM};
    c.add(c.crash(216.0, 0.28f, 1.4f));
    for (int b = 0; b < 66; ++b) {
        Note k = c.kick(2, 0.9f, 0.7f);
        k.timeSec = 216.0 + b * BEAT_SECONDS;
        c.add(k);
    }
    c.pattern(216.0, 16, "....x.......x...", c.clap(0.22f, 0.9f));
    c.pattern(216.0, 16, "..x...x...x...x.", c.hat(0.2f, 0.09f, 0.3f, 0.85f), 0.08f, 0.0);
    c.pattern(224.0, 12, "x.-.x.-.x.-.x.--", c.hat(0.12f, 0.025f, -0.35f, 0.9f), 0.1f, 0.18);
    {
        Note b = c.bass(1, 0.2f, 0.3f, 1.8f);
        b.ducked = true;
        b.attackSec = 0.02f;
        b.releaseSec = 0.2f;
        c.bassline(216.0, repeat(cycle, 2), 4.0, "x.......x.......", b, 1);
    }
    {
        Note p = c.pad(0.32f, 2000, 3200, 0.5f, 1.5f);
        p.ducked = true;
        c.pads(216.0, repeat(cycle, 2), 4.0, p);
    }
    c.arpeggio(216.0, repeat(cycle, 2), 4.0, 0.25, {0, 2, 4, 2, 1, 3, 5, 3}, c.pluck(0.16f, 0.45f), 12);
    c.melody(216.0, THEME_B, c.pluck(0.3f, 0.7f, 0.2f));
    c.melody(232.0, THEME_B, c.bell(0.26f, 1.5f, 0.5f));
    c.melody(232.0, THEME_B, c.lead(0.2f, 0.35f), -12);
    // Two beats of stutter into the terminal.
    for (int i = 0; i < 8; ++i) {
        Note n = c.pluck(0.16f + 0.02f * i, 0.6f, 0.04f);
        n.variant = 1;
        n.timeSec = 248.0 + i * 0.0625;
        n.pitch = float(69 + (i % 2) * 12);
        c.add(n);
    }
}

// 249 - 272 s: glitchy arpeggios over a broken beat. The bar grid starts at 249 s.
void terminalSection(Composer& c) {
    const double start = 249.0;
    c.setSectionEnd(272.0);
    const std::vector<Chord> cycle = {AM, F, DM, E};
    c.add(c.crash(start, 0.25f, 0.9f));
    c.pattern(start, 11, "x..x..x...x..x..", c.kick(2, 0.85f, 0.6f, 0.3f), 0.0f);
    c.pattern(start, 11, "....x.......x..x", c.clap(0.34f, 0.7f));
    {
        Note b = c.bass(0, 0.42f, 0.55f, 0.1f);
        b.ducked = true;
        std::vector<Chord> chords = repeat(cycle, 3);
        chords.resize(11);
        c.bassline(start, chords, 2.0, "x.xx.x.xx.x.x.xx", b, 1);
    }
    {
        Note p = c.pad(0.22f, 700, 1500, 0.2f, 0.8f);
        p.ducked = true;
        std::vector<Chord> chords = repeat(cycle, 3);
        chords.resize(11);
        c.pads(start, chords, 2.0, p);
    }
    // Glitch arpeggio: random chord tones over three octaves, some sixteenths
    // ratcheted into bursts of four, some crushed.
    Rng& rng = c.rng();
    for (int bar = 0; bar < 11; ++bar) {
        const Chord& chord = cycle[size_t(bar) % cycle.size()];
        for (int s = 0; s < 16; ++s) {
            double t = start + bar * BAR_SECONDS + s * STEP;
            if (rng.unit() < 0.12f) continue;
            int idx = int(rng.next() % 12);
            int pitch = chord.pad[size_t(idx) % 4] + 12 * (idx / 4);
            bool ratchet = rng.unit() < 0.18f;
            int count = ratchet ? 4 : 1;
            for (int r = 0; r < count; ++r) {
                Note n = c.pluck(0.2f * (ratchet ? 0.8f : 1.0f), 0.4f + 0.5f * rng.unit(), 0.05f);
                n.variant = rng.unit() < 0.5f ? 1 : 0;
                n.timeSec = t + r * STEP / 4;
                n.pitch = float(pitch);
                n.pan = rng.bipolar() * 0.7f;
                n.delay = 0.18f;
                c.add(n);
            }
        }
        // Hats: sixteenths with random thirty-second rolls.
        for (int s = 0; s < 16; ++s) {
            double t = start + bar * BAR_SECONDS + s * STEP;
            int count = rng.unit() < 0.15f ? 2 : 1;
            for (int r = 0; r < count; ++r) {
                Note h = c.hat((s % 4 == 2 ? 0.2f : 0.11f) * (0.8f + 0.4f * rng.unit()), 0.025f,
                               rng.bipolar() * 0.5f, 0.7f);
                h.timeSec = t + r * STEP / 2;
                c.add(h);
            }
        }
    }
    c.riser(269.0, 272.0, 0.22f);
    c.snareRoll(271.0, 272.0, 0.2f, 0.5f);
}

// 272 - 320 s: the finale theme, then the outro to the end.
void finale(Composer& c) {
    c.setSectionEnd(304.0);
    const std::vector<Chord> cycle = {AM, F, C, G};
    c.impact(272.0, 0.8f);
    for (int b = 0; b < 64; ++b) {
        Note k = c.kick(2, 0.9f, 0.8f);
        k.timeSec = 272.0 + b * BEAT_SECONDS;
        c.add(k);
    }
    c.pattern(272.0, 16, "....x.......x...", c.clap(0.42f));
    c.pattern(272.0, 16, "-.o.-.o.-.o.-.oo", c.hat(0.24f, 0.03f, 0.25f, 0.6f));
    c.pattern(272.0, 16, "..x...x...x...x.", c.hat(0.15f, 0.17f, -0.25f, 0.75f));
    {
        Note b = c.bass(0, 0.5f, 0.55f, 0.2f);
        b.ducked = true;
        c.bassline(272.0, repeat(cycle, 2), 4.0, "..x...x...x...x.", b, 1);
    }
    {
        Note p = c.pad(0.32f, 1600, 2800, 0.3f, 1.2f);
        p.ducked = true;
        c.pads(272.0, repeat(cycle, 2), 4.0, p);
    }
    c.melody(272.0, THEME, c.lead(0.34f, 0.65f));
    c.melody(288.0, THEME, c.lead(0.3f, 0.75f), 12);
    c.melody(288.0, THEME, c.bell(0.18f, 1.2f, 0.5f), 12);
    c.arpeggio(280.0, repeat(cycle, 2), 4.0, 0.125, {0, 1, 2, 4, 3, 2, 5, 1}, c.pluck(0.14f, 0.6f));

    // Outro: the drums stop, the theme's opening rings out in the bells.
    c.setSectionEnd(SONG_SECONDS);
    c.impact(304.0, 0.7f);
    c.pads(304.0, {AM, F}, 4.0, c.pad(0.3f, 2200, 900, 0.1f, 2.0f));
    c.pads(312.0, {AM9}, 7.0, c.pad(0.3f, 900, 300, 0.5f, 1.0f));
    c.melody(304.0, "E5:3 D5:1 C5:2 B4:2 C5:4 A4:4", c.bell(0.22f, 2.5f, 0.4f), 0, 1.0f);
    c.arpeggio(304.0, {AM, F, AM9, AM9}, 4.0, 0.25, {0, 1, 2, 3, 4, 3, 2, 1}, c.pluck(0.13f, 0.3f));
    Note b = c.bass(1, 0.3f, 0.2f, 14.0f);
    b.timeSec = 304.0;
    b.pitch = 45;
    b.attackSec = 0.05f;
    b.releaseSec = 1.5f;
    c.add(b);
}

} // namespace

Song composeSong() {
    Song song;
    Composer c(song);
    intro(c);
    dataScene(c);
    darkSection(c);
    portraitSection(c);
    flowerSection(c);
    terminalSection(c);
    finale(c);
    song.markers = showMarkers();
    // Section levels; the full beat from 180 s is the loudest part.
    song.masterGainDb = {{0, -8},   {64, -8},  {66, -9.5},   {128, -9.5},        {130, -8},
                         {178, -8}, {180, -5}, {216, -5},    {217, -5.5},        {249, -5.5},
                         {272, -5}, {310, -5}, {319.5, -40}, {SONG_SECONDS, -90}};
    song.masterCutoff = {{0, 20000}, {128.0, 20000}, {133.2, 900}, {133.3, 20000}, {172, 20000}};
    return song;
}

} // namespace musicgen
