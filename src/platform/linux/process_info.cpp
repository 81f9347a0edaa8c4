/*
 * Reads the process-wide CPU-time clock, returning -1 if the call fails.
 */
#include "platform/process_info.h"

#include <ctime>

double processCpuSeconds() {
    timespec t{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0)
        return -1.0;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
