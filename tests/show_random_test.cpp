/*
 * Pins the show's random generator: a fixed sequence from state 1, outputs within 0 to
 * kShowRandMax, and a replay after the state is reset.
 */
#include "platform/show_random.h"

#include <gtest/gtest.h>

TEST(ShowRandom, FirstValuesFromTheFirstState) {
    const uint32_t saved = showRandState();
    setShowRandState(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int e : expected)
        EXPECT_EQ(showRand(), e);
    // Restored so that other tests are unaffected.
    setShowRandState(saved);
}

TEST(ShowRandom, StaysInRangeAndReplays) {
    setShowRandState(12345);
    int first[1000];
    for (int& v : first) {
        v = showRand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, kShowRandMax);
    }
    setShowRandState(12345);
    for (int v : first)
        EXPECT_EQ(showRand(), v);
}
