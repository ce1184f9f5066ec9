// The memory manager: allocate and free small blocks with a live set of
// 100 thousand to 10 million blocks around them, and blocks above the pools
// (129 bytes to 4 KB, sizes varied as a game's texts, arrays and tables are),
// against malloc and free.
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "BenchTiming.h"
#include "core/MemoryManager.h"

namespace {

constexpr size_t kBlockSize = 24;
constexpr long kTurns = 2000000;

// Frees a block of the live set and allocates one in its place, kTurns times,
// visiting the live set in a scattered order.
template <typename Alloc, typename Free>
void Churn(std::vector<void*>& live, Alloc alloc, Free release) {
    const size_t n = live.size();
    size_t at = 0;
    for (long i = 0; i < kTurns; ++i) {
        at = (at + 7919) % n;
        release(live[at]);
        live[at] = alloc(kBlockSize);
    }
}

void Run(long liveCount) {
    std::vector<void*> ours(static_cast<size_t>(liveCount)), reference(static_cast<size_t>(liveCount));
    for (void*& p : ours) p = MEMORY_ALLOC(kBlockSize);
    for (void*& p : reference) p = std::malloc(kBlockSize);
    const bench::Pair t = bench::Compare(
        [&] { Churn(ours, [](size_t n) { return MEMORY_ALLOC(n); }, [](void* p) { MemoryManager::Free(p); }); },
        [&] { Churn(reference, [](size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); }); }, 3);
    bench::LinePerItem("alloc + free of 24 bytes among live blocks", liveCount, t.ours, t.reference,
                       static_cast<double>(kTurns));
    for (void* p : ours) MemoryManager::Free(p);
    for (void* p : reference) std::free(p);
}

// Sizes above the pools' 128 bytes up to `most`, spread evenly over their
// logarithm (as many blocks of 129-256 bytes as of 2-4 KB), in a shuffled order.
std::vector<size_t> VariedSizes(size_t count, size_t most, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> spread(std::log(129.0), std::log(static_cast<double>(most) + 1));
    std::vector<size_t> sizes(count);
    for (size_t& s : sizes) s = static_cast<size_t>(std::exp(spread(random)));
    return sizes;
}

// The churn of Run with blocks of varied sizes: each turn frees a block of
// the live set and allocates one of the next size in its place.
template <typename Alloc, typename Free>
void ChurnVaried(std::vector<void*>& live, const std::vector<size_t>& sizes, Alloc alloc, Free release) {
    const size_t n = live.size();
    size_t at = 0;
    for (long i = 0; i < kTurns; ++i) {
        at = (at + 7919) % n;
        release(live[at]);
        live[at] = alloc(sizes[static_cast<size_t>(i) % sizes.size()]);
        static_cast<char*>(live[at])[0] = 1;  // an owner writes its block
    }
}

void RunVaried(long liveCount, size_t most) {
    const std::vector<size_t> sizes = VariedSizes(65536, most, 12345);
    std::vector<void*> ours(static_cast<size_t>(liveCount)), reference(static_cast<size_t>(liveCount));
    for (size_t i = 0; i < ours.size(); ++i) ours[i] = MEMORY_ALLOC(sizes[(i * 31) % sizes.size()]);
    for (size_t i = 0; i < reference.size(); ++i) reference[i] = std::malloc(sizes[(i * 31) % sizes.size()]);
    const bench::Pair t = bench::Compare(
        [&] {
            ChurnVaried(ours, sizes, [](size_t n) { return MEMORY_ALLOC(n); }, [](void* p) { MemoryManager::Free(p); });
        },
        [&] { ChurnVaried(reference, sizes, [](size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); }); },
        3);
    char work[64];
    std::snprintf(work, sizeof work, "alloc + free of 129-%zu bytes among live", most);
    bench::LinePerItem(work, liveCount, t.ours, t.reference, static_cast<double>(kTurns));
    for (void* p : ours) MemoryManager::Free(p);
    for (void* p : reference) std::free(p);
}

// A frame's temporaries: a burst of blocks of varied sizes made and then
// freed in another order (texts built, used and dropped).
void RunBurst(long burst) {
    const std::vector<size_t> sizes = VariedSizes(static_cast<size_t>(burst), 4096, 777);
    std::vector<size_t> order(static_cast<size_t>(burst));
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(99));
    std::vector<void*> blocks(static_cast<size_t>(burst));
    const long rounds = kTurns / burst;
    auto run = [&](auto alloc, auto release) {
        for (long r = 0; r < rounds; ++r) {
            for (size_t i = 0; i < blocks.size(); ++i) {
                blocks[i] = alloc(sizes[i]);
                static_cast<char*>(blocks[i])[0] = 1;
            }
            for (size_t i : order) release(blocks[i]);
        }
    };
    const bench::Pair t = bench::Compare(
        [&] { run([](size_t n) { return MEMORY_ALLOC(n); }, [](void* p) { MemoryManager::Free(p); }); },
        [&] { run([](size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); }); }, 3);
    bench::LinePerItem("burst of 129-4096 bytes, freed shuffled", burst, t.ours, t.reference,
                       static_cast<double>(rounds * burst));
}

// The commonest turn of all: a block made, written and freed at once (a
// temporary text or table), of the next size each time.
void RunAtOnce(size_t most) {
    const std::vector<size_t> sizes = VariedSizes(4096, most, 4242);
    auto run = [&](auto alloc, auto release) {
        for (long i = 0; i < kTurns; ++i) {
            void* p = alloc(sizes[static_cast<size_t>(i) & 4095]);
            static_cast<char*>(p)[0] = 1;
            bench::Keep(p);
            release(p);
        }
    };
    const bench::Pair t = bench::Compare(
        [&] { run([](size_t n) { return MEMORY_ALLOC(n); }, [](void* p) { MemoryManager::Free(p); }); },
        [&] { run([](size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); }); }, 3);
    char work[64];
    std::snprintf(work, sizeof work, "alloc, then free at once, 129-%zu bytes", most);
    bench::LinePerItem(work, static_cast<long>(most), t.ours, t.reference, static_cast<double>(kTurns));
}

}  // namespace

int main() {
    bench::Header("Memory manager (reference: malloc and free)");
    for (long n : {100000L, 1000000L, 10000000L}) Run(n);
    for (long n : {1000L, 10000L, 100000L}) RunVaried(n, 256);
    for (long n : {1000L, 10000L, 100000L}) RunVaried(n, 4096);
    for (long n : {100L, 1000L, 10000L}) RunBurst(n);
    for (size_t most : {256, 1024, 4096}) RunAtOnce(most);
    return 0;
}
