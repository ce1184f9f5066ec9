#include "gfx/Image_Ahead.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/MemoryManager.h"
#include "gfx/GPUTexture.h"
#include "gfx/Image_Decode.h"
#include "platform/system/Platform_Heap.h"
#include "platform/system/Platform_Process.h"

namespace {

constexpr unsigned kMostWorkers = 4;
// A decoded page is freed right after the device has made its own copy of it,
// and the device's copy of the next page is a block of the same size. Each
// block is allocated this much larger than its pixels, so that the next copy
// fits in the freed block and takes its pages, already resident, instead of
// faulting in fresh ones (a page fault costs more than the clear or the copy).
constexpr size_t kDeviceCopySlack = 64 * 1024;

enum class AheadState { Waiting, Decoding, Done, Taken };

struct AheadJob {
    const uint8_t* image = nullptr;
    uint32_t size = 0;
    AheadState state = AheadState::Waiting;
    // Allocated by the thread that starts the job, so that the block belongs
    // to its heap and goes back to the system with it once freed.
    uint8_t* pixels = nullptr;
    size_t blockBytes = 0;  // the pixels, then the rest of a device copy's size and the slack
    int32_t width = -1, height = -1;
    bool decoded = false;
};

struct AheadQueue {
    std::mutex lock;
    std::condition_variable done;
    // The spare's slot is the first, made with the first page and kept until the finish: the
    // workers, takers and the spare's freer hold indices into the list, which only grows at its
    // end, so a spare made by a later start (one that could not have its block at first) moves
    // nobody's job. Until a block is made for it the slot stands as taken.
    std::vector<AheadJob> jobs;
    // A spare block has been made, or the first copy has come (ImageAhead_FreeSpare): none is made
    // again before the finish.
    bool spareDecided = false;
    // The block of the largest page decoded so far: the spare is faulted in
    // only this far, and only once a page has decoded, so that what a page's
    // header claims costs no memory before its pixels are there.
    size_t decodedBlockBytes = 0;
    // Set when the spare is wanted: the worker faulting it in stops at its
    // next step, so the first page's copy waits for one step at most.
    std::atomic<bool> spareWanted{false};
    std::vector<std::thread> workers;
    // The blocks given large pages, given ordinary ones again at the end.
    std::vector<std::pair<uint8_t*, size_t>> advised;
    // Images started at the header scan of a program that never loaded its
    // pages: the workers end before the process does.
    ~AheadQueue() {
        for (std::thread& worker : workers)
            if (worker.joinable()) worker.join();
    }
};

AheadQueue& Queue() {
    static AheadQueue queue;
    return queue;
}

// The bytes of a block for a width x height image: the device's copy of it, which takes the freed
// block's place, has the texture's size (a page smaller than a power of two still makes a
// power-of-two texture), and the slack.
size_t BlockBytes(int32_t width, int32_t height) {
    const size_t copy = size_t(GPUTexture_PowerOfTwo(width)) * size_t(GPUTexture_PowerOfTwo(height)) * 4;
    return std::max(size_t(width) * size_t(height) * 4, copy) + kDeviceCopySlack;
}

// A block of `bytes`; large pages make its first writes cheap, and the device's copy that takes
// its place after it.
uint8_t* NewBlock(AheadQueue& q, size_t bytes) {
    auto* block = static_cast<uint8_t*>(MEMORY_ALLOC(bytes));
    if (block != nullptr) {
        Platform_AdviseLargePages(block, bytes, true);
        q.advised.push_back({block, bytes});
    }
    return block;
}

// Takes waiting jobs in order until none is left; the spare waits until a
// page has decoded.
void AheadWorker() {
    AheadQueue& q = Queue();
    std::unique_lock<std::mutex> hold(q.lock);
    for (;;) {
        auto job = std::find_if(q.jobs.begin(), q.jobs.end(), [&](const AheadJob& j) {
            return j.state == AheadState::Waiting && (j.image != nullptr || q.decodedBlockBytes > 0);
        });
        if (job == q.jobs.end()) return;
        job->state = AheadState::Decoding;
        const size_t index = static_cast<size_t>(job - q.jobs.begin());
        const AheadJob work = *job;
        const size_t spareBytes = std::min(work.blockBytes, q.decodedBlockBytes);
        hold.unlock();
        bool decoded = true;
        if (work.image != nullptr) {
            decoded = Image_DecodePNGInto(work.image, work.size, work.pixels, work.width, work.height, true,
                                          work.blockBytes);
            // The rest of the block is faulted in here too, for the device's copy that comes after
            // it; a page that did not decode is given back untouched beyond what the decoder wrote.
            const size_t written = size_t(work.width) * size_t(work.height) * 4;
            if (decoded) std::memset(work.pixels + written, 0, work.blockBytes - written);
        } else {
            constexpr size_t kStep = size_t{1} << 20;
            for (size_t at = 0; at < spareBytes && !q.spareWanted.load(std::memory_order_relaxed); at += kStep)
                std::memset(work.pixels + at, 0, std::min(kStep, spareBytes - at));
        }
        hold.lock();
        AheadJob& finished = q.jobs[index];
        finished.decoded = decoded;
        finished.state = AheadState::Done;
        if (decoded && work.image != nullptr) q.decodedBlockBytes = std::max(q.decodedBlockBytes, work.blockBytes);
        q.done.notify_all();
    }
}

}  // namespace

void ImageAhead_Start(const uint8_t* const* images, const uint32_t* sizes, int32_t count) {
    AheadQueue& q = Queue();
    std::lock_guard<std::mutex> hold(q.lock);
    size_t added = 0;
    for (int32_t i = 0; i < count; ++i) {
        AheadJob job{images[i], sizes[i]};
        // Started already (at the header scan, and again as the pages are read).
        if (std::any_of(q.jobs.begin(), q.jobs.end(), [&](const AheadJob& j) {
                return j.image == job.image && j.size == job.size && j.state != AheadState::Taken;
            }))
            continue;
        if (!Image_IsPNGFile(job.image, job.size) ||
            !Image_DecodePNGForTexture(job.image, job.size, &job.width, &job.height, false, true) ||
            job.width > kImageMaxSide || job.height > kImageMaxSide)
            continue;  // its taker decodes it and tells what is wrong with it
        job.blockBytes = BlockBytes(job.width, job.height);
        job.pixels = NewBlock(q, job.blockBytes);
        if (job.pixels == nullptr) continue;
        if (q.jobs.empty()) {
            AheadJob slot;
            slot.state = AheadState::Taken;
            q.jobs.push_back(slot);
        }
        q.jobs.push_back(job);
        ++added;
    }
    // The device's copy of the first page has no freed page before it to take the place of: a
    // block of its size is faulted in by a worker (once a page has decoded, as far as the largest
    // decoded page's block, while the window is made) and freed just before that copy is made
    // (ImageAhead_FreeSpare). Until then it is address space only, whatever the headers claim.
    // It stays first in the list, so that the first worker free once a page has decoded takes it.
    bool spareMade = false;
    if (added > 0 && !q.spareDecided) {
        AheadJob& slot = q.jobs.front();
        size_t bytes = 0;
        for (const AheadJob& job : q.jobs) bytes = std::max(bytes, job.blockBytes);
        slot.pixels = NewBlock(q, bytes);
        if (slot.pixels != nullptr) {
            slot.blockBytes = bytes;
            slot.state = AheadState::Waiting;
            q.spareWanted.store(false, std::memory_order_relaxed);
            q.spareDecided = spareMade = true;
        }
    }
    if (added > 0) Image_PrepareDecoders();
    // One processor stays with the caller, which goes on making the window meanwhile.
    const unsigned processors = Platform_UsableProcessors();
    const size_t wanted = std::min<size_t>({added + (spareMade ? 1 : 0), kMostWorkers, processors > 1 ? processors - 1 : 1});
    for (size_t i = 0; i < wanted; ++i) q.workers.emplace_back(AheadWorker);
}

void ImageAhead_FreeSpare() {
    AheadQueue& q = Queue();
    std::unique_lock<std::mutex> hold(q.lock);
    // The first call ends the spare's time, made or not.
    q.spareDecided = true;
    if (q.jobs.empty() || q.jobs.front().state == AheadState::Taken) return;
    q.spareWanted.store(true, std::memory_order_relaxed);
    q.done.wait(hold, [&] { return q.jobs.front().state != AheadState::Decoding; });
    AheadJob& done = q.jobs.front();
    done.state = AheadState::Taken;
    MemoryManager::Free(done.pixels);
    done.pixels = nullptr;
}

uint8_t* ImageAhead_Take(const uint8_t* image, uint32_t size, int32_t* width, int32_t* height) {
    AheadQueue& q = Queue();
    std::unique_lock<std::mutex> hold(q.lock);
    if (image == nullptr) return nullptr;
    auto job = std::find_if(q.jobs.begin(), q.jobs.end(), [&](const AheadJob& j) {
        return j.image == image && j.size == size && j.state != AheadState::Taken;
    });
    if (job == q.jobs.end()) return nullptr;
    const size_t index = static_cast<size_t>(job - q.jobs.begin());
    if (job->state == AheadState::Waiting) {
        // No worker is free for it: the caller decodes it at the same time as they do theirs.
        job->state = AheadState::Taken;
        MemoryManager::Free(job->pixels);
        job->pixels = nullptr;
        return nullptr;
    }
    q.done.wait(hold, [&] { return q.jobs[index].state == AheadState::Done; });
    AheadJob& done = q.jobs[index];
    done.state = AheadState::Taken;
    uint8_t* pixels = done.pixels;
    done.pixels = nullptr;
    if (!done.decoded) {
        MemoryManager::Free(pixels);
        return nullptr;
    }
    *width = done.width;
    *height = done.height;
    return pixels;
}

void ImageAhead_Finish() {
    AheadQueue& q = Queue();
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> hold(q.lock);
        workers.swap(q.workers);
    }
    for (std::thread& worker : workers) worker.join();
    std::lock_guard<std::mutex> hold(q.lock);
    for (AheadJob& job : q.jobs) MemoryManager::Free(job.pixels);
    q.jobs.clear();
    q.spareDecided = false;
    q.decodedBlockBytes = 0;
    q.spareWanted.store(false, std::memory_order_relaxed);
    // What lies there now (the device's copies, other blocks) is left to the
    // system's own choice of pages.
    for (auto [block, bytes] : q.advised) Platform_AdviseLargePages(block, bytes, false);
    q.advised.clear();
}
