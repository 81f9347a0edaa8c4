// What the Windows platform's own files share among themselves.
#pragma once

// Set once the show draws off screen (capture, benchmark, previews, tests): nobody is
// looking, so message boxes only print.
extern bool windowsOffscreen;
