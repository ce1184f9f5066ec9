// Binary buffers: a block of bytes with a cursor, read and written as typed
// little-endian values. Buffer operations never report errors themselves;
// they return 0 or a negative code (-1 invalid or unsupported, -2 no room or
// at the end, -3 as the value of a read outside the buffer, -4 wrong type for
// a fast buffer) and the buffer built-ins turn the codes into texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/Function.h"
#include "core/TypedValue.h"

// Buffer types, fixed at creation.
enum BufferType : int32_t {
    BUFFER_FIXED = 0,
    BUFFER_GROW = 1,
    BUFFER_WRAP = 2,
    BUFFER_FAST = 3,     // unsigned bytes only
    BUFFER_VBUFFER = 4,  // behaves as fixed
};

// Value types that games pass.
enum BufferValueType : int32_t {
    BUFFER_U8 = 1,
    BUFFER_S8 = 2,
    BUFFER_U16 = 3,
    BUFFER_S16 = 4,
    BUFFER_U32 = 5,
    BUFFER_S32 = 6,
    BUFFER_F16 = 7,  // not supported
    BUFFER_F32 = 8,
    BUFFER_F64 = 9,
    BUFFER_BOOL = 10,
    BUFFER_STRING = 11,  // text and a terminating zero byte
    BUFFER_U64 = 12,
    BUFFER_TEXT = 13,    // text without terminator
};

// Bytes of a value type (0 for string, text and unknown types).
int32_t Buffer_SizeOf(int32_t valueType);
// A number no other buffer of the process had or will have (see IBuffer::serial).
uint64_t Buffer_NextSerial();

struct PlatformWriteOutcome;

class IBuffer {
public:
    IBuffer();  // size 0, no block, alignment 1, grow
    IBuffer(int32_t size, int32_t type, int32_t alignment);
    // Wraps memory as it is (no alignment applied); freed with the buffer only when owns is set.
    IBuffer(void* memory, int32_t size, int32_t type, int32_t alignment, bool owns);
    virtual ~IBuffer();
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    virtual int32_t Write(int32_t valueType, TypedValue* value);
    // The usual number write done in place: when the buffer takes plain
    // stores (see plainStores) and the value is a real that converts by a
    // plain cast and fits at the cursor, stores it as Write would and answers
    // true; else changes nothing and answers false (Write then takes its
    // general path). Callers may use it in place of the virtual Write.
    [[gnu::always_inline]] bool TryWriteNumber(int32_t valueType, const TypedValue* value) {
        if (!plainStores || value->Kind() != VALUE_REAL) return false;
        const double d = value->real;
        // The commonest types first, as plain tests: cheaper than the table jump.
        if (valueType == BUFFER_U32) return Real_FitsInt64(d) && Store(uint32_t(uint64_t(int64_t(d))));
        if (valueType == BUFFER_U8) return Real_FitsInt32(d) && Store(uint8_t(int32_t(d)));
        switch (valueType) {
            case BUFFER_S8: return Real_FitsInt32(d) && Store(uint8_t(int32_t(d)));
            case BUFFER_U16:
            case BUFFER_S16: return Real_FitsInt32(d) && Store(uint16_t(int32_t(d)));
            case BUFFER_S32: return Real_FitsInt32(d) && Store(int32_t(d));
            case BUFFER_F32: return Real_FitsFloat(d) && Store(float(d));
            case BUFFER_F64: return Store(d);
            case BUFFER_BOOL: return Store(uint8_t(d > 0.5 ? 1 : 0));
            case BUFFER_U64: return Real_FitsInt64(d) && Store(int64_t(d));
            default: return false;
        }
    }
    virtual int32_t Read(int32_t valueType, TypedValue* out);
    virtual int32_t Seek(int32_t base, int32_t offset);
    virtual void Peek(int32_t position, int32_t valueType, TypedValue* out);
    virtual void Poke(int32_t position, int32_t valueType, TypedValue* value);
    // A region as a whole file of the save area (SaveFile_WriteFile); *outcome tells what a failure left.
    virtual bool Save(const char* name, int32_t offset, int32_t size, PlatformWriteOutcome* outcome = nullptr);
    virtual int32_t Load(const char* name, int32_t sourceOffset, int32_t size, int32_t destinationOffset);
    virtual void Base64Encode(TypedValue* out, int32_t offset, int32_t size);
    virtual int32_t Base64Decode(const char* text, int32_t destinationOffset, int32_t size);
    virtual void MD5(TypedValue* out, int32_t offset, int32_t size);
    virtual void SHA1(TypedValue* out, int32_t offset, int32_t size);
    virtual void Resize(int32_t newSize);
    virtual void Copy(int32_t sourceOffset, int32_t size, IBuffer* destination, int32_t destinationOffset);
    virtual void Fill(int32_t offset, int32_t size, int32_t valueType, TypedValue* value);

    // Byte streams at the cursor without alignment; they return the bytes moved.
    int32_t WriteData(const void* source, int32_t elementSize, int32_t count);
    int32_t ReadData(void* destination, int32_t elementSize, int32_t count);
    // A 64-bit integer from its two halves, written as u64 through the scratch value.
    int32_t WriteInt64(uint32_t low, uint32_t high);

    uint8_t* rawBlock = nullptr;  // the allocation holding the data
    int32_t blockSize = 0;        // size + alignment
    uint8_t* data = nullptr;      // first address of the raw block that is a multiple of the alignment
    int32_t size = 0;
    int32_t alignment = 1;        // a power of two, 1..512
    int32_t type = BUFFER_GROW;
    int32_t cursor = 0;
    int32_t usedSize = 0;         // end of what has been written, never above the size
    int32_t alignOrigin = 0;      // where alignment is counted from (wrap buffers)
    int32_t useCount = 0;         // buffer sounds made from this buffer
    TypedValue scratch;           // used by Buffer_WriteString and Buffer_ReadString
    bool ownsMemory = true;
    // Names this buffer for the life of the process: a freed index is given to
    // the next buffer made, so work that runs later (a queued load, a download,
    // an asynchronous file load) keeps the serial beside the index and checks it.
    const uint64_t serial = Buffer_NextSerial();
    // Set at creation when numbers go straight to the cursor: no alignment
    // step, no wrapping, and Write is this class's own. A subclass that
    // overrides Write must clear it.
    bool plainStores = true;
    // Set when a write stored less than it was given (no room: a fixed buffer
    // at its end, a grow buffer at the 32-bit bound; a value it cannot take).
    // The buffer never clears it: a writer that must store everything or
    // nothing (a saved game) clears it before and looks at it after.
    bool writeRefused = false;

protected:
    // Write for any buffer state and value: alignment, wrapping, growth, texts, conversions.
    [[gnu::noinline]] int32_t WriteAny(int32_t valueType, TypedValue* value);
    int32_t StoreAny(int32_t valueType, TypedValue* value);
    void AlignCursor();
    void WrapCursor();
    void RaiseUsedSize(int64_t end) {
        const int64_t used = end > usedSize ? end : usedSize;
        usedSize = int32_t(used < size ? used : size);
    }
    // A fixed-size value at a cursor from 0 where it fits whole; false (nothing changed) elsewhere.
    template <typename T>
    [[gnu::always_inline]] bool Store(T value) {
        // Fields are read before the store: bytes written through data may alias them.
        const int32_t at = cursor;
        const int32_t limit = size;
        const int32_t used = usedSize;
        // A negative cursor reads as a huge unsigned one: one test refuses both.
        const uint64_t end = uint64_t(uint32_t(at)) + sizeof value;
        if (int64_t(end) > int64_t(limit)) return false;
        std::memcpy(data + at, &value, sizeof value);
        cursor = int32_t(end);
        // usedSize never exceeds size and end fits, so raising is the whole rule;
        // a rewrite below the used end stores nothing here.
        if (int64_t(end) > used) usedSize = int32_t(end);
        return true;
    }
    bool Allocate(int32_t newSize);
};

// Rounds an alignment as creation does: the smallest power of two not below
// (alignment modulo 512); 1 for a remainder of 0 or 1.
int32_t Buffer_RoundAlignment(int32_t alignment);

// Block copies into and out of a buffer, with clipping and wrapping. They
// return the position after the last byte written, or -1 for invalid arguments.
int64_t CopyMemoryToBuffer(IBuffer* buffer, const uint8_t* source, int32_t sourceSize, int32_t sourceOffset,
                           int32_t count, int32_t destinationOffset, bool grow, bool destinationWrap, bool sourceWrap);
int64_t CopyMemoryFromBuffer(uint8_t* destination, int32_t destinationSize, const uint8_t* sourceData,
                             int32_t sourceSize, int32_t sourceOffset, int32_t count, int32_t destinationOffset,
                             bool destinationWrap, bool sourceWrap);

// A string value at the cursor; a null text is written as the one-character string 0x04.
int32_t Buffer_WriteString(IBuffer* buffer, const char* text);
// A new memory-manager copy of the string at the cursor (the caller frees it), or nullptr.
char* Buffer_ReadString(IBuffer* buffer);
