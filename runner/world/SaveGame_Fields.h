// Numbers written to and read from a saved game through the buffer's typed
// values (its scratch value carries them).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "core/TypedValue.h"
#include "data/IBuffer.h"

namespace savegame {

inline void Put(IBuffer* buffer, int32_t type, double number) {
    TypedValue_Release(buffer->scratch);
    buffer->scratch.kind = VALUE_REAL;
    buffer->scratch.flags = 0;
    buffer->scratch.real = number;
    buffer->Write(type, &buffer->scratch);
}
inline void PutI(IBuffer* b, int32_t v) { Put(b, BUFFER_S32, v); }
// The one rule for float fields that are no finite number: they are saved as
// their own 4 bytes, so a save loads back into the game that was saved. The
// buffer's f32 write would store them as 0, and an instance at angle NaN or
// x = -inf would come back at 0 beside a bounding box computed from the
// original. The same bytes written as u32 keep the cursor and alignment of an
// f32 write. (A depth is never NaN: Instance_Depth keeps it a number, and a
// loaded NaN depth is refused.)
inline void PutF(IBuffer* b, float v) {
    if (!std::isfinite(v))
        Put(b, BUFFER_U32, std::bit_cast<uint32_t>(v));
    else
        Put(b, BUFFER_F32, v);
}

inline double Get(IBuffer* buffer, int32_t type) {
    TypedValue_Free(buffer->scratch);
    buffer->Read(type, &buffer->scratch);
    return buffer->scratch.Kind() == VALUE_REAL ? buffer->scratch.real : 0.0;
}
inline int32_t GetI(IBuffer* b) { return static_cast<int32_t>(Get(b, BUFFER_S32)); }
inline bool GetB(IBuffer* b) { return Get(b, BUFFER_S32) != 0.0; }
inline float GetF(IBuffer* b) { return static_cast<float>(Get(b, BUFFER_F32)); }

}  // namespace savegame
