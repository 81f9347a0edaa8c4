// The one tolerance a faster drawing path must meet against the exact one it stands in for:
// every frame within half a level on average, and 99.5 % of its pixels within two levels
// in every colour channel. A picture that differs by that much is the same picture to any
// viewer; a wrong blend, colour, texture or position moves far more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr double kToleranceMeanLevels = 0.5; // mean absolute difference per colour channel
constexpr int kTolerancePixelLevels = 2;     // a pixel is close when no channel moves more
constexpr double kToleranceCloseShare = 0.995;

struct FrameDifference {
    double mean = 0;       // absolute, per colour channel, of 255
    double closeShare = 0; // pixels with every colour channel within kTolerancePixelLevels
    int percentile995 = 0; // 99.5th percentile of a pixel's largest channel difference
    int largest = 0;       // largest channel difference anywhere
    size_t pixels = 0;
};

// Two RGBA frames of the same size (alpha is not shown, so not compared).
FrameDifference frameDifference(const std::vector<uint8_t>& exact,
                                const std::vector<uint8_t>& fast);

bool withinTolerance(const FrameDifference& d);

// "mean 0.12, 99.5 % within 1, largest 6, 99.93 % close" for failure messages and logs.
std::string describe(const FrameDifference& d);
