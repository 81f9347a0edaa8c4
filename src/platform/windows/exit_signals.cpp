#include "platform/exit_request.h"

#include <SDL.h>
#include <windows.h>

#include <csignal>

namespace {

volatile LONG handled = 0; // console events taken so far

// Runs on a thread the console starts. Ctrl+C asks the show to end as SIGINT does on Linux,
// Ctrl+Break and closing the console as SIGTERM; a second event takes the default way out
// at once, so a show stuck in a long step can still be stopped.
BOOL WINAPI onConsoleEvent(DWORD event) {
    if (InterlockedIncrement(&handled) > 1)
        return FALSE;
    requestExitFromSignal(event == CTRL_C_EVENT ? SIGINT : SIGTERM);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(5000); // the process ends when this returns: give the show time to shut down
    return TRUE;
}

// What raise() delivers; the C library puts the default action back before calling it, so
// a second one ends the process.
void onSignal(int signal) {
    requestExitFromSignal(signal);
}

} // namespace

void installExitSignals() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

// Console events come on a thread of their own and raise() on the calling one: there is
// nothing to hold off the workers here.
void startWithExitSignalsBlocked(const std::function<void()>& start) {
    start();
}
