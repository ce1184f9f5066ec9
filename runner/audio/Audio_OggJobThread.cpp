#include "audio/Audio_OggJobThread.h"

#include <system_error>
#include <utility>

bool COggJobThread::Post(std::function<void()> job, std::function<bool()> dropped) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!running_) {
        quit_ = false;
        dropWaiting_ = false;
        busy_ = false;
        try {
            thread_ = std::thread(&COggJobThread::Run, this, ++generation_);
        } catch (const std::system_error&) {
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

bool COggJobThread::SetAside() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!running_ || quit_ || !busy_ || asideRunning_) return false;
    // The thread set aside before has ended its job and is leaving (it takes no lock after).
    if (aside_.joinable()) aside_.join();
    std::thread serving;
    try {
        serving = std::thread(&COggJobThread::Run, this, generation_ + 1);
    } catch (const std::system_error&) {
        return false;
    }
    ++generation_;
    aside_ = std::move(thread_);
    thread_ = std::move(serving);
    asideRunning_ = true;
    busy_ = false;
    return true;
}

void COggJobThread::Quit(bool dropWaiting) {
    std::thread serving, aside;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!running_) return;
        quit_ = true;
        dropWaiting_ = dropWaiting;
        wake_.notify_all();
        serving = std::move(thread_);
        aside = std::move(aside_);
    }
    serving.join();
    if (aside.joinable()) aside.join();
    std::lock_guard<std::mutex> hold(lock_);
    jobs_.clear();
    running_ = false;
    asideRunning_ = false;
    busy_ = false;
}

void COggJobThread::Run(uint64_t generation) {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> hold(lock_);
            if (generation != generation_) {
                asideRunning_ = false;  // set aside: its job is done
                return;
            }
            busy_ = false;
            wake_.wait(hold, [&] { return quit_ || !jobs_.empty(); });
            while (!jobs_.empty() && jobs_.front().Dropped()) jobs_.pop_front();
            if (jobs_.empty() || (quit_ && dropWaiting_)) {
                if (quit_) return;
                continue;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
        }
        job.run();
    }
}
