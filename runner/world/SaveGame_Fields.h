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
// A float field as its own 4 bytes: the buffer's f32 write stores an infinity
// as 0, which would save a game other than the one running (an instance at
// x = -inf would come back at 0 beside a box computed from -inf). The same
// bytes written as u32 keep the cursor and alignment of an f32 write. NaN
// still goes through as 0: a loaded NaN field is refused as damaged.
inline void PutF(IBuffer* b, float v) {
    if (std::isinf(v))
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
