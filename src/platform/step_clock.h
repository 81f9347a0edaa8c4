// The step clock: what the show simulates step by step (particles, spring cameras, light
// trails, the metaball field, the pool's water and drops) advances in fixed steps of
// kStepSeconds of the program timer, never once per drawn frame. A frame performs the steps
// that fell due since the previous frame (none, one or several), so the show moves the same
// at 30, 60 or 144 frames/s, live or captured. Main thread only.
#pragma once

#include <cstdint>

// 0.02 s: the one time step the show already has (the water's step, the particles' dt), so
// the particles now fall in real time.
constexpr double kStepSeconds = 0.02;
constexpr int kStepsPerSecond = 50;

// Live, after a stall (a slow frame, a seek, the preparation) a frame performs at most this
// many steps; the time beyond them is skipped, so a hiccup never becomes a burst. 0.2 s.
// Offline every step is performed: a picture must not depend on the frame rate.
constexpr int kMaxStepsPerFrame = 10;

// Step n falls due at timer time n x kStepSeconds; step 0 at time 0.
struct StepFrame {
    int64_t first = 0;   // index of the first step this frame performs
    int64_t count = 0;   // steps this frame performs (live at most kMaxStepsPerFrame)
    double timer = 0.0;  // the frame's program timer, seconds
    double music = -1.0; // the frame's music position, -1 until known (noteStepFrameMusic)
};

// Music time of step n of the frame: where the music was when the step fell due, the
// frame's position less the timer time since then. Offline, where the frame's music and
// timer agree, exactly n x kStepSeconds, whichever frame performs the step.
double stepMusicTime(const StepFrame& frame, int64_t step);

// Offline (capture, benchmark): no cap on the steps a frame performs, no resync after a
// seek. Live by default.
void setStepClockOffline(bool offline);

// Starts over with the program timer: no step done yet; the next frame performs at most one.
void restartStepClock();

// Once per frame, after the program timer is sampled: works out the steps this frame owes.
// musicSeconds: the frame's exact music position where the caller sets it (offline).
void advanceStepClock(double timerSeconds, double musicSeconds = -1.0);

// After a seek: the next frame performs at most one step, then the clock goes on as before.
void resyncStepClock();

// The frame's music position, where advanceStepClock was not given it (live: known once
// the timeline has read the music clock). Ignored when the frame has one.
void noteStepFrameMusic(double musicSeconds);

// The steps of the current frame.
StepFrame currentStepFrame();

// Replaces the current frame's steps (the timeline hands each scene the steps that are its
// own); returns the frame it replaced.
StepFrame setCurrentStepFrame(const StepFrame& frame);

// The last step due at the current frame's timer time (-1 before step 0): per-frame values
// that must hold still while the clock does (the noise flash) are keyed on it.
int64_t currentFrameStep();

// Frames counted since the process started; per-frame values (the beat spectrum) are
// keyed on it.
uint64_t stepClockFrame();

// Steps due up to and including timer time t: floor(t / kStepSeconds) + 1. A time less than
// 20 ns below a step's time counts as reaching it, so rounding in how t was reached never
// moves a step to the next frame.
int64_t stepsDueBy(double timerSeconds);

// Timer time of step n, as the scenes' 32-bit clock reads it.
float stepTime(int64_t step);
