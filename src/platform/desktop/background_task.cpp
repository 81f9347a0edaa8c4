#include "platform/background_task.h"

#include <utility>

void BackgroundTask::start(std::function<void()> work) {
    join();
    thread_ = std::thread(std::move(work));
}

void BackgroundTask::join() {
    if (thread_.joinable())
        thread_.join();
}
