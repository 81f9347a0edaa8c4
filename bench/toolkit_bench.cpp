// The toolkit's per-frame work: the cauliflower's particle step with deflection, the pool's
// water step and the camera path evaluation. Run from the build folder so the generated
// deflector in datas/ is used; without it a generated grid of faces stands in.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "assets/asc_mesh.h"
#include "assets/camera_path.h"
#include "assets/water_surface.h"
#include "scenes/cauliflower/particle_shower.h"

namespace {

// A tilted grid over the showers, 2 x cells x cells triangles facing down.
std::vector<DeflectorFace> gridDeflector(int cells) {
    std::vector<AscVertex> vertices;
    std::vector<AscFace> faces;
    // The grid spans a 300 x 300 square from x = -450 and z = -200. With cells = 16, step is
    // 18.75, giving 289 vertices and 512 faces.
    const float x0 = -450.0f, z0 = -200.0f, step = 300.0f / static_cast<float>(cells);
    for (int i = 0; i <= cells; ++i) {
        for (int j = 0; j <= cells; ++j) {
            const float x = x0 + static_cast<float>(j) * step;
            const float z = z0 + static_cast<float>(i) * step;
            // Height rises with x and z, so the plane is tilted, not level.
            vertices.push_back({x, 0.2f * x + 0.1f * z + 150.0f, z, 0, 0, 0, 0, 0});
        }
    }
    for (int i = 0; i < cells; ++i) {
        for (int j = 0; j < cells; ++j) {
            // a is a cell's corner, b its right neighbour, c the corner one row on, d the
            // diagonal. With cells = 2, i = j = 0 gives 0, 1, 3, 4.
            const int a = i * (cells + 1) + j, b = a + 1, c = a + cells + 1, d = c + 1;
            // The two triangles share the edge b–c and run in the same order, so the whole grid
            // faces one way.
            faces.push_back({a, b, c});
            faces.push_back({b, d, c});
        }
    }
    // The mesh only borrows the vectors' storage, which ends when the function returns; only the
    // built faces leave it.
    AscMesh mesh{static_cast<int32_t>(vertices.size()), static_cast<int32_t>(faces.size()),
                 vertices.data(), faces.data()};
    return buildDeflectorFaces(mesh);
}

// The scene's deflector (y and z exchanged, as the scene does), or the grid.
std::vector<DeflectorFace> sceneDeflector(const char*& source) {
    AscMesh mesh;
    // Probing first sends a missing file straight to the grid without calling loadAscMesh.
    if (std::FILE* probe = std::fopen("datas/chouxfleur_deflecteur.asc", "r")) {
        std::fclose(probe);
        // A load that fails, or that gives no faces, also falls back to the grid.
        if (loadAscMesh("datas/chouxfleur_deflecteur.asc", &mesh) && mesh.faceCount > 0) {
            for (int32_t i = 0; i < mesh.vertexCount; ++i) {
                std::swap(mesh.vertices[i].y, mesh.vertices[i].z);
            }
            std::vector<DeflectorFace> faces = buildDeflectorFaces(mesh);
            // Freed once the faces are built; source is pointed at string literals, which outlive
            // the call.
            freeAscMesh(&mesh);
            source = "datas/chouxfleur_deflecteur.asc";
            return faces;
        }
    }
    source = "generated grid";
    return gridDeflector(16);
}

// The scene's showers after its warm-up.
void prepareShowers(ParticleSystem& system) {
    initParticleSystem(system, kParticleCapacity);
    emitParticles(1935, system, -197, 300, 69, 30, 0.1f, 2);
    emitParticles(1935, system, -211, 300, -92, 50, 0.1f, 3);
    emitParticles(1935, system, -353, 340, -10, 50, 0.1f, 1.5f);
    // 2000 steps of 0.02 s, about 40 s of simulated time, without deflection. This lets the
    // showers fill up before any step is timed.
    for (int i = 0; i < 2000; ++i) {
        stepParticles(0.02f, system, false, {});
    }
}

void BM_stepParticles(benchmark::State& state, bool collide, bool grid) {
    const char* source = "";
    // The comma operator sets the label before the grid is built, with range(0) cells; otherwise
    // sceneDeflector sets it.
    const std::vector<DeflectorFace> faces =
        grid ? (source = "generated grid", gridDeflector(static_cast<int>(state.range(0))))
             : sceneDeflector(source);
    ParticleSystem system;
    prepareShowers(system);
    for (auto _ : state) {
        stepParticles(0.02f, system, collide, faces);
        // ClobberMemory keeps the step's writes from being optimised away.
        benchmark::ClobberMemory();
    }
    // The particle count is read after the loop, so it shows the population the last steps ran on.
    state.SetLabel(std::string(source) + ", " + std::to_string(faces.size()) + " faces, " +
                   std::to_string(system.end) + " particles");
    freeParticleSystem(system);
}
BENCHMARK_CAPTURE(BM_stepParticles, sceneDeflector, true, false)->Unit(benchmark::kMicrosecond);
// The deflector is still built here, but stepParticles is told not to collide.
BENCHMARK_CAPTURE(BM_stepParticles, noDeflection, false, false)->Unit(benchmark::kMicrosecond);
// 8, 16 and 32 cells give 128, 512 and 2048 faces (2 x cells x cells).
BENCHMARK_CAPTURE(BM_stepParticles, grid, true, true)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->Unit(benchmark::kMicrosecond);

void BM_stepWater(benchmark::State& state) {
    WaterSurface water;
    water.initWaterSurface(0.02f, 100, 1.0f, 10.0f, 0.5f);
    water.allocateWaterOutputs();
    double now = 0.0;
    int frame = 0;
    for (auto _ : state) {
        // The post-increment makes the first call true with frame then 1, giving 31 as the first
        // argument. Then 56 on the 26th call, 41 on the 51st; it stays within 30 to 69.
        if (frame++ % 25 == 0) { // keep it rippling, as the drops do
            water.setWaterPoint(30 + frame % 40, 50, Vec3(0, -3, 0));
        }
        now += 0.02;
        benchmark::DoNotOptimize(water.stepWater(now));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_stepWater)->Unit(benchmark::kMicrosecond);

void BM_evaluateCameraPath(benchmark::State& state) {
    CameraKey keys[] = {{52, {-800, 400, -800}}, {58, {800, 160, -600}}, {64, {0, 300, 600}},
                        {70, {-600, 20, 20}},    {80, {800, 600, 100}},  {86, {0, 1000, 0}}};
    CameraPath path;
    for (CameraKey& k : keys) {
        addCameraKey(path, &k);
    }
    float t = 50.0f;
    for (auto _ : state) {
        t += 0.0333f;
        // Keys run from 52 to 86. Starting at 50 covers times before the first key too, and the
        // wrap repeats the sweep about every 1081 iterations.
        if (t > 86.0f) {
            t = 50.0f;
        }
        benchmark::DoNotOptimize(evaluateCameraPath(path, t));
    }
}
BENCHMARK(BM_evaluateCameraPath);

} // namespace
