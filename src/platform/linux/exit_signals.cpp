#include "platform/exit_request.h"

#include <SDL.h>

#include <csignal>

namespace {

sigset_t exitSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

void onSignal(int signal) {
    // From now on either signal takes its default action: a second Ctrl+C or kill ends the
    // process at once, whichever of the two came first. (Both are held off while this runs,
    // so one arriving now waits for the default action.)
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGINT, &fallback, nullptr);
    sigaction(SIGTERM, &fallback, nullptr);
    requestExitFromSignal(signal);
}

} // namespace

void installExitSignals() {
    // Otherwise SDL's start-up puts its own handlers in, which only queue a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action = {};
    action.sa_handler = onSignal;
    action.sa_mask = exitSignals();
    // Reads and writes go on where they were; a wait in select or poll (the dialog's) is never
    // restarted, so it returns and sees the request.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    const sigset_t set = exitSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr); // this thread takes them
}

void startWithExitSignalsBlocked(const std::function<void()>& start) {
    const sigset_t set = exitSignals();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &set, &before);
    start();
    // A signal that came meanwhile is delivered here, on this thread.
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}
