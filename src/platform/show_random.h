// The show's one pseudo-random sequence: the classic C runtime generator, 0 to 32767,
// first state 1, never seeded. Every random number the show draws comes from here, in
// order, so what a scene gets depends on every earlier call. Main thread only.
#pragma once

#include <cstdint>

constexpr int kShowRandMax = 32767;

// Next number of the sequence, 0 to kShowRandMax.
int showRand();

// The same generator on a sequence of the caller's own (state starts at 1), for numbers
// drawn once per drawn frame: those must not shift what the stepped simulations draw.
int nextRand(uint32_t& state);

// Generator state; tests and the capture mode use these to replay a run.
uint32_t showRandState();
void setShowRandState(uint32_t state);
