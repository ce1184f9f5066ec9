// A buffer for byte-at-a-time streams: unsigned bytes only, no alignment,
// wrapping or growth, one bound test per operation.
#pragma once

#include "data/IBuffer.h"

class Buffer_Fast : public IBuffer {
public:
    Buffer_Fast(int32_t size, int32_t alignment) : IBuffer(size, BUFFER_FAST, alignment) {}
    ~Buffer_Fast() override;
    int32_t Write(int32_t valueType, TypedValue* value) override;
    int32_t Read(int32_t valueType, TypedValue* out) override;
    void Peek(int32_t position, int32_t valueType, TypedValue* out) override;
    void Poke(int32_t position, int32_t valueType, TypedValue* value) override;
};
