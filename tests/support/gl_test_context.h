// A GL context for rendering tests: one offscreen window per test process (SDL's offscreen
// driver over Mesa, no X needed), with the show's entry points loaded.
#pragma once

#include "assets/shared_drawing.h" // drawViewportQuad, used with these contexts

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

// For benchmarks: a context of exactly width x height (the offscreen driver cannot resize
// a surface, so the first size asked stays for the process), with the viewport set to it.
// prepare (if any) runs once per distinct routine, the first time it is passed. False when
// no context can be had or it has another size.
bool exactGlContext(int width, int height, void (*prepare)() = nullptr);
