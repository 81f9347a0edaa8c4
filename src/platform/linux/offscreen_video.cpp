#include "platform/desktop/offscreen_video.h"

#include <SDL.h>

// SDL's offscreen driver renders through EGL: no X server needed.
bool chooseOffscreenVideo() {
    SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
    return false;
}
