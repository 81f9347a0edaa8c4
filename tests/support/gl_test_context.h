// A GL context for rendering tests: one offscreen window per test process (SDL's offscreen
// driver over Mesa, no X needed), with the show's entry points loaded.
#pragma once

#include <cstdint>
#include <vector>

// Creates the context on first use (a surface of at least 640 x 480) and sets the viewport
// to the lower-left width x height, where tests draw and read.
// False when no context can be had (the test should then fail, not skip).
bool ensureGlTestContext(int width, int height);

// RGBA bytes of the rectangle, bottom row first (glReadPixels order), after glFinish.
std::vector<uint8_t> readPixelsRgba(int x, int y, int width, int height);

// One pixel of the last readPixelsRgba-style read, as {r, g, b, a}.
struct Rgba {
    uint8_t r, g, b, a;
};
Rgba pixelAt(int x, int y);
