/*
 * Renders drum hits, notes and sweeps by adding them into a caller's buffer from sample index
 * `at`, stopping at the buffer's end, so late sounds are cut short. Each call builds its own
 * oscillators and filters, and envelopes are computed afresh from t = i / kRate. Only the Noise
 * passed by reference carries over between calls, so the exact samples depend on the order in
 * which the calls are made.
 */
#include "instruments.h"

#include <algorithm>
#include <cmath>

namespace music {

namespace {

// Smooth fade to zero over the last `fade` seconds of a sound `total` seconds long.
float tailFade(float t, float total, float fade) {
    // u is the time left divided by `fade`, and a raised cosine falls from 1 to 0 over it. With
    // total 0.4 and fade 0.15, t = 0.325 gives u = 0.5 and a level of 0.5. At or past the end the
    // level is 0.
    const float u = (total - t) / fade;
    if (u >= 1.0f)
        return 1.0f;
    if (u <= 0.0f)
        return 0.0f;
    return 0.5f - 0.5f * std::cos(static_cast<float>(kPi) * u);
}

float hold(float t, float holdSeconds, float tau) {
    // Holds at 1, then decays: with tau 0.02, 20 ms past the hold the level is e^-1 ≈ 0.37.
    return t < holdSeconds ? 1.0f : std::exp(-(t - holdSeconds) / tau);
}

size_t samples(double seconds) {
    // Truncates: 0.4 s gives 17640 samples.
    return static_cast<size_t>(seconds * kRate);
}

// Sum of six detuned squares: the metallic core of hats and cymbals.
struct Metal {
    Osc osc[6];
    float next() {
        static constexpr double kHz[6] = {328.5, 487.0, 591.4, 836.3, 864.0, 1280.0};
        float s = 0.0f;
        for (int i = 0; i < 6; ++i)
            s += osc[i].square(kHz[i]);
        // The mean of the six squares, which keeps the sum near the range of one square.
        return s / 6.0f;
    }
};

} // namespace

double noteHz(double midi) {
    // MIDI 69 gives 440 Hz and each 12 steps double it: 81 gives 880. Fractional values give
    // pitches between semitones.
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

void kick(Buffer& out, size_t at, float gain) {
    constexpr float kLength = 0.40f;
    constexpr float kHold = 0.045f; // both partials at full level: the beat test's window
    const size_t n = samples(kLength);
    double phase = 0.0;
    for (size_t i = 0; i < n && at + i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        // Pitch starts at 150 Hz and falls toward 45 Hz with a 5 ms time constant.
        const double hz = 45.0 + 105.0 * std::exp(-t / 0.005);
        // Phase is accumulated in cycles without wrapping, so the knock can reuse it.
        phase += hz / kRate;
        const double w = 2.0 * kPi * phase;
        // After the hold the knock dies at once; the body keeps a soft tail.
        const float bodyEnv = t < kHold ? 1.0f
                                        : 0.7f * std::exp(-(t - kHold) / 0.02f) +
                                              0.3f * std::exp(-(t - kHold) / 0.11f);
        const float body = 0.56f * bodyEnv * static_cast<float>(std::sin(w));
        // The knock is the body's third harmonic on the same phase, so it stays locked to the
        // sweep.
        const float knock = 0.56f * hold(t, kHold, 0.02f) * static_cast<float>(std::sin(3.0 * w));
        const float attack = std::min(1.0f, t / 0.001f);
        out[at + i] += gain * attack * (body + knock) * tailFade(t, kLength, 0.15f);
    }
}

void snare(Buffer& out, size_t at, float gain, Noise& noise) {
    constexpr float kLength = 0.35f;
    Osc body;
    Svf band;
    for (size_t i = 0; i < samples(kLength) && at + i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        // The tone falls from 245 Hz to 185 Hz within about 15 ms and fades with a 50 ms constant.
        const float tone = body.sine(185.0 + 60.0 * std::exp(-t / 0.015)) * std::exp(-t / 0.05f);
        band.run(noise.next(), 2200.0f, 0.2f);
        // Band-passed noise at 2.2 kHz, plus some of its high-passed part, forms the rattle.
        const float rattle = (band.bp + 0.4f * band.hp) * std::exp(-t / 0.11f);
        const float attack = std::min(1.0f, t / 0.001f);
        out[at + i] += gain * attack * (0.45f * tone + 0.9f * rattle) * tailFade(t, kLength, 0.1f);
    }
}

void clap(Buffer& out, size_t at, float gain, Noise& noise) {
    constexpr float kLength = 0.4f;
    Svf band;
    for (size_t i = 0; i < samples(kLength) && at + i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        // Three quick hands, then the room.
        float env = 0.0f;
        for (float hit : {0.0f, 0.011f, 0.022f})
            if (t >= hit)
                env = std::max(env, std::exp(-(t - hit) / 0.006f));
        if (t >= 0.03f)
            env = std::max(env, 0.7f * std::exp(-(t - 0.03f) / 0.1f));
        band.run(noise.next(), 1300.0f, 0.45f);
        const float attack = std::min(1.0f, t / 0.0005f);
        out[at + i] += gain * attack * env * band.bp * 1.6f * tailFade(t, kLength, 0.1f);
    }
}

void hat(Buffer& out, size_t at, float gain, float decaySeconds, Noise& noise) {
    // At least 60 ms, otherwise six decay constants, where exp(-6) ≈ 0.0025. A 0.05 s decay gives
    // 0.3 s.
    const float length = std::max(0.06f, 6.0f * decaySeconds);
    Metal metal;
    Svf hp1, hp2;
    for (size_t i = 0; i < samples(length) && at + i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float x = 0.6f * metal.next() + 0.5f * noise.next();
        hp1.run(x, 7000.0f, 0.1f);
        // Two high-passes in series steepen the cut below about 7 kHz.
        hp2.run(hp1.hp, 7500.0f, 0.3f);
        const float attack = std::min(1.0f, t / 0.0005f);
        out[at + i] +=
            gain * attack * hp2.hp * std::exp(-t / decaySeconds) * tailFade(t, length, 0.02f);
    }
}

void crash(Stereo& out, size_t at, float gain, Noise& noise) {
    constexpr float kLength = 3.0f;
    Metal metal;
    Svf hp[2];
    for (size_t i = 0; i < samples(kLength) && at + i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float env =
            std::exp(-t / 0.8f) * std::min(1.0f, t / 0.001f) * tailFade(t, kLength, 0.5f);
        const float m = metal.next();
        // Each side has its own filter and its own noise draw, while the metal is shared, so the
        // sides differ only in noise. Noise advances twice per sample here.
        hp[0].run(0.3f * m + noise.next(), 4000.0f, 0.2f);
        hp[1].run(0.3f * m + noise.next(), 4000.0f, 0.2f);
        out.l[at + i] += gain * env * hp[0].hp;
        out.r[at + i] += gain * env * hp[1].hp;
    }
}

void tom(Buffer& out, size_t at, double hz, float gain) {
    constexpr float kLength = 0.45f;
    Osc osc;
    for (size_t i = 0; i < samples(kLength) && at + i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        // Pitch starts at 1.5 · hz and settles to hz with a 30 ms constant.
        const float s = osc.sine(hz * (1.0 + 0.5 * std::exp(-t / 0.03)));
        const float attack = std::min(1.0f, t / 0.001f);
        out[at + i] += gain * attack * s * std::exp(-t / 0.12f) * tailFade(t, kLength, 0.1f);
    }
}

void bassNote(Buffer& out, size_t at, size_t len, double hz, float gain, float brightness) {
    Adsr env{0.003f, 0.15f, 0.65f, 0.03f};
    // `len` is the held length in samples; the sound runs on for the 30 ms release after it.
    const float gate = static_cast<float>(len) / kRate;
    Osc saw, sine;
    Svf lp;
    for (size_t i = 0; i < samples(env.length(gate)) && at + i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float x = 0.7f * saw.saw(hz) + 0.5f * sine.sine(hz);
        // Brightness 0 fixes the cutoff at 180 Hz. Brightness 1 starts it at 3180 Hz and settles
        // it at 580 Hz.
        const float cutoff = 180.0f + brightness * (400.0f + 2600.0f * std::exp(-t / 0.09f));
        lp.run(x, cutoff, 0.45f);
        out[at + i] += gain * env.at(t, gate) * lp.lp;
    }
}

void padNote(Stereo& out, size_t at, size_t len, double hz, float gain) {
    constexpr int kVoices = 7;
    static constexpr float kCents[kVoices] = {-19.0f, -12.0f, -5.0f, 0.0f, 5.0f, 12.0f, 19.0f};
    static constexpr float kPan[kVoices] = {0.1f, 0.9f, 0.3f, 0.5f, 0.7f, 0.15f, 0.85f};
    Adsr env{0.6f, 1.0f, 0.85f, 1.2f};
    const float gate = static_cast<float>(len) / kRate;
    Osc osc[kVoices];
    double voiceHz[kVoices];
    for (int v = 0; v < kVoices; ++v)
        voiceHz[v] = hz * std::pow(2.0, kCents[v] / 1200.0);
    // Phases fixed per pitch so the same chord always starts the same way.
    Noise phases{static_cast<uint32_t>(hz * 1000.0) | 1u};
    for (Osc& o : osc)
        o.phase = 0.5 + 0.5 * phases.next();
    for (size_t i = 0; i < samples(env.length(gate)) && at + i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float e = gain * env.at(t, gate) / kVoices * 2.0f;
        float l = 0.0f, r = 0.0f;
        for (int v = 0; v < kVoices; ++v) {
            const float s = osc[v].saw(voiceHz[v]);
            l += s * (1.0f - kPan[v]);
            r += s * kPan[v];
        }
        out.l[at + i] += e * l;
        out.r[at + i] += e * r;
    }
}

void leadNote(Stereo& out, size_t at, size_t len, double hz, double fromHz, float gain,
              float brightness) {
    Adsr env{0.008f, 0.3f, 0.7f, 0.12f};
    const float gate = static_cast<float>(len) / kRate;
    Osc a, b, c;
    Svf lp;
    // fromHz ≤ 0 means no glide.
    const double start = fromHz > 0.0 ? fromHz : hz;
    for (size_t i = 0; i < samples(env.length(gate)) && at + i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        // The exponent falls from 1 to 0, so the pitch moves geometrically from `start` to hz with
        // a 25 ms constant.
        const double glide = hz * std::pow(start / hz, std::exp(-t / 0.025));
        // Vibrato is absent before 0.25 s and grows to 0.22 semitone at 0.65 s, wobbling at 5.5
        // Hz.
        const float vibDepth = std::clamp((t - 0.25f) / 0.4f, 0.0f, 1.0f) * 0.22f;
        const double f = glide * std::pow(2.0, vibDepth * std::sin(2.0 * kPi * 5.5 * t) / 12.0);
        const float x =
            0.5f * a.saw(f * 1.004) + 0.5f * b.saw(f * 0.996) + 0.3f * c.square(f * 0.5);
        const float cutoff = 700.0f + brightness * (1500.0f + 4500.0f * std::exp(-t / 0.25f));
        lp.run(x, cutoff, 0.3f);
        const float s = gain * env.at(t, gate) * lp.lp;
        // The note is mono, so the same sample goes to both sides.
        out.l[at + i] += s;
        out.r[at + i] += s;
    }
}

void pluckNote(Buffer& out, size_t at, size_t len, double hz, float gain, float brightness) {
    // Capped at 0.5 s whatever `len` is; 30 ms of fade follows.
    const float gate = std::min(static_cast<float>(len) / kRate, 0.5f);
    const float length = gate + 0.03f;
    Osc sq, saw;
    Svf lp;
    for (size_t i = 0; i < samples(length) && at + i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float x = 0.6f * sq.square(hz) + 0.4f * saw.saw(hz * 1.003);
        lp.run(x, 350.0f + brightness * 5000.0f * std::exp(-t / 0.06f), 0.35f);
        const float env =
            std::min(1.0f, t / 0.002f) * std::exp(-t / 0.16f) * tailFade(t, length, 0.03f);
        out[at + i] += gain * env * lp.lp;
    }
}

void riser(Buffer& out, size_t at, size_t len, float gain, Noise& noise) {
    Svf band;
    const float total = static_cast<float>(len) / kRate;
    for (size_t i = 0; i < len && at + i < out.size(); ++i) {
        const float u = static_cast<float>(i) / len;
        const float t = static_cast<float>(i) / kRate;
        // The band's centre sweeps geometrically from 300 Hz to 9 kHz over `len`, while the level
        // rises as u².
        band.run(noise.next(), 300.0f * std::pow(30.0f, u), 0.55f);
        out[at + i] += gain * u * u * band.bp * tailFade(t, total, 0.01f);
    }
}

void downlifter(Stereo& out, size_t at, size_t len, float gain, Noise& noise) {
    Svf lp[2];
    for (size_t i = 0; i < len && at + i < out.size(); ++i) {
        const float u = static_cast<float>(i) / len;
        // The cutoff falls geometrically from 9 kHz to 225 Hz.
        const float cutoff = 9000.0f * std::pow(1.0f / 40.0f, u);
        lp[0].run(noise.next(), cutoff, 0.3f);
        lp[1].run(noise.next(), cutoff, 0.3f);
        // Rises over the first 0.5% of `len`, then falls as (1 - u)².
        const float env = std::min(1.0f, u * 200.0f) * (1.0f - u) * (1.0f - u);
        out.l[at + i] += gain * env * lp[0].lp;
        out.r[at + i] += gain * env * lp[1].lp;
    }
}

} // namespace music
