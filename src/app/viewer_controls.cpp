/*
 * Keeps the viewer's pause and info-line choices and a frame-rate meter. It turns keys into
 * pausing, seeking and display toggles, and brackets each live frame so the meter counts it and
 * the info line is drawn over the finished picture. Pausing moves the music and the program timer
 * together, and seeks are clamped to the music's length and logged on standard error.
 */
#include "app/viewer_controls.h"

#include "app/info_line.h"
#include "audio/music.h"
#include "platform/gl_window.h"
#include "platform/hires_timer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// The viewer's choices and the frame-rate meter.
struct ViewerState {
    bool paused = false;
    bool infoLine = false; // off until Tab
    // Frames per second over the last half second of wall-clock time.
    std::chrono::steady_clock::time_point meterStart{};
    int meterFrames = 0;
    float framesPerSecond = -1.0f; // -1: not measured yet
} viewer;

constexpr double kMeterSeconds = 0.5;

void countFrame() {
    const auto now = std::chrono::steady_clock::now();
    // The default time point marks a meter that never started, so the first frame opens the first
    // window; after that, the frame that closes a window opens the next. Example: 31 frames over
    // 0.52 s give about 59.6 per second.
    if (viewer.meterFrames == 0 && viewer.meterStart == std::chrono::steady_clock::time_point{})
        viewer.meterStart = now;
    ++viewer.meterFrames;
    const double seconds = std::chrono::duration<double>(now - viewer.meterStart).count();
    if (seconds >= kMeterSeconds) {
        viewer.framesPerSecond = static_cast<float>(viewer.meterFrames / seconds);
        viewer.meterFrames = 0;
        viewer.meterStart = now;
    }
}

} // namespace

void setShowPaused(bool paused) {
    // Skipping a request for the state already held keeps the music and the timer from being
    // paused or resumed twice.
    if (paused == viewer.paused)
        return;
    viewer.paused = paused;
    pauseMusic(paused);
    pauseProgramTimer(paused);
}

bool showPaused() {
    return viewer.paused;
}

float heardMusicSeconds() {
    return soundBytesToSeconds(musicState.streamHandle, soundPosition(musicState.streamHandle));
}

void seekMusicTo(float seconds) {
    // Example: at 3 s, Left asks for -2 s and lands on 0.
    seekMusic(std::clamp(seconds, 0.0f, musicLength()));
}

void seekMusicBy(float seconds) {
    seekMusicTo(heardMusicSeconds() + seconds);
}

namespace {

// Standard error names where the music went, for the viewer's record and the tests.
void logSeek(float from) {
    std::fprintf(stderr, "show: music %.3f s -> %.3f s\n", static_cast<double>(from),
                 static_cast<double>(heardMusicSeconds()));
}

} // namespace

int handleViewerKey(const WindowEvent& key) {
    const bool repeat = key.repeat;
    // Read before the key acts, so the log names where the music was.
    const float before = heardMusicSeconds();
    switch (key.key) {
    case ShowKey::Space:
        if (!repeat) {
            setShowPaused(!viewer.paused);
            std::fprintf(stderr, "show: %s at %.3f s of music\n",
                         viewer.paused ? "paused" : "resumed", static_cast<double>(before));
        }
        return 0x20;
    case ShowKey::Left:
        seekMusicBy(-kSeekStep);
        logSeek(before);
        return 0x25;
    case ShowKey::Right:
        seekMusicBy(kSeekStep);
        logSeek(before);
        return 0x27;
    case ShowKey::Home:
        seekMusicTo(0.0f);
        logSeek(before);
        return 0x24;
    case ShowKey::Tab:
        if (!repeat)
            toggleInfoLine();
        return 0x09;
    case ShowKey::Enter:
        // Enter without Alt reports 0, so the key counts as not handled. Space and Tab ignore
        // repeats but still return their codes.
        if (!key.alt)
            return 0;
        if (!repeat)
            toggleGLWindowFullscreen();
        return 0x0D;
    default:
        return 0;
    }
}

void toggleInfoLine() {
    viewer.infoLine = !viewer.infoLine;
}

bool infoLineShown() {
    return viewer.infoLine;
}

void beginViewerFrame() {
    beginWindowFrame();
}

void finishViewerFrame() {
    const PictureRect picture = finishWindowFrame();
    // Counted even while the line is hidden, so the rate is current as soon as Tab shows it.
    countFrame();
    if (!viewer.infoLine)
        return;
    int w = 0;
    int h = 0;
    glWindowSize(&w, &h);
    drawInfoLine(infoLineText(musicState.musicTime, viewer.framesPerSecond, viewer.paused), picture,
                 w, h);
}
