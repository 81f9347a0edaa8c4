#include "audio/clock_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
FILE* clockLog = nullptr; // open from openClockLog to closeClockLog
} // namespace

bool openClockLog(const std::string& path, std::string& error) {
    closeClockLog();
    // Binary: rows end in a line feed on every platform.
    clockLog = std::fopen(path.c_str(), "wb");
    if (!clockLog || std::fputs("monotonic_s,music_s\n", clockLog) < 0) {
        error = path + ": " + std::strerror(errno);
        closeClockLog();
        return false;
    }
    return true;
}

void writeClockLog(double monotonicSeconds, double musicSeconds) {
    if (clockLog) {
        std::fprintf(clockLog, "%.6f,%.6f\n", monotonicSeconds, musicSeconds);
        // Whole rows, even if the show is killed (Windows' C library buffers no lines).
        std::fflush(clockLog);
    }
}

void closeClockLog() {
    if (clockLog) {
        std::fclose(clockLog);
        clockLog = nullptr;
    }
}
