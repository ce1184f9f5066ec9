/*
 * Builds each sound as a buffer of float samples by adding voices into it, then hands the buffer
 * over at a fixed peak level. Tone and NoiseBurst do the adding, with Bell and Kick as ready-made
 * settings of Tone; times are seconds, turned into sample positions through kRate, and whatever
 * runs past the buffer's end is dropped. SynthEffect runs a recipe and passes the result through
 * Normalise, while SynthMusic renders a Song and scales it without touching its ends. WaveFile
 * turns such samples into 16-bit file bytes. Randomness comes only from fixed seeds, so a given
 * build repeats the same samples.
 */
#include "gamedata/swapem/Sound_Synth.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

namespace swapem {

namespace {

constexpr double kTau = 6.283185307179586;
constexpr float kRate = float(kSampleRate);

// A deterministic noise source.
struct Noise {
    uint32_t state;
    // The multiplication spreads neighbouring seeds far apart, so bursts seeded 5 and 6 do not
    // start out alike. Unsigned arithmetic wraps, which both this and Next rely on.
    explicit Noise(uint32_t seed) : state(seed * 2654435761u + 1) {}
    float Next() {
        state = state * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 0 to 16777215 and discards the bits of this kind of
        // generator that repeat soonest. Subtracting 2^23 and dividing by it gives -1 up to just
        // below 1, and 24 bits fit a float exactly.
        return float(int32_t(state >> 8) - (1 << 23)) / float(1 << 23);
    }
};

// One-pole low-pass.
struct LowPass {
    float y = 0, k;
    // k is the share of the gap to the input closed per sample: a cutoff of 400 Hz gives 1 -
    // exp(-0.057), about 0.055. The filter keeps state in y, so it must see the samples in order,
    // once each.
    explicit LowPass(float cutoff) : k(1 - std::exp(-float(kTau) * cutoff / kRate)) {}
    float operator()(float x) { return y += k * (x - y); }
    // Leaves y alone, so a cutoff can be swept on every sample without a jump in the output.
    void Set(float cutoff) { k = 1 - std::exp(-float(kTau) * cutoff / kRate); }
};

// Silence to add voices into; a fraction of a sample is cut off, and 0.5 seconds gives 22050
// samples.
std::vector<float> Buffer(float seconds) { return std::vector<float>(size_t(seconds * kRate), 0.0f); }

// Rises in a straight line to 1 at `attack`, then falls to about 0.37 of its level in each further
// `decay` seconds. It does not reach 0 by itself, so a voice cut off by its length may still be
// sounding there.
float Env(float t, float attack, float decay) {
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / decay);
}

// Adds a tone whose frequency follows f(t), shaped by an envelope, into `out` from `start` seconds.
void Tone(std::vector<float>& out, float start, float length, const std::function<float(float)>& freq,
          const std::function<float(float)>& env, float gain, int wave = 0) {
    // Counted in cycles and summed sample by sample, so a gliding frequency bends the pitch
    // without breaking the wave. Computing sin(tau * f(t) * t) instead would put a glide at the
    // wrong pitch.
    double phase = 0;
    // `start` must not be negative, as it becomes an unsigned sample index.
    size_t s0 = size_t(start * kRate), n = size_t(length * kRate);
    for (size_t i = 0; i < n && s0 + i < out.size(); ++i) {
        // Time runs from the tone's own start, not the buffer's, so freq and env see 0 at the
        // first sample.
        float t = float(i) / kRate;
        phase += freq(t) / kRate;
        double p = phase - std::floor(phase);
        // Square and saw are held to 0.6 because their many overtones sound louder than a sine of
        // equal height. The triangle starts near its top (p = 0 gives 1), so it needs an attack in
        // its envelope to begin without a step.
        float v = wave == 0   ? float(std::sin(kTau * p))
                  : wave == 1 ? (p < 0.5 ? 0.6f : -0.6f)
                  : wave == 2 ? float(2 * p - 1) * 0.6f
                              : float(4 * std::fabs(p - 0.5) - 1);  // 3: triangle
        out[s0 + i] += v * env(t) * gain;
    }
}

// A bell: a few inharmonic partials decaying at different rates.
void Bell(std::vector<float>& out, float start, float f, float length, float gain) {
    // Partial k decays in length / (1.5 + k) seconds: for a bell of 0.9 s the lowest takes 0.6 s
    // and the highest 0.2 s, so the sound starts bright and ends nearly pure.
    const float ratios[] = {1, 2.76f, 5.4f, 8.93f}, amps[] = {1, 0.45f, 0.25f, 0.12f};
    for (int k = 0; k < 4; ++k)
        Tone(out, start, length, [=](float) { return f * ratios[k]; },
             [=](float t) { return Env(t, 0.002f, length / (1.5f + k)); }, gain * amps[k]);
}

void NoiseBurst(std::vector<float>& out, float start, float length, float cutoff, float decay, float gain, uint32_t seed,
                float highPass = 0) {
    Noise n(seed);
    // The high-pass is made by subtracting a second low-pass from the signal. Its cutoff is held
    // to at least 1 Hz, and it is skipped altogether when highPass is 0.
    LowPass lp(cutoff), hp(std::max(1.0f, highPass));
    size_t s0 = size_t(start * kRate), count = size_t(length * kRate);
    for (size_t i = 0; i < count && s0 + i < out.size(); ++i) {
        float t = float(i) / kRate;
        float v = lp(n.Next());
        if (highPass > 0) v -= hp(v);
        out[s0 + i] += v * Env(t, 0.002f, decay) * gain;
    }
}

void Kick(std::vector<float>& out, float start, float gain) {
    // The pitch falls from 160 Hz towards 50 Hz; after 0.1 s it is at 50 + 110 * exp(-3), about 55
    // Hz.
    Tone(out, start, 0.35f, [](float t) { return 50 + 110 * std::exp(-t * 30); }, [](float t) { return Env(t, 0.002f, 0.12f); },
         gain);
}

// Scales by the largest absolute sample, so the gains in a recipe set only the balance between its
// voices, not the final loudness. A silent buffer is left as it is, which avoids dividing by 0.
void Normalise(std::vector<float>& s, float peak) {
    float m = 0;
    for (float v : s) m = std::max(m, std::fabs(v));
    if (m > 0)
        for (float& v : s) v *= peak / m;
    // Short fades so no effect starts or ends with a click.
    size_t fade = std::min<size_t>(s.size() / 4, 64);
    // The quarter-length limit on `fade` keeps the two ramps from overlapping in very short
    // buffers. The first and last sample both become exactly 0.
    for (size_t i = 0; i < fade; ++i) {
        float k = float(i) / float(fade);
        s[i] *= k;
        s[s.size() - 1 - i] *= k;
    }
}

using Recipe = std::function<std::vector<float>()>;

// Built on the first call and kept; each recipe makes a fresh buffer every time it runs. The key
// must equal the sound's name, or SynthEffect throws.
const std::map<std::string, Recipe>& Recipes() {
    static const std::map<std::string, Recipe> recipes = {
        {"snd_arrow",
         [] {
             auto s = Buffer(0.12f);
             Tone(s, 0, 0.05f, [](float t) { return 1500 - t * 8000; }, [](float t) { return Env(t, 0.001f, 0.015f); }, 0.7f, 3);
             // Starts 5 ms before the first tone ends, so the falling chirp (1500 to 1100 Hz)
             // hands over to the rising one (900 to 1080 Hz) without a gap.
             Tone(s, 0.045f, 0.06f, [](float t) { return 900 + t * 3000; }, [](float t) { return Env(t, 0.001f, 0.02f); }, 0.6f, 3);
             NoiseBurst(s, 0, 0.03f, 6000, 0.006f, 0.3f, 1);
             return s;
         }},
        {"snd_powerbonus",
         [] {
             auto s = Buffer(0.6f);
             // The pitch climbs with the square of time, from 180 to about 756 Hz, with a wobble
             // of 30 Hz either way. The level is full after 0.125 s and drops quickly from 0.45 s
             // on.
             Tone(s, 0, 0.6f, [](float t) { return 180 + 1600 * t * t + 30 * std::sin(t * 90); },
                  [](float t) { return std::min(1.0f, t * 8) * std::exp(-std::max(0.0f, t - 0.45f) * 25); }, 0.5f, 2);
             // The same climb an octave higher without the wobble. Its envelope never falls, so
             // the closing fade in Normalise is what ends it softly.
             Tone(s, 0, 0.6f, [](float t) { return 360 + 3200 * t * t; }, [](float t) { return std::min(1.0f, t * 4) * 0.6f; }, 0.25f, 1);
             NoiseBurst(s, 0.42f, 0.18f, 5000, 0.05f, 0.5f, 2);
             return s;
         }},
        {"snd_ball_stop",
         [] {
             auto s = Buffer(0.22f);
             Tone(s, 0, 0.22f, [](float t) { return 120 - t * 150; }, [](float t) { return Env(t, 0.003f, 0.05f); }, 0.9f);
             NoiseBurst(s, 0, 0.08f, 900, 0.02f, 0.4f, 3);
             return s;
         }},
        {"snd_ball_wins",
         [] {
             auto s = Buffer(1.1f);
             const float notes[] = {1046.5f, 1318.5f, 1568.0f, 2093.0f};
             // The last bell starts at 0.27 s and would last until 1.17 s; the buffer ends at 1.1
             // s and cuts the nearly silent rest.
             for (int i = 0; i < 4; ++i) Bell(s, i * 0.09f, notes[i], 0.9f, 0.35f);
             return s;
         }},
        {"snd_bonus",
         [] {
             auto s = Buffer(0.45f);
             Tone(s, 0, 0.08f, [](float) { return 987.8f; }, [](float t) { return Env(t, 0.002f, 0.05f); }, 0.5f, 1);
             Tone(s, 0.07f, 0.38f, [](float) { return 1318.5f; }, [](float t) { return Env(t, 0.002f, 0.14f); }, 0.5f, 1);
             return s;
         }},
        {"snd_pushing",
         [] {
             auto s = Buffer(0.35f);
             Noise n(4);
             LowPass lp(400);
             for (size_t i = 0; i < s.size(); ++i) {
                 float t = float(i) / kRate;
                 // The cutoff moves from 300 to about 825 Hz over the sound, so the scrape grows
                 // brighter as it goes.
                 lp.Set(300 + 1500 * t);
                 // Half a sine period over 0.35 s: the level is 0 at both ends and highest in the
                 // middle.
                 s[i] = lp(n.Next()) * std::sin(float(kTau) * 0.5f * t / 0.35f) * 1.5f;
             }
             Tone(s, 0, 0.35f, [](float t) { return 70 + 60 * t; }, [](float t) { return Env(t, 0.03f, 0.15f); }, 0.4f);
             return s;
         }},
        {"snd_teleport",
         [] {
             auto s = Buffer(0.55f);
             // Falls from 1600 Hz with a fast wobble of 120 Hz; the second factor of the envelope
             // swings the level between 0.2 and 1, which gives the flutter.
             Tone(s, 0, 0.55f, [](float t) { return 1400 * std::exp(-t * 3) + 200 + 120 * std::sin(t * 60); },
                  [](float t) { return Env(t, 0.02f, 0.2f) * (0.6f + 0.4f * std::sin(t * 110)); }, 0.5f, 3);
             Tone(s, 0, 0.55f, [](float t) { return 700 * std::exp(-t * 2.5f) + 90; }, [](float t) { return Env(t, 0.02f, 0.25f); }, 0.35f);
             return s;
         }},
        {"snd_walking",
         [] {
             // Two steps, loopable: the buffer ends where the next step begins.
             auto s = Buffer(0.5f);
             for (int k = 0; k < 2; ++k) {
                 // Each step has its own seed, so the second is not an exact copy of the first.
                 NoiseBurst(s, k * 0.25f, 0.09f, 1800, 0.02f, 0.6f, 5 + k, 200);
                 Tone(s, k * 0.25f, 0.08f, [](float t) { return 110 - t * 200; }, [](float t) { return Env(t, 0.002f, 0.02f); }, 0.5f);
             }
             return s;
         }},
        {"snd_stone_tap",
         [] {
             auto s = Buffer(0.16f);
             NoiseBurst(s, 0, 0.16f, 3500, 0.025f, 0.8f, 6, 600);
             Tone(s, 0, 0.1f, [](float) { return 1650; }, [](float t) { return Env(t, 0.001f, 0.02f); }, 0.35f, 3);
             return s;
         }},
        {"snd_ball_to_bonus_pop",
         [] {
             auto s = Buffer(0.14f);
             Tone(s, 0, 0.14f, [](float t) { return 900 * std::exp(-t * 18) + 180; }, [](float t) { return Env(t, 0.002f, 0.04f); }, 0.9f);
             return s;
         }},
        {"snd_black_arrow",
         [] {
             auto s = Buffer(0.7f);
             NoiseBurst(s, 0, 0.7f, 4000, 0.12f, 0.9f, 7);
             NoiseBurst(s, 0, 0.05f, 9000, 0.01f, 0.6f, 8);
             Tone(s, 0, 0.6f, [](float t) { return 70 - t * 40; }, [](float t) { return Env(t, 0.004f, 0.18f); }, 0.7f);
             return s;
         }},
        {"snd_impact",
         [] {
             auto s = Buffer(0.8f);
             Kick(s, 0, 1.0f);
             NoiseBurst(s, 0, 0.8f, 1200, 0.2f, 0.6f, 9);
             Tone(s, 0, 0.8f, [](float t) { return 45 - t * 10; }, [](float t) { return Env(t, 0.005f, 0.3f); }, 0.5f);
             return s;
         }},
        {"snd_power_pickup",
         [] {
             auto s = Buffer(0.42f);
             const float notes[] = {523.3f, 659.3f, 784.0f, 1046.5f, 1318.5f};
             for (int i = 0; i < 5; ++i)
                 Tone(s, i * 0.055f, 0.15f, [=](float) { return notes[i]; }, [](float t) { return Env(t, 0.002f, 0.05f); }, 0.4f, 1);
             return s;
         }},
        {"snd_power_bar",
         [] {
             auto s = Buffer(0.7f);
             Tone(s, 0, 0.7f, [](float t) { return 300 * std::pow(6.0f, t / 0.7f); },
                  [](float t) { return std::min(1.0f, t * 10) * Env(std::max(0.0f, t - 0.5f), 0.0001f, 0.08f); }, 0.5f, 2);
             Bell(s, 0.5f, 1760, 0.2f, 0.3f);
             return s;
         }},
        {"snd_click_press",
         [] {
             auto s = Buffer(0.03f);
             NoiseBurst(s, 0, 0.03f, 8000, 0.004f, 0.7f, 10, 1500);
             Tone(s, 0, 0.02f, [](float) { return 2400; }, [](float t) { return Env(t, 0.0005f, 0.004f); }, 0.4f, 3);
             return s;
         }},
        {"snd_click_release",
         [] {
             auto s = Buffer(0.04f);
             NoiseBurst(s, 0, 0.04f, 5000, 0.006f, 0.6f, 11, 800);
             Tone(s, 0, 0.03f, [](float) { return 1500; }, [](float t) { return Env(t, 0.0005f, 0.006f); }, 0.4f, 3);
             return s;
         }},
        {"snd_shutter_photo",
         [] {
             auto s = Buffer(0.3f);
             NoiseBurst(s, 0, 0.06f, 7000, 0.012f, 0.8f, 12, 1000);
             NoiseBurst(s, 0.12f, 0.08f, 5000, 0.015f, 0.7f, 13, 700);
             Tone(s, 0.02f, 0.1f, [](float t) { return 600 + 2000 * t; }, [](float t) { return Env(t, 0.001f, 0.02f); }, 0.2f, 2);
             return s;
         }},
        {"snd_shot_gameover",
         [] {
             auto s = Buffer(0.9f);
             Kick(s, 0, 0.8f);
             // All four notes share one slow vibrato of 0.4 percent either way, so the chord bends
             // together and stays in tune with itself.
             for (float f : {392.0f, 493.9f, 587.3f, 784.0f})
                 Tone(s, 0, 0.9f, [=](float t) { return f * (1 + 0.004f * std::sin(t * 35)); },
                      [](float t) { return Env(t, 0.005f, 0.3f); }, 0.22f, 2);
             return s;
         }},
        {"snd_intro_whoosh",
         [] {
             auto s = Buffer(0.9f);
             Noise n(14);
             LowPass lp(200), lp2(200);
             for (size_t i = 0; i < s.size(); ++i) {
                 float t = float(i) / kRate;
                 // Sweeps from 200 Hz up to 5200 Hz at 0.45 s and back. Two filters in series at
                 // this cutoff take away twice as much of the hiss above it as one would.
                 float sweep = 200 + 5000 * std::sin(float(kTau) * 0.5f * t / 0.9f);
                 lp.Set(sweep);
                 lp2.Set(sweep);
                 s[i] = lp2(lp(n.Next())) * std::pow(std::sin(float(kTau) * 0.5f * t / 0.9f), 2.0f) * 2;
             }
             return s;
         }},
        {"snd_sparkle",
         [] {
             auto s = Buffer(1.1f);
             uint32_t r = 15;
             for (int i = 0; i < 16; ++i) {
                 r = r * 1664525u + 1013904223u;
                 // Picks 2000 to 4999 Hz. The bells also grow quieter one by one, from 0.18 for
                 // the first to 0.045 for the last.
                 float f = 2000 + float(r % 3000);
                 Bell(s, i * 0.055f, f, 0.3f, 0.18f * (1 - i / 20.0f));
             }
             return s;
         }},
    };
    return recipes;
}

// ---- music ----

float NoteFreq(int midi) { return 440.0f * std::pow(2.0f, float(midi - 69) / 12.0f); }

// The values in Songs are given in this field order. `chords` must not be empty, as Render divides
// by its length.
struct Song {
    float bpm;
    int root;                 // midi note of the key
    std::vector<int> chords;  // scale degrees (semitones above the root) of each bar's chord root
    // Chooses the third of every chord in the song alike: 3 semitones when set, 4 otherwise.
    bool minor;
    // Decides the arpeggio figures and the noise of the drums, so changing it changes the track
    // but not its length or harmony.
    uint32_t seed;
    float minSeconds;  // the shortest length; the progression repeats up to it
};

// The chord progression is played over as many times as it takes to last `minSeconds`: a match
// track that ends is followed by another that fades in, and a short one would make that seam heard
// every few moves. Passes after the first vary the arrangement so the repeats do not tire.
std::vector<float> Render(const Song& song) {
    // A bar has four beats. At 128 bpm a beat is 0.46875 s and eight bars last 15 s, so 60 seconds
    // need 4 passes; at 120 bpm a pass is 16 s and 3.75 passes round up to 4, or 64 s. A
    // minSeconds of 0 still gives one pass.
    const float beat = 60.0f / song.bpm;
    const int progression = int(song.chords.size());
    const float passSeconds = float(progression) * 4 * beat;
    const int passes = std::max(1, int(std::ceil(song.minSeconds / passSeconds)));
    const int bars = progression * passes;
    auto s = Buffer(float(bars) * 4 * beat);
    const int third = song.minor ? 3 : 4;
    uint32_t r = song.seed;
    for (int bar = 0; bar < bars; ++bar) {
        float t0 = bar * 4 * beat;
        // The note all parts of the bar are measured from. With key 57 and chord 5 it is 62: the
        // pad starts there, the bass plays 38 and 50, and the arpeggio starts at 74, or 86 on a
        // lifted pass.
        int root = song.root + song.chords[bar % progression];
        const int pass = bar / progression;
        // Odd passes lift the arpeggio an octave; the second half of the last pass of a long track
        // drops the hats, a breath before the track ends where it began.
        const int lift = passes > 1 && pass % 2 == 1 ? 12 : 0;
        // With 4 passes of 8 bars this silences the hats in bars 28 to 31, counted from 0; kick
        // and snare go on.
        const bool hats = !(passes > 2 && pass == passes - 1 && bar % progression >= progression / 2);
        // Pad: a soft chord for the whole bar.
        for (int iv : {0, third, 7, 12})
            Tone(s, t0, 4 * beat, [=](float t) { return NoteFreq(root + iv) * (1 + 0.002f * std::sin(t * 30)); },
                 [=](float t) { return std::min(1.0f, t * 6) * std::min(1.0f, (4 * beat - t) * 8); }, 0.05f, 3);
        // Bass on every beat, octave jump on the off-beats.
        for (int b = 0; b < 4; ++b) {
            Tone(s, t0 + b * beat, beat * 0.9f, [=](float) { return NoteFreq(root - 24); },
                 [=](float t) { return Env(t, 0.005f, beat * 0.5f); }, 0.35f, 3);
            Tone(s, t0 + (b + 0.5f) * beat, beat * 0.45f, [=](float) { return NoteFreq(root - 12); },
                 [=](float t) { return Env(t, 0.005f, beat * 0.2f); }, 0.2f, 3);
        }
        // Arpeggio in eighths, a figure chosen per bar.
        const int figure[4][8] = {{0, 7, 12, 7, 0, 7, 12, 19}, {0, 3, 7, 12, 7, 3, 0, 7}, {12, 7, 0, 7, 12, 19, 12, 7},
                                  {0, 12, 7, 12, 0, 12, 19, 12}};
        // One draw per bar, carried on across passes, so a repeated progression gets new figures.
        // The figure is taken from the upper half of r because the low bits repeat after a few
        // steps.
        r = r * 1664525u + 1013904223u;
        const int* fig = figure[(r >> 16) % 4];
        for (int e = 0; e < 8; ++e) {
            // The figures are written with the minor third; in a major song a 3 becomes 4, so the
            // arpeggio agrees with the pad.
            int iv = fig[e] == 3 || fig[e] == 4 ? third : fig[e];
            Tone(s, t0 + e * beat / 2, beat * 0.45f, [=](float) { return NoteFreq(root + 12 + lift + iv); },
                 [=](float t) { return Env(t, 0.003f, beat * 0.18f); }, 0.11f, 1);
        }
        // Drums: kick on 1 and 3, noise snare on 2 and 4, hats on eighths.
        for (int b = 0; b < 4; ++b) {
            if (b % 2 == 0) Kick(s, t0 + b * beat, 0.55f);
            else NoiseBurst(s, t0 + b * beat, 0.2f, 5000, 0.06f, 0.3f, song.seed + uint32_t(bar * 4 + b), 400);
            // Seeds come from the bar and the position in it, not from a running count, so leaving
            // the hats out does not change the sound of any other hit.
            for (int h = 0; h < (hats ? 2 : 0); ++h)
                NoiseBurst(s, t0 + (b + h * 0.5f) * beat, 0.05f, 12000, 0.012f, 0.12f, song.seed + 97u + uint32_t(bar * 8 + b * 2 + h), 5000);
        }
    }
    // No voice lasts past its own bar, and the pad fades out before the bar line, so nothing is
    // cut at the end and the track can run on into its beginning.
    return s;
}

// The name is the key SynthMusic looks up. The menu's minSeconds of 0 gives a single pass: 8 bars
// at 100 bpm, or 19.2 s.
const std::map<std::string, Song>& Songs() {
    static const std::map<std::string, Song> songs = {
        {"snd_music_track_01", {128, 57, {0, 5, 7, 5, 0, 8, 7, 7}, true, 101, 60}},
        {"snd_music_track_02", {120, 60, {0, 9, 5, 7, 0, 9, 2, 7}, false, 202, 60}},
        {"snd_music_track_03", {136, 62, {0, 3, 8, 7, 0, 3, 10, 7}, true, 303, 60}},
        {"snd_music_track_04", {124, 55, {0, 5, 9, 7, 0, 4, 5, 7}, false, 404, 60}},
        {"snd_music_track_05", {140, 64, {0, 8, 3, 10, 0, 8, 5, 7}, true, 505, 60}},
        {"snd_music_menu", {100, 60, {0, 9, 5, 7, 4, 9, 2, 7}, false, 606, 0}},
    };
    return songs;
}

}  // namespace

std::vector<float> SynthEffect(const std::string& name) {
    auto it = Recipes().find(name);
    if (it == Recipes().end()) throw std::invalid_argument("no recipe for sound " + name);
    std::vector<float> s = it->second();
    Normalise(s, 0.85f);
    return s;
}

std::vector<float> SynthMusic(const std::string& name) {
    auto it = Songs().find(name);
    if (it == Songs().end()) throw std::invalid_argument("no music for sound " + name);
    std::vector<float> s = Render(it->second);
    // Normalise is not used here because its end fades would put a dip at the point where a
    // looping track starts over.
    float m = 0;
    for (float v : s) m = std::max(m, std::fabs(v));
    if (m > 0)
        for (float& v : s) v *= 0.8f / m;
    return s;
}

// Numbers are written byte by byte, lowest first, so the result does not depend on the machine's
// byte order.
std::vector<uint8_t> WaveFile(const std::vector<float>& samples, int32_t rate) {
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The size counts everything after this field: 4 for "WAVE", 24 for the format chunk with its
    // header, 8 for the data chunk's header, then the samples.
    u32(36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(uint32_t(rate));
    // Bytes per second: one channel of 2 bytes, so 88200 at 44100 Hz. The next two fields, bytes
    // per frame and bits per sample, must change along with it.
    u32(uint32_t(rate) * 2);
    u16(2);
    u16(16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    u32(dataBytes);
    for (float v : samples) {
        // Clamping first keeps a sample beyond the range from wrapping to the opposite sign.
        // Scaling by 32767 makes both sides alike: 1 gives 32767 and -1 gives -32767.
        int32_t q = int32_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
        u16(uint16_t(int16_t(q)));
    }
    return out;
}

}  // namespace swapem
