// Sound building blocks for the music generator: oscillators, envelopes, filters, effects,
// the master limiter and a loudness meter. Everything runs offline at kRate, in floats
// from -1 to 1; nothing here allocates per sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace music {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// Deterministic white noise (xorshift), so every run writes the same file.
struct Noise {
    uint32_t state = 0x9E3779B9u;
    float next(); // -1 to 1
};

// Band-limited oscillator (polyBLEP edges); phase in cycles, 0 to 1.
struct Osc {
    double phase = 0.0;
    float saw(double freq);
    float square(double freq);
    float sine(double freq);
};

// Linear attack, exponential-ish decay to sustain, release after the gate closes.
// Times in seconds; the attack and release never go below 2 ms so note edges do not click.
struct Adsr {
    float attack = 0.005f, decay = 0.1f, sustain = 1.0f, release = 0.05f;
    float at(float t, float gate) const; // t since note on, gate = held length
    float length(float gate) const { return gate + release; }
};

// Zero-delay-feedback state-variable filter: safe to sweep every sample.
struct Svf {
    float ic1 = 0.0f, ic2 = 0.0f;
    float lp = 0.0f, bp = 0.0f, hp = 0.0f;
    void run(float x, float cutoffHz, float resonance); // resonance 0 (none) to ~0.97
};

// Fixed biquad (RBJ cookbook forms).
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;
    static Biquad lowpass(double hz, double q);
    static Biquad highpass(double hz, double q);
    static Biquad highShelf(double hz, double q, double gainDb);
    float run(float x);
};

using Buffer = std::vector<float>;

struct Stereo {
    Buffer l, r;
    explicit Stereo(size_t n = 0) : l(n, 0.0f), r(n, 0.0f) {}
    size_t size() const { return l.size(); }
};

// Filters a whole buffer through a fixed biquad.
void filterBuffer(Buffer& b, Biquad f);

// Stereo feedback delay (left and right taps apart, so echoes alternate sides); the
// feedback path is low-passed so repeats darken.
void pingPongDelay(const Stereo& in, Stereo& out, double seconds, float feedback, float mix);

// Freeverb-style reverb: eight combs and four all-passes per side.
void reverb(const Stereo& in, Stereo& out, float roomSize, float damping, float mix);

// Look-ahead peak limiter on `s` alone, keyed on the sum s + keep: afterwards |s + keep|
// never exceeds ceiling (linear) while `keep` (a centred part, itself within the ceiling,
// or nullptr) is left untouched. Returns the deepest gain reduction on `s`, in dB.
float limit(Stereo& s, const Buffer* keep, float ceiling, double lookaheadSeconds,
            double releaseSeconds);

// Integrated loudness (ITU-R BS.1770: K-weighting, 400 ms blocks, both gates), in LUFS.
double integratedLoudness(const Stereo& s);

} // namespace music
