#include "platform/hires_timer.h"

#include "platform/exit_request.h"
#include "platform/step_clock.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

ProgramClock programClock;

namespace {

bool steadyFrequency(int64_t* countsPerSecond) {
    using Period = std::chrono::steady_clock::period;
    *countsPerSecond = Period::den / Period::num;
    return true;
}

bool steadyCounter(int64_t* count) {
    *count = std::chrono::steady_clock::now().time_since_epoch().count();
    return true;
}

constexpr int64_t kVirtualCountsPerSecond = int64_t{1} << 30;
int64_t virtualCount = 0; // 2^-30 s; written by setVirtualClockSeconds only

bool virtualFrequency(int64_t* countsPerSecond) {
    *countsPerSecond = kVirtualCountsPerSecond;
    return true;
}

bool virtualCounter(int64_t* count) {
    *count = virtualCount;
    return true;
}

// Shared by every timer.
struct TimerClockState {
    CounterClock clock{steadyFrequency, steadyCounter};
    double secondsPerCount = -1.0;      // -1: frequency not asked yet
    double timeScale = 1.0;             // never changed
    HiResTimer* programTimer = nullptr; // made by startProgramTimer, kept for the run
} timing;

// The viewer's pauses, on the program timer's own clock (seconds since its start).
struct ProgramPause {
    bool paused = false;
    double since = 0.0;      // clock seconds when the current pause began
    double total = 0.0;      // clock seconds of the pauses that ended
    double lastSample = 0.0; // program time of the last sample
    double lastDelta = 0.0;  // program time between the last two samples
} pause;

// Without a clock the show cannot go on: the failure asks it to end (status 3) and the
// reading is 0 until the main loop gets there.
double readClock() {
    if (timing.secondsPerCount == -1.0) {
        int64_t frequency = 0;
        if (!timing.clock.frequency(&frequency) || frequency <= 0) {
            if (!exitRequested()) {
                std::printf("No freqency !!!\n");
                std::fflush(stdout);
            }
            requestExit(3);
            return 0.0;
        }
        timing.secondsPerCount = 1.0 / static_cast<double>(frequency);
    }
    int64_t count = 0;
    if (!timing.clock.counter(&count)) {
        if (!exitRequested()) {
            std::printf("No timer !!!\n");
            std::fflush(stdout);
        }
        requestExit(3);
        return 0.0;
    }
    return static_cast<double>(count) * timing.secondsPerCount * timing.timeScale;
}

} // namespace

void setCounterClock(const CounterClock& clock) {
    timing.clock = clock;
    timing.secondsPerCount = -1.0;
}

CounterClock steadyCounterClock() {
    return {steadyFrequency, steadyCounter};
}
CounterClock virtualCounterClock() {
    return {virtualFrequency, virtualCounter};
}

void setVirtualClockSeconds(double seconds) {
    const auto count = static_cast<int64_t>(std::llround(seconds * kVirtualCountsPerSecond));
    if (count > virtualCount)
        virtualCount = count;
}

double virtualClockSeconds() {
    return static_cast<double>(virtualCount) / kVirtualCountsPerSecond;
}

HiResTimer::HiResTimer() {
    reset();
}

void HiResTimer::reset() {
    lastStamp = readClock();
    lastDelta = 0.0;
    elapsed = 0.0;
}

void HiResTimer::tick() {
    const double reading = readClock();
    const double delta = reading - lastStamp;
    lastStamp = reading;
    lastDelta = delta;
    elapsed += delta;
}

double HiResTimer::peek() const {
    return readClock() - lastStamp + elapsed;
}

void startProgramTimer() {
    if (!timing.programTimer)
        timing.programTimer = new HiResTimer();
    timing.programTimer->reset();
    pause = ProgramPause{};
    restartStepClock();
}

double sampleProgramTimer() {
    HiResTimer& timer = *timing.programTimer;
    timer.tick();
    const bool neverPaused = !pause.paused && pause.total == 0.0;
    const double paused = pause.total + (pause.paused ? timer.elapsed - pause.since : 0.0);
    // Never paused: the timer's own figures, to the last bit.
    const double now = neverPaused ? timer.elapsed : timer.elapsed - paused;
    pause.lastDelta = neverPaused ? timer.lastDelta : now - pause.lastSample;
    pause.lastSample = now;
    return now;
}

double programTimerDelta() {
    return pause.lastDelta;
}

void pauseProgramTimer(bool paused) {
    if (!timing.programTimer || paused == pause.paused)
        return;
    const double clock = timing.programTimer->peek();
    if (paused)
        pause.since = clock;
    else
        pause.total += clock - pause.since;
    pause.paused = paused;
}

double peekProgramTimer() {
    return timing.programTimer->peek();
}
