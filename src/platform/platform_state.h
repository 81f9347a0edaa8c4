// The platform's program-wide values: the display settings the window opens with and the
// main loop's running flag. Main thread only.
#pragma once

#include <cstdint>

struct DisplaySettings {
    int32_t windowWidth = 640; // pixels; written by the settings dialog or the command line
    int32_t windowHeight = 480;
    int32_t colorBits = 16; // 16 or 32; the dialog or the command line sets it (32 unless told)
    int32_t fullscreen = 1; // cleared by the dialog, or by createGLWindow on fallback
};

struct PlatformState {
    DisplaySettings display; // read by createGLWindow
    int32_t running = 1;     // cleared by Escape, window close, quit request, Exit
};
extern PlatformState platformState;
