// The memory manager: allocate and free small blocks with a live set of
// 100 thousand to 10 million blocks around them, against malloc and free.
#include <cstdlib>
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

}  // namespace

int main() {
    bench::Header("Memory manager (reference: malloc and free)");
    for (long n : {100000L, 1000000L, 10000000L}) Run(n);
    return 0;
}
