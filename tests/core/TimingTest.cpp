#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "core/MemoryManager.h"
#include "core/Timing.h"

namespace {

// Microseconds between two readings of an independent clock.
uint64_t Micros(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(to - from).count());
}

// Readings are bracketed by the standard steady clock, so every bound holds
// however busy the machine is: a unit or start point off by any factor fails.
TEST(Timing, ClockCountsMicrosecondsFromInit) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point beforeInit = Clock::now();
    Timing_Init();
    const uint64_t a = Timing_Now();
    const Clock::time_point afterA = Clock::now();
    EXPECT_LE(a, Micros(beforeInit, afterA) + 1);
    Thread_Sleep(20);
    const Clock::time_point beforeB = Clock::now();
    const uint64_t b = Timing_Now();
    const Clock::time_point afterB = Clock::now();
    EXPECT_GE(b - a, 19000u);
    EXPECT_GE(b - a + 1, Micros(afterA, beforeB));
    EXPECT_LE(b, Micros(beforeInit, afterB) + 1);
}

TEST(Timing, SleepOfNothingReturnsAtOnce) {
    Timing_Init();
    // The waiting loop pumps messages on every turn: a sleep of nothing must
    // not enter it (no time bound, so a busy machine cannot fail this).
    static int pumps = 0;
    pumps = 0;
    g_CoreSeam.pumpMessages.Set([] {
        ++pumps;
        return true;
    });
    EXPECT_EQ(Timing_Sleep(0), 0u);
    EXPECT_EQ(Timing_Sleep(-5), 0u);
    EXPECT_EQ(pumps, 0);
    EXPECT_GT(Timing_Sleep(1), 0u);
    EXPECT_GT(pumps, 0);  // a real wait does pump
    g_CoreSeam.pumpMessages.Reset();
}

TEST(Timing, SleepLastsItsTimeAndAnswersTheLastReading) {
    Timing_Init();
    for (int64_t us : {8000, 25000}) {  // shorter than the margin, and longer
        uint64_t before = Timing_Now();
        uint32_t answer = Timing_Sleep(us);
        uint64_t after = Timing_Now();
        EXPECT_GE(after - before, static_cast<uint64_t>(us));
        EXPECT_GE(answer, static_cast<uint32_t>(before + us));
        EXPECT_LE(answer, static_cast<uint32_t>(after));
    }
}

TEST(Thread, RunsItsFunctionWithoutTheTagMarkerAndReportsRunning) {
    g_MemoryTagThread = true;
    static std::atomic<bool> release{false};
    static std::atomic<bool> sawMarker{true};
    Thread thread;
    int value = 41;
    ASSERT_TRUE(thread.Start(
        [](Thread* t) -> int32_t {
            sawMarker = g_MemoryTagThread;
            while (!release) Thread_Sleep(1);
            t->lock.Lock();
            bool stop = t->stopRequest;
            t->lock.Unlock();
            ++*static_cast<int*>(t->data);
            return stop ? 7 : 0;
        },
        &value));
    EXPECT_TRUE(thread.running);
    thread.lock.Lock();
    thread.stopRequest = true;
    thread.lock.Unlock();
    release = true;
    thread.Wait();
    EXPECT_FALSE(thread.running);
    EXPECT_FALSE(sawMarker);
    EXPECT_TRUE(g_MemoryTagThread);  // the main thread keeps its marker
    EXPECT_EQ(value, 42);
    g_MemoryTagThread = false;
}

TEST(Environment, VariablesComeBackAsManagedTextOrNothing) {
    EXPECT_EQ(Environment_GetVariable("SWAPEM_SURELY_UNSET_VARIABLE"), nullptr);
    setenv("SWAPEM_TEST_VARIABLE", "caf\xc3\xa9", 1);
    char* v = Environment_GetVariable("SWAPEM_TEST_VARIABLE");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v, "caf\xc3\xa9");
    MemoryManager::Free(v);
}

}  // namespace
