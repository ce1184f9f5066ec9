#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/MemoryManager.h"
#include "core/RunSettings.h"
#include "support/AddressLimit.h"
#include "support/CommandRun.h"

namespace {

// A file of this test process for what a death test's child writes. Test
// processes run side by side (two builds, several developers), so the name
// carries the process id; the threadsafe style runs the child as a new process
// that runs the test body again, so the parent hands the name down through the
// environment and the child finds it there.
std::string DeathTestFile(const char* stem) {
    std::string variable = std::string("SWAPEM_DEATH_TEST_FILE_") + stem;
    if (const char* given = std::getenv(variable.c_str())) return given;
    std::string path = testing::TempDir() + stem + "_" + std::to_string(getpid()) + ".txt";
    setenv(variable.c_str(), path.c_str(), 1);
    return path;
}

std::string ReadAndRemove(const std::string& path) {
    std::string text;
    {
        std::ifstream in(path);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::remove(path.c_str());
    return text;
}

TEST(MemoryManager, SizesChooseNothingPoolOrHeadedBlock) {
    EXPECT_EQ(MEMORY_ALLOC(0), nullptr);

    void* small = MEMORY_ALLOC(1);
    ASSERT_NE(small, nullptr);
    EXPECT_FALSE(MemoryManager::IsManaged(small));  // pool slots carry no header

    int64_t before = MemoryManager::BytesInUse();
    void* big = MEMORY_ALLOC(129);
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(MemoryManager::IsManaged(big));
    EXPECT_EQ(MemoryManager::BytesInUse(), before + 129);
    MemoryManager::Free(big);
    EXPECT_EQ(MemoryManager::BytesInUse(), before);
    MemoryManager::Free(small);
    MemoryManager::Free(nullptr);  // does nothing
}

TEST(MemoryManager, ClearZeroesTheRequestedBytes) {
    for (size_t size : {5u, 100u, 4000u}) {
        auto* p = static_cast<unsigned char*>(MEMORY_ALLOC(size));
        std::memset(p, 0xab, size);
        MemoryManager::Free(p);
        auto* q = static_cast<unsigned char*>(MEMORY_ALLOC_CLEAR(size));
        for (size_t i = 0; i < size; ++i) ASSERT_EQ(q[i], 0) << size << " at " << i;
        MemoryManager::Free(q);
    }
}

TEST(MemoryManager, ReallocNeverShrinksAndCopiesTheSlot) {
    auto* p = static_cast<unsigned char*>(MEMORY_ALLOC(32));  // a 32-byte pool slot
    for (int i = 0; i < 32; ++i) p[i] = static_cast<unsigned char>(i + 1);
    EXPECT_EQ(MEMORY_REALLOC(p, 20), p);
    EXPECT_EQ(MEMORY_REALLOC(p, 0), p);
    auto* q = static_cast<unsigned char*>(MEMORY_REALLOC(p, 40));
    ASSERT_NE(q, p);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(q[i], i + 1);
    for (int i = 32; i < 40; ++i) EXPECT_EQ(q[i], 0);
    // 40 bytes landed in the 64-byte pool: growing to 64 keeps the block.
    EXPECT_EQ(MEMORY_REALLOC(q, 64), q);
    MemoryManager::Free(q);

    // A headed block keeps its exact size as the limit.
    auto* h = static_cast<char*>(MEMORY_ALLOC(200));
    std::memset(h, 'x', 200);
    EXPECT_EQ(MEMORY_REALLOC(h, 150), h);
    auto* h2 = static_cast<char*>(MEMORY_REALLOC(h, 201));
    ASSERT_NE(h2, h);
    EXPECT_EQ(h2[199], 'x');
    EXPECT_EQ(h2[200], 0);
    MemoryManager::Free(h2);
}

TEST(MemoryManager, ReallocOfNothingGivesAZeroedBlock) {
    EXPECT_EQ(MEMORY_REALLOC(nullptr, 0), nullptr);
    auto* p = static_cast<unsigned char*>(MEMORY_REALLOC(nullptr, 300));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(p[i], 0);
    MemoryManager::Free(p);
}

TEST(MemoryManager, SetLengthGrowsAFieldAndNewBytesReadZero) {
    int32_t* table = nullptr;
    for (int n = 1; n <= 100; ++n) {
        MEMORY_SETLENGTH(&table, n * sizeof(int32_t));
        ASSERT_EQ(table[n - 1], 0);
        table[n - 1] = n;
    }
    for (int n = 1; n <= 100; ++n) EXPECT_EQ(table[n - 1], n);
    MemoryManager::Free(table);
}

TEST(MemoryManager, ForeignPointersAreNotManaged) {
    EXPECT_FALSE(MemoryManager::IsManaged(nullptr));
    std::vector<char> foreign(64);
    EXPECT_FALSE(MemoryManager::IsManaged(foreign.data() + 32));
}

TEST(MemoryManager, PoolSlotsAreDistinctAndReused) {
    std::vector<void*> blocks;
    for (int i = 0; i < 20000; ++i) blocks.push_back(MEMORY_ALLOC(8));  // more than one chunk
    std::vector<void*> sorted = blocks;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    void* last = blocks.back();
    MemoryManager::Free(last);
    EXPECT_EQ(MEMORY_ALLOC(8), last);  // the freed slot heads the free list
    for (void* b : blocks) MemoryManager::Free(b);
}

// Its own suite (its own process): the chunk it watches comes fresh from the system.
TEST(MemoryPoolPages, ANewChunkBecomesResidentOnlyAsItsSlotsAreHandedOut) {
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes((std::istreambuf_iterator<char>(mode)), std::istreambuf_iterator<char>());
    if (modes.find("[always]") != std::string::npos) GTEST_SKIP() << "every region takes large pages here";
    // Slots other tests of this process gave back are handed out before any new chunk, and the pages
    // of an old chunk are resident: the check runs as the first and only test of a process of its own.
    if (std::getenv("SWAPEM_POOL_PAGES_CHILD") == nullptr) {
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const CommandRun run = RunCommand("SWAPEM_POOL_PAGES_CHILD=1 '" + self +
                                          "' --gtest_filter=MemoryPoolPages.ANewChunkBecomesResidentOnlyAsItsSlotsAreHandedOut"
                                          " --gtest_shuffle=0 2>&1");
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
        return;
    }
    // 128-byte slots, 4095 to a chunk that starts on a 1 MB boundary (its first slot 128 bytes in).
    constexpr uintptr_t kRegion = uintptr_t{1} << 20;
    std::vector<void*> blocks;
    char* first = nullptr;
    for (int i = 0; i < 9000 && first == nullptr; ++i) {
        blocks.push_back(MEMORY_ALLOC(100));
        if ((reinterpret_cast<uintptr_t>(blocks.back()) & (kRegion - 1)) == 128) first = static_cast<char*>(blocks.back());
    }
    ASSERT_NE(first, nullptr);
    // Slots of a chunk come in address order, the freed one first.
    char* second = static_cast<char*>(MEMORY_ALLOC(100));
    EXPECT_EQ(second, first + 128);
    MemoryManager::Free(second);
    EXPECT_EQ(MEMORY_ALLOC(100), second);
    EXPECT_EQ(MEMORY_ALLOC(100), second + 128);
    blocks.push_back(second);
    blocks.push_back(second + 128);
    // The chunk's slots run 4095 * 128 bytes (512 KB) from the first; only the pages
    // of those handed out (and a few the thread's cache holds) may be in memory.
    const long page = sysconf(_SC_PAGESIZE);
    char* from = first + 64 * 1024;
    char* to = first + 4095 * 128;
    from = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(from) + page - 1) & ~uintptr_t(page - 1));
    std::vector<unsigned char> resident(static_cast<size_t>((to - from) / page));
    ASSERT_EQ(mincore(from, resident.size() * page, resident.data()), 0);
    EXPECT_EQ(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) != 0; }), 0);
    for (void* b : blocks) MemoryManager::Free(b);
}

TEST(MemoryManager, ThreadsAllocateSideBySide) {
    auto work = [] {
        for (int i = 0; i < 2000; ++i) {
            void* a = MEMORY_ALLOC(1 + i % 300);
            void* b = MEMORY_REALLOC(a, 1 + (i * 7) % 400);
            MemoryManager::Free(b);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(work);
    for (auto& t : threads) t.join();
    SUCCEED();
}

// Each thread counts the headed blocks it makes and frees by itself: the
// total must still be exact while threads run, when a block is freed on
// another thread than its maker's (the counts of both then move), and after
// the threads have ended.
TEST(MemoryManager, BytesInUseCountsEveryThreadsHeadedBlocks) {
    const int64_t before = MemoryManager::BytesInUse();
    constexpr int kThreads = 4;
    constexpr int kBlocks = 50;
    std::vector<std::vector<void*>> made(kThreads);
    auto sizeOf = [](int t, int i) { return size_t{129} + static_cast<size_t>((t * 977 + i * 131) % 4000); };
    int64_t expected = 0;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kBlocks; ++i) expected += static_cast<int64_t>(sizeOf(t, i));
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kBlocks; ++i) made[t].push_back(MEMORY_ALLOC(sizeOf(t, i)));
            });
        for (auto& t : threads) t.join();
    }
    EXPECT_EQ(MemoryManager::BytesInUse(), before + expected);
    // Thread t frees what thread t + 1 made, one grows a block of another's first.
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                std::vector<void*>& blocks = made[(t + 1) % kThreads];
                blocks[0] = MEMORY_REALLOC(blocks[0], 5000);
                for (void* b : blocks) MemoryManager::Free(b);
            });
        for (auto& t : threads) t.join();
    }
    EXPECT_EQ(MemoryManager::BytesInUse(), before);
    // A block made here and freed on a thread that then ends.
    void* here = MEMORY_ALLOC(300);
    EXPECT_EQ(MemoryManager::BytesInUse(), before + 300);
    std::thread([here] { MemoryManager::Free(here); }).join();
    EXPECT_EQ(MemoryManager::BytesInUse(), before);
}

TEST(MemoryManager, TagsAreStoredOnlyOnTheTaggingThreadUpToDepth31) {
    g_MemoryTagThread = true;
    int depth0 = MemoryManager::PushTag("outer");
    EXPECT_EQ(MemoryManager::CurrentTag(), std::string("outer"));
    std::thread([] {
        EXPECT_EQ(MemoryManager::PushTag("worker"), 0);
        EXPECT_EQ(MemoryManager::CurrentTag(), nullptr);
    }).join();
    EXPECT_STREQ(MemoryManager::CurrentTag(), "outer");
    while (MemoryManager::PushTag("deep") < 31) {
    }
    EXPECT_STREQ(MemoryManager::CurrentTag(), "deep");
    EXPECT_EQ(MemoryManager::PushTag("too deep"), 32);
    EXPECT_EQ(MemoryManager::CurrentTag(), nullptr);
    MemoryManager::PopTag();
    EXPECT_STREQ(MemoryManager::CurrentTag(), "deep");
    for (int d = 31; d >= depth0; --d) MemoryManager::PopTag();
    EXPECT_EQ(MemoryManager::CurrentTag(), nullptr);
    g_MemoryTagThread = false;
}

TEST(MemoryManagerDeath, ReallocOfAForeignBlockStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string path = DeathTestFile("swapem_mm_realloc_debug");
    std::remove(path.c_str());
    std::snprintf(g_OutputFileName, sizeof g_OutputFileName, "%s", path.c_str());
    g_OutputFileGiven = true;
    std::vector<char> foreign(64);
    EXPECT_DEATH(MEMORY_REALLOC(foreign.data() + 32, 100), "");
    g_OutputFileGiven = false;
    EXPECT_EQ(ReadAndRemove(path), "Why are we reallocing a block that we didn't alloc?!\n");
}

TEST(MemoryManagerDeath, OutOfMemoryPrintsTheSizeAndEndsWithMinusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string path = DeathTestFile("swapem_mm_oom_stdout");
    std::remove(path.c_str());
    g_Headless = true;
    EXPECT_EXIT(
        {
            if (std::freopen(path.c_str(), "w", stdout) == nullptr) std::exit(3);
            Memory_OutOfMemory(123456789012LL);
        },
        testing::ExitedWithCode(255), "");
    g_Headless = false;
    EXPECT_EQ(ReadAndRemove(path), "Out of Memory allocating 123456789012 bytes\n");
}

// A block larger than a headed block can record is never answered null (its
// callers copy into what they get): it is memory the system cannot give, and
// the report says how much was asked, for a new block and for a grown one.
TEST(MemoryManagerDeath, OversizeBlocksReportOutOfMemory) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    g_Headless = true;
    const struct {
        const char* name;
        size_t size;
        bool grow;
    } cases[] = {
        {"alloc past 4 GiB", size_t{0xffffffffu}, false},
        {"alloc at the header's edge", size_t{0xffffffffu} - 15, false},
        {"alloc far past", size_t{1} << 40, false},
        {"grow past 4 GiB", size_t{0xffffffffu}, true},
    };
    for (const auto& c : cases) {
        std::string path = DeathTestFile("swapem_mm_oversize");
        std::remove(path.c_str());
        EXPECT_EXIT(
            {
                if (std::freopen(path.c_str(), "w", stdout) == nullptr) std::exit(3);
                void* block = c.grow ? MEMORY_ALLOC(8192) : nullptr;
                block = c.grow ? MEMORY_REALLOC(block, c.size) : MEMORY_ALLOC(c.size);
                std::exit(block == nullptr ? 4 : 5);
            },
            testing::ExitedWithCode(255), "")
            << c.name;
        EXPECT_EQ(ReadAndRemove(path), "Out of Memory allocating " + std::to_string(c.size) + " bytes\n") << c.name;
    }
    g_Headless = false;
}

#if !defined(SWAPEM_SANITIZED)  // the sanitizer's allocator reports huge requests itself
TEST(MemoryManagerDeath, FailedObjectAllocationReachesTheHandler) {
#if defined(SWAPEM_THREAD_SANITIZED)
    // ThreadSanitizer's operator new ends the process on any request its allocator refuses, whatever
    // its options (allocator_may_return_null included), and never calls the new handler.
    GTEST_SKIP() << "the sanitizer's operator new reports huge requests itself";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    g_Headless = true;
    EXPECT_EXIT(
        {
            Memory_InstallHandlers();
            volatile size_t huge = size_t{1} << 62;
            char* p = new char[huge];
            p[0] = 1;
        },
        testing::ExitedWithCode(255), "");
    g_Headless = false;
}

// Under the runner's handler, a span of the small-block pools that the system refuses (an address
// limit) is reported with the span's size: the failure is the pools' to report, not the handler's.
[[noreturn]] void FillThePoolsUnderALimit(const std::string& out) {
    if (std::freopen(out.c_str(), "w", stdout) == nullptr) std::exit(3);
    Memory_InstallHandlers();
    if (!address_limit::Above(16384)) std::exit(4);
    for (int i = 0; i < 100000000; ++i) MEMORY_ALLOC(8);  // 16 MiB of slots fill a few spans
    std::exit(5);
}

TEST(MemoryManagerDeath, AFailedPoolSpanUnderTheHandlerReportsItsSize) {
#if defined(SWAPEM_THREAD_SANITIZED)
    GTEST_SKIP() << "the sanitizer reserves address space of its own";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string path = DeathTestFile("swapem_mm_span");
    std::remove(path.c_str());
    g_Headless = true;
    EXPECT_EXIT(FillThePoolsUnderALimit(path), testing::ExitedWithCode(255), "");
    g_Headless = false;
    EXPECT_EQ(ReadAndRemove(path), "Out of Memory allocating 5242880 bytes\n");
}
#endif

}  // namespace

#if defined(SWAPEM_SANITIZED)
namespace {
// Pool blocks share chunks, so the sanitizer only sees their misuse through
// the poisoning the pools do: check that it does.
TEST(MemoryManagerSanitizer, OverflowAndUseAfterFreeOfPoolBlocksAreCaught) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto* p = static_cast<volatile char*>(MEMORY_ALLOC(20));
            p[20] = 1;
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            auto* p = static_cast<volatile char*>(MEMORY_ALLOC(48));
            MemoryManager::Free(const_cast<char*>(p));
            p[3] = 1;
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            void* p = MEMORY_ALLOC(16);
            MemoryManager::Free(p);
            MemoryManager::Free(p);
        },
        "freed twice");
    // Growing within the slot makes the new bytes usable.
    auto* p = static_cast<char*>(MEMORY_ALLOC(20));
    p = static_cast<char*>(MEMORY_REALLOC(p, 30));
    p[29] = 1;
    EXPECT_EQ(p[25], 0);
    MemoryManager::Free(p);
}
}  // namespace
#endif
