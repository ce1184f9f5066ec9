// Jobs run one after another on a thread of their own, started on first use:
// the openings of a stream thread's decoders (the first weighing of a large
// file reads all of it, and the stream thread that asked for it feeds every
// fourth playing source meanwhile), and the weighings made ahead of a stream's
// first use.
//
// A job may be posted with a test of whether it is still wanted: one no longer
// wanted is dropped unrun, at the next post, when its owner says so
// (DropGivenUp) or when its turn comes, so that jobs given up neither wait in
// the queue nor hold up those after them. A job under way that is no longer
// wanted ends itself, at its next read (each job is given its own test).
#pragma once

#include <condition_variable>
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
    // Drops now every waiting job no longer wanted.
    void DropGivenUp();
    // Ends the thread once the job under way has ended: after every job posted, or, with
    // `dropWaiting`, without those still waiting. A later post starts it again.
    void Quit(bool dropWaiting = false);

private:
    struct Job {
        std::function<void()> run;
        std::function<bool()> dropped;
        bool Dropped() const { return dropped && dropped(); }
    };
    void Run();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool running_ = false;
    bool quit_ = false;
    bool dropWaiting_ = false;
    std::thread thread_;
};
