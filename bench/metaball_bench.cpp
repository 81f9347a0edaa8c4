// CPU cost of the metaball frame: the field, the gradients and the cell walk (with its GL
// immediate-mode calls into an off-screen Mesa context), and the whole drawn frame.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdio>

#include "platform/gl_window.h"
#include "platform/hires_timer.h"
#include "platform/step_clock.h"
#include "scenes/metaball/metaball_scene.h"

namespace {

bool haveContext() {
    static const bool ok = createOffscreenGL(640, 480);
    return ok;
}

// Settles the field as it stands a few seconds into the scene, 30 frames per second.
void settleField(float& t) {
    static bool built = false;
    if (!built) {
        built = true;
        buildFieldGrid();
        for (int k = 0; k < kMetaballCount; ++k) {
            metaballScene.balls[k].s = k == 0 ? 0.25f : (k == 3 ? 0.2f : 0.05f);
        }
    }
    for (int k = 0; k < 60; ++k, t += 1.0f / 30.0f) {
        moveMetaballs(t);
        updateMetaballField();
    }
    updateFieldGradients();
}

void BM_MetaballField(benchmark::State& state) {
    float t = 3.0f;
    settleField(t);
    for (auto _ : state) {
        moveMetaballs(t);
        updateMetaballField();
        t += 1.0f / 30.0f;
        benchmark::DoNotOptimize(metaballScene.samples[sampleIndex(16, 16, 16)].v);
    }
}
BENCHMARK(BM_MetaballField)->Unit(benchmark::kMicrosecond);

void BM_MetaballGradients(benchmark::State& state) {
    float t = 3.0f;
    settleField(t);
    for (auto _ : state) {
        updateFieldGradients();
        benchmark::DoNotOptimize(metaballScene.samples[sampleIndex(16, 16, 16)].gx);
    }
}
BENCHMARK(BM_MetaballGradients)->Unit(benchmark::kMicrosecond);

// The cell walk sends its triangles to Mesa; they are drawn into a 1 x 1 viewport so the
// rasteriser costs next to nothing and the figure is the walk and the GL calls.
void BM_MetaballCellWalk(benchmark::State& state) {
    if (!haveContext()) {
        state.SkipWithError("no off-screen GL context");
        return;
    }
    float t = 3.0f;
    settleField(t);
    setMetaballTwist(t);
    glViewport(0, 0, 1, 1);
    for (auto _ : state) {
        glBegin(GL_TRIANGLES);
        polygoniseField();
        glEnd();
        glFinish();
    }
    glViewport(0, 0, 640, 480);
}
BENCHMARK(BM_MetaballCellWalk)->Unit(benchmark::kMicrosecond);

// The whole drawn frame at 640 x 480, clear and rasterisation included.
void BM_MetaballFrame(benchmark::State& state) {
    if (!haveContext()) {
        state.SkipWithError("no off-screen GL context");
        return;
    }
    static bool prepared = false;
    if (!prepared) {
        prepared = true;
        prepareMetaballScene();
    }
    glViewport(0, 0, 640, 480);
    programClock.timerTime = 3.0f;
    for (auto _ : state) {
        stepMetaballScene();
        drawMetaballScene();
        glFinish();
        programClock.timerTime += 1.0f / 30.0f;
        advanceStepClock(programClock.timerTime); // a frame at 30 frames/s owes one or two steps
    }
}
BENCHMARK(BM_MetaballFrame)->Unit(benchmark::kMillisecond);

} // namespace
