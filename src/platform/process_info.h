// The process as the operating system accounts for it.
#pragma once

// Seconds of processor time used by the whole process so far (every thread, the GL
// driver's included); -1 where the platform has no such clock.
double processCpuSeconds();
