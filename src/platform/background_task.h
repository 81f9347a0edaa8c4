// Work that runs beside the main thread where the platform has threads; where it has none
// (a web page without shared memory) start() runs the work to its end before returning, so
// callers must not wait for something only the main thread can give.
#pragma once

#include <functional>
#include <thread>

class BackgroundTask {
  public:
    BackgroundTask() = default;
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;
    ~BackgroundTask() { join(); }

    void start(std::function<void()> work);
    void join(); // waits for the work; nothing when none runs

  private:
    std::thread thread_;
};
