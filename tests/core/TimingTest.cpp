#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/MemoryManager.h"
#include "core/Timing.h"

namespace {

TEST(Timing, ClockCountsMicrosecondsFromInit) {
    Timing_Init();
    uint64_t a = Timing_Now();
    EXPECT_LT(a, 100000u);
    Thread_Sleep(20);
    uint64_t b = Timing_Now();
    EXPECT_GE(b - a, 19000u);
    EXPECT_LT(b - a, 500000u);
}

TEST(Timing, SleepOfNothingReturnsAtOnce) {
    Timing_Init();
    uint64_t before = Timing_Now();
    EXPECT_EQ(Timing_Sleep(0), 0u);
    EXPECT_EQ(Timing_Sleep(-5), 0u);
    EXPECT_LT(Timing_Now() - before, 2000u);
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
