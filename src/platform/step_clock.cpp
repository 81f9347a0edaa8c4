#include "platform/step_clock.h"

#include <cmath>

namespace {

// Twenty nanoseconds in steps: far above the rounding of any timer reading, far below a
// frame.
constexpr double kDueTolerance = 1e-6;

struct StepClockState {
    int64_t nextStep = 0; // first step not yet performed (or skipped)
    bool resync = true;   // the next frame performs at most one step
    StepFrame frame;      // the current frame's steps
    uint64_t frames = 0;  // frames since the start of the process
} clockState;

bool offlineClock = false; // survives restarts: the mode is the process's

} // namespace

int64_t stepsDueBy(double timerSeconds) {
    if (!(timerSeconds >= 0.0))
        return 0;
    return static_cast<int64_t>(std::floor(timerSeconds * kStepsPerSecond + kDueTolerance)) + 1;
}

float stepTime(int64_t step) {
    return static_cast<float>(static_cast<double>(step) * kStepSeconds);
}

void restartStepClock() {
    const uint64_t frames = clockState.frames; // frames stay counted: keys must not repeat
    clockState = StepClockState{};
    clockState.frames = frames;
}

void resyncStepClock() {
    clockState.resync = true;
}

void setStepClockOffline(bool offline) {
    offlineClock = offline;
}

double stepMusicTime(const StepFrame& frame, int64_t step) {
    // The offset first: offline it is exactly 0, so the step's time is the same double
    // whichever frame performs it.
    return (frame.music - frame.timer) + static_cast<double>(step) * kStepSeconds;
}

void advanceStepClock(double timerSeconds, double musicSeconds) {
    StepClockState& s = clockState;
    const int64_t due = stepsDueBy(timerSeconds);
    int64_t owed = due > s.nextStep ? due - s.nextStep : 0;
    if (!offlineClock) {
        const int64_t cap = s.resync ? 1 : kMaxStepsPerFrame;
        if (owed > cap)
            owed = cap;
    }
    s.resync = false;
    s.frame.first = due - owed;
    s.frame.count = owed;
    s.frame.timer = timerSeconds;
    s.frame.music = musicSeconds;
    if (due > s.nextStep)
        s.nextStep = due;
    ++s.frames;
}

void noteStepFrameMusic(double musicSeconds) {
    if (clockState.frame.music < 0.0)
        clockState.frame.music = musicSeconds;
}

StepFrame currentStepFrame() {
    return clockState.frame;
}

StepFrame setCurrentStepFrame(const StepFrame& frame) {
    const StepFrame previous = clockState.frame;
    clockState.frame = frame;
    return previous;
}

int64_t currentFrameStep() {
    return stepsDueBy(clockState.frame.timer) - 1;
}

uint64_t stepClockFrame() {
    return clockState.frames;
}
