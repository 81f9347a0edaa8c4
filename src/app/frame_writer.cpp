/*
 * Runs submitted jobs on one worker thread through a single slot. submit blocks until the slot is
 * free, and the worker then moves the job out, marks it running and frees the slot, so at most one
 * job waits while one runs. All state is guarded by mutex_, and every change wakes changed_ for
 * both sides. After a job fails, failed_ stays set, later jobs are dropped unrun and submit
 * refuses them.
 */
#include "app/frame_writer.h"

#include "platform/exit_request.h"

#include <utility>

FrameWriter::FrameWriter() {
    startWithExitSignalsBlocked([this] { worker_ = std::thread([this] { run(); }); });
}

FrameWriter::~FrameWriter() {
    {
        std::unique_lock lock(mutex_);
        // Waits for the slot to empty and the running job to end before setting stopping_, so run
        // never quits with work still queued.
        changed_.wait(lock, [this] { return !waiting_ && !running_; });
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

bool FrameWriter::submit(Job job) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !waiting_ || failed_; });
    if (failed_)
        return false;
    waiting_ = std::move(job);
    changed_.notify_all();
    return true;
}

bool FrameWriter::finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !waiting_ && !running_; });
    return !failed_;
}

void FrameWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return waiting_ || stopping_; });
        // Stopping ends the loop only once the slot is empty.
        if (!waiting_)
            return;
        Job job = std::move(waiting_);
        waiting_ = nullptr;
        running_ = true;
        changed_.notify_all(); // room for the next one
        bool ok = true;        // after a failure the job is dropped
        if (!failed_) {
            lock.unlock();
            ok = job();
            lock.lock();
        }
        running_ = false;
        if (!ok)
            failed_ = true;
        changed_.notify_all();
    }
}
