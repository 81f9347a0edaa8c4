// Start-up cost of the show's textures: every loadBitmapTexture call the scene
// preparations make, in their order, on an off-screen Mesa context.
#include "assets/bitmap_texture.h"
#include "platform/gl_window.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

// Each id as often as the preparations load it (123 five times, 124 and 181 three).
const uint16_t kSceneLoads[] = {101, 114, 121, 201, 198, 106, 122, 181, 182, 114, 123, 124, 181,
                                182, 138, 139, 124, 121, 123, 140, 152, 155, 160, 181, 194, 124,
                                123, 123, 146, 127, 135, 131, 195, 196, 199, 143, 123, 144, 202};

// Opens the 64 x 64 off-screen GL context once per process: the lambda runs on the first call
// only, so a failure is remembered and never retried, and every later benchmark is skipped.
bool haveContext() {
    static const bool ok = [] {
        // The last argument 0 keeps any SDL_VIDEODRIVER already set in the environment, so a run
        // can still choose another driver.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        return createOffscreenGL(64, 64);
    }();
    return ok;
}

// Each iteration loads one id, waits with glFinish so the upload is counted, and deletes the
// texture so memory does not grow over iterations; the delete is inside the timed part.
void loadOne(benchmark::State& state, uint16_t id) {
    if (!haveContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    for (auto _ : state) {
        GLuint name = loadBitmapTexture(id);
        glFinish();
        benchmark::DoNotOptimize(name);
        glDeleteTextures(1, &name);
    }
}

// Loads the whole list in order, as start-up would. Only the loads and the final glFinish are
// timed: the deletes run with timing paused.
void BM_AllSceneTextures(benchmark::State& state) {
    if (!haveContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    std::vector<GLuint> names;
    for (auto _ : state) {
        for (uint16_t id : kSceneLoads)
            names.push_back(loadBitmapTexture(id));
        glFinish();
        state.PauseTiming();
        glDeleteTextures(GLsizei(names.size()), names.data());
        // clear() keeps the vector's capacity, so later iterations do not reallocate while timed.
        names.clear();
        state.ResumeTiming();
    }
    // Reports 39, the list's length, so a per-iteration figure divides into a cost per texture.
    state.counters["textures"] = double(std::size(kSceneLoads));
}
// MinTime(2.0) runs it for at least two seconds, which evens out a benchmark whose iterations take
// milliseconds.
BENCHMARK(BM_AllSceneTextures)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(loadOne, picture_128, uint16_t(123))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadOne, picture_256, uint16_t(127))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadOne, picture_512, uint16_t(121))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadOne, picture_512_32bit, uint16_t(181))->Unit(benchmark::kMillisecond);

} // namespace
