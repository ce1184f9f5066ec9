// Jobs run one after another on a thread of their own, started on first use:
// the openings of a stream thread's decoders (the library's opening of a long
// chain, its bisection over the links, takes up to a second or more, and the
// stream thread that asked for it feeds every fourth playing source
// meanwhile), and the weighings made ahead of a stream's first use.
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
    bool Post(std::function<void()> job);
    // Ends the thread once the job under way has ended: after every job posted, or, with
    // `dropWaiting`, without those still waiting. A later post starts it again.
    void Quit(bool dropWaiting = false);

private:
    void Run();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool running_ = false;
    bool quit_ = false;
    bool dropWaiting_ = false;
    std::thread thread_;
};
