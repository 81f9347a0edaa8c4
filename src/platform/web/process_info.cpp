#include "platform/process_info.h"

// A page has no clock of its process's processor time.
double processCpuSeconds() {
    return -1.0;
}
