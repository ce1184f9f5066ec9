/*
 * Moves unsigned bytes in and out of a fixed-size buffer, either at the cursor, which then
 * advances by one, or at a given position, which leaves the cursor alone.
 */
#include "data/Buffer_Fast.h"

#include "core/Function.h"

Buffer_Fast::~Buffer_Fast() = default;

int32_t Buffer_Fast::Write(int32_t valueType, TypedValue* value) {
    if (valueType != BUFFER_U8 || cursor < 0 || cursor >= size) {
        writeRefused = true;
        // A wrong type takes precedence: it gives -4 even when the cursor is also out of range.
        return valueType != BUFFER_U8 ? -4 : -2;
    }
    // Only the low eight bits are kept, so 300 is stored as 44.
    data[cursor++] = uint8_t(QBGetInt32(value, 0));
    return 0;
}

int32_t Buffer_Fast::Read(int32_t valueType, TypedValue* out) {
    TypedValue_SetReal(out, 0.0);
    if (valueType != BUFFER_U8) return -4;
    if (cursor < 0 || cursor >= size) return -2;
    TypedValue_SetReal(out, data[cursor++]);
    return 0;
}

void Buffer_Fast::Peek(int32_t position, int32_t valueType, TypedValue* out) {
    // The zero set first remains the answer when the type or position is refused.
    TypedValue_SetReal(out, 0.0);
    if (valueType == BUFFER_U8 && position >= 0 && position < size) TypedValue_SetReal(out, data[position]);
}

void Buffer_Fast::Poke(int32_t position, int32_t valueType, TypedValue* value) {
    if (valueType == BUFFER_U8 && position >= 0 && position < size) data[position] = uint8_t(QBGetInt32(value, 0));
}
