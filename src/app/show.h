// The show's spine: start-up in order, the frame loop, shut-down. Main thread only.
#pragma once

#include "app/command_line.h"
#include "platform/window_events.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// Runs the show as the viewer starts it: dialog (or the command line's settings), window,
// preparations, frames until Escape or close. Returns the exit status: 27 after Escape,
// 0 after a close or a quit request, or the status a failing part or a signal asked for
// (platform/exit_request.h). Every way out after the window opened shuts down through
// shutDownShow, so the display mode is restored and the music stopped.
int winMain(const CommandLine& options);

// winMain in parts, for platforms whose frames are driven from outside (a web page draws on
// the browser's animation frames). openShow does everything before the first frame: false
// (with the exit status in *status) when nothing is left to shut down. Then, while
// showReadyToRun, beginMainLoop and stepMainLoop until it says Ended; closeShow shuts down
// and returns the exit status, given the loop's (mainLoopStatus, or 0 when it never ran).
bool openShow(const CommandLine& options, int* status);
bool showReadyToRun();
int closeShow(int loopStatus);

// One step of the frame loop: the oldest pending event, or a frame when none waits.
enum class LoopStep { Event, Frame, Ended };
void beginMainLoop();
LoopStep stepMainLoop();
int mainLoopStatus();  // after Ended: the key code or status the loop ended with
long mainLoopFrames(); // frames drawn since beginMainLoop

// Renders the show offline to PNG files or a video (options.captureTarget). Returns the
// exit status.
int runCapture(const CommandLine& options);

// The number of a capture's first frame: frame n shows n / fps seconds of music; the first is
// the first at or after from (a from within rounding of a frame's time is that frame).
long firstFrameNumber(double from, double fps);

// The preparation steps, in order; prepareShow stops after a step that asks the show to
// end (platform/exit_request.h).
struct PreparationStep {
    const char* name;
    void (*run)();
};
void prepareShow();
// Replaces the show's preparation steps (tests); an empty span restores them.
void setPreparationSteps(std::span<const PreparationStep> steps);

// The window layer winMain drives: the SDL window (platform/gl_window.h) unless replaced,
// as tests do to record the shut-down. null restores the SDL window.
struct WindowLayer {
    bool (*create)(const char* title, int width, int height, int bits, int fullscreenFlag);
    void (*kill)(); // restores the display mode and releases the context
    void (*swap)();
};
void setWindowLayer(const WindowLayer* layer);

// Wall-clock seconds of each preparation step of the last prepareShow, in order, then of
// the whole ("prepareShow").
struct PreparationTiming {
    const char* name;
    double seconds;
};
const std::vector<PreparationTiming>& preparationTimings();
void releaseShow();
// After the last frame: music stopped and freed, preparations released, window closed.
void shutDownShow();
// Runs `body` (the whole program); an exception that escapes it is named on standard error,
// the show that was open goes through the shut-down (the display restored) and the result
// is kExitInternalError.
int runReportingErrors(const std::function<int()>& body);

// Offline rendering (capture, benchmark, the page's single frames): the show prepared in an
// off-screen context of the given size, on the virtual clock and without an audio device.
// The program timer reads the music time of the frame, as if the show had started with its
// music and taken no time to prepare, and every step falls due (no cap).
enum class OfflineStart { Ready, Failed, Quit }; // Quit: preparation asked to end, shut down
OfflineStart startOfflineShow(int width, int height);
// Runs, without drawing, every step the show performs up to the given music time, each by
// the scenes on screen at its time, so a frame drawn next at that time is the frame of the
// whole show: for the scenes on screen from then to `until` (the others are not drawn
// again, and need none). Returns the steps it went through.
int64_t catchUpOfflineShow(double seconds, double until);
// Draws one frame at the given music time (the program timer reads the same), performing
// the steps due since the last frame, and waits for the GL to finish it. Times never go
// back: the clock holds at the latest.
void drawOfflineFrame(double seconds);

// One window event, as the window procedure handles it. Returns the event's key code
// (27 for Escape, 0x70 to 0x79 for F1 to F10, the viewer's keys as handleViewerKey says)
// or 0, which becomes the exit status when the loop ends on it.
int handleWindowEvent(const WindowEvent& event);
