// The ordinary binary buffer: every operation of IBuffer, nothing replaced.
#pragma once

#include "data/IBuffer.h"

class Buffer_Standard : public IBuffer {
public:
    Buffer_Standard() = default;
    Buffer_Standard(int32_t size, int32_t type, int32_t alignment) : IBuffer(size, type, alignment) {}
    Buffer_Standard(void* memory, int32_t size, int32_t type, int32_t alignment, bool owns)
        : IBuffer(memory, size, type, alignment, owns) {}
    ~Buffer_Standard() override;
    uint8_t* GetData() const { return data; }
};
