// Writes captured frames on a second thread while the next frame renders: jobs run one at
// a time in the order given, and at most one waits behind the one running, so memory stays
// bounded and the files come out exactly as if written in line. Once a job fails, the
// later ones are dropped. Submit and finish from one thread only.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class FrameWriter {
  public:
    using Job = std::function<bool()>; // true on success

    FrameWriter();
    ~FrameWriter(); // finishes the queued jobs

    // Queues job after waiting for room. False when an earlier job failed (job is dropped).
    bool submit(Job job);

    // Waits until every queued job has run; false when any failed.
    bool finish();

  private:
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    Job waiting_;          // next job, empty when none
    bool running_ = false; // a job is being run
    bool failed_ = false;
    bool stopping_ = false;
    std::thread worker_;
};
