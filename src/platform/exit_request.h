// The show's one way out. A part that meets a failure it cannot go on from (a mesh file it
// cannot read, no timer, no music) or a terminating signal records an exit status here and
// returns; the spine sees it between preparation steps and frames, shuts down (music
// stopped, preparations released, display mode restored) and main returns the status.
#pragma once

#include <functional>

// Exit statuses beyond the readers' own (1, 2, 200), the timer's (3) and Escape (27).
constexpr int kExitMissingMusic = 4; // the music stream or the tracker module did not load
constexpr int kExitSignalBase = 128; // a signal ends the show with 128 + its number

// Records status unless an exit is already pending: the first reason is the one reported.
void requestExit(int status);
bool exitRequested();
int requestedExitStatus(); // 0 when none is pending
void clearExitRequest();   // tests start each case clean
// What a signal handler calls (async-signal-safe); a status recorded before still wins.
void requestExitFromSignal(int signal);

// Status of an error nothing else caught (main names it and restores the display).
constexpr int kExitInternalError = 70;

// The signal side lives in a file of its own per system (exit_signals.cpp here).
//
// SIGINT and SIGTERM request kExitSignalBase + signal and wake the settings dialog's wait; a
// second one, either of the two, ends the process at once (the default action), so a show
// stuck in a long step can still be stopped. Call before the dialog or the window opens.
void installExitSignals();
// Runs `start` with the exit signals held off this thread: every thread it starts (ours or a
// library's) inherits that, so the handler always runs on the main thread, the one that
// waits in the dialog and reads the request. Start every worker thread through this.
void startWithExitSignalsBlocked(const std::function<void()>& start);
