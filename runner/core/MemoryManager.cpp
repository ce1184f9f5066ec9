// Pools for small blocks, guarded headers for large ones, one recursive lock.
//
// Under AddressSanitizer the pools poison every byte a caller does not own
// (free slots, the tail of a slot beyond the requested size, block headers),
// so overflows and uses after free inside a pool chunk are still reported.
#include "core/MemoryManager.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "core/Console.h"
#include "core/MemoryLog.h"
#include "core/Memory_Peak.h"
#include "core/Process_Exit.h"
#include "core/Mutex.h"
#include "core/Core_Settings.h"
#include "platform/system/Platform_Heap.h"

#if defined(__SANITIZE_ADDRESS__)
#define MM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MM_ASAN 1
#endif
#endif

#ifdef MM_ASAN
#include <sanitizer/asan_interface.h>
#define MM_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define MM_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#define MM_NO_ASAN __attribute__((no_sanitize("address")))
#else
#define MM_POISON(p, n) ((void)(p), (void)(n))
#define MM_UNPOISON(p, n) ((void)(p), (void)(n))
#define MM_NO_ASAN
#endif

thread_local bool g_MemoryTagThread = false;

namespace {

// Open MemoryFailureThrowScopes on this thread.
thread_local int t_FailuresThrow = 0;

// A block of `size` the system could not give: an exception inside a
// scope that asked for one (the caller's state is as it was before the call),
// else the process ends.
[[noreturn]] void BlockFailed(size_t size) {
    if (t_FailuresThrow > 0) throw std::bad_alloc();
    Memory_OutOfMemory(size);
}

constexpr int kPoolCount = 5;
constexpr size_t kSlotSize[kPoolCount] = {8, 16, 32, 64, 128};
constexpr size_t kSlotsPerChunk[kPoolCount] = {16383, 16383, 8191, 8191, 4095};
constexpr size_t kSlotRegion[kPoolCount] = {131072, 262144, 262144, 524288, 524288};
constexpr size_t kLinkSize = sizeof(void*);
// Every chunk starts on a boundary of this size and fits below the next one, so
// the boundary below a pointer names the only chunk that can hold it.
constexpr int kChunkAlignShift = 20;
constexpr size_t kChunkAlign = size_t(1) << kChunkAlignShift;
static_assert(kLinkSize + 524288 + 128 <= kChunkAlign, "a chunk fits in one aligned region");

// A chunk's slots are handed out in address order from `nextUnused` until
// `endUnused`; only slots given back go on the free list. A new chunk is thus
// not written at all when made: its pages are first touched by the owners of
// its slots (a chunk the program never fills much never becomes resident).
struct Pool {
    char* firstChunk;
    void* freeHead;
    char* nextUnused;
    char* endUnused;
    int32_t inUse;
    int32_t freeCount;
};
Pool g_Pools[kPoolCount];

constexpr uint32_t kGuard1 = 0xdeadc0deu;
constexpr uint32_t kGuard2 = 0xbaadb00bu;

struct BlockHeader {
    uint32_t size;
    uint32_t guard1;
    uint32_t guard2;
    uint32_t zero;
};
static_assert(sizeof(BlockHeader) == 16);

// The bytes of the headed blocks alive. Headed blocks are made and freed
// outside the lock, so each thread counts its own in a word only it writes
// (a plain add, no locked instruction on every block); a block freed on
// another thread than its maker's makes one count go down and the other up.
// The total is the sum of the live threads' words and of what ended threads
// left (g_BytesRetired), taken under the lock that guards the list of words.
struct ThreadBytes {
    std::atomic<int64_t> bytes{0};  // written by the owner only, read by the total
    int64_t peak = 0;               // the most `bytes` has been since the owner last reset it
    ThreadBytes* next = nullptr;
    ThreadBytes* previous = nullptr;
    bool listed = false;
    bool ended = false;  // the thread is ending: counted in g_BytesRetired from here on
    ~ThreadBytes();
};
std::atomic<int64_t> g_BytesRetired{0};
ThreadBytes* g_ThreadBytes = nullptr;  // the live threads' words, under the lock

// The chunks of all pools by aligned region: open addressing on the region
// number, each entry (region << 3) | (pool + 1), 0 for an empty slot. Chunks are
// never given back, so entries are never removed. Written under the lock; read
// without it by MemoryManager::Extend, so the table is published atomically and
// an outgrown table is kept (a reader may still be looking at it).
struct ChunkTable {
    std::atomic<uint64_t>* slots;
    size_t mask;
    ChunkTable* previous;
};
std::atomic<ChunkTable*> g_ChunkTable{nullptr};
size_t g_ChunkTableCount = 0;

inline size_t RegionSlot(uint64_t region) { return static_cast<size_t>((region * 0x9E3779B97F4A7C15ull) >> 40); }

void ChunkTablePut(ChunkTable* table, uint64_t entry) {
    size_t at = RegionSlot(entry >> 3) & table->mask;
    while (table->slots[at].load(std::memory_order_relaxed) != 0) at = (at + 1) & table->mask;
    table->slots[at].store(entry, std::memory_order_release);
}

void ChunkTableInsert(uint64_t region, int pool) {
    ChunkTable* table = g_ChunkTable.load(std::memory_order_relaxed);
    if (table == nullptr || (g_ChunkTableCount + 1) * 2 > table->mask + 1) {
        const size_t capacity = table ? (table->mask + 1) * 2 : 64;
        auto* grown = new ChunkTable{new std::atomic<uint64_t>[capacity], capacity - 1, table};
        for (size_t i = 0; i < capacity; ++i) grown->slots[i].store(0, std::memory_order_relaxed);
        for (size_t i = 0; table && i <= table->mask; ++i) {
            const uint64_t entry = table->slots[i].load(std::memory_order_relaxed);
            if (entry != 0) ChunkTablePut(grown, entry);
        }
        g_ChunkTable.store(grown, std::memory_order_release);
        table = grown;
    }
    ChunkTablePut(table, (region << 3) | static_cast<uint64_t>(pool + 1));
    ++g_ChunkTableCount;
}

constexpr int kTagSlots = 32;
const char* g_Tags[kTagSlots];
int g_TagDepth = 0;

Mutex& Lock() {
    // Made by the first operation that needs it and never destroyed, so that
    // blocks freed by static destructors at exit still find it.
    // Every large block passes here first: the heap's policy is set then.
    static Mutex* lock = (Platform_KeepHeapForReuse(), new Mutex("MemoryManagerMutex"));
    return *lock;
}

struct LockScope {
    LockScope() { Lock().Lock(); }
    ~LockScope() { MemoryManager::Unlock(); }
};

thread_local ThreadBytes t_Bytes;

ThreadBytes::~ThreadBytes() {
    LockScope lock;
    if (listed) {
        (previous ? previous->next : g_ThreadBytes) = next;
        if (next) next->previous = previous;
        listed = false;
    }
    g_BytesRetired.fetch_add(bytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
    bytes.store(0, std::memory_order_relaxed);
    ended = true;  // blocks freed later in the thread's end count in the retired total
}

__attribute__((noinline)) void ListThreadBytes(ThreadBytes& mine) {
    LockScope lock;
    mine.next = g_ThreadBytes;
    if (g_ThreadBytes) g_ThreadBytes->previous = &mine;
    g_ThreadBytes = &mine;
    mine.listed = true;
}

// A change of the bytes in use by the calling thread's blocks.
inline void CountBytes(int64_t delta) {
    ThreadBytes& mine = t_Bytes;
    if (!mine.listed) [[unlikely]] {
        if (mine.ended) {
            g_BytesRetired.fetch_add(delta, std::memory_order_relaxed);
            return;
        }
        ListThreadBytes(mine);
    }
    const int64_t now = mine.bytes.load(std::memory_order_relaxed) + delta;
    mine.bytes.store(now, std::memory_order_relaxed);
    if (now > mine.peak) mine.peak = now;
}

// The bytes in use of every thread (the lock held).
int64_t TotalBytes() {
    int64_t total = g_BytesRetired.load(std::memory_order_relaxed);
    for (const ThreadBytes* t = g_ThreadBytes; t; t = t->next) total += t->bytes.load(std::memory_order_relaxed);
    return total;
}

// Free-list links live in poisoned memory: unpoison just the link word.
void* ReadLink(void* slot) {
    MM_UNPOISON(slot, kLinkSize);
    void* next;
    std::memcpy(&next, slot, kLinkSize);
    MM_POISON(slot, kLinkSize);
    return next;
}

void WriteLink(void* slot, void* next) {
    MM_UNPOISON(slot, kLinkSize);
    std::memcpy(slot, &next, kLinkSize);
    MM_POISON(slot, kLinkSize);
}

// Chunks are cut from spans of a few aligned regions, each span marked for
// ordinary pages. A slot is touched only when handed out, so a chunk becomes
// resident a page at a time as it fills; with 2 MB pages (the heap takes them
// while the program starts) the first slot of each chunk would clear 2 MB.
// A span is asked for at the regions' own alignment, one region larger, and
// only its whole 2 MB pages are used: aligning it to 2 MB instead would leave
// free gaps of up to 2 MB in front of it, which the heap hands out to its next
// large blocks instead of growing.
constexpr size_t kRegionsPerSpan = 4;
constexpr size_t kLargePage = size_t(2) << 20;
static_assert(kLargePage % kChunkAlign == 0 && kRegionsPerSpan * kChunkAlign % kLargePage == 0,
              "a span's regions fill whole 2 MB pages");
char* g_SpanNext = nullptr;
char* g_SpanEnd = nullptr;

char* TakeRegion() {
    if (g_SpanNext == g_SpanEnd) {
        const size_t bytes = (kRegionsPerSpan + kLargePage / kChunkAlign - 1) * kChunkAlign;
        char* span = nullptr;
        {
            // Under the runner's new handler too, a span the system cannot give is answered here,
            // where its size is known.
            MemoryFailureThrowScope answered;
            span = static_cast<char*>(::operator new[](bytes, std::align_val_t{kChunkAlign}, std::nothrow));
        }
        if (span == nullptr) BlockFailed(bytes);
        const uintptr_t at = reinterpret_cast<uintptr_t>(span);
        g_SpanNext = span + (((at + kLargePage - 1) & ~(kLargePage - 1)) - at);
        g_SpanEnd = g_SpanNext + kRegionsPerSpan * kChunkAlign;
        Platform_AdviseLargePages(g_SpanNext, kRegionsPerSpan * kChunkAlign, false);
    }
    char* region = g_SpanNext;
    g_SpanNext += kChunkAlign;
    return region;
}

void NewChunk(int pool) {
    Pool& p = g_Pools[pool];
    const size_t slot = kSlotSize[pool];
    const size_t chunkSize = kLinkSize + kSlotRegion[pool] + slot;
    char* chunk = TakeRegion();
    ChunkTableInsert(reinterpret_cast<uintptr_t>(chunk) >> kChunkAlignShift, pool);
    std::memcpy(chunk, &p.firstChunk, kLinkSize);
    MM_POISON(chunk + kLinkSize, chunkSize - kLinkSize);
    p.firstChunk = chunk;
    uintptr_t start = reinterpret_cast<uintptr_t>(chunk) + kLinkSize;
    start = (start + slot - 1) & ~(uintptr_t)(slot - 1);
    p.nextUnused = reinterpret_cast<char*>(start);
    p.endUnused = p.nextUnused + kSlotsPerChunk[pool] * slot;
    p.freeCount += static_cast<int32_t>(kSlotsPerChunk[pool]);
}

// The next slot to hand out: the last one given back, else the chunk's next
// unused one (a new chunk once the last is used up). The order is that of one
// list threaded through every slot of each new chunk, without writing it.
void* TakeSlot(int pool) {
    Pool& p = g_Pools[pool];
    void* slot = p.freeHead;
    if (slot != nullptr) {
        p.freeHead = ReadLink(slot);
    } else {
        if (p.nextUnused == p.endUnused) NewChunk(pool);
        slot = p.nextUnused;
        p.nextUnused += kSlotSize[pool];
    }
    --p.freeCount;
    ++p.inUse;
    return slot;
}

// The pool whose chunk holds the pointer, or -1: one look-up of the chunk
// that starts at the aligned boundary below it, whatever the number of chunks.
int PoolOf(const void* block) {
    const ChunkTable* table = g_ChunkTable.load(std::memory_order_acquire);
    if (table == nullptr) return -1;
    const auto b = reinterpret_cast<uintptr_t>(block);
    const uint64_t region = b >> kChunkAlignShift;
    for (size_t at = RegionSlot(region) & table->mask;; at = (at + 1) & table->mask) {
        const uint64_t entry = table->slots[at].load(std::memory_order_acquire);
        if (entry == 0) return -1;
        if ((entry >> 3) != region) continue;
        const int pool = static_cast<int>(entry & 7) - 1;
        const uintptr_t lo = (region << kChunkAlignShift) + kLinkSize;
        return b >= lo && b < lo + kSlotRegion[pool] ? pool : -1;
    }
}

// Readies a free slot for its new owner. The whole slot is zeroed, cleared
// allocation or not (a few stores of a size known here): a later resize within
// the slot hands out the bytes beyond the request as new bytes, which must
// read as zero.
void* HandOut(void* slot, int pool, size_t size) {
    MM_UNPOISON(slot, kSlotSize[pool]);
    switch (pool) {
        case 0: std::memset(slot, 0, kSlotSize[0]); break;
        case 1: std::memset(slot, 0, kSlotSize[1]); break;
        case 2: std::memset(slot, 0, kSlotSize[2]); break;
        case 3: std::memset(slot, 0, kSlotSize[3]); break;
        default: std::memset(slot, 0, kSlotSize[4]); break;
    }
    MM_POISON(slot, kSlotSize[pool]);
    MM_UNPOISON(slot, size);
    return slot;
}

void* PoolAlloc(int pool, size_t size) {
    return HandOut(TakeSlot(pool), pool, size);
}

// Lets the caller use the first size bytes of its slot; what it may use
// already stays usable (a smaller request never takes bytes away).
void GrowAddressable(void* block, size_t size) {
#ifdef MM_ASAN
    if (size > 0 && __asan_region_is_poisoned(block, size) != nullptr) MM_UNPOISON(block, size);
#else
    (void)block;
    (void)size;
#endif
}

void PoolFree(int pool, void* block) {
    Pool& p = g_Pools[pool];
#ifdef MM_ASAN
    // A slot that is poisoned already is on the free list: a second free would
    // link it twice and hand it out to two owners.
    if (__asan_address_is_poisoned(block)) {
        std::fprintf(stderr, "MemoryManager: pool block %p freed twice\n", block);
        std::abort();
    }
#endif
    MM_POISON(block, kSlotSize[pool]);
    WriteLink(block, p.freeHead);
    p.freeHead = block;
    ++p.freeCount;
    --p.inUse;
}

// Reads the words in front of a pointer that may not be ours (a foreign heap
// block, whose allocator keeps its own bookkeeping there).
MM_NO_ASAN bool HasGuards(const void* block) {
    const auto* h = reinterpret_cast<const BlockHeader*>(static_cast<const char*>(block) - sizeof(BlockHeader));
    return h->guard1 == kGuard1 && h->guard2 == kGuard2;
}

MM_NO_ASAN uint32_t HeaderSize(const void* block) {
    return reinterpret_cast<const BlockHeader*>(static_cast<const char*>(block) - sizeof(BlockHeader))->size;
}

// A headed block records its size in 32 bits: a larger one cannot be had, and
// is reported as memory the system cannot give (callers copy into what they
// are handed, so a block is never answered null).
constexpr size_t kHeadedMostBytes = 0xffffffffu - sizeof(BlockHeader) - 1;

void* HeadedAlloc(size_t size, bool clear) {
    if (size > kHeadedMostBytes) BlockFailed(size);
    // A cleared block comes from calloc, which leaves fresh pages of the
    // system (zero already) untouched instead of writing every byte twice.
    void* raw = clear ? std::calloc(1, size + sizeof(BlockHeader)) : std::malloc(size + sizeof(BlockHeader));
    if (raw == nullptr) BlockFailed(size);
    auto* h = static_cast<BlockHeader*>(raw);
    *h = BlockHeader{static_cast<uint32_t>(size), kGuard1, kGuard2, 0};
    MM_POISON(h, sizeof(BlockHeader));
    CountBytes(static_cast<int64_t>(size));
    return h + 1;
}

MM_NO_ASAN void HeadedFree(void* block) {
    auto* h = reinterpret_cast<BlockHeader*>(static_cast<char*>(block) - sizeof(BlockHeader));
    CountBytes(-static_cast<int64_t>(h->size));
    h->guard1 = 0;
    h->guard2 = 0;
    MM_UNPOISON(h, sizeof(BlockHeader));
    std::free(h);
}

// Grows a headed block through the system heap, which extends it where it
// lies or remaps a large one instead of copying; the added bytes read as zero
// when `clear` is set.
// Worth it from a page up: growing large tables by copying to fresh blocks
// leaves the heap's top ever larger and trimmed again, so every round of
// growth faults its pages in anew. Smaller blocks are copied as before.
constexpr size_t kHeadedGrowInPlaceFrom = 4096;
MM_NO_ASAN void* HeadedGrow(void* block, size_t size, bool clear) {
    if (size > kHeadedMostBytes) BlockFailed(size);
    auto* h = reinterpret_cast<BlockHeader*>(static_cast<char*>(block) - sizeof(BlockHeader));
    const size_t old = h->size;
    void* raw = std::realloc(h, size + sizeof(BlockHeader));
    if (raw == nullptr) BlockFailed(size);  // the block is as it was
    h = static_cast<BlockHeader*>(raw);
    h->size = static_cast<uint32_t>(size);
    MM_POISON(h, sizeof(BlockHeader));
    CountBytes(static_cast<int64_t>(size) - static_cast<int64_t>(old));
    char* grown = reinterpret_cast<char*>(h + 1);
    if (clear) std::memset(grown + old, 0, size - old);
    return grown;
}

void* AllocLocked(size_t size, bool clear) {
    if (size == 0) return nullptr;
    void* block = nullptr;
    for (int pool = 0; pool < kPoolCount; ++pool) {
        if (size <= kSlotSize[pool]) {
            block = PoolAlloc(pool, size);
            break;
        }
    }
    if (block == nullptr) block = HeadedAlloc(size, clear);
    if (block != nullptr) MemoryLog_Alloc(block, size);
    return block;
}

void FreeLocked(void* block) {
    MemoryLog_Free(block);
    int pool = PoolOf(block);
    if (pool >= 0) {
        PoolFree(pool, block);
    } else if (HasGuards(block)) {
        HeadedFree(block);
    } else {
        std::free(block);
    }
}

// Each thread keeps the last few pool blocks it freed, per pool, and hands
// them out again without taking the lock: the common free-then-allocate turn
// of small blocks then costs a list push and pop. The cache is small and is
// given back to the pools when the thread ends. With the allocation log on,
// every operation takes the locked path, so the log sees each one.
constexpr int32_t kThreadCacheMost = 64;

struct ThreadCache {
    void* head[kPoolCount] = {};
    int32_t count[kPoolCount] = {};
    ~ThreadCache() {
        LockScope lock;
        for (int pool = 0; pool < kPoolCount; ++pool) {
            while (head[pool] != nullptr) {
                void* block = head[pool];
                head[pool] = ReadLink(block);
                --count[pool];
                // Still poisoned from its free: link it back as PoolFree would.
                Pool& p = g_Pools[pool];
                WriteLink(block, p.freeHead);
                p.freeHead = block;
                ++p.freeCount;
                --p.inUse;
            }
        }
    }
};
thread_local ThreadCache t_Cache;

inline int PoolForSize(size_t size) {
    if (size == 0) return -1;  // no block at all
    if (size <= 8) return 0;
    if (size <= 16) return 1;
    if (size <= 32) return 2;
    if (size <= 64) return 3;
    return size <= 128 ? 4 : -1;
}

void* CacheTake(size_t size) {
    const int pool = PoolForSize(size);
    if (pool < 0 || MemoryLog_Active()) return nullptr;
    ThreadCache& cache = t_Cache;
    void* slot = cache.head[pool];
    if (slot == nullptr) return nullptr;
    cache.head[pool] = ReadLink(slot);
    --cache.count[pool];
    return HandOut(slot, pool, size);
}

// Moves a few free slots of a pool into this thread's cache under one lock
// (in the order the pool would hand them out), so that the next small
// allocations of that size take no lock. Slots in a cache count as in use,
// as those a thread freed into it do.
constexpr int32_t kCacheRefill = 16;

void* CacheRefillAndTake(int pool, size_t size) {
    ThreadCache& cache = t_Cache;
    {
        LockScope lock;
        Pool& p = g_Pools[pool];
        void* taken[kCacheRefill];
        int32_t count = 0;
        while (count < kCacheRefill && cache.count[pool] + count < kThreadCacheMost) {
            // A refill takes what the pool has but makes a new chunk only when it has nothing.
            if (count > 0 && p.freeHead == nullptr && p.nextUnused == p.endUnused) break;
            taken[count++] = TakeSlot(pool);
        }
        while (count > 0) {
            void* slot = taken[--count];
            WriteLink(slot, cache.head[pool]);
            cache.head[pool] = slot;
            ++cache.count[pool];
        }
    }
    return CacheTake(size);
}

// A pool block (of `pool`) freed into this thread's cache; false when the cache is full.
bool CachePut(void* block, int pool) {
    ThreadCache& cache = t_Cache;
    if (cache.count[pool] >= kThreadCacheMost) return false;
#ifdef MM_ASAN
    if (__asan_address_is_poisoned(block)) {
        std::fprintf(stderr, "MemoryManager: pool block %p freed twice\n", block);
        std::abort();
    }
#endif
    MM_POISON(block, kSlotSize[pool]);
    WriteLink(block, cache.head[pool]);
    cache.head[pool] = block;
    ++cache.count[pool];
    return true;
}

// Resizes a block keeping its bytes; the added ones read as zero when `clear`
// is set and are left as they come otherwise.
void* ResizeLocked(void* block, size_t size, bool clear) {
    if (block == nullptr) return AllocLocked(size, clear);
    size_t current;
    int pool = PoolOf(block);
    if (pool >= 0) {
        current = kSlotSize[pool];
    } else if (HasGuards(block)) {
        current = HeaderSize(block);
    } else {
        dbg_csol->Output("Why are we reallocing a block that we didn't alloc?!\n");
        std::abort();
    }
    if (size <= current) {
        // The caller may now use up to the size it asked for.
        if (pool >= 0) GrowAddressable(block, size);
        return block;
    }
    if (pool < 0 && current >= kHeadedGrowInPlaceFrom) {
        void* grown = HeadedGrow(block, size, clear);
        if (grown != nullptr) {
            MemoryLog_Free(block);
            MemoryLog_Alloc(grown, size);
        }
        return grown;
    }
    // Only the bytes past the old ones need clearing: the rest are copied over.
    void* fresh = AllocLocked(size, false);
    if (fresh == nullptr) return nullptr;
    MM_UNPOISON(block, current);
    std::memcpy(fresh, block, current);
    if (clear) std::memset(static_cast<char*>(fresh) + current, 0, size - current);
    FreeLocked(block);
    return fresh;
}

// What Alloc does when no cached slot answers: kept apart, so that the
// common calls do not set up the frame the refill needs.
__attribute__((noinline)) void* AllocRest(size_t size, bool clear) {
    if (!MemoryLog_Active()) {
        const int pool = PoolForSize(size);
        if (pool >= 0)
            if (void* block = CacheRefillAndTake(pool, size)) return block;
    }
    LockScope lock;
    return AllocLocked(size, clear);
}

}  // namespace

namespace MemoryManager {

// A block too large for the pools comes straight from the system heap, which
// has its own locking: only the allocation log needs the order the lock gives.
void* Alloc(size_t size, const char* /*file*/, int /*line*/, bool clear) {
    if (size > kSlotSize[kPoolCount - 1] && !MemoryLog_Active()) return HeadedAlloc(size, clear);
    if (void* block = CacheTake(size)) return block;
    return AllocRest(size, clear);
}

void Free(void* block) {
    if (block == nullptr) return;
    if (!MemoryLog_Active()) {
        // One look-up of the block's chunk settles pool or not.
        const int pool = PoolOf(block);
        if (pool >= 0) {
            if (CachePut(block, pool)) return;
            LockScope lock;
            PoolFree(pool, block);
            return;
        }
        if (HasGuards(block)) {
            HeadedFree(block);
            return;
        }
    }
    LockScope lock;
    FreeLocked(block);
}

void* Realloc(void* block, size_t size, const char* /*file*/, int /*line*/) {
    LockScope lock;
    return ResizeLocked(block, size, true);
}

void* Grow(void* block, size_t size, const char* /*file*/, int /*line*/) {
    LockScope lock;
    return ResizeLocked(block, size, false);
}

void SetLength(void** field, size_t size, const char* file, int line) {
    *field = Realloc(*field, size, file, line);
}

size_t BlockSize(const void* block) {
    if (block == nullptr) return 0;
    const int pool = PoolOf(block);
    if (pool >= 0) return kSlotSize[pool];
    return HasGuards(block) ? HeaderSize(block) : 0;
}

bool Extend(void* block, size_t size) {
    if (block == nullptr) return false;
    const int pool = PoolOf(block);
    if (pool >= 0) {
        if (size > kSlotSize[pool]) return false;
        GrowAddressable(block, size);
        return true;
    }
    return HasGuards(block) && size <= HeaderSize(block);
}

bool IsManaged(const void* block) {
    if (block == nullptr) return false;
    LockScope lock;
    // A pool slot may sit at the very start of its chunk: never look in front of it.
    if (PoolOf(block) >= 0) return false;
    return HasGuards(block);
}

int PushTag(const char* text) {
    if (!g_MemoryTagThread) return 0;
    ++g_TagDepth;
    if (g_TagDepth >= 1 && g_TagDepth < kTagSlots) g_Tags[g_TagDepth] = text;
    return g_TagDepth;
}

void PopTag() {
    if (!g_MemoryTagThread) return;
    --g_TagDepth;
}

const char* CurrentTag() {
    if (!g_MemoryTagThread) return nullptr;
    if (g_TagDepth >= 1 && g_TagDepth < kTagSlots) return g_Tags[g_TagDepth];
    return nullptr;
}

void Unlock() { Lock().Unlock(); }

void ReportTotal() {
    int64_t total;
    {
        LockScope lock;
        total = TotalBytes();
    }
    dbg_csol->Output("Total memory used = %d(0x%08lx) bytes\n", static_cast<int>(total), static_cast<unsigned long>(total));
}

int64_t BytesInUse() {
    LockScope lock;
    return TotalBytes();
}

void LogEvent(const char* format, ...) {
    LockScope lock;
    if (!MemoryLog_Active() || format == nullptr) return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    MemoryLog_Event(text);
}

void FlushLog() {
    LockScope lock;
    MemoryLog_Flush();
}

void InitLog() {
    MemoryLog_Init();
    Lock();
}

}  // namespace MemoryManager

MemoryFailureThrowScope::MemoryFailureThrowScope() { ++t_FailuresThrow; }

MemoryFailureThrowScope::~MemoryFailureThrowScope() { --t_FailuresThrow; }

void* Memory_Alloc(size_t size) { return MemoryManager::Alloc(size, __FILE__, __LINE__, false); }

void* Memory_Realloc(void* block, size_t size) { return MemoryManager::Realloc(block, size, __FILE__, __LINE__); }

void Memory_Free(void* block) { MemoryManager::Free(block); }

namespace {
thread_local int64_t t_PeakBase = 0;
}  // namespace

void Memory_PeakReset() {
    ThreadBytes& mine = t_Bytes;
    t_PeakBase = mine.peak = mine.bytes.load(std::memory_order_relaxed);
}

int64_t Memory_PeakAbove() { return t_Bytes.peak - t_PeakBase; }

namespace {
// The size of the object allocation that failed on this thread, for the handler, which the language
// does not tell it (0 where the allocation is the sanitizers' own, below).
thread_local size_t t_NewAsked = 0;

void NewHandler() {
    if (t_FailuresThrow > 0) throw std::bad_alloc();
    Memory_OutOfMemory(t_NewAsked);
}
}  // namespace

// The object allocator, as the C++ library's own (the system heap, the handler asked until it gives up
// or there is memory), except that the handler learns the size asked. The array and no-throw forms
// of the library call this one; deletion stays the library's, which frees into the same heap. The
// sanitizers bring allocators of their own, which this would bypass, so there it is theirs.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define SWAPEM_SANITIZER_ALLOCATOR 1
#endif
#endif
#if !defined(SWAPEM_SANITIZER_ALLOCATOR) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
void* operator new(std::size_t size) {
    if (size == 0) size = 1;
    for (;;) {
        if (void* block = std::malloc(size)) return block;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        t_NewAsked = size;
        handler();
    }
}
#endif

void Memory_InstallHandlers() {
    std::set_new_handler(NewHandler);
    MemoryManager::InitLog();
}

namespace {

// Allocations that fail together on several threads end the process once, through the first of
// them: the others wait for that end. One that holds the lock keeps it (what it was changing is
// left as it stands, and every other thread that asks for the lock waits too), so the log is
// written out by the ending thread without the lock, nothing else being able to reach it then.
std::atomic<bool> g_OutOfMemoryEnding{false};
std::atomic<bool> g_LockHeldForTheEnd{false};
thread_local bool t_EndingHere = false;

[[noreturn]] void WaitForTheEnd() {
    if (Lock().TryLock()) g_LockHeldForTheEnd.store(true, std::memory_order_release);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

// Writes the whole log out for the end, the lock being the ending thread's (it may hold it already)
// or that of a thread waiting for the end. The lock is kept: no record is made after.
void EndLog() {
    if (!MemoryLog_Active()) return;
    for (;;) {
        if (Lock().TryLock() || g_LockHeldForTheEnd.load(std::memory_order_acquire)) break;
        std::this_thread::yield();
    }
    MemoryLog_End();
}

}  // namespace

void Memory_OutOfMemory(size_t size) {
    if (g_OutOfMemoryEnding.exchange(true, std::memory_order_acq_rel)) {
        // Failing again on its own way out: the end is under way and can only be cut short.
        if (t_EndingHere) std::_Exit(-1);
        WaitForTheEnd();
    }
    t_EndingHere = true;
    if (!g_Headless) {
        // There is no window system to put a message box on yet; the box's
        // text goes to standard error instead.
        std::fprintf(stderr, "Fatal Memory Error: Out of Memory!\n");
    }
    std::printf("Out of Memory allocating %lld bytes\n", static_cast<long long>(size));
    std::fflush(stdout);
    EndLog();
    Process_Exit(-1);
}
