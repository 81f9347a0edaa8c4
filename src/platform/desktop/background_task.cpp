/*
 * On the desktop, a new start first waits for the previous work, then gives the new work its own
 * thread.
 */
#include "platform/background_task.h"

#include "platform/exit_request.h"

#include <utility>

void BackgroundTask::start(std::function<void()> work) {
    join();
    startWithExitSignalsBlocked([&] { thread_ = std::thread(std::move(work)); });
}

void BackgroundTask::join() {
    if (thread_.joinable())
        thread_.join();
}
