// The faster paths' tolerance at its edges, on hand-made frames.
#include "support/frame_tolerance.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// n grey RGBA pixels.
std::vector<uint8_t> greyFrame(size_t n, uint8_t level) {
    std::vector<uint8_t> f(n * 4, level);
    return f;
}

TEST(FrameTolerance, EdgesOfTheTolerance) {
    struct Case {
        const char* what;
        size_t moved;   // pixels of 1000 whose red channel moves
        int by;         // by this many levels
        bool alphaOnly; // the move is in alpha instead
        bool within;
    };
    const Case cases[] = {
        {"identical", 0, 0, false, true},
        {"every pixel by 2 in one channel: mean 0.67", 1000, 2, false, false},
        {"half the pixels by 1 in one channel: mean 0.17", 500, 1, false, true},
        {"five pixels of 1000 far off: 99.5 % close", 5, 200, false, true},
        {"six pixels of 1000 far off: 99.4 % close", 6, 200, false, false},
        {"3 levels on 5 pixels: still 99.5 % close", 5, 3, false, true},
        {"mean exactly 0.5 (750 pixels by 2 in one channel, all close)", 750, 2, false, true},
        {"alpha is not shown, so not compared", 1000, 200, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> exact = greyFrame(1000, 100);
        std::vector<uint8_t> fast = exact;
        for (size_t i = 0; i < c.moved; ++i)
            fast[i * 4 + (c.alphaOnly ? 3 : 0)] = static_cast<uint8_t>(100 + c.by);
        const FrameDifference d = frameDifference(exact, fast);
        EXPECT_EQ(withinTolerance(d), c.within) << describe(d);
    }
}

TEST(FrameTolerance, PercentileAndLargest) {
    const std::vector<uint8_t> exact = greyFrame(1000, 50);
    std::vector<uint8_t> fast = exact;
    for (size_t i = 0; i < 10; ++i)
        fast[i * 4 + 1] = static_cast<uint8_t>(50 - 9 - i); // 9..18 below, in green
    const FrameDifference d = frameDifference(exact, fast);
    EXPECT_EQ(d.largest, 18);
    EXPECT_EQ(d.percentile995, 13); // rank 994 of 0..999: the fifth of the ten, from 9 up
    EXPECT_DOUBLE_EQ(d.closeShare, 0.99);
    EXPECT_NEAR(d.mean, (9 + 18) * 10 / 2.0 / 3000.0, 1e-12);
}

TEST(FrameTolerance, FramesOfDifferentSizesNeverMatch) {
    EXPECT_FALSE(withinTolerance(frameDifference(greyFrame(10, 0), greyFrame(11, 0))));
    EXPECT_FALSE(withinTolerance(frameDifference({}, {})));
}

} // namespace
