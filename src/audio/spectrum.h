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
