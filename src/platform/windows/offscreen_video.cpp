#include "platform/desktop/offscreen_video.h"

#include "platform/windows/windows_state.h"

bool windowsOffscreen = false;

// SDL's offscreen driver needs EGL, which Windows does not have: a window that is never
// shown has a context all the same.
bool chooseOffscreenVideo() {
    windowsOffscreen = true;
    return true;
}
