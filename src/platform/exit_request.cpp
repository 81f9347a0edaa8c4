#include "platform/exit_request.h"

#include <csignal>

namespace {

int status = 0;                              // set by requestExit on the main thread
volatile std::sig_atomic_t signalStatus = 0; // set by the signal handler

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

void requestExitFromSignal(int signal) {
    signalStatus = kExitSignalBase + signal;
}
