/*
 * Measures microseconds from a monotonic base, sleeps against that clock and runs threads.
 * Timing_Init sets the base that Timing_Now subtracts, so it comes first. A Thread's function runs
 * inside Thread_StartRoutine, which clears `running` when it returns; Wait or the destructor joins
 * it.
 */
#include "core/Timing.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>

#include "core/MemoryManager.h"


bool PumpMessages() { return g_CoreSeam.pumpMessages(); }

int g_SleepMargin = 10;

namespace {
int64_t g_StartNs = 0;

int64_t MonotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
}  // namespace

void Timing_Init() { g_StartNs = MonotonicNs(); }

uint64_t Timing_Now() { return static_cast<uint64_t>((MonotonicNs() - g_StartNs) / 1000); }

// Sleeps coarsely, then spins to the deadline while pumping messages: 25000 with a margin of 10
// sleeps 15 ms and spins the rest. The returned clock reading keeps only its low 32 bits.
uint32_t Timing_Sleep(int64_t microseconds) {
    if (microseconds <= 0) return 0;
    if (microseconds > 2999999) microseconds = 3000000;
    const int64_t start = static_cast<int64_t>(Timing_Now());
    int64_t ms = (microseconds - static_cast<int64_t>(g_SleepMargin) * 1000) / 1000;
    if (ms < 0) ms = 0;
    if (ms > 0) {
        timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
        // A signal ends the wait early; `rest` then holds the time still to sleep.
        timespec rest;
        while (clock_nanosleep(CLOCK_MONOTONIC, 0, &wait, &rest) == EINTR) wait = rest;
    }
    int64_t now;
    for (;;) {
        PumpMessages();
        now = static_cast<int64_t>(Timing_Now());
        if (now >= start + microseconds || now < start) break;
    }
    return static_cast<uint32_t>(now);
}

void Common_SleepMicroseconds(int64_t microseconds) { Timing_Sleep(microseconds); }

void Thread_Sleep(uint32_t milliseconds) {
    timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>((milliseconds % 1000) * 1000000)};
    timespec rest;
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &wait, &rest) == EINTR) wait = rest;
}

bool Common_ReturnFalse() { return false; }

char* Environment_GetVariable(const char* name) {
    if (name == nullptr) return nullptr;
    const char* value = std::getenv(name);
    if (value == nullptr) return nullptr;
    size_t len = std::strlen(value);
    // The cleared extra byte is the terminator, since only `len` bytes are copied.
    auto* text = static_cast<char*>(MEMORY_ALLOC_CLEAR(len + 1));
    std::memcpy(text, value, len);
    return text;
}

Thread::~Thread() {
    // Destroying a std::thread that is still joinable would terminate the process.
    if (handle != nullptr) {
        if (handle->joinable()) handle->join();
        delete handle;
    }
}

int32_t Thread_StartRoutine(Thread* thread) {
    g_MemoryTagThread = false;
    int32_t code = thread->function(thread);
    thread->running = false;
    return code;
}

bool Thread::Start(ThreadFunction fn, void* userData) {
    // Set before the thread exists: it reads `function` at once and may clear `running` before
    // Start returns.
    data = userData;
    function = fn;
    running = true;
    try {
        handle = new std::thread(Thread_StartRoutine, this);
    } catch (const std::system_error& e) {
        error = e.code().value();
        running = false;
        return false;
    }
    return true;
}

void Thread::Wait() {
    if (handle != nullptr && handle->joinable()) handle->join();
}
