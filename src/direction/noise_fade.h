// The dark-red noise flash that hides two scene cuts: a 512 x 1 texture refilled from a
// random sequence of its own every drawn frame and stretched over the screen as horizontal
// stripes, bottom (first texel) to top. The sequence starts each frame from a seed made of
// the frame's step (platform/step_clock.h): the same time shows the same noise at any frame
// rate, and a paused show holds it. Main thread only.
#pragma once

#include "platform/gl_api.h"

#include <cstdint>
#include <vector>

struct NoiseFade {
    GLuint texture = 0;          // 512 x 1, RGBA; made by prepareNoiseFade
    std::vector<uint8_t> pixels; // 2048 bytes, blue-green-red-alpha per texel; refilled by
                                 // drawNoiseFade, freed by releaseNoiseFade
    // Kept apart from the show's sequence, which the stepped simulations draw from; seeded
    // and advanced by drawNoiseFade.
    uint32_t randomState = 1;
};
extern NoiseFade noiseFade;

constexpr int kNoiseTexels = 512;

void prepareNoiseFade();

// Draws the noise over the frame at opacity a (0 to 1, in 1/255 steps, truncated) under the
// scenes' 45-degree projection, restoring the projection it found. Takes two numbers per
// texel from its own sequence, seeded by noiseSeed(currentFrameStep()). Does nothing before
// prepareNoiseFade.
void drawNoiseFade(float a);

// The noise's first generator state for a frame step: well mixed, so neighbouring steps
// give unrelated stripes.
uint32_t noiseSeed(int64_t step);

void releaseNoiseFade();
