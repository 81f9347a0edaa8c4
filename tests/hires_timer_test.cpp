/*
 * Tests the program timer and HiResTimer against counter clocks injected through setCounterClock:
 * a hand-driven one at 1000 counts per second, two that fail, and a virtual clock set in seconds.
 * Each test puts the steady counter clock back afterwards, so later tests read real time. Once the
 * program timer is started, each sample gives the seconds since the start and the delta since the
 * previous sample. A peek reads the time without changing that delta. If either counter call
 * fails, the timer prints a message and records exit status 3; the process keeps running.
 */
#include "platform/exit_request.h"
#include "platform/hires_timer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A hand-driven counter: 1000 counts per second.
int64_t fakeCount = 0;
bool fakeFrequency(int64_t* f) {
    *f = 1000;
    return true;
}
bool fakeCounter(int64_t* c) {
    *c = fakeCount;
    return true;
}
bool noFrequency(int64_t*) {
    return false;
}
bool noCounter(int64_t*) {
    return false;
}

struct FakeClock : ::testing::Test {
    void SetUp() override {
        // The counter starts at 5000 counts, that is 5 s, so the tests measure from a non-zero
        // stamp.
        fakeCount = 5000;
        setCounterClock({fakeFrequency, fakeCounter});
    }
    void TearDown() override { setCounterClock(steadyCounterClock()); }
};

} // namespace

TEST_F(FakeClock, SamplesAccumulateAndDeltaIsTheLastFrame) {
    startProgramTimer();
    fakeCount += 250;
    // 250 counts at 1000 per second is 0.25 s since startProgramTimer.
    EXPECT_NEAR(sampleProgramTimer(), 0.25, 1e-9);
    fakeCount += 100;
    EXPECT_NEAR(sampleProgramTimer(), 0.35, 1e-9);
    EXPECT_NEAR(programTimerDelta(), 0.1, 1e-9);
}

TEST_F(FakeClock, PeekSitsBetweenSamplesAndLeavesTheDelta) {
    startProgramTimer();
    fakeCount += 100;
    const double first = sampleProgramTimer();
    fakeCount += 40;
    // The peek at 0.14 s is not a sample, so the delta afterwards spans from 0.1 to 0.2 s, that is
    // 0.1, not 0.06.
    const double peeked = peekProgramTimer();
    fakeCount += 60;
    const double second = sampleProgramTimer();
    EXPECT_GT(peeked, first);
    EXPECT_LT(peeked, second);
    EXPECT_NEAR(programTimerDelta(), 0.1, 1e-9);
}

TEST_F(FakeClock, RestartingTheProgramTimerStartsFromZero) {
    startProgramTimer();
    fakeCount += 3000;
    sampleProgramTimer();
    startProgramTimer();
    fakeCount += 10;
    // The 3000 counts before the restart are discarded; only the 10 counts after it remain, 0.01
    // s.
    EXPECT_NEAR(sampleProgramTimer(), 0.01, 1e-9);
    EXPECT_NEAR(programTimerDelta(), 0.01, 1e-9);
}

TEST_F(FakeClock, ResetClearsDeltaAndElapsed) {
    HiResTimer timer;
    fakeCount += 500;
    timer.tick();
    timer.reset();
    EXPECT_EQ(timer.elapsed, 0.0);
    EXPECT_EQ(timer.lastDelta, 0.0);
    // reset zeroes elapsed and the delta but keeps the stamp of the last tick: 5500 counts, 5.5 s.
    EXPECT_DOUBLE_EQ(timer.lastStamp, 5.5);
}

TEST(HiResTimerFailure, MissingCounterPrintsAndAsksTheShowToEndWith3) {
    struct Case {
        CounterClock clock;
        const char* message;
    };
    for (const Case& c : {Case{{noFrequency, fakeCounter}, "No freqency !!!\n"},
                          Case{{fakeFrequency, noCounter}, "No timer !!!\n"}}) {
        clearExitRequest();
        setCounterClock(c.clock);
        testing::internal::CaptureStdout();
        HiResTimer t;
        t.tick(); // the process goes on; the spine ends it
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed, c.message);
        EXPECT_TRUE(exitRequested());
        EXPECT_EQ(requestedExitStatus(), 3);
        // The failed tick adds nothing to elapsed.
        EXPECT_EQ(t.elapsed, 0.0);
    }
    clearExitRequest();
    setCounterClock(steadyCounterClock());
}

TEST(VirtualClock, MovesOnlyForwardAndNeverOnReadings) {
    setCounterClock(virtualCounterClock());
    setVirtualClockSeconds(10.0);
    HiResTimer timer;
    setVirtualClockSeconds(10.5);
    timer.tick();
    // From 10.0 s at construction to 10.5 s at the tick: exactly 0.5.
    EXPECT_EQ(timer.elapsed, 0.5);
    setVirtualClockSeconds(2.0); // never backwards
    EXPECT_EQ(virtualClockSeconds(), 10.5);
    // Reading it, however often, does not move it.
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(timer.peek(), 0.5);
    timer.tick();
    EXPECT_EQ(timer.elapsed, 0.5);
    // A tick without the clock moving gives a zero delta and leaves elapsed unchanged.
    EXPECT_EQ(timer.lastDelta, 0.0);
    setCounterClock(steadyCounterClock());
}

// Offline, frame k at f frames/s sets the clock to k / f: the timer must then read the same
// value whichever frames came before, so that captures at 30, 60 and 120 frames/s agree at
// their common times.
TEST(VirtualClock, TheTimerHoldsTheFrameTimeWhateverThePath) {
    setCounterClock(virtualCounterClock());
    std::vector<double> kept[3]; // at 30, 60 and 120 frames/s
    const int rates[3] = {30, 60, 120};
    for (int r = 0; r < 3; ++r) {
        const double zero = 100.0 * (r + 1); // the clock only moves forward: a span each
        setVirtualClockSeconds(zero);
        startProgramTimer();
        const int fps = rates[r];
        for (int k = 0; k <= 4 * fps; ++k) {
            setVirtualClockSeconds(zero + static_cast<double>(k) / fps);
            const double t = sampleProgramTimer();
            // fps / 30 is 1, 2 or 4, so each rate keeps only the frames at multiples of 1/30 s.
            if (k % (fps / 30) == 0) // the times a 30 frames/s run also draws
                kept[r].push_back(t);
        }
    }
    // Frames 0 through 4 s at 30 frames/s inclusive give 4 * 30 + 1 = 121 kept times.
    ASSERT_EQ(kept[0].size(), 121u);
    ASSERT_EQ(kept[1].size(), kept[0].size());
    ASSERT_EQ(kept[2].size(), kept[0].size());
    for (size_t i = 0; i < kept[0].size(); ++i) {
        // The values must be exactly equal, not merely close, so the frame time does not depend on
        // the frames that came before it.
        EXPECT_EQ(kept[1][i], kept[0][i]) << i;
        EXPECT_EQ(kept[2][i], kept[0][i]) << i;
        EXPECT_NEAR(kept[0][i], i / 30.0, 1e-8) << i;
    }
    setCounterClock(steadyCounterClock());
}
