#include "support/gl_test_context.h"

#include "app/gl_window.h"

#include <GL/gl.h>
#include <SDL.h>

namespace {
bool created = false;
bool usable = false;
} // namespace

bool ensureGlTestContext(int width, int height) {
    if (!created) {
        created = true;
        usable = createOffscreenGL(width, height);
    }
    if (!usable)
        return false;
    int w = 0, h = 0;
    glWindowSize(&w, &h);
    if (w != width || h != height) {
        SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), width, height);
        glWindowSize(&w, &h);
    }
    glViewport(0, 0, width, height);
    return w == width && h == height;
}

std::vector<uint8_t> readPixelsRgba(int x, int y, int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

Rgba pixelAt(int x, int y) {
    const std::vector<uint8_t> p = readPixelsRgba(x, y, 1, 1);
    return {p[0], p[1], p[2], p[3]};
}
