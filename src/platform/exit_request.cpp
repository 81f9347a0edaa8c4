#include "platform/exit_request.h"

#include <atomic>

namespace {

// The handler stores into these while the main thread reads them: they must not hide a lock.
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> status{0};       // set by requestExit
std::atomic<int> signalStatus{0}; // set by the signal handler

} // namespace

void requestExit(int code) {
    if (!exitRequested())
        status.store(code);
}

bool exitRequested() {
    return status.load() != 0 || signalStatus.load() != 0;
}

int requestedExitStatus() {
    const int own = status.load();
    return own != 0 ? own : signalStatus.load();
}

void clearExitRequest() {
    status.store(0);
    signalStatus.store(0);
}

void requestExitFromSignal(int signal) {
    signalStatus.store(kExitSignalBase + signal);
}
