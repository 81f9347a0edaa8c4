/*
 * Keeps one offscreen GL window per test process. ensureGlTestContext creates it once, at least
 * 640 × 480, and afterwards only narrows the viewport. exactGlContext reuses whatever context is
 * current and reports whether it was made at the requested size. Pixel reads finish the GL queue
 * first so they see every draw.
 */
#include "support/gl_test_context.h"

#include "platform/gl_window.h"

#include <GL/gl.h>
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <set>

namespace {
bool created = false;
bool usable = false;
// SDL's offscreen driver never resizes a window's GL surface, so the one window is made big
// enough for every test and each test draws into its lower-left corner.
int surfaceWidth = 0;
int surfaceHeight = 0;
} // namespace

bool ensureGlTestContext(int width, int height) {
    if (!created) {
        // Set before trying, so a failed creation is not retried; usable keeps the outcome.
        created = true;
        surfaceWidth = std::max(width, 640);
        surfaceHeight = std::max(height, 480);
        usable = createOffscreenGL(surfaceWidth, surfaceHeight);
    }
    if (!usable)
        return false;
    if (width > surfaceWidth || height > surfaceHeight) {
        std::fprintf(stderr, "gl test context: %dx%d asked, the surface is %dx%d\n", width, height,
                     surfaceWidth, surfaceHeight);
        return false;
    }
    glViewport(0, 0, width, height);
    return true;
}

std::vector<uint8_t> readPixelsRgba(int x, int y, int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    glFinish();
    // Rows are tightly packed, matching the vector's width × 4 bytes per row.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

Rgba pixelAt(int x, int y) {
    const std::vector<uint8_t> p = readPixelsRgba(x, y, 1, 1);
    return {p[0], p[1], p[2], p[3]};
}

bool exactGlContext(int width, int height, void (*prepare)()) {
    static int madeWidth = 0, madeHeight = 0;
    static std::set<void (*)()> prepared;
    // When a context is already current, as from ensureGlTestContext, madeWidth and madeHeight
    // stay 0 and the result is false.
    if (!SDL_GL_GetCurrentContext()) {
        if (!createOffscreenGL(width, height))
            return false;
        madeWidth = width;
        madeHeight = height;
    }
    if (prepare && prepared.insert(prepare).second)
        prepare();
    glViewport(0, 0, width, height);
    return madeWidth == width && madeHeight == height;
}
