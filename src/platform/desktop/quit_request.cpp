#include "platform/quit_request.h"

#include <SDL.h>

namespace {
bool quitPosted = false; // set by postQuitRequest, read by the loops
} // namespace

// The flag holds where no event queue runs (offline) or the quit event was consumed
// elsewhere; the event reaches the main loop the way a closed window does.
void postQuitRequest() {
    quitPosted = true;
    if (SDL_WasInit(SDL_INIT_EVENTS)) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
}

bool quitRequested() {
    return quitPosted;
}

void clearQuitRequest() {
    quitPosted = false;
}
