// The 1024-point magnitude spectrum the beat test reads: Hann window, bin k at
// k x rate / 1024 Hz, scaled by 2/N so a full-scale sine stays within 0 to 1.
#pragma once

#include <cstdint>

constexpr int kSpectrumSize = 1024; // samples in
constexpr int kSpectrumBins = 512;  // magnitudes out

// samples: kSpectrumSize mono samples, -1 to 1, oldest first.
void magnitudeSpectrum(const float* samples, float* bins);

// The same from 16-bit samples (full scale 32768).
void magnitudeSpectrum(const int16_t* samples, float* bins);

// The spectrum of the kSpectrumSize samples of pcm[0, count) ending just before sample end;
// samples before the start or past the end count as silence.
void spectrumEndingAt(const int16_t* pcm, int64_t count, int64_t end, float* bins);
