// How much one piece of work grows the process's resident memory: the high-water mark is
// set back to the resident size just before it, so no earlier peak of the process hides it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

// A line of /proc/self/status in kB ("VmRSS", "VmHWM"), or -1.
inline long procStatusKb(const char* field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long value = -1;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, length) == 0 && line[length] == ':')
            value = std::strtol(line + length + 1, nullptr, 10);
    std::fclose(f);
    return value;
}

class PeakResidentGrowth {
  public:
    // Whether the system keeps the figures at all (Linux's /proc does; Windows has none).
    static bool available() { return procStatusKb("VmRSS") >= 0; }
    // Sets the high-water mark back to the resident size now (Linux 4.0 and later).
    PeakResidentGrowth() {
        std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
        const bool written = f && std::fputs("5", f) >= 0;
        const bool reset = f && std::fclose(f) == 0 && written;
        start_ = reset ? procStatusKb("VmRSS") : -1;
    }
    // kB the peak rose above the resident size at the start; -1 when it cannot be told.
    long kb() const {
        const long peak = procStatusKb("VmHWM");
        if (start_ < 0 || peak < 0)
            return -1;
        return peak > start_ ? peak - start_ : 0;
    }

  private:
    long start_ = -1;
};
