// The clock log: one CSV row per frame with the CLOCK_MONOTONIC seconds at which the frame
// took its music time and that music time, so the picture's clock can be compared with
// what a recording of the output heard. Main thread only.
#pragma once

#include <string>

// Opens (truncates) the file and writes the header; false with `error` set when it
// cannot be written.
bool openClockLog(const std::string& path, std::string& error);
// One row; nothing when no log is open.
void writeClockLog(double monotonicSeconds, double musicSeconds);
void closeClockLog();
