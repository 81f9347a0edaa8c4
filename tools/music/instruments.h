// The generator's instruments. Each call adds one note into a bus buffer at a sample
// offset; levels are linear amplitudes before the mix. Calls past the buffer's end are cut.
#pragma once

#include "dsp.h"

#include <cstddef>

namespace music {

// Frequency of a MIDI note number (69 = A4 = 440 Hz).
double noteHz(double midi);

// Kick: a sine falling from about 150 Hz to 45 Hz in a few milliseconds, with its third
// harmonic locked in phase, both held 45 ms. The pair keeps the 43 Hz and 129 Hz bins of a
// 1024-point spectrum above 0.225 for about 35 ms after every hit (two or three frames at
// 60 Hz), then falls away fast so the bins stay low between kicks.
void kick(Buffer& out, size_t at, float gain);
void snare(Buffer& out, size_t at, float gain, Noise& noise);
void clap(Buffer& out, size_t at, float gain, Noise& noise);
// decaySeconds: ~0.04 closed, ~0.25 open.
void hat(Buffer& out, size_t at, float gain, float decaySeconds, Noise& noise);
void crash(Stereo& out, size_t at, float gain, Noise& noise);
void tom(Buffer& out, size_t at, double hz, float gain);

// Saw plus a sine at the same pitch through a resonant low-pass with a plucked envelope;
// brightness 0 to 1 opens the filter.
void bassNote(Buffer& out, size_t at, size_t len, double hz, float gain, float brightness);
// Seven detuned saws spread across the stereo field; filtered on the bus.
void padNote(Stereo& out, size_t at, size_t len, double hz, float gain);
// Two detuned saws and a square, glide from the previous note, delayed vibrato.
void leadNote(Stereo& out, size_t at, size_t len, double hz, double fromHz, float gain,
              float brightness);
// Short plucked square for arpeggios.
void pluckNote(Buffer& out, size_t at, size_t len, double hz, float gain, float brightness);
// Band-passed noise sweeping up over len samples, for builds.
void riser(Buffer& out, size_t at, size_t len, float gain, Noise& noise);
// Low-passed noise falling after a drop, for the flashes.
void downlifter(Stereo& out, size_t at, size_t len, float gain, Noise& noise);

} // namespace music
