// A child process a test starts with fork(): whether it goes on, its exit
// status once it has ended, and a kill when the test ends first.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/CommandRun.h"

class ForkedChild {
public:
    ForkedChild() = default;
    ~ForkedChild() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    // fork(): 0 in the child, the child's id in the parent (-1 when none was made).
    pid_t Fork() {
        pid_ = fork();
        return pid_;
    }
    pid_t pid() const { return pid_; }
    // Whether the child goes on (its status is kept once it has ended).
    bool Running() {
        if (pid_ <= 0 || ended_) return false;
        if (waitpid(pid_, &status_, WNOHANG) != pid_) return true;
        ended_ = true;
        return false;
    }
    // The exit status, once the child has ended (-1 when it goes on after the seconds). The bound is
    // generous: a loaded machine may take a minute to start a child and its window.
    int Wait(int seconds = kProgramWaitSeconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (Running() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ended_ ? status_ : -1;
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
};
