// The runner's clock (microseconds since start-up), its precise sleep and
// its thread record.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "core/Core_Seams.h"
#include "core/Hook.h"
#include "core/Mutex.h"

// Milliseconds at the end of every sleep that are spun out instead of slept.
extern int g_SleepMargin;

// Serves the main window's messages; false once the window was asked to close (or without one).
bool PumpMessages();

void Timing_Init();
uint64_t Timing_Now();
uint32_t Timing_Sleep(int64_t microseconds);
void Common_SleepMicroseconds(int64_t microseconds);
void Thread_Sleep(uint32_t milliseconds);
bool Common_ReturnFalse();

// Returns a new memory-manager UTF-8 text (the caller frees it), or nullptr when unset.
char* Environment_GetVariable(const char* name);

struct Thread;
using ThreadFunction = int32_t (*)(Thread* thread);

struct Thread {
    std::thread* handle = nullptr;
    int32_t error = 0;
    std::atomic<bool> stopRequest{false};
    std::atomic<bool> running{false};
    void* data = nullptr;
    ThreadFunction function = nullptr;
    Mutex lock{"TermMutex"};

    Thread() = default;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    bool Start(ThreadFunction fn, void* userData);
    void Wait();
};

int32_t Thread_StartRoutine(Thread* thread);
