#include "app/show.h"

#include "app/gl_window.h"
#include "app/message_box.h"
#include "app/png_writer.h"
#include "app/settings_dialog.h"
#include "app/show_state.h"
#include "audio/hires_timer.h"
#include "audio/music.h"
#include "direction/noise_fade.h"
#include "direction/timeline.h"
#include "platform/quit_request.h"
#include "scenes/cauliflower/cauliflower_scene.h"
#include "scenes/closing/closing_scene.h"
#include "scenes/metaball/metaball_scene.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

DisplaySettings display;
int32_t running = 1;
float timerTime = 0.0f;

namespace {
bool quitPosted = false; // set by postQuitRequest, read by the loops
} // namespace

void postQuitRequest() {
    quitPosted = true;
    if (SDL_WasInit(SDL_INIT_EVENTS)) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
}

bool quitRequested() { return quitPosted; }

// Runs once, in this order; the render target is made by the closing scene's preparation.
void prepareShow() {
    std::fprintf(stderr, "show: preparing\n");
    startProgramTimer();
    prepareCauliflowerScene();
    prepareMetaballScene();
    prepareClosingScene(); // makes the render target
    prepareNoiseFade();
    startMusic();
    std::fprintf(stderr, "show: prepared in %.2f s\n", peekProgramTimer());
}

void releaseShow() {
    releaseCauliflowerScene();
    releaseClosingScene();
    releaseNoiseFade();
}

int handleWindowEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        running = 0;
        return 0;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            running = 0;
            postQuitRequest();
        }
        return 0;
    case SDL_KEYDOWN: {
        const SDL_Keycode key = event.key.keysym.sym;
        if (key == SDLK_ESCAPE) {
            running = 0;
            postQuitRequest();
            return 27;
        }
        if (key >= SDLK_F1 && key <= SDLK_F10) {
            const int index = static_cast<int>(key - SDLK_F1);
            seekMusic(seekPosition(index)); // key repeat repeats the seek
            return 0x70 + index;
        }
        return 0;
    }
    default:
        return 0;
    }
}

namespace {

// One event per pass; a pass without an event draws a frame.
int runMainLoop() {
    int lastParam = 0;
    for (;;) {
        SDL_Event event;
        if (SDL_PollEvent(&event)) {
            lastParam = handleWindowEvent(event);
        } else if (quitRequested()) {
            running = 0; // the quit event was consumed elsewhere; end all the same
            lastParam = 0;
        } else {
            timerTime = static_cast<float>(sampleProgramTimer());
            drawTimeline();
            swapGLWindow();
        }
        if (!running)
            return lastParam;
    }
}

void shutDown() {
    stopMusic();
    releaseShow();
    killGLWindow();
}

} // namespace

int winMain(const CommandLine& options) {
    if (options.dialog) {
        runSettingsDialog();
    } else {
        display.windowWidth = options.width;
        display.windowHeight = options.height;
        display.colorBits = options.bpp;
        display.fullscreen = options.windowed ? 0 : 1;
    }
    if (display.colorBits == 16)
        messageBox("With 16 bpp rendering will be altered !!!", "WARNING !!!",
                   BoxIcon::Exclamation);
    if (!createGLWindow(kWindowTitle, display.windowWidth, display.windowHeight,
                        display.colorBits, display.fullscreen))
        return 0;
    prepareShow();
    timerTime = 0.0f;
    int status = 0;
    if (running)
        status = runMainLoop();
    shutDown();
    return status;
}

int runCapture(const CommandLine& options) {
    namespace fs = std::filesystem;
    const fs::path dir = options.captureTarget;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir)) {
        std::fprintf(stderr, "capture: cannot create the folder %s\n", dir.c_str());
        return 1;
    }
    setCounterClock(virtualCounterClock());
    setMusicOffline(true);
    if (!createOffscreenGL(options.width, options.height)) {
        std::fprintf(stderr, "capture: no off-screen GL context\n");
        return 1;
    }
    prepareShow();
    if (quitRequested()) {
        shutDown();
        return 0;
    }
    // A start later than 0 behaves as a seek key pressed at the start.
    if (options.from > 0.0)
        seekMusic(static_cast<float>(options.from));

    const auto frames = static_cast<long>(std::floor((options.to - options.from) * options.fps));
    for (long frame = 0; frame < frames; ++frame) {
        const double elapsed = frame / options.fps;
        setVirtualClockSeconds(elapsed);
        soundSetOfflinePosition(streamHandle, options.from + elapsed);
        timerTime = static_cast<float>(sampleProgramTimer());
        drawTimeline();
        glFinish();
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06ld.png", frame);
        if (!writePngRgb((dir / name).string(), options.width, options.height,
                         readFramebufferRgb(options.width, options.height))) {
            shutDown();
            return 1;
        }
        std::fprintf(stderr, "\rcapture: frame %ld of %ld, music %.3f s", frame + 1, frames,
                     static_cast<double>(musicTime));
    }
    std::fprintf(stderr, "\ncapture: %ld frames written to %s\n", frames, dir.c_str());
    shutDown();
    return 0;
}
