// Program-wide values of the shell: the display settings the dialog chose, the loop's
// running flag and the per-frame program clock. Main thread only.
#pragma once

#include <cstdint>

struct DisplaySettings {
    int32_t windowWidth = 640; // pixels; written by the settings dialog or the command line
    int32_t windowHeight = 480;
    int32_t colorBits = 16;  // 16 or 32
    int32_t fullscreen = 1;  // cleared by the dialog, or by createGLWindow on fallback
};

extern DisplaySettings display; // read by createGLWindow
extern int32_t running;         // cleared by Escape, window close, quit request, Exit
extern float timerTime;         // program timer seconds, stored by the main loop each frame
