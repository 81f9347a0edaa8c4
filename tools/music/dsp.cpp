/*
 * Implements the sound blocks declared in dsp.h. Oscillators keep a phase in cycles that each call
 * advances by freq / kRate and wraps with floor. Each filter keeps its state in its own fields, so
 * one object must serve one signal, run once per sample in order. The delay and reverb build their
 * lines afresh on every call and add their wet signal into `out`, leaving the dry mix to the
 * caller. `limit` scales its buffer in place in three passes (per-sample need, look-ahead minimum,
 * smoothed gain), and `integratedLoudness` runs fresh copies of two fixed biquads per channel
 * before gating 400 ms blocks.
 */
#include "dsp.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace music {

// Xorshift32 with shifts 13, 17 and 5; a state of 0 maps to 0 forever, so seeds must be nonzero.
// Dividing by 2^32 and rescaling maps the state onto -1 to 1.
float Noise::next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state) * (2.0f / 4294967296.0f) - 1.0f;
}

namespace {

// Residual that smooths a unit step at phase 0 (dt = phase increment per sample).
double polyBlep(double t, double dt) {
    // Just after the wrap (t < dt) t is rescaled to 0..1 and 2t - t² - 1 rises from -1 to 0. Just
    // before it (t > 1 - dt) t is rescaled to -1..0 and t² + 2t + 1 rises from 0 to 1. For dt =
    // 0.01 and t = 0.005: t becomes 0.5, giving -0.25.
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

} // namespace

float Osc::saw(double freq) {
    double dt = freq / kRate;
    // The naive saw 2p - 1 drops from +1 to -1 at the wrap, and subtracting the residual rounds
    // that drop off. At 441 Hz, dt = 0.01, so one cycle spans 100 samples.
    double v = 2.0 * phase - 1.0 - polyBlep(phase, dt);
    phase += dt;
    phase -= std::floor(phase);
    return static_cast<float>(v);
}

float Osc::square(double freq) {
    double dt = freq / kRate;
    // The square rises at phase 0 and falls at phase 0.5, so one residual is added for the rise
    // and one subtracted for the fall.
    double v = phase < 0.5 ? 1.0 : -1.0;
    v += polyBlep(phase, dt);
    // Shifting by half a cycle puts the falling edge at 0, where polyBlep expects an edge.
    double half = phase + 0.5;
    half -= std::floor(half);
    v -= polyBlep(half, dt);
    phase += dt;
    phase -= std::floor(phase);
    return static_cast<float>(v);
}

float Osc::sine(double freq) {
    // A sine has no edge to correct. It is sampled before the phase advances, so the first output
    // is sin(2π · starting phase).
    double v = std::sin(2.0 * kPi * phase);
    phase += freq / kRate;
    phase -= std::floor(phase);
    return static_cast<float>(v);
}

float Adsr::at(float t, float gate) const {
    const float a = std::max(attack, 0.002f);
    const float r = std::max(release, 0.002f);
    // While held, the level rises linearly to 1 over `a`, then approaches sustain as exp(-4d).
    // With sustain 0.65 and decay 0.15, the level 0.15 s after the attack is 0.65 + 0.35 · 0.018 ≈
    // 0.656.
    auto held = [&](float u) {
        if (u < a)
            return u / a;
        float d = (u - a) / std::max(decay, 0.001f);
        return sustain + (1.0f - sustain) * std::exp(-4.0f * d);
    };
    if (t < 0.0f)
        return 0.0f;
    if (t < gate)
        return held(t);
    // Release is measured from gate-off, so a gate shorter than the attack releases from the
    // partial level held(gate).
    float u = (t - gate) / r;
    if (u >= 1.0f)
        return 0.0f;
    // Release: fall from the level at gate-off along a curve that reaches 0 exactly.
    return held(gate) * (1.0f - u) * (1.0f - u);
}

void Svf::run(float x, float cutoffHz, float resonance) {
    // The 0.45 · kRate cap (19845 Hz) keeps tan's argument near 1.41, below π/2, so g stays
    // finite. The 10 Hz floor keeps g positive.
    cutoffHz = std::clamp(cutoffHz, 10.0f, 0.45f * kRate);
    const float g = std::tan(static_cast<float>(kPi) * cutoffHz / kRate);
    // k is the damping (1/Q). Resonance 0 gives k = 2, and the 0.98 cap leaves k ≥ 0.04 (Q ≤ 25),
    // so damping never reaches zero.
    const float k = 2.0f - 2.0f * std::clamp(resonance, 0.0f, 0.98f);
    const float a1 = 1.0f / (1.0f + g * (g + k));
    const float a2 = g * a1;
    const float a3 = g * a2;
    const float v3 = x - ic2;
    const float v1 = a1 * ic1 + a2 * v3;
    const float v2 = ic2 + a2 * ic1 + a3 * v3;
    // Trapezoidal integrator states: each becomes 2v - old, and this carries the filter from one
    // sample to the next.
    ic1 = 2.0f * v1 - ic1;
    ic2 = 2.0f * v2 - ic2;
    lp = v2;
    bp = v1;
    // hp is whatever x is left after damped band and low, so lp + k·bp + hp = x.
    hp = x - k * v1 - v2;
}

Biquad Biquad::lowpass(double hz, double q) {
    const double w = 2.0 * kPi * hz / kRate, c = std::cos(w), al = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + al;
    Biquad f;
    // Coefficients are pre-divided by a0 so run needs no division. Check: b0 + b1 + b2 = 2(1 -
    // c)/a0 equals 1 + a1 + a2, so the gain at DC is 1.
    f.b0 = (1.0 - c) / 2.0 / a0;
    f.b1 = (1.0 - c) / a0;
    f.b2 = f.b0;
    f.a1 = -2.0 * c / a0;
    f.a2 = (1.0 - al) / a0;
    return f;
}

Biquad Biquad::highpass(double hz, double q) {
    const double w = 2.0 * kPi * hz / kRate, c = std::cos(w), al = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + al;
    Biquad f;
    // Here b0 + b1 + b2 = 0, so DC is removed completely.
    f.b0 = (1.0 + c) / 2.0 / a0;
    f.b1 = -(1.0 + c) / a0;
    f.b2 = f.b0;
    f.a1 = -2.0 * c / a0;
    f.a2 = (1.0 - al) / a0;
    return f;
}

Biquad Biquad::highShelf(double hz, double q, double gainDb) {
    // A = 10^(dB/40), so A² is the linear gain of the shelf's top; +4 dB gives A ≈ 1.122.
    const double A = std::pow(10.0, gainDb / 40.0);
    const double w = 2.0 * kPi * hz / kRate, c = std::cos(w), al = std::sin(w) / (2.0 * q);
    const double sq = 2.0 * std::sqrt(A) * al;
    const double a0 = (A + 1) - (A - 1) * c + sq;
    Biquad f;
    f.b0 = A * ((A + 1) + (A - 1) * c + sq) / a0;
    f.b1 = -2.0 * A * ((A - 1) + (A + 1) * c) / a0;
    f.b2 = A * ((A + 1) + (A - 1) * c - sq) / a0;
    f.a1 = 2.0 * ((A - 1) - (A + 1) * c) / a0;
    f.a2 = ((A + 1) - (A - 1) * c - sq) / a0;
    return f;
}

float Biquad::run(float x) {
    // Transposed direct form II: z1 and z2 hold the partial sums for the next two samples.
    const double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return static_cast<float>(y);
}

// `f` arrives by value, so its state runs on from what it held, and the caller's filter is left
// untouched.
void filterBuffer(Buffer& b, Biquad f) {
    for (float& v : b)
        v = f.run(v);
}

void pingPongDelay(const Stereo& in, Stereo& out, double seconds, float feedback, float mix) {
    // The delay is rounded to whole samples: 0.25 s gives 11025.
    const size_t d = static_cast<size_t>(seconds * kRate + 0.5);
    std::vector<float> bl(d, 0.0f), br(d, 0.0f);
    size_t pos = 0;
    float dampL = 0.0f, dampR = 0.0f;
    for (size_t i = 0; i < in.size(); ++i) {
        const float tapL = bl[pos], tapR = br[pos];
        // A one-pole low-pass (coefficient 0.35) on each tap before it is fed back.
        dampL += 0.35f * (tapL - dampL);
        dampR += 0.35f * (tapR - dampR);
        // Mono input enters the left line; each line feeds the other, so echoes alternate.
        bl[pos] = 0.5f * (in.l[i] + in.r[i]) + feedback * dampR;
        // Left's damped tap feeds the right line, so echoes fall left at d, right at 2d, left at
        // 3d, and so on.
        br[pos] = feedback * dampL;
        out.l[i] += mix * tapL;
        out.r[i] += mix * tapR;
        if (++pos == d)
            pos = 0;
    }
}

namespace {

struct Comb {
    std::vector<float> buf;
    size_t pos = 0;
    float store = 0.0f;
    // Output is the sample from buf.size() samples ago. `store` low-passes it (damp 0 means no
    // filtering) before it is scaled by feedback and written back.
    float run(float x, float feedback, float damp) {
        const float y = buf[pos];
        store = y * (1.0f - damp) + store * damp;
        buf[pos] = x + store * feedback;
        if (++pos == buf.size())
            pos = 0;
        return y;
    }
};

struct Allpass {
    std::vector<float> buf;
    size_t pos = 0;
    // All-pass with a fixed feedback of 0.5: it stores x + 0.5·b and returns b - x.
    float run(float x) {
        const float b = buf[pos];
        buf[pos] = x + b * 0.5f;
        if (++pos == buf.size())
            pos = 0;
        return b - x;
    }
};

} // namespace

void reverb(const Stereo& in, Stereo& out, float roomSize, float damping, float mix) {
    static constexpr int kCombs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static constexpr int kAllpasses[4] = {556, 441, 341, 225};
    constexpr int kSpread = 23; // right side tunings, so the sides decorrelate
    Comb combs[2][8];
    Allpass aps[2][4];
    for (int s = 0; s < 2; ++s) {
        for (int i = 0; i < 8; ++i)
            combs[s][i].buf.assign(kCombs[i] + s * kSpread, 0.0f);
        for (int i = 0; i < 4; ++i)
            aps[s][i].buf.assign(kAllpasses[i] + s * kSpread, 0.0f);
    }
    // roomSize 0 gives comb feedback 0.7, and 1 gives 0.98.
    const float feedback = roomSize * 0.28f + 0.7f;
    const float damp = damping * 0.4f;
    for (size_t n = 0; n < in.size(); ++n) {
        // Both channels are summed to mono and scaled down before feeding eight parallel combs
        // whose outputs are added.
        const float x = (in.l[n] + in.r[n]) * 0.015f;
        float y[2] = {0.0f, 0.0f};
        for (int s = 0; s < 2; ++s) {
            for (Comb& c : combs[s])
                y[s] += c.run(x, feedback, damp);
            // The all-passes run in series on each side's comb sum.
            for (Allpass& a : aps[s])
                y[s] = a.run(y[s]);
        }
        out.l[n] += mix * y[0];
        out.r[n] += mix * y[1];
    }
}

float limit(Stereo& s, const Buffer* keep, float ceiling, double lookaheadSeconds,
            double releaseSeconds) {
    const size_t n = s.size();
    // At least one sample, so the window and the averaging history are never empty.
    const size_t la = std::max<size_t>(1, static_cast<size_t>(lookaheadSeconds * kRate));
    // Gain each sample needs on its own: the g in [0, 1] that brings k + g x back to the
    // ceiling on the side it went over.
    auto needFor = [ceiling](float k, float x) {
        const float y = k + x;
        if (std::fabs(y) <= ceiling || x == 0.0f)
            return 1.0f;
        const float edge = y > 0.0f ? ceiling : -ceiling;
        // Example with ceiling 1, k = 0.4, x = 0.8: y = 1.2, so g = (1 - 0.4)/0.8 = 0.75 and 0.4 +
        // 0.6 = 1. If k alone is past the edge, the ratio goes negative and clamps to 0.
        return std::clamp((edge - k) / x, 0.0f, 1.0f);
    };
    std::vector<float> need(n);
    for (size_t i = 0; i < n; ++i) {
        const float k = keep ? (*keep)[i] : 0.0f;
        // The smaller need of the two channels is used, so both get the same gain.
        need[i] = std::min(needFor(k, s.l[i]), needFor(k, s.r[i]));
    }
    // Minimum over the coming look-ahead window (monotonic deque).
    std::vector<float> ahead(n);
    std::deque<size_t> q;
    // Walking backwards, the deque keeps indices with rising need from front to back. After
    // expired indices are dropped, the front is the minimum of need over i..i + la.
    for (size_t i = n; i-- > 0;) {
        while (!q.empty() && need[q.back()] >= need[i])
            q.pop_back();
        q.push_back(i);
        while (q.front() > i + la)
            q.pop_front();
        ahead[i] = need[q.front()];
    }
    // Averaging the window minima over the look-ahead length ramps the gain down smoothly
    // and still reaches each peak's own need by the time the peak arrives.
    const float rel = static_cast<float>(1.0 - std::exp(-1.0 / (releaseSeconds * kRate)));
    // A ring of the last la window minima, primed with 1 so that the first averages only dip
    // gradually.
    std::vector<float> hist(la, 1.0f);
    double sum = static_cast<double>(la);
    float g = 1.0f, deepest = 1.0f;
    for (size_t i = 0; i < n; ++i) {
        sum += ahead[i] - hist[i % la];
        hist[i % la] = ahead[i];
        const float avg = static_cast<float>(sum / la);
        const float smooth = std::min(avg, ahead[i]);
        // Because need[i] is always in the minimum, g never exceeds what sample i itself requires,
        // whatever the smoothing does.
        g = std::min({smooth, g + (1.0f - g) * rel, need[i]});
        deepest = std::min(deepest, g);
        s.l[i] *= g;
        s.r[i] *= g;
    }
    // A deepest gain of 0.5 reports about -6.02 dB.
    return 20.0f * std::log10(deepest);
}

double integratedLoudness(const Stereo& s) {
    // K-weighting: a high shelf (+4 dB above ~1.7 kHz) and a high-pass near 38 Hz.
    const Biquad shelf =
        Biquad::highShelf(1681.974450955533, 0.7071752369554196, 3.999843853973347);
    const Biquad hp = Biquad::highpass(38.13547087602444, 0.5003270373238773);
    std::vector<double> sq(s.size(), 0.0);
    for (const Buffer* ch : {&s.l, &s.r}) {
        // Fresh copies for each channel, so the left channel's filter state never carries into the
        // right.
        Biquad a = shelf, b = hp;
        for (size_t i = 0; i < ch->size(); ++i) {
            const double y = b.run(a.run((*ch)[i]));
            sq[i] += y * y;
        }
    }
    // Blocks of 17640 samples stepped by 4410 (75% overlap). Audio shorter than one block yields
    // no blocks, and the function returns -200.
    const size_t block = static_cast<size_t>(0.4 * kRate), step = block / 4;
    std::vector<double> blocks;
    for (size_t start = 0; start + block <= sq.size(); start += step) {
        double sum = 0.0;
        for (size_t i = start; i < start + block; ++i)
            sum += sq[i];
        blocks.push_back(sum / block);
    }
    auto lufs = [](double ms) { return -0.691 + 10.0 * std::log10(ms); };
    auto gatedMean = [&](double gate) {
        double sum = 0.0;
        size_t count = 0;
        for (double b : blocks)
            if (b > 0.0 && lufs(b) > gate) {
                sum += b;
                ++count;
            }
        return count ? sum / count : 0.0;
    };
    const double absolute = gatedMean(-70.0);
    if (absolute <= 0.0)
        return -200.0;
    // Relative gate: blocks more than 10 LU below the absolute-gated loudness are dropped. The
    // loudest block always passes, since it is at least the mean.
    return lufs(gatedMean(lufs(absolute) - 10.0));
}

} // namespace music
