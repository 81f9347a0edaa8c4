#include "audio/hires_timer.h"
#include "platform/exit_request.h"

#include <gtest/gtest.h>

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
bool noFrequency(int64_t*) { return false; }
bool noCounter(int64_t*) { return false; }

struct FakeClock : ::testing::Test {
    void SetUp() override {
        fakeCount = 5000;
        setCounterClock({fakeFrequency, fakeCounter});
    }
    void TearDown() override { setCounterClock(steadyCounterClock()); }
};

} // namespace

TEST_F(FakeClock, SamplesAccumulateAndDeltaIsTheLastFrame) {
    startProgramTimer();
    fakeCount += 250;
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
        EXPECT_EQ(t.elapsed, 0.0);
    }
    clearExitRequest();
    setCounterClock(steadyCounterClock());
}

TEST(VirtualClock, MovesOnlyForwardAndOnReadings) {
    setCounterClock(virtualCounterClock());
    setVirtualClockSeconds(10.0);
    HiResTimer timer;
    setVirtualClockSeconds(10.5);
    timer.tick();
    EXPECT_NEAR(timer.elapsed, 0.5, 1e-5);
    setVirtualClockSeconds(2.0); // never backwards
    EXPECT_GE(virtualClockSeconds(), 10.5);
    // A busy wait sees time pass.
    const double before = timer.peek();
    double now = before;
    for (int i = 0; i < 100000 && now - before < 0.02; ++i)
        now = timer.peek();
    EXPECT_GE(now - before, 0.02);
    setCounterClock(steadyCounterClock());
}
