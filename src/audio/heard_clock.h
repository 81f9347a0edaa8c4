// The heard clock: turns what the output reports as the sample heard now (stepped by its
// mixing periods, noisy, and drifting against the wall clock) into a position that moves
// with the wall clock from frame to frame and follows the output over seconds. Positions
// are stream samples, times are seconds; one owner thread, no locking.
#pragma once

class HeardClock {
  public:
    // Follow-up time of the output's reports, the largest correction a single reading may
    // make, and the error beyond which the clock jumps instead of gliding.
    static constexpr double kFollowSeconds = 0.5;
    static constexpr double kMaxCorrectionSeconds = 0.001;
    static constexpr double kJumpSeconds = 0.1;

    // A clock at `sample` that holds there until the output reports reaching it (start,
    // seek, resume). `rate` is samples per second, `end` the last position there is.
    void reset(double sample, double now, double rate, double end);

    // One reading: `reported` is the output's heard sample at `now`; `moving` is false
    // while the output is paused or not started (the clock then stands still). Returns the
    // clock's sample, which only goes backwards through reset.
    double update(double reported, double now, bool moving);

    double sample() const { return position; }

  private:
    double position = 0.0;
    double lastNow = 0.0;
    double rate = 44100.0;
    double end = 0.0;
    bool holding = true; // waiting for the output to reach `position`
};
