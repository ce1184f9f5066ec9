// The critical-section lock of the runner: recursive, so a holder may take it
// again. The name only documents the lock's role; it is not stored.
#pragma once

#include <mutex>

class Mutex {
public:
    Mutex() = default;
    explicit Mutex(const char* name) { Init(name); }
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Creates the critical section unless it exists already.
    void Init(const char* name);
    void Lock();
    // Takes the lock when it is free or the caller holds it already; false when another thread holds it.
    bool TryLock();
    void Unlock();

private:
    std::recursive_mutex* m_section = nullptr;
};
