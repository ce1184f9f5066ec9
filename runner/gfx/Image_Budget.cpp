/*
 * Keeps one process-wide atomic count of unpaid bytes, of which each ImageCharge owns a share.
 * Take adds a share if the budget allows, a copy adds its share again unchecked, Part moves bytes
 * between charges, and Release subtracts them.
 */
#include "gfx/Image_Budget.h"

#include <atomic>
#include <utility>

#include "core/Console.h"

namespace {
std::atomic<uint64_t> g_Held{0};
}  // namespace

ImageCharge::ImageCharge(const ImageCharge& other) : bytes(other.bytes) {
    if (bytes != 0) g_Held.fetch_add(bytes, std::memory_order_relaxed);
}

ImageCharge& ImageCharge::operator=(ImageCharge other) noexcept {
    // The old bytes move into the by-value parameter, whose destructor gives them back.
    std::swap(bytes, other.bytes);
    return *this;
}

bool ImageCharge::Take(uint64_t bytes, ImageCharge* out, uint64_t replacing) {
    out->Release();
    if (bytes == 0) return true;
    uint64_t held = g_Held.load(std::memory_order_relaxed);
    do {
        // With 200 MiB held, 50 of them being replaced, a request for 100 passes, as 150 is within
        // 256 - 100. The count then stands at 300 until the old charge ends.
        const uint64_t others = held > replacing ? held - replacing : 0;
        if (bytes > kImageUnpaidBudget || others > kImageUnpaidBudget - bytes) return false;
    } while (!g_Held.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
    out->bytes = bytes;
    return true;
}

ImageCharge ImageCharge::Part(uint64_t most) {
    ImageCharge part;
    part.bytes = most < bytes ? most : bytes;
    bytes -= part.bytes;
    return part;
}

void ImageCharge::Release() {
    if (bytes != 0) g_Held.fetch_sub(bytes, std::memory_order_relaxed);
    bytes = 0;
}

uint64_t ImageBudget_Held() { return g_Held.load(std::memory_order_relaxed); }

bool ImageCharge_TakeScreen(uint64_t bytes, uint32_t screenWidth, uint32_t screenHeight, ImageCharge* out,
                            uint64_t replacing) {
    if (ImageCharge::Take(bytes, out, replacing)) return true;
    dbg_csol->Output("GIF: a %u x %u screen its data does not pay for finds no room beside the pictures held "
                     "(%d MiB of such at most)\n",
                     screenWidth, screenHeight, int(kImageUnpaidBudget >> 20));
    return false;
}
