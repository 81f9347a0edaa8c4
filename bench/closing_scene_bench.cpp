// Frame time of the closing scene (crowns and glow slices, with the closing picture) in an
// off-screen Mesa context at the show's two usual sizes. Each frame ends with glFinish, so
// the figure is the rendering, not the command submission.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <SDL.h>

#include "audio/music.h"
#include "platform/gl_extensions.h"
#include "platform/gl_window.h"
#include "platform/hires_timer.h"
#include "scenes/closing/closing_scene.h"
#include "support/gl_test_context.h"

namespace {

// The offscreen driver cannot resize a surface: one size per process, e.g.
// --benchmark_filter=Closing.*/640/480.
bool contextOfSize(int width, int height) {
    return exactGlContext(width, height, prepareClosingScene);
}

// plain: one draw call per crown strip and fifteen glow passes, as the picture is defined;
// otherwise the scene's faster paths, which give the same pixels.
void drawFrames(benchmark::State& state, bool plain) {
    if (!contextOfSize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)))) {
        state.SkipWithError("no off-screen GL context of that size; one size per process");
        return;
    }
    const auto multiDraw = glMultiDrawElementsEXTPtr;
    closingScene.glowRegrouped = !plain;
    if (plain)
        glMultiDrawElementsEXTPtr = nullptr;
    musicState.musicTime = 214.0f; // with the closing picture
    float t = 10.0f;
    for (auto _ : state) {
        programClock.timerTime = t;
        t += 1.0f / 30.0f;
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        drawClosingScene();
        glPopAttrib();
        glFinish();
    }
    glMultiDrawElementsEXTPtr = multiDraw;
    closingScene.glowRegrouped = true;
}

void BM_ClosingFrame(benchmark::State& state) {
    drawFrames(state, false);
}
void BM_ClosingFramePlain(benchmark::State& state) {
    drawFrames(state, true);
}

BENCHMARK(BM_ClosingFrame)
    ->Args({640, 480})
    ->Args({1024, 768})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ClosingFramePlain)
    ->Args({640, 480})
    ->Args({1024, 768})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
