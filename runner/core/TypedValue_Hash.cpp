// The key hash of maps and named-property lists.
#include <cstdint>
#include <cstring>

#include "core/Common_Hash.h"
#include "core/Error.h"
#include "core/TypedValue_Convert.h"

int32_t TypedValue_Hash(const TypedValue& value) {
    switch (value.Kind()) {
        case VALUE_REAL: return Real_ToInt32(value.real);
        case VALUE_STRING: return value.str ? static_cast<int32_t>(CRC32_String(value.str->text)) : 0;
        case VALUE_ARRAY: {
            // Identity of the record; the whole address folded to 32 bits.
            if (!value.arr) return 0;
            const uintptr_t address = reinterpret_cast<uintptr_t>(value.arr);
            return static_cast<int32_t>(static_cast<uint32_t>(address ^ (static_cast<uint64_t>(address) >> 32)));
        }
        case VALUE_UNSET: Error_RuntimeError("HASH argument is unset"); break;
        default: break;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(value.i64));
}
