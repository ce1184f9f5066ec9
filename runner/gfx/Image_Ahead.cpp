#include "gfx/Image_Ahead.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/MemoryManager.h"
#include "gfx/Image_Decode.h"

namespace {

constexpr unsigned kMostWorkers = 4;

enum class AheadState { Waiting, Decoding, Done, Taken };

struct AheadJob {
    const uint8_t* image = nullptr;
    uint32_t size = 0;
    AheadState state = AheadState::Waiting;
    // Allocated by the thread that starts the job, so that the block belongs
    // to its heap and goes back to the system with it once freed.
    uint8_t* pixels = nullptr;
    int32_t width = -1, height = -1;
    bool decoded = false;
};

struct AheadQueue {
    std::mutex lock;
    std::condition_variable done;
    std::vector<AheadJob> jobs;
    std::vector<std::thread> workers;
};

AheadQueue& Queue() {
    static AheadQueue queue;
    return queue;
}

bool IsPNGFile(const uint8_t* image, uint32_t size) {
    return image != nullptr && size >= 8 && std::memcmp(image, "\x89PNG\r\n\x1a\n", 8) == 0;
}

// Takes waiting jobs in order until none is left.
void AheadWorker() {
    AheadQueue& q = Queue();
    std::unique_lock<std::mutex> hold(q.lock);
    for (;;) {
        auto job = std::find_if(q.jobs.begin(), q.jobs.end(),
                                [](const AheadJob& j) { return j.state == AheadState::Waiting; });
        if (job == q.jobs.end()) return;
        job->state = AheadState::Decoding;
        const size_t index = static_cast<size_t>(job - q.jobs.begin());
        const AheadJob work = *job;
        hold.unlock();
        const bool decoded = Image_DecodePNGInto(work.image, work.size, work.pixels, work.width, work.height, true);
        hold.lock();
        AheadJob& finished = q.jobs[index];
        finished.decoded = decoded;
        finished.state = AheadState::Done;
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
        if (!IsPNGFile(job.image, job.size) ||
            !Image_DecodePNGForTexture(job.image, job.size, &job.width, &job.height, false, true) ||
            job.width > kImageMaxSide || job.height > kImageMaxSide)
            continue;  // its taker decodes it and tells what is wrong with it
        job.pixels = static_cast<uint8_t*>(MEMORY_ALLOC(size_t(job.width) * size_t(job.height) * 4));
        if (job.pixels == nullptr) continue;
        q.jobs.push_back(job);
        ++added;
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t wanted = std::min<size_t>({added, kMostWorkers, cores});
    for (size_t i = 0; i < wanted; ++i) q.workers.emplace_back(AheadWorker);
}

uint8_t* ImageAhead_Take(const uint8_t* image, uint32_t size, int32_t* width, int32_t* height) {
    AheadQueue& q = Queue();
    std::unique_lock<std::mutex> hold(q.lock);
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
}
