#include "platform/exit_request.h"

#include <SDL.h>

#include <csignal>

namespace {

int status = 0;                              // set by requestExit on the main thread
volatile std::sig_atomic_t signalStatus = 0; // set by the signal handler

void onSignal(int signal) {
    signalStatus = kExitSignalBase + signal;
}

} // namespace

void requestExit(int code) {
    if (!exitRequested())
        status = code;
}

bool exitRequested() {
    return status != 0 || signalStatus != 0;
}

int requestedExitStatus() {
    return status != 0 ? status : static_cast<int>(signalStatus);
}

void clearExitRequest() {
    status = 0;
    signalStatus = 0;
}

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
