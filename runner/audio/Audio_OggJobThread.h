// Jobs run one after another on a thread of their own, started on first use:
// the openings of a stream thread's decoders (the first weighing of a large
// file reads all of it, and the stream thread that asked for it feeds every
// fourth playing source meanwhile), and the weighings made ahead of a stream's
// first use.
//
// A job may be posted with a test of whether it is still wanted: one no longer
// wanted is dropped unrun, at the next post or when its turn comes, so that
// jobs given up neither wait in the queue nor hold up those after them. A job
// under way that is no longer wanted but cannot end early may be set aside:
// it ends on its thread while a new one takes the queue.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class COggJobThread {
public:
    ~COggJobThread() { Quit(); }
    // Runs the job on the thread (started on first use); false when no thread could be made.
    // `dropped`, when given, is asked whether the job is no longer wanted: on either thread, under
    // the queue's lock, so it must be quick and take no lock.
    bool Post(std::function<void()> job, std::function<bool()> dropped = nullptr);
    // The job under way goes on to its end on its thread, and a new thread takes the jobs waiting:
    // false (nothing changed) when no job is under way, when one set aside before still runs (so
    // that at most two run at once), or when no thread could be made. Not called during a Quit.
    bool SetAside();
    // Ends the threads once the jobs under way have ended: after every job posted, or, with
    // `dropWaiting`, without those still waiting. A later post starts it again.
    void Quit(bool dropWaiting = false);

private:
    struct Job {
        std::function<void()> run;
        std::function<bool()> dropped;
        bool Dropped() const { return dropped && dropped(); }
    };
    // Serves the queue while `generation` is the serving one; a worker set aside ends after its job.
    void Run(uint64_t generation);

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool running_ = false;
    bool quit_ = false;
    bool dropWaiting_ = false;
    uint64_t generation_ = 0;  // of the thread that serves the queue
    bool busy_ = false;        // that thread runs a job
    std::thread thread_;
    std::thread aside_;         // a thread set aside: it ends after its job
    bool asideRunning_ = false;
};
