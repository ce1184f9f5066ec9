/*
 * Runs queued jobs in posting order on one thread, which a post starts when none is running.
 * Posting, dropping and quitting reach the serving loop only through the queue and flags guarded
 * by lock_, and wake_ tells it of a new job or a quit.
 */
#include "audio/Audio_OggJobThread.h"

#include <system_error>
#include <utility>

bool COggJobThread::Post(std::function<void()> job, std::function<bool()> dropped) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!running_) {
        quit_ = false;
        dropWaiting_ = false;
        try {
            thread_ = std::thread(&COggJobThread::Run, this);
        } catch (const std::system_error&) {
            // Nothing is queued and running_ stays false, so the next post tries again to start a
            // thread.
            return false;
        }
        running_ = true;
    }
    // The queue holds only jobs still wanted (and the new one), however many were given up while one ran.
    std::erase_if(jobs_, [](const Job& waiting) { return waiting.Dropped(); });
    jobs_.push_back(Job{std::move(job), std::move(dropped)});
    wake_.notify_all();
    return true;
}

void COggJobThread::DropGivenUp() {
    std::deque<Job> given;
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (auto it = jobs_.begin(); it != jobs_.end();) {
            if (!it->Dropped()) {
                ++it;
                continue;
            }
            given.push_back(std::move(*it));
            it = jobs_.erase(it);
        }
    }
    // What the jobs dropped hold is let go outside the lock.
}

void COggJobThread::Quit(bool dropWaiting) {
    std::thread serving;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!running_) return;
        quit_ = true;
        dropWaiting_ = dropWaiting;
        wake_.notify_all();
        serving = std::move(thread_);
    }
    // Joined with lock_ released: Run needs it to see quit_, and holding it here would deadlock.
    serving.join();
    std::lock_guard<std::mutex> hold(lock_);
    jobs_.clear();
    running_ = false;
}

void COggJobThread::Run() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> hold(lock_);
            wake_.wait(hold, [&] { return quit_ || !jobs_.empty(); });
            while (!jobs_.empty() && jobs_.front().Dropped()) jobs_.pop_front();
            // Dropping may empty the queue without a quit, and the loop then waits again. With two
            // wanted jobs waiting, Quit(false) runs both before the return, Quit(true) neither.
            if (jobs_.empty() || (quit_ && dropWaiting_)) {
                if (quit_) return;
                continue;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job.run();
    }
}
