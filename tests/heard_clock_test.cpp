#include "audio/heard_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 44100.0;
constexpr double kEnd = 300.0 * kRate;

// What an output reports at wall time t (seconds), in samples.
using Report = std::function<double(double t)>;

struct DriveResult {
    double worstStep = 0.0;  // seconds, largest |clock step - wall step|
    double finalError = 0.0; // seconds, clock minus the truth at the end
    bool wentBackwards = false;
};

// Reads the clock every `frame` seconds from `start` to `end`; `truth` is the sample the
// listener hears at t.
DriveResult drive(HeardClock& clock, const Report& report, const Report& truth, double start,
                  double end, double frame) {
    DriveResult run;
    double last = clock.sample();
    double lastT = start;
    for (double t = start; t <= end; t += frame) {
        const double s = clock.update(report(t), t, true);
        run.wentBackwards |= s < last;
        if (t > start)
            run.worstStep = std::max(run.worstStep, std::fabs((s - last) / kRate - (t - lastT)));
        last = s;
        lastT = t;
        run.finalError = (s - truth(t)) / kRate;
    }
    return run;
}

} // namespace

// Outputs report the heard sample in different shapes; the clock must move with the wall
// clock frame by frame (within 2 ms) and end up on the sample heard.
TEST(HeardClock, FollowsEveryKindOfReportSmoothly) {
    struct Case {
        const char* name;
        Report report;
        Report truth;
        double frame;
        double settled; // allowed final error, seconds
    };
    const double drift = 1.00041; // a server clock 410 ppm fast
    const double step = 1024.0;   // a mixer that reports in whole periods
    const std::vector<Case> cases = {
        {"exact", [](double t) { return t * kRate; }, [](double t) { return t * kRate; }, 1 / 60.0,
         1e-4},
        {"server drift", [=](double t) { return t * kRate * drift; },
         [=](double t) { return t * kRate * drift; }, 1 / 60.0, 5e-4},
        // Reports lag by 0 to 1 period: the clock settles on their middle.
        {"period steps", [=](double t) { return std::floor(t * kRate / step) * step; },
         [=](double t) { return t * kRate - step / 2; }, 1 / 60.0, 0.004},
        {"period steps, slow frames", [=](double t) { return std::floor(t * kRate / step) * step; },
         [=](double t) { return t * kRate - step / 2; }, 1 / 12.0, 0.004},
        // Latency that arrives late: 25 ms off for the first second.
        {"late latency", [](double t) { return (t + (t < 1.0 ? 0.025 : 0.0)) * kRate; },
         [](double t) { return t * kRate; }, 1 / 60.0, 1e-4},
    };
    for (const Case& c : cases) {
        HeardClock clock;
        clock.reset(0.0, 0.0, kRate, kEnd);
        const DriveResult run = drive(clock, c.report, c.truth, 0.0, 60.0, c.frame);
        EXPECT_FALSE(run.wentBackwards) << c.name;
        EXPECT_LE(run.worstStep, 0.002) << c.name;
        EXPECT_NEAR(run.finalError, 0.0, c.settled) << c.name;
    }
}

TEST(HeardClock, JumpsWhenTheOutputLosesTime) {
    HeardClock clock;
    clock.reset(0.0, 0.0, kRate, kEnd);
    double t = 0.0;
    for (; t < 2.0; t += 0.02)
        clock.update(t * kRate, t, true);
    // An underrun: the output now reports half a second less than the wall clock.
    const auto behind = [](double at) { return (at - 0.5) * kRate; };
    // It never goes back; it waits for the output, then follows it exactly.
    double last = clock.sample();
    for (; t < 4.0; t += 0.02) {
        const double s = clock.update(behind(t), t, true);
        ASSERT_GE(s, last) << t;
        last = s;
    }
    EXPECT_NEAR(clock.sample() / kRate, t - 0.02 - 0.5, 0.002);
    // Ahead by a second (a stall of the reader): jumps there at once.
    clock.update((t + 1.0) * kRate, t, true);
    EXPECT_NEAR(clock.sample() / kRate, t + 1.0, 1e-6);
}

TEST(HeardClock, ASeekHoldsUntilTheNewPositionIsHeard) {
    HeardClock clock;
    clock.reset(0.0, 0.0, kRate, kEnd);
    double t = 0.0;
    for (; t < 3.0; t += 0.02)
        clock.update((t - 0.05) * kRate, t, true);
    // Seek back to 1 s: the output reports 50 ms of the old audio still to come.
    clock.reset(1.0 * kRate, t, kRate, kEnd);
    EXPECT_EQ(clock.sample(), 1.0 * kRate);
    const double seekT = t;
    for (; t < seekT + 0.05; t += 0.01)
        EXPECT_EQ(clock.update((1.0 + (t - seekT) - 0.05) * kRate, t, true), 1.0 * kRate);
    for (; t < seekT + 1.0; t += 0.01)
        clock.update((1.0 + (t - seekT) - 0.05) * kRate, t, true);
    EXPECT_NEAR(clock.sample() / kRate, 1.0 + (t - 0.01 - seekT) - 0.05, 0.002);
}

TEST(HeardClock, StandsStillWhilePausedAndStopsAtTheEnd) {
    HeardClock clock;
    clock.reset(0.0, 0.0, kRate, 2.0 * kRate);
    clock.update(0.5 * kRate, 0.5, true);
    const double paused = clock.sample();
    for (double t = 0.5; t < 1.5; t += 0.02)
        EXPECT_EQ(clock.update(t * kRate, t, false), paused);
    double t = 1.5;
    for (; t < 5.0; t += 0.02)
        clock.update(t * kRate, t, true);
    EXPECT_EQ(clock.sample(), 2.0 * kRate);
}
