/*
 * Stores typed values, raw bytes and copied blocks in a byte block with a cursor, and reads them
 * back. A general value write aligns the cursor, folds it into range in a wrap buffer, encodes the
 * value and then stores its bytes; a read takes the same cursor steps and decodes. Peek, Poke and
 * Fill work at given positions and leave the cursor alone. Block copies, file loads and Base64
 * decoding meet in CopyMemoryToBuffer, which clips or wraps both sides before moving bytes. Growth
 * goes through Resize, which replaces the block, so no pointer into the old data may be kept
 * across it.
 */
#include "data/IBuffer.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <string>

#include "core/Text_Limit.h"
#include "core/Text_Make.h"
#include "core/Common_Text.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "data/Base64.h"
#include "data/File_Area.h"
#include "data/MD5.h"
#include "data/SHA1.h"

// Put, Get and Store copy values with memcpy and swap nothing, so the little-endian layout of a
// buffer holds only on a host of that order.
static_assert(std::endian::native == std::endian::little, "buffers store values in host order");

namespace {

// A value encoded for storing: up to 8 bytes, or a text.
struct Encoded {
    // Eight bytes hold the widest fixed types, f64 and u64.
    uint8_t bytes[8];
    // For a text this points into the value itself, so the value must stay unchanged until the
    // bytes are stored. For a number it points into this very object, so a copied Encoded would
    // still point at the first one's array.
    const uint8_t* pointer;  // where the bytes are (the array above or a text)
    int64_t length;
};

// Stores a fixed-size value's bytes in host (little-endian) order.
template <typename T>
bool Put(Encoded& e, T v) {
    std::memcpy(e.bytes, &v, sizeof v);
    e.length = sizeof v;
    return true;
}

// Encodes a value of a buffer value type; false for f16, unknown types and a missing text.
bool Encode(int32_t valueType, TypedValue* value, Encoded& e) {
    // Numbers go to the object's own array; only the text cases below turn the pointer elsewhere.
    e.pointer = e.bytes;
    switch (valueType) {
        case BUFFER_U8:
        // Signed and unsigned share a case because the low bits are the same: -1 and 255 both
        // store the byte 0xFF. Only Decode tells them apart.
        case BUFFER_S8: return Put(e, uint8_t(QBGetInt32(value, 0)));
        case BUFFER_U16:
        case BUFFER_S16: return Put(e, uint16_t(QBGetInt32(value, 0)));
        case BUFFER_U32: return Put(e, QBGetUint32(value, 0));
        case BUFFER_S32: return Put(e, QBGetInt32(value, 0));
        case BUFFER_F32: return Put(e, QBGetFloat(value, 0));
        case BUFFER_F64: return Put(e, QBGetReal(value, 0));
        case BUFFER_BOOL: return Put(e, uint8_t(QBGetBool(value, 0) ? 1 : 0));
        case BUFFER_U64: return Put(e, QBGetInt64(value, 0));
        case BUFFER_STRING:
        case BUFFER_TEXT: {
            // A number is not turned into text here: anything but a string value is refused, and
            // StoreAny then answers -1.
            const char* text = (value && value->Kind() == VALUE_STRING) ? TypedValue_GetText(*value) : nullptr;
            if (!text) return false;
            e.pointer = reinterpret_cast<const uint8_t*>(text);
            // For "abc" the string type stores 4 bytes, the zero included, and the text type 3. An
            // empty text stores nothing at all.
            e.length = int64_t(std::strlen(text)) + (valueType == BUFFER_STRING ? 1 : 0);
            return true;
        }
        default: return false;
    }
}


// The bytes up to the first 0 among them, made straight into the value (no
// copy on the way): a read of a buffer's text holds no more than that text.
void SetText(TypedValue* out, const uint8_t* bytes, size_t length) {
    if (!out) return;
    Text_MakeFromBytes(*out, reinterpret_cast<const char*>(bytes), length);
}

// The stored bytes of a fixed-size value, as a real.
template <typename T>
double Get(const uint8_t* b) {
    T v;
    // Copied rather than read through a cast pointer, since b need not be aligned for T.
    std::memcpy(&v, b, sizeof v);
    return double(v);
}

// Turns the stored bytes of a numeric value type into a value.
void Decode(int32_t valueType, const uint8_t* b, TypedValue* out) {
    switch (valueType) {
        case BUFFER_U8: TypedValue_SetReal(out, Get<uint8_t>(b)); break;
        case BUFFER_S8: TypedValue_SetReal(out, Get<int8_t>(b)); break;
        case BUFFER_U16: TypedValue_SetReal(out, Get<uint16_t>(b)); break;
        case BUFFER_S16: TypedValue_SetReal(out, Get<int16_t>(b)); break;
        case BUFFER_U32: TypedValue_SetReal(out, Get<uint32_t>(b)); break;
        case BUFFER_S32: TypedValue_SetReal(out, Get<int32_t>(b)); break;
        case BUFFER_F32: TypedValue_SetReal(out, Get<float>(b)); break;
        case BUFFER_F64: TypedValue_SetReal(out, Get<double>(b)); break;
        // The byte comes back as it is stored: a 7 poked as u8 reads as 7 here, not as 1.
        case BUFFER_BOOL: TypedValue_SetReal(out, b[0]); break;
        // Kept as a 64-bit integer, because a real holds whole numbers exactly only up to 2^53.
        case BUFFER_U64: {
            int64_t v;
            std::memcpy(&v, b, 8);
            if (out) {
                // The value is replaced as a whole here, so what it held is released first.
                TypedValue_Release(*out);
                *out = TypedValue_FromInt64(v);
            }
            break;
        }
        default: TypedValue_SetReal(out, 0.0); break;
    }
}

// The numeric types run from 1 to 12 with f16 (7) and string (11) taken out; text (13) lies past
// the range.
bool IsNumericType(int32_t valueType) {
    return valueType >= BUFFER_U8 && valueType <= BUFFER_U64 && valueType != BUFFER_F16 && valueType != BUFFER_STRING;
}

// The remainder in C++ takes the sign of a: -3 % 10 is -3, which becomes 7 here. m must be above
// 0, so callers test for an empty buffer first.
int64_t Modulo(int64_t a, int64_t m) {
    const int64_t r = a % m;
    return r < 0 ? r + m : r;
}

// When high lies below low, low wins.
int64_t Clamp(int64_t v, int64_t low, int64_t high) { return std::max(low, std::min(v, high)); }

// A count of 0 or less copies nothing and touches neither pointer, which Resize relies on when the
// buffer had no block yet.
void CopyBytes(uint8_t* to, const uint8_t* from, int64_t n) {
    // The sizes of the number types are copied with stores of a known width.
    switch (n) {
        case 1: *to = *from; return;
        case 2: std::memcpy(to, from, 2); return;
        case 4: std::memcpy(to, from, 4); return;
        case 8: std::memcpy(to, from, 8); return;
        default: if (n > 0) std::memmove(to, from, size_t(n)); return;
    }
}

// Copies count bytes in pieces, each limited by the end of whichever side wraps.
// onPiece(start, end) is told every destination range written.
template <typename OnPiece>
int64_t CopyPieces(uint8_t* dst, int64_t dstSize, int64_t dstPos, bool dstWrap, const uint8_t* src, int64_t srcSize,
                   int64_t srcPos, bool srcWrap, int64_t count, OnPiece onPiece) {
    // Without wrapping the caller must already have clipped count to both sides; nothing is
    // checked here.
    if (!dstWrap && !srcWrap) {
        CopyBytes(dst + dstPos, src + srcPos, count);
        if (count > 0) onPiece(dstPos, dstPos + count);
        return dstPos + count;
    }
    // A wrapping side must start inside its size, or the piece would not be above 0 and the loop
    // would not end. With a wrapping destination of size 10, position 8 and count 5, the pieces
    // are 8..9 and 0..2, and 3 is returned. A count above the size runs over bytes written earlier
    // in the same call.
    while (count > 0) {
        int64_t piece = count;
        if (dstWrap) piece = std::min(piece, dstSize - dstPos);
        if (srcWrap) piece = std::min(piece, srcSize - srcPos);
        CopyBytes(dst + dstPos, src + srcPos, piece);
        onPiece(dstPos, dstPos + piece);
        dstPos += piece;
        srcPos += piece;
        count -= piece;
        // Done after the last piece too, so a copy that ends exactly at the end of a wrapping
        // destination returns 0, not its size.
        if (dstWrap && dstPos >= dstSize) dstPos = 0;
        if (srcWrap && srcPos >= srcSize) srcPos = 0;
    }
    return dstPos;
}

}  // namespace

// Counts up before answering, so the first serial is 1 and 0 names no buffer.
uint64_t Buffer_NextSerial() {
    static uint64_t next = 0;
    return ++next;
}

// f16 has a size although it can be neither encoded nor decoded: Read uses it to step over the two
// bytes before it answers -1.
int32_t Buffer_SizeOf(int32_t valueType) {
    switch (valueType) {
        case BUFFER_U8: case BUFFER_S8: case BUFFER_BOOL: return 1;
        case BUFFER_U16: case BUFFER_S16: case BUFFER_F16: return 2;
        case BUFFER_U32: case BUFFER_S32: case BUFFER_F32: return 4;
        case BUFFER_F64: case BUFFER_U64: return 8;
        default: return 0;
    }
}

// The doubled remainder brings negative alignments into 0..511 as well. So 5 gives 8, 300 gives
// 512, 512 gives 1, and -1 becomes 511 and gives 512. The result is at least 1, so the divisions
// by the alignment elsewhere cannot meet a zero.
int32_t Buffer_RoundAlignment(int32_t alignment) {
    const int32_t rest = ((alignment % 512) + 512) % 512;
    if (rest <= 1) return 1;
    int32_t power = 1;
    while (power < rest) power <<= 1;
    return power;
}

namespace {

// Wrap buffers must fold the cursor and larger alignments must move it, which Store does not do. A
// grow buffer qualifies because Store refuses a value that does not fit, and WriteAny then grows
// the block.
bool TakesPlainStores(int32_t type, int32_t alignment) {
    return alignment == 1 && (type == BUFFER_FIXED || type == BUFFER_GROW || type == BUFFER_VBUFFER);
}

}  // namespace

// ---- Construction -------------------------------------------------------------

IBuffer::IBuffer() { TypedValue_Reset(scratch); }

IBuffer::IBuffer(int32_t newSize, int32_t newType, int32_t newAlignment) {
    TypedValue_Reset(scratch);
    type = newType;
    // The alignment must be known before Allocate, which sizes and places the block by it.
    alignment = Buffer_RoundAlignment(newAlignment);
    plainStores = TakesPlainStores(type, alignment);
    Allocate(std::max(newSize, 0));
    // The cleared bytes count as written from the start, so string reads may run through the whole
    // block.
    usedSize = size;
}

IBuffer::IBuffer(void* memory, int32_t newSize, int32_t newType, int32_t newAlignment, bool owns) {
    TypedValue_Reset(scratch);
    rawBlock = static_cast<uint8_t*>(memory);
    data = rawBlock;
    // A null memory makes an empty buffer whatever size was asked for.
    size = memory ? std::max(newSize, 0) : 0;
    blockSize = size;
    usedSize = size;
    type = newType;
    // The cursor still moves in steps of this alignment, counted from the first byte of the
    // memory, even if that address is no multiple of it.
    alignment = Buffer_RoundAlignment(newAlignment);
    plainStores = TakesPlainStores(type, alignment);
    ownsMemory = owns;
}

IBuffer::~IBuffer() {
    // Frees rawBlock, not data, which may lie some bytes into the allocation.
    if (ownsMemory && rawBlock) MemoryManager::Free(rawBlock);
    rawBlock = data = nullptr;
    TypedValue_Free(scratch);
}


// Replaces the block with a cleared one of newSize usable bytes.
bool IBuffer::Allocate(int32_t newSize) {
    // The extra alignment bytes leave room for newSize usable bytes after data has been moved up
    // by at most alignment - 1.
    const size_t bytes = size_t(newSize) + size_t(alignment);
    blockSize = int32_t(std::min<size_t>(bytes, INT32_MAX));
    // The former block is neither freed nor copied here: a caller that has one must keep its
    // pointer beforehand, as Resize does.
    rawBlock = static_cast<uint8_t*>(MEMORY_ALLOC_CLEAR(bytes));
    const uintptr_t address = reinterpret_cast<uintptr_t>(rawBlock);
    // With alignment 16 and an address that leaves 8, data starts 8 bytes in. The outer remainder
    // turns a full step of 16 into 0 when the address already fits.
    data = rawBlock + ((uintptr_t(alignment) - address % uintptr_t(alignment)) % uintptr_t(alignment));
    size = newSize;
    // Set even if the old block was borrowed, because the new one belongs to the buffer.
    ownsMemory = true;
    return true;
}

// ---- Cursor helpers ---------------------------------------------------------

void IBuffer::AlignCursor() {
    if (alignment <= 1) return;
    const int64_t c = int64_t(cursor) + alignOrigin;
    // Rounds up the distance from the origin, not the cursor itself. With alignment 4, cursor 5
    // goes to 8; with an origin of 2 the distance 7 rounds to 8, so the cursor goes to 6.
    const int64_t aligned = ((c + alignment - 1) / alignment) * alignment - alignOrigin;
    cursor = int32_t(std::min<int64_t>(aligned, INT32_MAX));
}

// In a wrap buffer, brings the cursor into 0..size-1; the origin keeps counting
// alignment from the first byte ever written.
void IBuffer::WrapCursor() {
    if (size <= 0 || (cursor >= 0 && cursor < size)) return;
    // Whole laps to take off, rounded so that a negative cursor also lands in range: with size 10,
    // cursor 23 gives 2 laps and position 3, and cursor -3 gives -1 lap and position 7.
    const int64_t turns = (cursor >= 0) ? cursor / size : -((-int64_t(cursor) + size - 1) / size);
    cursor = int32_t(int64_t(cursor) - turns * size);
    // The laps taken off go into the origin, so alignment goes on as if the buffer had no end.
    // With size 10 and alignment 8, cursor 23 becomes 3 with origin 20 % 8 = 4, and 3 + 4 leaves
    // the same remainder, 7, as 23 did.
    alignOrigin = int32_t(Modulo(int64_t(alignOrigin) + turns * size, alignment));
}

// ---- Typed values ---------------------------------------------------------------

int32_t IBuffer::Write(int32_t valueType, TypedValue* value) {
    // TryWriteNumber changes nothing when it answers false, so the general path starts from the
    // same state.
    return TryWriteNumber(valueType, value) ? 0 : WriteAny(valueType, value);
}

int32_t IBuffer::WriteAny(int32_t valueType, TypedValue* value) {
    const int32_t result = StoreAny(valueType, value);
    // Marks any refusal, for want of room or for a value that cannot be encoded, so a writer can
    // test once after many writes.
    if (result != 0) writeRefused = true;
    return result;
}

int32_t IBuffer::StoreAny(int32_t valueType, TypedValue* value) {
    // The aligned cursor stays where it is even if the write is refused further down.
    AlignCursor();
    if (type == BUFFER_WRAP) {
        // Leaves before any position is taken modulo a size of 0.
        if (size <= 0) return -2;
        WrapCursor();
    }
    if (cursor < 0) cursor = 0;
    // Tested before the value is encoded, so a full buffer answers -2 even for a value it could
    // not have taken.
    if (cursor >= size && type != BUFFER_GROW) return -2;

    Encoded e;
    if (!Encode(valueType, value, e)) return -1;
    // Taken in 64 bits, since the cursor plus a long text can pass the 32-bit range.
    const int64_t end = int64_t(cursor) + e.length;
    if (end > size) {
        if (type == BUFFER_GROW) {
            if (end > INT32_MAX) return -2;
            // Doubles until the value fits, so many small writes cause few reallocations: size 10
            // with an end of 25 goes to 20, then 40. Starting from at least 1 lets an empty buffer
            // grow, and the last doubling is capped at the 32-bit bound, which end has already
            // been held to.
            int64_t newSize = std::max(size, 1);
            while (newSize < end) newSize *= 2;
            Resize(int32_t(std::min<int64_t>(newSize, INT32_MAX)));
        } else if (type == BUFFER_WRAP) {
            // A text longer than the buffer laps over its own first bytes, leaving only its last
            // size bytes.
            for (int64_t i = 0; i < e.length; ++i) data[Modulo(cursor + i, size)] = e.pointer[i];
            cursor = int32_t(std::min<int64_t>(end, INT32_MAX));
            RaiseUsedSize(size);
            WrapCursor();
            return 0;
        } else {
            // A fixed-size buffer takes a value whole or not at all, unlike WriteData, which
            // stores the part that fits.
            return -2;
        }
    }
    CopyBytes(data + cursor, e.pointer, e.length);
    // In a wrap buffer this may leave the cursor equal to size; the next read or write folds it to
    // 0.
    cursor = int32_t(end);
    RaiseUsedSize(end);
    return 0;
}

int32_t IBuffer::Read(int32_t valueType, TypedValue* out) {
    // Set first, so that paths that decode nothing leave a real 0.
    TypedValue_SetReal(out, 0.0);
    AlignCursor();
    if (type == BUFFER_WRAP) WrapCursor();
    if (cursor < 0) cursor = 0;
    if (cursor >= size) {
        // Outside the data, the value is -3 and the result -1; a caller that sees only the value
        // can still tell.
        TypedValue_SetReal(out, -3.0);
        return -1;
    }
    if (valueType == BUFFER_STRING || valueType == BUFFER_TEXT) {
        // Text ends at the zero byte or at the end of what was written, whichever comes first.
        const int32_t limit = std::min(usedSize, size);
        int32_t end = cursor;
        while (end < limit && data[end] != 0) ++end;
        SetText(out, data + cursor, size_t(end - cursor));
        // Steps past the terminating zero, so the next read starts at the following value.
        cursor = end + 1;
        return 0;
    }
    const int32_t n = Buffer_SizeOf(valueType);
    // A value cut by the end is not read in part and the cursor stays; a wrap buffer goes on from
    // its first byte instead.
    if (int64_t(cursor) + n > size && type != BUFFER_WRAP) {
        TypedValue_SetReal(out, -3.0);
        return -1;
    }
    uint8_t bytes[8] = {0};
    for (int32_t i = 0; i < n; ++i) bytes[i] = data[type == BUFFER_WRAP ? Modulo(int64_t(cursor) + i, size) : cursor + i];
    cursor += n;
    if (type == BUFFER_WRAP) WrapCursor();
    if (!IsNumericType(valueType)) return -1;  // f16 and unknown types: value stays 0
    Decode(valueType, bytes, out);
    return 0;
}

int32_t IBuffer::Seek(int32_t base, int32_t offset) {
    switch (base) {
        case 0:
            // Not held to the size: a later read or write meets the end itself, and a grow buffer
            // may be written beyond it.
            cursor = std::max(offset, 0);
            // Moves from the start or the end count alignment from the buffer's first byte again;
            // a relative move keeps the origin.
            alignOrigin = 0;
            break;
        case 1: {
            const int64_t c = int64_t(cursor) + offset;
            // Going back past the start of a wrap buffer comes round from its end: size 10, cursor
            // 2 and offset -5 give 7. Other buffers stop at 0.
            if (type == BUFFER_WRAP && size > 0) {
                cursor = int32_t(Clamp(c, INT32_MIN, INT32_MAX));
                WrapCursor();
            } else {
                cursor = int32_t(Clamp(c, 0, INT32_MAX));
            }
            break;
        }
        case 2:
            // The offset counts backwards: 3 in a buffer of 10 gives 7. A negative offset counts
            // as 0, and one above the size leads to the start.
            cursor = size - int32_t(Clamp(offset, 0, size));
            alignOrigin = 0;
            break;
        default: break;
    }
    return cursor;
}

// Peek and Poke handle every type that Read and Write do, u64, string and
// text included, so that a value poked at a position can be peeked back.
void IBuffer::Peek(int32_t position, int32_t valueType, TypedValue* out) {
    TypedValue_SetReal(out, 0.0);
    // Negative positions are refused in wrap buffers too, so the folding below serves only
    // positions past the end.
    if (position < 0 || size <= 0) return;
    const bool wrap = type == BUFFER_WRAP;
    if (wrap) position = int32_t(Modulo(position, size));
    if (valueType == BUFFER_STRING || valueType == BUFFER_TEXT) {
        // Strings read up to their zero byte, never past the written data.
        const int32_t limit = std::min(usedSize, size);
        int32_t end = position;
        while (end < limit && data[end] != 0) ++end;
        // A position at or past the written end leaves the real 0 set above, not an empty text.
        if (position < limit) SetText(out, data + position, size_t(end - position));
        return;
    }
    if (!IsNumericType(valueType)) return;
    const int32_t n = Buffer_SizeOf(valueType);
    // Unlike Read, a position out of range gives 0 here and not -3.
    if (!wrap && int64_t(position) + n > size) return;
    uint8_t bytes[8] = {0};
    for (int32_t i = 0; i < n; ++i) bytes[i] = data[wrap ? Modulo(int64_t(position) + i, size) : position + i];
    Decode(valueType, bytes, out);
}

void IBuffer::Poke(int32_t position, int32_t valueType, TypedValue* value) {
    if (position < 0 || size <= 0) return;
    Encoded e;
    if (!Encode(valueType, value, e)) return;
    const bool wrap = type == BUFFER_WRAP;
    if (wrap) {
        position = int32_t(Modulo(position, size));
        for (int64_t i = 0; i < e.length; ++i) data[Modulo(position + i, size)] = e.pointer[i];
    } else {
        // Stored whole or not at all, and without setting writeRefused.
        if (int64_t(position) + e.length > size) return;
        CopyBytes(data + position, e.pointer, e.length);
    }
    // For a poke that wrapped, the end lies past the size and is cut to it, so the whole buffer
    // counts as used.
    RaiseUsedSize(int64_t(position) + e.length);
}

// ---- Byte streams ---------------------------------------------------------------

int32_t IBuffer::WriteData(const void* source, int32_t elementSize, int32_t count) {
    // The product is taken in 64 bits, as two 32-bit factors can overflow.
    const int64_t n = int64_t(elementSize) * count;
    if (n <= 0 || !source) return 0;
    const uint8_t* from = static_cast<const uint8_t*>(source);
    if (type == BUFFER_GROW) {
        if (cursor < 0) cursor = 0;
        if (int64_t(cursor) + n > INT32_MAX) {
            writeRefused = true;
            return 0;
        }
        // Grows to exactly the bytes needed, without the doubling of StoreAny. As n is at least 1,
        // the cursor stays below the new size and Resize does not reset it.
        if (cursor + n > size) Resize(int32_t(cursor + n));
        CopyBytes(data + cursor, from, n);
        cursor += int32_t(n);
        RaiseUsedSize(cursor);
        return int32_t(n);
    }
    if (type == BUFFER_WRAP) {
        if (size < 1) return 0;
        WrapCursor();
        int64_t position = cursor;
        // More bytes than the buffer holds are all taken, the later ones over the earlier, and the
        // full count is returned.
        CopyPieces(data, size, position, true, from, n, 0, false, n,
                   [&](int64_t, int64_t end) { RaiseUsedSize(end); });
        cursor = int32_t(Modulo(int64_t(cursor) + n, size));
        return int32_t(n);
    }
    if (cursor < 0) cursor = 0;
    // With cursor 8, size 10 and 5 bytes given, 2 are stored, writeRefused is set and 2 is
    // returned.
    const int64_t m = cursor < size ? std::min<int64_t>(n, size - cursor) : 0;
    if (m < n) writeRefused = true;
    if (m == 0) return 0;
    CopyBytes(data + cursor, from, m);
    cursor += int32_t(m);
    RaiseUsedSize(cursor);
    return int32_t(m);
}

int32_t IBuffer::ReadData(void* destination, int32_t elementSize, int32_t count) {
    const int64_t n = int64_t(elementSize) * count;
    if (n <= 0 || !destination) return 0;
    uint8_t* to = static_cast<uint8_t*>(destination);
    if (type == BUFFER_WRAP) {
        if (size < 1) return 0;
        WrapCursor();
        // The destination counts as a plain block of n bytes, so asking for more than the buffer's
        // size repeats its contents.
        CopyPieces(to, n, 0, false, data, size, cursor, true, n, [](int64_t, int64_t) {});
        cursor = int32_t(Modulo(int64_t(cursor) + n, size));
        return int32_t(n);
    }
    if (cursor < 0) cursor = 0;
    if (cursor >= size) return 0;
    const int64_t m = std::min<int64_t>(n, size - cursor);
    CopyBytes(to, data + cursor, m);
    cursor += int32_t(m);
    return int32_t(m);
}

// ---- Block copies -------------------------------------------------------------------

namespace {

// The source side of a block copy: a negative count means the whole source.
// A wrapping source brings the offset into range and stops wrapping when the
// count fits before its end; otherwise offset and count are clipped.
void ClipSource(int32_t sourceSize, int32_t sourceOffset, int32_t count, bool& sourceWrap, int64_t& from, int64_t& n) {
    // sourceSize must be at least 1, which both callers check. With size 10 and offset 8, a count
    // of 2 ends the wrapping and a count of 5 keeps it.
    n = count < 0 ? sourceSize : count;
    from = sourceOffset;
    if (sourceWrap) {
        from = Modulo(from, sourceSize);
        if (from + n <= sourceSize) sourceWrap = false;
    } else {
        // A negative offset becomes 0 without shortening the count; one past the end becomes the
        // last byte, so at most one byte is copied.
        from = Clamp(from, 0, sourceSize - 1);
        n = std::min<int64_t>(n, sourceSize - from);
    }
}

// The destination side (size at least 1, no growth): false when nothing can be copied.
bool ClipDestination(int32_t destinationSize, bool destinationWrap, int64_t& to, int64_t& n) {
    // The count is not clipped when wrapping, so the copy may go round more than once.
    if (destinationWrap) {
        to = Modulo(to, destinationSize);
        return true;
    }
    if (to < 0) to = 0;
    if (to >= destinationSize) return false;
    n = std::min<int64_t>(n, destinationSize - to);
    return true;
}

}  // namespace

int64_t CopyMemoryToBuffer(IBuffer* buffer, const uint8_t* source, int32_t sourceSize, int32_t sourceOffset,
                           int32_t count, int32_t destinationOffset, bool grow, bool destinationWrap, bool sourceWrap) {
    if (!buffer || !source || sourceSize < 1) return -1;
    int64_t n = 0;
    int64_t from = 0;
    ClipSource(sourceSize, sourceOffset, count, sourceWrap, from, n);
    int64_t to = destinationOffset;
    if (grow) {
        if (to < 0) to = 0;
        if (to + n > INT32_MAX) return -1;
        // May replace the block, so source must not point into this buffer; Copy sets the bytes
        // aside when it copies a buffer onto itself.
        if (to + n > buffer->size) buffer->Resize(int32_t(to + n));
        // After growing, the whole range fits, so there is no end to wrap at.
        destinationWrap = false;
    } else {
        // The size is tested first because a wrapping destination is divided by it.
        if (buffer->size < 1 || !ClipDestination(buffer->size, destinationWrap, to, n)) return -1;
    }
    return CopyPieces(buffer->data, buffer->size, to, destinationWrap, source, sourceSize, from, sourceWrap, n,
                      [&](int64_t, int64_t end) {
                          // The rule of RaiseUsedSize, repeated because that method is protected
                          // and this is a free function.
                          buffer->usedSize = int32_t(std::min<int64_t>(std::max<int64_t>(buffer->usedSize, end), buffer->size));
                      });
}

int64_t CopyMemoryFromBuffer(uint8_t* destination, int32_t destinationSize, const uint8_t* sourceData,
                             int32_t sourceSize, int32_t sourceOffset, int32_t count, int32_t destinationOffset,
                             bool destinationWrap, bool sourceWrap) {
    if (!destination || !sourceData || sourceSize < 1 || destinationSize < 1) return -1;
    int64_t n = 0;
    int64_t from = 0;
    ClipSource(sourceSize, sourceOffset, count, sourceWrap, from, n);
    int64_t to = destinationOffset;
    if (!ClipDestination(destinationSize, destinationWrap, to, n)) return -1;
    // A bare destination has no used size to keep, so the written ranges are ignored.
    return CopyPieces(destination, destinationSize, to, destinationWrap, sourceData, sourceSize, from, sourceWrap, n,
                      [](int64_t, int64_t) {});
}

// ---- Whole-buffer operations -------------------------------------------------------

void IBuffer::Resize(int32_t newSize) {
    if (newSize < 0) newSize = 0;
    // Allocate overwrites these fields, so the old block, its size and its ownership are noted
    // first.
    uint8_t* oldRaw = rawBlock;
    uint8_t* oldData = data;
    const int32_t oldSize = size;
    const bool ownedOld = ownsMemory;
    Allocate(newSize);
    // Keeps what fits in both sizes; bytes added by growth stay zero from the cleared allocation.
    CopyBytes(data, oldData, std::min(oldSize, newSize));
    // Freed only after the copy, and only if owned: a borrowed block stays with its owner.
    if (ownedOld && oldRaw) MemoryManager::Free(oldRaw);
    // A cursor exactly at the new end also goes back to the start: shrinking to 10 with the cursor
    // at 10 gives 0.
    if (cursor >= newSize) {
        cursor = 0;
        alignOrigin = 0;
    }
    usedSize = std::min(std::max(cursor, usedSize), newSize);
}

void IBuffer::Copy(int32_t sourceOffset, int32_t count, IBuffer* destination, int32_t destinationOffset) {
    if (!destination || size < 1) return;
    // An empty destination is grown whatever its type, since nothing could be copied into it
    // otherwise.
    const bool grow = destination->type == BUFFER_GROW || destination->size == 0;
    if (destination == this) {
        // Growing would move the block the bytes come from: copy them aside first.
        uint8_t* copy = static_cast<uint8_t*>(MEMORY_ALLOC(size_t(size)));
        std::memcpy(copy, data, size_t(size));
        CopyMemoryToBuffer(destination, copy, size, sourceOffset, count, destinationOffset, grow,
                           destination->type == BUFFER_WRAP, type == BUFFER_WRAP);
        MemoryManager::Free(copy);
        return;
    }
    CopyMemoryToBuffer(destination, data, size, sourceOffset, count, destinationOffset, grow,
                       destination->type == BUFFER_WRAP, type == BUFFER_WRAP);
}

void IBuffer::Fill(int32_t offset, int32_t fillSize, int32_t valueType, TypedValue* value) {
    if (size <= 0 || valueType == BUFFER_U64) return;
    Encoded e;
    if (!Encode(valueType, value, e) || e.length <= 0) return;
    const bool wrap = type == BUFFER_WRAP;
    // Padding counts towards this total as well as the values. A negative fillSize means as many
    // bytes as the buffer has.
    int64_t total = fillSize < 0 ? size : fillSize;
    int64_t position = offset;
    if (wrap) {
        position = Modulo(position, size);
    } else {
        if (position < 0 || position >= size) return;
        total = std::min<int64_t>(total, size - position);
    }
    int64_t filled = 0;
    while (filled < total) {
        // Values start only at multiples of the alignment and the bytes between are zeroed: a u8
        // fill of 8 bytes with alignment 4 puts the value at 0 and 4 and zeros at 1..3 and 5..7.
        if (position % alignment == 0) {
            if (total - filled < e.length) break;  // no whole element fits any more
            for (int64_t i = 0; i < e.length; ++i) {
                data[position] = e.pointer[i];
                RaiseUsedSize(position + 1);
                if (++position >= size && wrap) position = 0;
            }
            filled += e.length;
        } else {
            data[position] = 0;
            RaiseUsedSize(position + 1);
            if (++position >= size && wrap) position = 0;
            ++filled;
        }
        if (position >= size) break;
    }
}

bool IBuffer::Save(const char* name, int32_t offset, int32_t count, PlatformWriteOutcome* outcome) {
    // An offset out of range is pulled to the first or last byte; for an empty buffer from and n
    // both become 0, and an empty file is asked for.
    const int64_t from = Clamp(offset, 0, std::max(size - 1, 0));
    int64_t n = count < 0 ? size - from : std::min<int64_t>(count, size - from);
    if (n < 0) n = 0;
    return SaveFile_WriteFile(name, n > 0 ? data + from : nullptr, size_t(n), outcome);
}

int32_t IBuffer::Load(const char* name, int32_t sourceOffset, int32_t count, int32_t destinationOffset) {
    // Web addresses are not fetched here; they answer 0 like a file that was not found.
    if (!name || std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0) return 0;
    int32_t fileSize = 0;
    uint8_t* file = nullptr;
    // A file in the save area hides one of the same name in the bundle.
    if (SaveFile_Exists(name)) file = SaveFile_ReadFile(name, &fileSize);
    else if (BundleFile_Exists(name)) file = BundleFile_ReadFile(name, &fileSize);
    if (!file) return 0;
    CopyMemoryToBuffer(this, file, fileSize, sourceOffset, count, destinationOffset,
                       type == BUFFER_GROW || size == 0, type == BUFFER_WRAP, false);
    // The bytes read belong to this method, and CopyMemoryToBuffer has already copied what it
    // took.
    MemoryManager::Free(file);
    return 1;
}

void IBuffer::Base64Encode(TypedValue* out, int32_t offset, int32_t count) {
    if (!out) return;
    // The same clipping as in Save: a negative count runs to the end of the buffer.
    const int64_t from = Clamp(offset, 0, std::max(size - 1, 0));
    int64_t n = count < 0 ? size - from : std::min<int64_t>(count, size - from);
    if (n < 0) n = 0;
    // A third longer than the bytes: refused before it is made when past the bound of a text.
    // Encoded straight into the text made.
    if (char* text = Text_MakeBlock(*out, Base64_EncodedSize(size_t(n)) - 1))
        Base64_Encode(n > 0 ? data + from : nullptr, size_t(n), text);
}

int32_t IBuffer::Base64Decode(const char* text, int32_t destinationOffset, int32_t count) {
    if (!text) return 0;
    // Four characters carry three bytes, so 8 characters give 6, and 4 spare bytes make 10. Worked
    // out in 64 bits, so that the bound below can be tested before narrowing.
    const int64_t blockLength = int64_t(std::strlen(text)) * 3 / 4 + 4;
    if (blockLength > INT32_MAX) return 0;
    uint8_t* block = static_cast<uint8_t*>(MEMORY_ALLOC_CLEAR(size_t(blockLength)));
    Base64_Decode(text, size_t(blockLength), block, false);
    CopyMemoryToBuffer(this, block, int32_t(blockLength), 0, count, destinationOffset,
                       type == BUFFER_GROW || size == 0, type == BUFFER_WRAP, false);
    MemoryManager::Free(block);
    return 1;
}

namespace {

// Walks count bytes of the buffer from offset: a wrap buffer runs on from its
// start (possibly more than once); other buffers clip to what is there.
template <typename Feed>
void WalkRegion(const IBuffer& buffer, int32_t offset, int32_t count, Feed feed) {
    if (buffer.size <= 0) return;
    int64_t n = count < 0 ? buffer.size : count;
    if (buffer.type == BUFFER_WRAP) {
        int64_t position = Modulo(offset, buffer.size);
        // With size 10, offset 8 and count 15, the pieces are 2, 10 and 3 bytes. The digests take
        // them one after another, so a wrapped region needs no joined copy.
        while (n > 0) {
            const int64_t piece = std::min<int64_t>(n, buffer.size - position);
            feed(buffer.data + position, size_t(piece));
            n -= piece;
            position = 0;
        }
    } else {
        const int64_t from = Clamp(offset, 0, buffer.size - 1);
        n = std::min<int64_t>(n, buffer.size - from);
        if (n > 0) feed(buffer.data + from, size_t(n));
    }
}

}  // namespace

void IBuffer::MD5(TypedValue* out, int32_t offset, int32_t count) {
    // An empty buffer leaves out as it was, whereas SHA1 answers with the digest of no bytes.
    if (!out || size == 0) return;
    Md5Context context;
    Md5Init(&context);
    WalkRegion(*this, offset, count, [&](const uint8_t* p, size_t n) { Md5Update(&context, p, n); });
    Md5Final(&context);
    // 16 digest bytes make 32 hex digits, and the terminating zero makes 33.
    char text[33];
    Md5_HexText(&context, text);
    TypedValue_SetString(*out, text);
}

void IBuffer::SHA1(TypedValue* out, int32_t offset, int32_t count) {
    if (!out) return;
    Sha1Context context;
    Sha1Init(&context);
    WalkRegion(*this, offset, count, [&](const uint8_t* p, size_t n) { Sha1Input(&context, p, n); });
    Sha1Result(&context);
    // 20 digest bytes make 40 hex digits and a terminating zero.
    char text[41];
    Sha1_HexText(&context, text);
    TypedValue_SetString(*out, text);
}

// ---- Strings for the runner's own streams ------------------------------------------------

int32_t Buffer_WriteString(IBuffer* buffer, const char* text) {
    if (!buffer) return -1;
    TypedValue_SetString(buffer->scratch, text ? text : "\x04");
    // Goes through the virtual Write, so a subclass's own rules and result codes apply.
    const int32_t result = buffer->Write(BUFFER_STRING, &buffer->scratch);
    // Emptied after use so the buffer does not hold on to the text; Buffer_ReadString shares this
    // scratch value.
    TypedValue_Free(buffer->scratch);
    return result;
}

char* Buffer_ReadString(IBuffer* buffer) {
    if (!buffer) return nullptr;
    // The result is not needed: a read at the end leaves the number -3 in scratch, which the kind
    // test below turns into nullptr.
    buffer->Read(BUFFER_STRING, &buffer->scratch);
    char* copy = nullptr;
    if (buffer->scratch.Kind() == VALUE_STRING && TypedValue_GetText(buffer->scratch))
        copy = String_Copy(TypedValue_GetText(buffer->scratch));
    // Must come after the copy, whose source text belongs to scratch.
    TypedValue_Free(buffer->scratch);
    return copy;
}
