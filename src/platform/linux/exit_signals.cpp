#include "platform/exit_request.h"

#include <SDL.h>

#include <csignal>

namespace {

void onSignal(int signal) {
    requestExitFromSignal(signal);
}

} // namespace

void installExitSignals() {
    // Otherwise SDL's start-up puts its own handlers in, which only queue a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
