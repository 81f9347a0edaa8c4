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

// After a stall (a slow frame, a seek, the preparation) a frame performs at most this many
// steps; the time beyond them is skipped, so a hiccup never becomes a burst. 0.2 s.
constexpr int kMaxStepsPerFrame = 10;

// Step n falls due at timer time n x kStepSeconds; step 0 at time 0.
struct StepFrame {
    int64_t first = 0;   // index of the first step this frame performs
    int count = 0;       // steps this frame performs, 0 to kMaxStepsPerFrame
    double timer = 0.0;  // the frame's program timer, seconds
    double music = -1.0; // the frame's music position when known exactly (offline), else -1
};

// Starts over with the program timer: no step done yet; the next frame performs at most one.
void restartStepClock();

// Once per frame, after the program timer is sampled: works out the steps this frame owes.
// musicSeconds: the frame's exact music position where the caller sets it (offline).
void advanceStepClock(double timerSeconds, double musicSeconds = -1.0);

// After a seek: the next frame performs at most one step, then the clock goes on as before.
void resyncStepClock();

// The steps of the current frame.
StepFrame currentStepFrame();

// Frames counted since the process started; per-frame values (the beat spectrum) are
// keyed on it.
uint64_t stepClockFrame();

// Steps due up to and including timer time t: floor(t / kStepSeconds) + 1. A time less than
// 20 ns below a step's time counts as reaching it, so rounding in how t was reached never
// moves a step to the next frame.
int64_t stepsDueBy(double timerSeconds);

// Timer time of step n, as the scenes' 32-bit clock reads it.
float stepTime(int64_t step);
