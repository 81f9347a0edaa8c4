// The show in a web page. The page calls main once, from the viewer's click (so sound may
// start): --width W --height H [--fullscreen] runs the show on the browser's animation
// frames until Escape; --capture-at S --width W --height H draws the frame at S seconds
// of music on the show's offline clock and sets the page's title to "ready". --audio-offset MS
// is the desktop's option: the sound comes MS milliseconds later than the pictures.
// --benchmark [--frames N] --width W --height H prints the desktop's benchmark table from
// the show's offline clock, then sets the title to "ready". --clock-log keeps the desktop's
// clock log (monotonic_s,music_s a frame, the page's performance.now() in seconds) for
// Module.clockLog(), so a test can set the pictures' music time against a recording.
#include "app/benchmark.h"
#include "app/command_line.h"
#include "app/settings_dialog.h"
#include "app/show.h"
#include "audio/music.h"
#include "direction/transitions.h"
#include "page.h"
#include "platform/exit_request.h"
#include "platform/gl_window.h"
#include "platform/platform_state.h"

#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The settings the page chose, as the dialog would return them.
struct PageSettings {
    int width = 640;
    int height = 480;
    bool fullscreen = false;
    double audioOffsetMs = 0.0;
    bool clockLog = false;
} chosen;

// In the page's own file system: nothing leaves the page but through Module.clockLog().
constexpr const char* kClockLogFile = "/clock-log.csv";

void setTitle(const std::string& title) {
    // clang-format off
    EM_ASM({ document.title = UTF8ToString($0); }, title.c_str());
    // clang-format on
}

void showEnded(int status) {
    std::fprintf(stderr, "show: ended (status %d)\n", status);
    // clang-format off
    EM_ASM(
        {
            if (Module.onShowEnded)
                Module.onShowEnded($0);
        },
        status);
    // clang-format on
}

void frame() {
    LoopStep step;
    do
        step = stepMainLoop();
    while (step == LoopStep::Event);
    if (step == LoopStep::Ended) {
        emscripten_cancel_main_loop();
        showEnded(closeShow(mainLoopStatus()));
    }
}

int capture(double seconds) {
    switch (startOfflineShow(chosen.width, chosen.height)) {
    case OfflineStart::Failed:
        setTitle("failed: no WebGL 2 context");
        return 1;
    case OfflineStart::Quit:
        setTitle("failed: the preparation stopped (status " +
                 std::to_string(requestedExitStatus()) + ")");
        return requestedExitStatus();
    case OfflineStart::Ready:
        break;
    }
    std::fprintf(stderr, "audio: music decoded (%.1f s)\n", static_cast<double>(musicLength()));
    // The steps before the frame, as the whole show performs them: the same frame as the
    // native capture of that time.
    catchUpOfflineShow(seconds, seconds);
    drawOfflineFrame(seconds);
    swapGLWindow(); // the page shows the canvas as a window would show the frame
    setTitle("ready");
    return 0;
}

// The desktop's options, read by the desktop's parser.
int benchmark(int argc, char** argv) {
    const ParseResult parsed = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options || parsed.options->mode != RunMode::Benchmark) {
        std::fprintf(stderr, "page: %s\n", parsed.error.c_str());
        setTitle("failed: bad arguments");
        return 2;
    }
    const int status = runBenchmark(*parsed.options);
    std::fflush(stdout);
    setTitle(status == 0 ? "ready"
                         : "failed: the benchmark ended with status " + std::to_string(status));
    return status;
}

bool parse(int argc, char** argv, double* captureAt, bool* capturingOut) {
    bool capturing = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--width" && hasValue)
            chosen.width = std::atoi(argv[++i]);
        else if (a == "--height" && hasValue)
            chosen.height = std::atoi(argv[++i]);
        else if (a == "--fullscreen")
            chosen.fullscreen = true;
        else if (a == "--clock-log")
            chosen.clockLog = true;
        else if (a == "--capture-at" && hasValue) {
            capturing = true;
            *captureAt = std::strtod(argv[++i], nullptr);
        } else if (a == "--audio-offset" && hasValue) {
            // The desktop's parser, so the range and the message are the same.
            const ParseResult parsed = parseCommandLine({a, argv[++i]});
            if (!parsed.options) {
                std::fprintf(stderr, "page: %s\n", parsed.error.c_str());
                return false;
            }
            chosen.audioOffsetMs = parsed.options->audioOffsetMs;
        } else {
            std::fprintf(stderr, "page: unknown argument '%s'\n", a.c_str());
            return false;
        }
    }
    if (chosen.width < 64 || chosen.height < 48 || chosen.width > 4096 || chosen.height > 4096) {
        std::fprintf(stderr, "page: %d x %d is not a size the show can draw at\n", chosen.width,
                     chosen.height);
        return false;
    }
    *capturingOut = capturing;
    if (capturing && !(*captureAt >= 0.0)) { // negative, or not a number
        std::fprintf(stderr, "page: --capture-at needs a time in seconds from 0\n");
        return false;
    }
    return true;
}

} // namespace

// The page's settings are the dialog's answer.
bool runSettingsDialog() {
    platformState.display.windowWidth = chosen.width;
    platformState.display.windowHeight = chosen.height;
    platformState.display.colorBits = 32;
    platformState.display.fullscreen = chosen.fullscreen ? 1 : 0;
    return true;
}

extern "C" EMSCRIPTEN_KEEPALIVE long zavudozeFramesDrawn() {
    return mainLoopFrames();
}

int main(int argc, char** argv) {
    // The zoom as quads: the browser's software renderer (SwiftShader) draws them, a plain
    // texture fetch a pixel each, for less than the one pass that does all the fetches and
    // their rounding in every pixel (about 9.7 against 12.5 of its fill quads a frame in
    // headless Chromium on two cores); a GPU draws either at once.
    directionState.zoomInOnePass = false;
    // clang-format off
    EM_ASM({
        Module.framesDrawn = function() {
            return Module._zavudozeFramesDrawn();
        };
    });
    // clang-format on
    if (argc > 1 && std::strcmp(argv[1], "--benchmark") == 0)
        return benchmark(argc, argv);
    double captureAt = 0.0;
    bool capturing = false;
    if (!parse(argc, argv, &captureAt, &capturing)) {
        setTitle("failed: bad arguments");
        return 2;
    }
    if (capturing)
        return capture(captureAt);
    CommandLine options; // the dialog's path: the page's settings
    options.audioOffsetMs = chosen.audioOffsetMs;
    if (chosen.clockLog) {
        options.clockLog = kClockLogFile;
        // clang-format off
        EM_ASM(
            {
                var file = UTF8ToString($0);
                Module.clockLog = function() {
                    return FS.readFile(file, {encoding : "utf8"});
                };
            },
            kClockLogFile);
        // clang-format on
    }
    if (chosen.audioOffsetMs != 0.0)
        std::fprintf(stderr, "audio: the sound is taken as %.1f ms later than the output says\n",
                     chosen.audioOffsetMs);
    int status = 0;
    if (!openShow(options, &status)) {
        showEnded(status);
        return status;
    }
    if (!showReadyToRun()) {
        showEnded(closeShow(0));
        return 0;
    }
    beginMainLoop();
    emscripten_set_main_loop(frame, 0, 0);
    return 0;
}
