#include "app/show.h"

#include "app/settings_dialog.h"
#include "app/viewer_controls.h"
#include "audio/music.h"
#include "direction/noise_fade.h"
#include "direction/timeline.h"
#include "direction/transitions.h"
#include "platform/exit_request.h"
#include "platform/gl_window.h"
#include "platform/hires_timer.h"
#include "platform/message_box.h"
#include "platform/platform_state.h"
#include "platform/quit_request.h"
#include "platform/step_clock.h"
#include "scenes/cauliflower/cauliflower_scene.h"
#include "scenes/closing/closing_scene.h"
#include "scenes/cube_grid/cube_grid_scene.h"
#include "scenes/flower/flower_scene.h"
#include "scenes/light_trails/light_trails_scene.h"
#include "scenes/metaball/metaball_scene.h"
#include "scenes/opening/opening_scene.h"
#include "scenes/pool/pool_scene.h"
#include "scenes/ripple_sheets/ripple_sheets_scene.h"
#include "scenes/scene_overlay_pictures.h"
#include "scenes/tunnel/tunnel_scene.h"
#include "scenes/winding_tube/winding_tube_scene.h"

#include <GL/gl.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <span>
#include <string>

namespace {

// Runs once, in this order.
const PreparationStep kPreparation[] = {
    {"startProgramTimer", startProgramTimer},
    {"prepareOpeningScene", prepareOpeningScene},
    {"prepareTubeScene", prepareTubeScene},
    {"prepareRippleScene", prepareRippleScene},
    {"prepareTrailScene", prepareTrailScene},
    {"preparePoolScene", preparePoolScene},
    {"prepareCauliflowerScene", prepareCauliflowerScene},
    {"prepareMetaballScene", prepareMetaballScene},
    {"prepareTunnelScene", prepareTunnelScene},
    {"prepareTransitionTarget", prepareTransitionTarget},
    {"prepareClosingScene", prepareClosingScene},
    {"prepareCubeScene", prepareCubeScene},
    {"prepareNoiseFade", prepareNoiseFade},
    {"prepareFlowerScene", prepareFlowerScene},
    {"loadSceneOverlayPictures", loadSceneOverlayPictures},
    {"startMusic", startMusic},
};

std::vector<PreparationTiming> preparationTimes; // written by prepareShow
std::span<const PreparationStep> preparation = kPreparation;

const WindowLayer kSdlWindow = {createGLWindow, killGLWindow, swapGLWindow};
WindowLayer windowLayer = kSdlWindow;
bool opened = false; // a window or off-screen context is open: there is a show to shut down

} // namespace

void setPreparationSteps(std::span<const PreparationStep> steps) {
    preparation = steps.empty() ? std::span<const PreparationStep>(kPreparation) : steps;
}

void setWindowLayer(const WindowLayer* layer) {
    windowLayer = layer ? *layer : kSdlWindow;
}

void prepareShow() {
    std::fprintf(stderr, "show: preparing\n");
    using Clock = std::chrono::steady_clock;
    preparationTimes.clear();
    if (exitRequested()) { // a signal while the window opened
        std::fprintf(stderr, "show: stopped before preparing (exit status %d)\n",
                     requestedExitStatus());
        return;
    }
    const auto start = Clock::now();
    for (const PreparationStep& step : preparation) {
        const auto before = Clock::now();
        step.run();
        preparationTimes.push_back(
            {step.name, std::chrono::duration<double>(Clock::now() - before).count()});
        // A step that cannot be gone on from ends the preparation here; the shut-down
        // releases what the steps before it made.
        if (exitRequested()) {
            std::fprintf(stderr, "show: stopped in %s (exit status %d)\n", step.name,
                         requestedExitStatus());
            return;
        }
    }
    const double total = std::chrono::duration<double>(Clock::now() - start).count();
    preparationTimes.push_back({"prepareShow", total});
    std::fprintf(stderr, "show: prepared in %.2f s\n", total);
}

const std::vector<PreparationTiming>& preparationTimings() {
    return preparationTimes;
}

void releaseShow() {
    releaseOpeningScene();
    releaseTrailScene();
    releasePoolScene();
    releaseCauliflowerScene();
    releaseTransitionTarget();
    releaseClosingScene();
    releaseNoiseFade();
    releaseFlowerScene();
}

int handleWindowEvent(const WindowEvent& event) {
    switch (event.type) {
    case WindowEventType::Quit:
        platformState.running = 0;
        return 0;
    case WindowEventType::Closed:
        platformState.running = 0;
        postQuitRequest();
        return 0;
    case WindowEventType::KeyDown: {
        if (event.key == ShowKey::Escape) {
            platformState.running = 0;
            postQuitRequest();
            return 27;
        }
        if (event.key >= ShowKey::F1 && event.key <= ShowKey::F10) {
            const int index = static_cast<int>(event.key) - static_cast<int>(ShowKey::F1);
            seekMusic(seekPosition(index)); // key repeat repeats the seek
            return 0x70 + index;
        }
        return handleViewerKey(event); // Space, Left, Right, Home, Tab, Alt+Enter
    }
    default:
        return 0;
    }
}

namespace {

// The frame loop's own record between steps.
struct MainLoop {
    int lastParam = 0;
    long frames = 0;
    double start = 0.0;
} loop;

} // namespace

void beginMainLoop() {
    loop = MainLoop{};
    loop.start = peekProgramTimer();
}

LoopStep stepMainLoop() {
    WindowEvent event;
    LoopStep step = LoopStep::Event;
    if (exitRequested()) { // a signal, or the timer failing
        platformState.running = 0;
        loop.lastParam = requestedExitStatus();
    } else if (pollWindowEvent(&event)) {
        loop.lastParam = handleWindowEvent(event);
    } else if (quitRequested()) {
        platformState.running = 0; // the quit event was consumed elsewhere; end all the same
        loop.lastParam = 0;
    } else {
        const double now = sampleProgramTimer();
        programClock.timerTime = static_cast<float>(now);
        advanceStepClock(now);
        beginViewerFrame();
        drawTimeline();
        finishViewerFrame();
        windowLayer.swap();
        if (++loop.frames == 1)
            std::fprintf(stderr, "show: first frame %.2f s after the preparation began\n",
                         peekProgramTimer());
        step = LoopStep::Frame;
    }
    if (platformState.running)
        return step;
    const double seconds = peekProgramTimer() - loop.start;
    if (loop.frames > 0 && seconds > 0)
        std::fprintf(stderr, "show: %ld frames in %.1f s, %.1f frames/s\n", loop.frames, seconds,
                     loop.frames / seconds);
    return LoopStep::Ended;
}

int mainLoopStatus() {
    return loop.lastParam;
}

long mainLoopFrames() {
    return loop.frames;
}

void shutDownShow() {
    opened = false;
    stopMusic();
    releaseShow();
    windowLayer.kill();
}

int runReportingErrors(const std::function<int()>& body) {
    const char* what = "an unknown exception";
    std::string message;
    try {
        return body();
    } catch (const std::exception& e) {
        message = e.what();
        what = message.c_str();
    } catch (...) {
    }
    std::fprintf(stderr, "zavudoze: error: %s\n", what);
    if (!opened)
        return kExitInternalError; // nothing was opened, nothing to restore
    opened = false;
    // The same way out as every other, as far as it still goes: the display restored above all.
    try {
        stopMusic();
        releaseShow();
    } catch (...) {
        std::fprintf(stderr, "zavudoze: the shut-down failed as well\n");
    }
    try {
        windowLayer.kill();
    } catch (...) {
    }
    return kExitInternalError;
}

OfflineStart startOfflineShow(int width, int height) {
    setCounterClock(virtualCounterClock());
    setStepClockOffline(true);
    setMusicOffline(true);
    prefetchMusic(); // decodes on the other core while the context is made and things load
    if (!createOffscreenGL(width, height)) {
        std::fprintf(stderr, "show: no off-screen GL context\n");
        return OfflineStart::Failed;
    }
    opened = true;
    prepareShow();
    if (quitRequested() || exitRequested()) {
        shutDownShow();
        return OfflineStart::Quit;
    }
    return OfflineStart::Ready;
}

namespace {

// The offline clock at a music time: the timer reads it, and the frame's steps are counted
// with the music and the timer agreeing exactly, so a step's music time is its own time.
void setOfflineClock(double seconds) {
    setVirtualClockSeconds(seconds);
    soundSetOfflinePosition(musicState.streamHandle, seconds);
    const double now = sampleProgramTimer();
    programClock.timerTime = static_cast<float>(now);
    advanceStepClock(now, now);
}

} // namespace

int64_t catchUpOfflineShow(double seconds, double until) {
    setOfflineClock(seconds);
    const int64_t steps = currentStepFrame().count;
    performSceneSteps(showRoutines, scenesOnScreenBetween(static_cast<float>(seconds),
                                                          static_cast<float>(until)));
    StepFrame done = currentStepFrame();
    done.count = 0; // performed; the next frame owes only what falls due after
    setCurrentStepFrame(done);
    return steps;
}

void drawOfflineFrame(double seconds) {
    setOfflineClock(seconds);
    drawTimeline();
    glFinish();
}

bool openShow(const CommandLine& options, int* status) {
    *status = 0;
    setMusicAudioOffset(options.audioOffsetMs);
    if (!options.clockLog.empty() && !openMusicClockLog(options.clockLog)) {
        *status = 2;
        return false;
    }
    if (options.dialog) {
        if (!runSettingsDialog()) {
            // Exit, or a signal while the dialog waited: nothing opened, nothing to restore.
            *status = exitRequested() ? requestedExitStatus() : 0;
            return false;
        }
    } else {
        platformState.display.windowWidth = options.width;
        platformState.display.windowHeight = options.height;
        platformState.display.colorBits = options.bpp;
        platformState.display.fullscreen = options.windowed ? 0 : 1;
    }
    // The decode is the longest part of the start: it runs on the other core while the
    // window opens and the pictures and meshes load.
    prefetchMusic();
    if (platformState.display.colorBits == 16)
        messageBox("With 16 bpp rendering will be altered !!!", "WARNING !!!",
                   BoxIcon::Exclamation);
    if (!windowLayer.create(kWindowTitle, platformState.display.windowWidth,
                            platformState.display.windowHeight, platformState.display.colorBits,
                            platformState.display.fullscreen))
        return false;
    opened = true;
    prepareShow();
    if (options.start > 0.0)
        seekMusicTo(static_cast<float>(options.start)); // as a seek key pressed at the start
    programClock.timerTime = 0.0f;
    return true;
}

bool showReadyToRun() {
    return platformState.running && !exitRequested();
}

int closeShow(int loopStatus) {
    shutDownShow();
    // The reason the show ended early wins over how the loop ended (a quit request, say).
    return exitRequested() ? requestedExitStatus() : loopStatus;
}

int winMain(const CommandLine& options) {
    int status = 0;
    if (!openShow(options, &status))
        return status;
    if (showReadyToRun()) {
        beginMainLoop();
        while (stepMainLoop() != LoopStep::Ended) {
        }
        status = mainLoopStatus();
    }
    return closeShow(status);
}
