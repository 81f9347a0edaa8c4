/*
 * Computes the 1024-point magnitude spectrum. The 16-bit overload and spectrumEndingAt both scale
 * samples to -1 to 1 and pass them to the float overload. That overload applies a Hann window and
 * runs the kissfft real-FFT plan, both held in one table built on first use. It then scales each
 * bin's magnitude by 2/N.
 */
#include "audio/spectrum.h"

#include <kissfft/kiss_fftr.h>

#include <array>
#include <cmath>
#include <numbers>

namespace {

struct SpectrumTables {
    kiss_fftr_cfg fft = nullptr;
    std::array<float, kSpectrumSize> window{};

    SpectrumTables() {
        fft = kiss_fftr_alloc(kSpectrumSize, 0, nullptr, nullptr);
        // The window is zero at i=0 and rises to 1 at i=512 (cos of pi), so the shape repeats
        // cleanly over 1024 samples.
        for (int i = 0; i < kSpectrumSize; ++i)
            window[i] =
                0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * i / kSpectrumSize);
    }
    ~SpectrumTables() { kiss_fftr_free(fft); }
};

SpectrumTables& tables() {
    static SpectrumTables t; // built on first use, kept for the run
    return t;
}

} // namespace

void magnitudeSpectrum(const float* samples, float* bins) {
    SpectrumTables& t = tables();
    std::array<kiss_fft_scalar, kSpectrumSize> in;
    std::array<kiss_fft_cpx, kSpectrumSize / 2 + 1> out;
    for (int i = 0; i < kSpectrumSize; ++i)
        in[i] = samples[i] * t.window[i];
    kiss_fftr(t.fft, in.data(), out.data());
    constexpr float kScale = 2.0f / kSpectrumSize;
    // Only bins 0 to 511 of the 513 outputs are kept, so the Nyquist bin out[512] is dropped.
    for (int k = 0; k < kSpectrumBins; ++k)
        bins[k] = kScale * std::sqrt(out[k].r * out[k].r + out[k].i * out[k].i);
}

void magnitudeSpectrum(const int16_t* samples, float* bins) {
    std::array<float, kSpectrumSize> f;
    for (int i = 0; i < kSpectrumSize; ++i)
        f[i] = samples[i] / 32768.0f;
    magnitudeSpectrum(f.data(), bins);
}

void spectrumEndingAt(const int16_t* pcm, int64_t count, int64_t end, float* bins) {
    float window[kSpectrumSize];
    for (int i = 0; i < kSpectrumSize; ++i) {
        // With end=100, at runs from -924 to 99, so the first 924 slots hold silence and the last
        // 100 hold pcm[0..99].
        const int64_t at = end - kSpectrumSize + i;
        window[i] = at >= 0 && at < count ? pcm[at] / 32768.0f : 0.0f;
    }
    magnitudeSpectrum(window, bins);
}
