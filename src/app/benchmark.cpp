#include "app/benchmark.h"

#include "app/show.h"
#include "assets/bitmap_texture.h"
#include "assets/shared_drawing.h"
#include "audio/music.h"
#include "audio/schedule.h"
#include "direction/render_target.h"
#include "platform/exit_request.h"
#include "platform/gl_extensions.h"
#include "platform/process_info.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// A stretch of the schedule where one thing is drawn, in seconds of music; frames are taken
// around the middle.
struct Window {
    const char* name;
    float from, to;
};

constexpr float kClosingSampleEnd = 220.0f; // the closing scene never ends: time its start

// The schedule's windows in order, each scene's cut short by a noise flash over it, so that
// the flash is timed on its own.
std::vector<Window> benchmarkWindows() {
    std::vector<Window> windows;
    for (const ScheduleWindow& w : kSchedule) {
        Window b{w.name, w.from, w.to == kNoEnd ? kClosingSampleEnd : w.to};
        if (w.kind == WindowKind::Scene || w.kind == WindowKind::SceneWithCredits) {
            for (const ScheduleWindow& flash : kSchedule) {
                if (flash.kind != WindowKind::NoiseFlash || flash.to <= b.from ||
                    flash.from >= b.to)
                    continue;
                if (flash.from <= b.from)
                    b.from = flash.to;
                else
                    b.to = flash.from;
            }
        }
        windows.push_back(b);
    }
    return windows;
}

constexpr double kFrameStep = 1.0 / 60.0; // seconds of music and timer per frame
constexpr int kWarmUpFrames = 10;

struct QueryCalls {
    PFNGLGENQUERIESPROC gen = nullptr;
    PFNGLBEGINQUERYPROC begin = nullptr;
    PFNGLENDQUERYPROC end = nullptr;
    PFNGLGETQUERYOBJECTUIVPROC result = nullptr;
    GLuint query = 0;
    bool usable() const { return query != 0; }
};

QueryCalls loadQueries() {
    QueryCalls q;
    q.gen = glGenQueriesPtr;
    q.begin = glBeginQueryPtr;
    q.end = glEndQueryPtr;
    q.result = glGetQueryObjectuivPtr;
    if (q.gen && q.begin && q.end && q.result)
        q.gen(1, &q.query);
    return q;
}

// Fragments drawn into the render target: counted by a query of the target's own context
// (query names are not shared between contexts), begun and ended around each drawing.
struct TargetCount {
    QueryCalls* calls = nullptr;
    GLuint query = 0; // a name of the target's context
    double fragments = 0;
};
TargetCount targetCount;

void countTargetDrawing(bool begin) {
    QueryCalls* q = targetCount.calls;
    if (!q || !q->usable())
        return;
    if (begin) {
        if (!targetCount.query)
            q->gen(1, &targetCount.query);
        q->begin(GL_SAMPLES_PASSED, targetCount.query);
        return;
    }
    q->end(GL_SAMPLES_PASSED);
    GLuint samples = 0;
    q->result(targetCount.query, GL_QUERY_RESULT, &samples);
    targetCount.fragments += samples;
}

struct SceneResult {
    std::string name;
    int frames = 0;
    double medianMs = 0, p90Ms = 0, fps = 0;
    double cpuMs = -1;     // median processor time of a frame, all threads; -1 unknown
    double fillQuadMs = 0; // median of the quads timed among this row's frames
    double quads = 0;      // frame time in those fill quads
    double fragments = -1; // per frame, in the window and in the render target; -1 unknown
    double fillRatio = -1; // frame time / fill-bound time; -1 unknown
};

// The row with the longest median frame; results must not be empty.
const SceneResult& slowestRow(const std::vector<SceneResult>& results) {
    return *std::max_element(
        results.begin(), results.end(),
        [](const SceneResult& a, const SceneResult& b) { return a.medianMs < b.medianMs; });
}

double percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5));
    return v[i];
}

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Seconds of processor time of the whole process (the renderer's threads included): what a
// frame costs, whatever else the machine is running. -1 where there is no such clock (a web
// page).
double processorTime() {
    return processCpuSeconds();
}

// Full-screen, textured, additively blended quads: the run's unit of cost. The machine's
// load drifts over a run, so each row is also weighed against quads timed among its frames.
class FillQuad {
  public:
    FillQuad(int width, int height) : width_(width), height_(height) {
        texture_ = loadBitmapTexture(121);
    }
    ~FillQuad() { glDeleteTextures(1, &texture_); }
    FillQuad(const FillQuad&) = delete;
    FillQuad& operator=(const FillQuad&) = delete;

    // Seconds one quad takes, over n quads drawn back to back after what was issued before.
    double time(int n) const {
        glFinish();
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
            glMatrixMode(mode);
            glPushMatrix();
            glLoadIdentity();
        }
        glViewport(0, 0, width_, height_);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glColor4ub(255, 255, 255, 255);
        const double t0 = now();
        for (int i = 0; i < n; ++i)
            drawViewportQuad();
        glFinish();
        const double seconds = (now() - t0) / n;
        for (GLenum mode : {GL_MODELVIEW, GL_PROJECTION}) {
            glMatrixMode(mode);
            glPopMatrix();
        }
        glPopAttrib(); // the matrix mode too
        return seconds;
    }

    // The run's figure, before any frame: the median of five runs of fifty.
    double measure() const {
        time(10);
        std::vector<double> runs;
        for (int r = 0; r < 5; ++r)
            runs.push_back(time(50));
        return percentile(runs, 0.5);
    }

  private:
    int width_, height_;
    GLuint texture_ = 0;
};

constexpr int kFillSampleEvery = 20; // frames of a row between its fill samples
constexpr int kFillSampleQuads = 25; // enough that the wait before them costs little

// One frame at music time t: the timeline, then a wait for the GL to finish.
double drawFrame(double t, QueryCalls& q, GLuint* samples, double* cpu) {
    const double t0 = now();
    const double c0 = processorTime();
    if (q.usable())
        q.begin(GL_SAMPLES_PASSED, q.query);
    drawOfflineFrame(t); // the query ends after the wait: it costs nothing measurable
    if (q.usable())
        q.end(GL_SAMPLES_PASSED);
    const double elapsed = now() - t0;
    *cpu = c0 < 0 ? -1 : processorTime() - c0;
    *samples = 0;
    if (q.usable())
        q.result(q.query, GL_QUERY_RESULT, samples);
    *samples += static_cast<GLuint>(targetCount.fragments);
    targetCount.fragments = 0;
    return elapsed;
}

// A figure, or `unknown` where it could not be measured (negative).
std::string known(double value, const char* format, const char* unknown) {
    if (value < 0)
        return unknown;
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void writeJson(const std::string& path, int width, int height, double quadSeconds,
               const std::vector<SceneResult>& results) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "benchmark: cannot write %s\n", path.c_str());
        return;
    }
    std::fprintf(f, "{\n  \"width\": %d,\n  \"height\": %d,\n", width, height);
    std::fprintf(f, "  \"fill_quad_ms\": %.4f,\n  \"ns_per_fragment\": %.4f,\n", quadSeconds * 1e3,
                 quadSeconds * 1e9 / (width * height));
    if (!results.empty()) {
        const SceneResult& slowest = slowestRow(results);
        std::fprintf(f, "  \"slowest\": \"%s\",\n", slowest.name.c_str());
    }
    std::fprintf(f, "  \"scenes\": [\n");
    for (size_t i = 0; i < results.size(); ++i) {
        const SceneResult& r = results[i];
        std::fprintf(f,
                     "    {\"name\": \"%s\", \"frames\": %d, \"median_ms\": %.3f, "
                     "\"p90_ms\": %.3f, \"fps\": %.2f, \"cpu_ms\": %s, "
                     "\"fill_quad_ms\": %.4f, \"fill_quads\": %.2f, \"fragments\": %s, "
                     "\"fill_ratio\": %s}%s\n",
                     r.name.c_str(), r.frames, r.medianMs, r.p90Ms, r.fps,
                     known(r.cpuMs, "%.3f", "null").c_str(), r.fillQuadMs, r.quads,
                     known(r.fragments, "%.0f", "null").c_str(),
                     known(r.fillRatio, "%.2f", "null").c_str(), i + 1 < results.size() ? "," : "");
    }
    std::fprintf(f, "  ],\n  \"preparation\": [\n");
    const auto& prep = preparationTimings();
    for (size_t i = 0; i < prep.size(); ++i)
        std::fprintf(f, "    {\"name\": \"%s\", \"ms\": %.2f}%s\n", prep[i].name,
                     prep[i].seconds * 1e3, i + 1 < prep.size() ? "," : "");
    std::fprintf(f, "  ]\n}\n");
    std::fclose(f);
}

// Every window of the schedule in turn: its frames timed, with fill quads among them.
std::vector<SceneResult> measureRows(const CommandLine& options, const FillQuad& fill,
                                     QueryCalls& queries, double pixels) {
    std::vector<SceneResult> results;
    for (const Window& w : benchmarkWindows()) {
        if (!options.rows.empty() &&
            std::find(options.rows.begin(), options.rows.end(), w.name) == options.rows.end())
            continue;
        const double mid = 0.5 * (w.from + w.to);
        const double first = mid - 0.5 * options.frames * kFrameStep;
        GLuint samples = 0;
        double cpu = 0;
        // The steps up to the row's first frame, as the whole show performs them, untimed.
        catchUpOfflineShow(first - kWarmUpFrames * kFrameStep, first + options.frames * kFrameStep);
        for (int i = 0; i < kWarmUpFrames; ++i)
            drawFrame(first - (kWarmUpFrames - i) * kFrameStep, queries, &samples, &cpu);
        std::vector<double> times, cpuTimes, fillTimes;
        double fragments = 0;
        for (int i = 0; i < options.frames; ++i) {
            times.push_back(drawFrame(first + i * kFrameStep, queries, &samples, &cpu));
            cpuTimes.push_back(cpu);
            fragments += samples;
            if (i % kFillSampleEvery == 0)
                fillTimes.push_back(fill.time(kFillSampleQuads));
        }
        SceneResult r;
        r.name = w.name;
        r.frames = options.frames;
        r.medianMs = percentile(times, 0.5) * 1e3;
        r.p90Ms = percentile(times, 0.9) * 1e3;
        if (*std::min_element(cpuTimes.begin(), cpuTimes.end()) >= 0)
            r.cpuMs = percentile(cpuTimes, 0.5) * 1e3;
        r.fps = 1e3 / r.medianMs;
        const double rowQuad = percentile(fillTimes, 0.5);
        r.fillQuadMs = rowQuad * 1e3;
        r.quads = r.medianMs * 1e-3 / rowQuad;
        if (queries.usable()) { // WebGL counts no samples
            r.fragments = fragments / options.frames;
            r.fillRatio =
                r.fragments > 0 ? (r.medianMs * 1e-3) / (r.fragments * rowQuad / pixels) : 0;
        }
        results.push_back(r);
        std::fprintf(stderr, "benchmark: %s done\n", w.name);
    }
    return results;
}

} // namespace

int runBenchmark(const CommandLine& options) {
    const int width = options.width, height = options.height;
    switch (startOfflineShow(width, height)) {
    case OfflineStart::Failed:
        return 1;
    case OfflineStart::Quit:
        return requestedExitStatus(); // non-zero when a file of the show failed to load
    case OfflineStart::Ready:
        break;
    }
    QueryCalls queries = loadQueries();
    targetCount = TargetCount{&queries};
    setTargetDrawingObserver(countTargetDrawing);
    const double pixels = static_cast<double>(width) * height;
    std::vector<SceneResult> results;
    double quad = 0;
    { // the fill quad's texture goes before the show does
        const FillQuad fill(width, height);
        quad = fill.measure();
        results = measureRows(options, fill, queries, pixels);
    }

    std::printf("zavudoze benchmark, %d x %d, %d frames per scene\n", width, height,
                options.frames);
    std::printf("fill rate: one full-screen textured blended quad %.3f ms (%.2f ns per "
                "fragment)\n\n",
                quad * 1e3, quad / pixels * 1e9);
    std::printf("%-14s %7s %10s %10s %8s %8s %8s %8s %14s %10s\n", "scene", "frames", "median ms",
                "p90 ms", "fps", "cpu ms", "fill ms", "quads", "fragments", "vs fill");
    for (const SceneResult& r : results)
        std::printf("%-14s %7d %10.2f %10.2f %8.1f %8s %8.3f %8.2f %14s %10s\n", r.name.c_str(),
                    r.frames, r.medianMs, r.p90Ms, r.fps, known(r.cpuMs, "%.2f", "-").c_str(),
                    r.fillQuadMs, r.quads, known(r.fragments, "%.0f", "-").c_str(),
                    known(r.fillRatio, "%.2fx", "-").c_str());
    std::printf("\ncpu ms = processor time of the frame, all threads; fill ms = one fill quad, "
                "timed among the row's frames; quads = median frame time in those; fragments "
                "are those drawn in the window and in the render target;\n\"vs fill\" = "
                "frame time / (fragments x cost per fragment): 1 is fill-bound, higher is "
                "bound elsewhere; - where the machine cannot tell (a web page has neither)\n");
    if (!results.empty()) {
        const SceneResult& slowest = slowestRow(results);
        std::printf("slowest: %s, %.2f ms (%.1f frames/s, %.2f quads)\n", slowest.name.c_str(),
                    slowest.medianMs, slowest.fps, slowest.quads);
    }
    std::printf("\npreparation (ms)\n");
    for (const PreparationTiming& p : preparationTimings())
        std::printf("  %-28s %9.1f\n", p.name, p.seconds * 1e3);
    if (!options.jsonOut.empty())
        writeJson(options.jsonOut, width, height, quad, results);
    setTargetDrawingObserver(nullptr);
    shutDownShow();
    return 0;
}
