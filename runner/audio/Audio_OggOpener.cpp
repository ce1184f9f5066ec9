/*
 * Runs posted jobs in order on one thread started on demand, sharing the queue and flags under
 * lock_.
 */
#include "audio/Audio_OggOpener.h"

#include <system_error>
#include <utility>

bool COggOpener::Post(std::function<void()> job) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!running_) {
        quit_ = false;
        try {
            thread_ = std::thread(&COggOpener::Run, this);
        } catch (const std::system_error&) {
            return false;
        }
        running_ = true;
    }
    jobs_.push_back(std::move(job));
    wake_.notify_one();
    return true;
}

void COggOpener::Quit() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!running_) return;
        quit_ = true;
        wake_.notify_one();
    }
    // Run takes lock_ to fetch each remaining job, so joining while holding it would deadlock.
    thread_.join();
    std::lock_guard<std::mutex> hold(lock_);
    running_ = false;
}

void COggOpener::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> hold(lock_);
            wake_.wait(hold, [&] { return quit_ || !jobs_.empty(); });
            // The wait ends on an empty queue only after a quit: three jobs still waiting at Quit
            // all run first.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}
