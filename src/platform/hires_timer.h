// The program timer: seconds since the start of the preparation phase, read once per frame
// by the main loop into timerTime. Built on a counter clock that defaults to the steady
// clock; tests and the capture mode install a virtual one. Main thread only.
#pragma once

#include <cstdint>

// A counter and its frequency, as a hardware performance counter gives them. Each returns
// false when the counter is unavailable.
struct CounterClock {
    bool (*frequency)(int64_t* countsPerSecond);
    bool (*counter)(int64_t* count);
};

// Replaces the clock every timer reads (and forgets the cached frequency).
void setCounterClock(const CounterClock& clock);
CounterClock steadyCounterClock();

// A virtual clock for offline rendering: time only moves when told to; reading it never
// moves it. It counts 2^-30 s, so every reading, difference and sum of readings is exact in
// double precision: the timer reads the time it was set to (to 2^-30 s) whatever the path.
CounterClock virtualCounterClock();
void setVirtualClockSeconds(double seconds); // never moves it backwards
double virtualClockSeconds();

class HiResTimer {
  public:
    HiResTimer(); // reset on construction
    void reset();
    void tick();
    double peek() const;

    double elapsed = 0.0;   // seconds accumulated by tick since reset
    double lastDelta = 0.0; // seconds between the last two ticks, 0 after reset
    double lastStamp = 0.0; // counter reading in seconds at the last reset or tick
};

// The program clock as the frame sees it.
struct ProgramClock {
    float timerTime = 0.0f; // program timer seconds, stored by the main loop each frame
};
extern ProgramClock programClock;

void startProgramTimer();
// Program time: seconds since startProgramTimer, paused spans left out.
double sampleProgramTimer();
double programTimerDelta(); // program time between the last two samples (0 while paused)
// Seconds on the clock since startProgramTimer, pauses included (for waits and logs).
double peekProgramTimer();
// While paused the program time does not advance: samples repeat the time of the pause.
void pauseProgramTimer(bool paused);
