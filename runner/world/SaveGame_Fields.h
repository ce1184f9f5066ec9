// Numbers written to and read from a saved game through the buffer's typed
// values (its scratch value carries them).
#pragma once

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
inline void PutF(IBuffer* b, float v) { Put(b, BUFFER_F32, v); }

inline double Get(IBuffer* buffer, int32_t type) {
    TypedValue_Free(buffer->scratch);
    buffer->Read(type, &buffer->scratch);
    return buffer->scratch.Kind() == VALUE_REAL ? buffer->scratch.real : 0.0;
}
inline int32_t GetI(IBuffer* b) { return static_cast<int32_t>(Get(b, BUFFER_S32)); }
inline bool GetB(IBuffer* b) { return Get(b, BUFFER_S32) != 0.0; }
inline float GetF(IBuffer* b) { return static_cast<float>(Get(b, BUFFER_F32)); }

}  // namespace savegame
