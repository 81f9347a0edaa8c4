/*
 * Measures how far a fast drawing path's RGBA frame is from the exact one, and judges the result
 * against the header's tolerance. One pass builds a histogram of each pixel's largest
 * colour-channel difference. The close share and the 99.5th percentile are then read from that
 * histogram. withinTolerance uses only the mean and the close share.
 */
#include "support/frame_tolerance.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

FrameDifference frameDifference(const std::vector<uint8_t>& exact,
                                const std::vector<uint8_t>& fast) {
    FrameDifference d;
    // Unequal, empty or non-RGBA buffers report the worst values and leave pixels at 0, so
    // withinTolerance fails them.
    if (exact.size() != fast.size() || exact.empty() || exact.size() % 4) {
        d.mean = 255;
        d.largest = 255;
        d.percentile995 = 255;
        return d;
    }
    d.pixels = exact.size() / 4;
    std::array<size_t, 256> histogram{}; // of each pixel's largest channel difference
    double total = 0;
    for (size_t i = 0; i < exact.size(); i += 4) {
        int worst = 0;
        for (size_t c = 0; c < 3; ++c) {
            const int step = std::abs(int(exact[i + c]) - int(fast[i + c]));
            total += step;
            worst = std::max(worst, step);
        }
        ++histogram[static_cast<size_t>(worst)];
        d.largest = std::max(d.largest, worst);
    }
    d.mean = total / static_cast<double>(d.pixels * 3);
    size_t close = 0;
    for (int level = 0; level <= kTolerancePixelLevels; ++level)
        close += histogram[static_cast<size_t>(level)];
    d.closeShare = static_cast<double>(close) / static_cast<double>(d.pixels);
    // This is the index of the pixel at 99.5 % in sorted order. For 1000 pixels, 0.995 × 999
    // truncates to 994, so the result is the level reached once 995 pixels are counted.
    const auto rank = static_cast<size_t>(0.995 * static_cast<double>(d.pixels - 1));
    size_t seen = 0;
    for (int level = 0; level < 256; ++level) {
        seen += histogram[static_cast<size_t>(level)];
        if (seen > rank) {
            d.percentile995 = level;
            break;
        }
    }
    return d;
}

bool withinTolerance(const FrameDifference& d) {
    return d.pixels > 0 && d.mean <= kToleranceMeanLevels && d.closeShare >= kToleranceCloseShare;
}

std::string describe(const FrameDifference& d) {
    char text[160];
    std::snprintf(text, sizeof text, "mean %.3f, 99.5th percentile %d, largest %d, %.3f %% close",
                  d.mean, d.percentile995, d.largest, 100.0 * d.closeShare);
    return text;
}
