// Buffers: buffer_write of u32 values through the built-in, against storing
// the same values with memcpy behind a bounds check.
#include <cstring>
#include <vector>

#include "BenchTiming.h"
#include "data/Buffer_Manager.h"
#include "data/Function_Buffer.h"
#include "data/IBuffer.h"

namespace {

// Writes the numbers 0 to values - 1 into a buffer sized to hold exactly that many, once through
// F_buffer_write, called directly, and once into a plain vector. Both sides move a cursor forward
// four bytes a value, and the last lambda rewinds both.
void WriteU32(long values) {
    const int32_t index = CreateBuffer(static_cast<int32_t>(values * 4), BUFFER_FIXED, 1);
    IBuffer* buffer = GetBufferFromIndex(index);
    std::vector<uint8_t> reference(static_cast<size_t>(values * 4));
    size_t cursor = 0;
    TypedValue result = TypedValue_Undefined();
    const bench::Pair t = bench::Compare(
        [&] {
            TypedValue args[3] = {TypedValue_FromReal(index), TypedValue_FromReal(BUFFER_U32), TypedValue_FromReal(0)};
            for (long i = 0; i < values; ++i) {
                args[2].real = static_cast<double>(i);
                F_buffer_write(result, nullptr, nullptr, 3, args);
            }
        },
        [&] {
            for (long i = 0; i < values; ++i) {
                const uint32_t v = static_cast<uint32_t>(i);
                // Does not fire after a rewind: 10,000 values need 40,000 bytes, and the last
                // write starts at 39,996 and ends exactly at the size.
                if (cursor + 4 > reference.size()) break;
                std::memcpy(reference.data() + cursor, &v, 4);
                cursor += 4;
            }
            bench::Keep(reference);
        },
        15,
        [&] {
            // A finished round leaves the cursors at the end; without this the reference loop
            // would stop at its first check and time nothing.
            buffer->cursor = 0;
            cursor = 0;
        });
    bench::LinePerItem("buffer_write u32 through the built-in (per value)", values, t.ours, t.reference,
                       static_cast<double>(values));
    FreeBuffer(index);
}

}  // namespace

int main() {
    bench::Header("Buffers (reference: memcpy behind a bounds check)");
    for (long n : {10000L, 100000L, 1000000L}) WriteU32(n);
    return 0;
}
