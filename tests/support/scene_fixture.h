// Helpers for scene tests: plain textures, a virtual frame clock driving timerTime and
// programTimerDelta, and a spectrum the beat tests read instead of the music's.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstdint>

// A 4 x 4 mipmapped texture of one colour.
GLuint solidTestTexture(uint8_t r, uint8_t g, uint8_t b);

// Installs the virtual counter clock and restarts the program timer on it.
void startVirtualFrameClock();
// Moves the virtual clock on by seconds, samples the program timer into timerTime and
// advances the step clock, as the main loop does once per frame; programTimerDelta is then
// seconds.
void advanceFrame(double seconds);
// Puts the steady clock back.
void stopVirtualFrameClock();

// While installed, the beat tests read these 512 bins (all zero: no beat).
std::array<float, 512>& testSpectrumBins();
void installTestSpectrum();
void removeTestSpectrum();
