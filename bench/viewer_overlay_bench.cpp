// What the viewer's additions cost a frame, off screen on Mesa, each ended with glFinish:
// the info line, and showing the picture through the canvas when the window has another
// size (a blit onto about the drawable's area). Run alone, one size per process:
// --benchmark_filter=Viewer.*/640/480
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <SDL.h>

#include "app/info_line.h"
#include "platform/gl_window.h"
#include "support/gl_test_context.h"

#include <vector>

namespace {

bool contextOfSize(int width, int height) {
    return exactGlContext(width, height);
}

void BM_ViewerFinishOnly(benchmark::State& state) {
    if (!contextOfSize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)))) {
        state.SkipWithError("no off-screen GL context of that size; one size per process");
        return;
    }
    for (auto _ : state)
        glFinish();
}

void BM_ViewerInfoLine(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    if (!contextOfSize(w, h)) {
        state.SkipWithError("no off-screen GL context of that size; one size per process");
        return;
    }
    const PictureRect picture = fitPicture(w, h);
    float t = 50.0f;
    for (auto _ : state) {
        drawInfoLine(infoLineText(t, 59.9f, false), picture, w, h);
        glFinish();
        t += 0.02f;
    }
}

// The drawable one pixel short of the chosen size, so every frame goes through the canvas.
void BM_ViewerCanvasPresent(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    if (!contextOfSize(w, h)) {
        state.SkipWithError("no off-screen GL context of that size; one size per process");
        return;
    }
    for (auto _ : state) {
        beginWindowFrameFor(w, h - 1);
        finishWindowFrame();
        glFinish();
    }
}

BENCHMARK(BM_ViewerFinishOnly)
    ->Args({640, 480})
    ->Args({1600, 1200})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_ViewerInfoLine)
    ->Args({640, 480})
    ->Args({1600, 1200})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_ViewerCanvasPresent)
    ->Args({640, 480})
    ->Args({1600, 1200})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// For scale: one window-sized textured quad from an ordinary texture, through the same
// overlay state; with the info line on top, its cost within a frame is the difference.
void referenceFrames(benchmark::State& state, bool infoLine) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    if (!contextOfSize(w, h)) {
        state.SkipWithError("no off-screen GL context of that size; one size per process");
        return;
    }
    std::vector<uint8_t> pixels(size_t(w) * h * 4, 128);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    const PictureRect picture = fitPicture(w, h);
    float t = 50.0f;
    for (auto _ : state) {
        beginWindowOverlay(w, h);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        glBegin(GL_QUADS);
        glTexCoord2i(0, 0);
        glVertex2i(0, 0);
        glTexCoord2i(1, 0);
        glVertex2i(w, 0);
        glTexCoord2i(1, 1);
        glVertex2i(w, h);
        glTexCoord2i(0, 1);
        glVertex2i(0, h);
        glEnd();
        endWindowOverlay();
        if (infoLine)
            drawInfoLine(infoLineText(t, 59.9f, false), picture, w, h);
        glFinish();
        t += 0.02f;
    }
    glDeleteTextures(1, &texture);
}

void BM_ViewerReferenceQuad(benchmark::State& state) {
    referenceFrames(state, false);
}
void BM_ViewerReferenceQuadWithInfoLine(benchmark::State& state) {
    referenceFrames(state, true);
}

BENCHMARK(BM_ViewerReferenceQuad)
    ->Args({640, 480})
    ->Args({1600, 1200})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_ViewerReferenceQuadWithInfoLine)
    ->Args({640, 480})
    ->Args({1600, 1200})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace
