// The cauliflower's whole frame at 640 x 480 in an off-screen Mesa context: mesh, particle
// step with deflection, sprites and floor; with mesh and sprites from vertex arrays, and in
// the plain form (immediate mode). Processor time counts the renderer's threads too. Run
// from the build folder (datas/ holds the meshes).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include "assets/shared_drawing.h"
#include "audio/music.h"
#include "platform/gl_window.h"
#include "platform/hires_timer.h"
#include "platform/step_clock.h"
#include "scenes/cauliflower/cauliflower_scene.h"

namespace {

void drawFrames(benchmark::State& state, bool plain) {
    static const bool ok = createOffscreenGL(640, 480);
    if (!ok) {
        state.SkipWithError("no off-screen GL context");
        return;
    }
    static bool prepared = false;
    if (!prepared) {
        prepared = true;
        prepareCauliflowerScene();
    }
    if (cauliflowerScene.cauliflower.faceCount == 0) {
        state.SkipWithError("datas/chouxfleur_finalmesh_+.asc missing: run from the build folder");
        return;
    }
    sharedDrawingState.ascMeshFromArrays = !plain;
    particlesFromArrays = !plain;
    glViewport(0, 0, 640, 480);
    musicState.musicTime = 60.0f;
    programClock.timerTime = 60.0f;
    for (auto _ : state) {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        stepCauliflowerScene();
        drawCauliflowerScene();
        glPopAttrib();
        glFinish();
        musicState.musicTime += 1.0f / 30.0f;
        programClock.timerTime += 1.0f / 30.0f;
        advanceStepClock(programClock.timerTime); // a frame at 30 frames/s owes one or two steps
    }
    state.SetLabel(std::to_string(cauliflowerScene.cauliflower.faceCount) + " mesh faces, " +
                   std::to_string(cauliflowerScene.particles.end) + " particles");
    sharedDrawingState.ascMeshFromArrays = true;
    particlesFromArrays = true;
}

void BM_CauliflowerFrame(benchmark::State& state) {
    drawFrames(state, false);
}
void BM_CauliflowerFramePlain(benchmark::State& state) {
    drawFrames(state, true);
}
BENCHMARK(BM_CauliflowerFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_CauliflowerFramePlain)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace
