/*
 * Reports the process's kernel plus user CPU time in seconds, or -1 when GetProcessTimes fails.
 */
#include "platform/process_info.h"

#include <windows.h>

double processCpuSeconds() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return -1.0;
    auto ticks = [](const FILETIME& t) {
        // Joins the two 32-bit halves into one 64-bit tick count.
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) * 1e-7; // 100 ns units
}
