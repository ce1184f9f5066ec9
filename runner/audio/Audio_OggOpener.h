// The openings of a stream thread's decoders, run one after another on a
// thread of their own: the library's opening of a long chain (its bisection
// over the links) takes up to a second or more, and the stream thread that
// asked for it feeds every fourth playing source meanwhile.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class COggOpener {
public:
    ~COggOpener() { Quit(); }
    // Runs the job on the opener's thread (started on first use); false when no thread could be made.
    bool Post(std::function<void()> job);
    // Runs every job posted, then ends the thread.
    void Quit();

private:
    void Run();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool running_ = false;
    bool quit_ = false;
    std::thread thread_;
};
