// Room in the heap for the next large render target: a block held by the
// device whose pages a helper thread of the lowest priority writes ahead, given
// back to the heap just before the driver allocates that target.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/gpu/Gpu_Internal.h"
#include "platform/system/Platform_Heap.h"

namespace gpu {

namespace {

constexpr size_t kPageBytes = 4096;
// Pages written between looks at the stop flag.
constexpr size_t kPagesAtOnce = 16;

void FillPages(HeapRoom* room) {
    // The lowest priority: the pages are written with time no other thread
    // of the machine wanted, not with the frames' own.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
    auto* bytes = static_cast<volatile unsigned char*>(room->block);
    for (size_t at = 0; at < room->bytes;) {
        if (room->stop.load(std::memory_order_relaxed)) return;
        for (size_t n = 0; n < kPagesAtOnce && at < room->bytes; ++n, at += kPageBytes) bytes[at] = 0;
        room->written.store(at < room->bytes ? at : room->bytes, std::memory_order_relaxed);
    }
}

}  // namespace

void MakeHeapRoom(DeviceState* s, size_t bytes) {
    HeapRoom& room = s->heapRoom;
    if (room.block != nullptr || bytes == 0) return;
    // Taken from the heap on the device's own thread, where the driver's
    // allocations come from, so that the block given back is one the driver's
    // next allocation of that size finds.
    room.block = std::malloc(bytes);
    if (room.block == nullptr) return;
    room.bytes = bytes;
    room.madeAt = s->presentCount;
    room.written.store(0);
    room.stop.store(false);
    try {
        room.filler = std::thread(FillPages, &room);
    } catch (...) {
        // Without a thread the block would only hold memory the heap has anyway.
        std::free(room.block);
        room.block = nullptr;
        room.bytes = 0;
    }
}

void GiveHeapRoom(DeviceState* s, bool pagesToo) {
    HeapRoom& room = s->heapRoom;
    if (room.block == nullptr) return;
    room.stop.store(true);
    if (room.filler.joinable()) room.filler.join();
    // The heap keeps a freed block's pages; these are not wanted again soon.
    if (pagesToo) Platform_DiscardPages(room.block, room.bytes);
    std::free(room.block);
    room.block = nullptr;
    room.bytes = 0;
}

}  // namespace gpu
