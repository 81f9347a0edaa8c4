// Frame times of the light-trail, pool, tunnel, winding tube and ripple sheets scenes in an
// off-screen Mesa context at the show's two usual sizes, each frame ended by glFinish.
// The ripple sheets run twice: with the grid computed once per frame and drawn from
// arrays, and in the plain form (grid per sheet, immediate mode). Run from the build
// folder (the trails and the pool read datas/).
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <SDL.h>

#include "audio/music.h"
#include "platform/gl_window.h"
#include "platform/hires_timer.h"
#include "platform/step_clock.h"
#include "scenes/light_trails/light_trails_scene.h"
#include "scenes/pool/pool_scene.h"
#include "scenes/ripple_sheets/ripple_sheets_scene.h"
#include "scenes/scene_overlay_pictures.h"
#include "scenes/tunnel/tunnel_scene.h"
#include "scenes/winding_tube/winding_tube_scene.h"
#include "support/gl_test_context.h"

namespace {

// The offscreen driver cannot resize a surface: one size per process, e.g.
// --benchmark_filter=/640/480.
void prepareLateScenes() {
    // The pool waits for its water step on the program timer: a virtual clock moved one
    // frame per iteration keeps the wait out of the figure.
    setCounterClock(virtualCounterClock());
    startProgramTimer();
    prepareTubeScene();
    prepareRippleScene();
    prepareTrailScene();
    preparePoolScene();
    prepareTunnelScene();
    loadSceneOverlayPictures();
}

bool contextOfSize(int width, int height) {
    return exactGlContext(width, height, prepareLateScenes);
}

void drawFrames(benchmark::State& state, void (*scene)(), float music) {
    if (!contextOfSize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)))) {
        state.SkipWithError("no off-screen GL context of that size; one size per process");
        return;
    }
    musicState.musicTime = music;
    for (auto _ : state) {
        setVirtualClockSeconds(virtualClockSeconds() + 1.0 / 30.0);
        const double now = sampleProgramTimer();
        programClock.timerTime = static_cast<float>(now);
        advanceStepClock(now);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        scene();
        glPopAttrib();
        glFinish();
    }
}

void BM_TrailFrame(benchmark::State& state) {
    drawFrames(
        state,
        [] {
            stepTrailScene();
            drawTrailScene();
        },
        120.0f);
}
void BM_PoolFrame(benchmark::State& state) {
    drawFrames(
        state,
        [] {
            stepPoolScene();
            drawPoolScene();
        },
        147.0f);
}
void BM_TunnelFrame(benchmark::State& state) {
    drawFrames(state, drawTunnelScene, 165.0f);
}
void BM_TubeFrame(benchmark::State& state) {
    drawFrames(state, drawTubeScene, 180.0f);
}
void BM_RippleFrame(benchmark::State& state) {
    rippleScene.sheetArrays = true;
    drawFrames(state, drawRippleScene, 193.0f);
}
void BM_RippleFramePlain(benchmark::State& state) {
    rippleScene.sheetArrays = false;
    drawFrames(state, drawRippleScene, 193.0f);
    rippleScene.sheetArrays = true;
}

// The four sheets alone, without the clear and the picture: the vertex side of the frame.
void drawSheetsOnly() {
    glClear(GL_COLOR_BUFFER_BIT);
    for (int i = 0; i < 4; ++i)
        drawRippleSheet();
}
void BM_RippleSheetsOffScreen(benchmark::State& state) {
    // Every sheet behind the eye: vertices are processed, no fragment is drawn.
    rippleScene.sheetArrays = state.range(2) != 0;
    if (!contextOfSize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)))) {
        state.SkipWithError("no off-screen GL context of that size; one size per process");
        return;
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, 1e6f);
    float t = 10.0f;
    for (auto _ : state) {
        programClock.timerTime = t;
        t += 1.0f / 30.0f;
        drawSheetsOnly();
        glFinish();
    }
    glLoadIdentity();
    rippleScene.sheetArrays = true;
}

#define SIZES ->Args({640, 480})->Args({1024, 768})->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_TrailFrame) SIZES;
BENCHMARK(BM_PoolFrame) SIZES;
BENCHMARK(BM_TunnelFrame) SIZES;
BENCHMARK(BM_TubeFrame) SIZES;
BENCHMARK(BM_RippleFrame) SIZES;
BENCHMARK(BM_RippleFramePlain) SIZES;
BENCHMARK(BM_RippleSheetsOffScreen)
    ->Args({640, 480, 1})
    ->Args({640, 480, 0})
    ->Args({1024, 768, 1})
    ->Args({1024, 768, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#undef SIZES

} // namespace
