// Values to text for printing, string building and error messages.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/Text_Limit.h"
#include "core/TypedValue_Convert.h"
#include "core/Core_Seams.h"

uint64_t g_ToTextCounter = 0;
uint64_t g_ToTextTopStamp = 0;
int32_t g_ToTextDepth = 0;

void TextBuffer_Init(TextBuffer& buffer, size_t capacity) {
    if (capacity < 1) capacity = 1;
    buffer.start = static_cast<char*>(MEMORY_ALLOC(capacity));
    buffer.start[0] = '\0';
    buffer.cursor = buffer.start;
    buffer.capacity = capacity;
    buffer.full = false;
}

void TextBuffer_Free(TextBuffer& buffer) {
    if (buffer.start) MemoryManager::Free(buffer.start);
    buffer.start = buffer.cursor = nullptr;
    buffer.capacity = 0;
}

void TextBuffer_Append(TextBuffer& buffer, const char* text) {
    if (!text) return;
    TextBuffer_AppendBytes(buffer, text, std::strlen(text));
}

void TextBuffer_AppendBytes(TextBuffer& buffer, const char* bytes, size_t length) {
    if (buffer.full) return;
    const size_t used = static_cast<size_t>(buffer.cursor - buffer.start);
    const size_t needed = Text_AddBytes(Text_AddBytes(used, length), 1);
    if (needed > buffer.capacity) {
        // Checked where the buffer grows: within its capacity the text is
        // within the bound already, as the growth below never passes it.
        if (!Text_Fits(needed - 1)) {
            buffer.full = true;
            return;
        }
        size_t capacity = buffer.capacity * 2;
        if (needed + 1 > capacity) capacity = needed + 1;
        capacity = std::min(capacity, Text_Limit() + 1);
        buffer.start = static_cast<char*>(MEMORY_REALLOC(buffer.start, capacity));
        buffer.cursor = buffer.start + used;
        buffer.capacity = capacity;
    }
    if (length) std::memcpy(buffer.cursor, bytes, length);
    buffer.cursor += length;
    *buffer.cursor = '\0';
}

void TextBuilder_Free(TextBuilder& builder) {
    if (builder.text) MemoryManager::Free(builder.text);
    builder.text = nullptr;
    builder.capacity = builder.length = 0;
}

void TextBuffer_AppendValue(TextBuilder& builder, const TypedValue& value) {
    TextBuffer fresh;
    TextBuffer_Init(fresh, 256);
    TypedValue_ToText(fresh, value);
    const size_t length = static_cast<size_t>(fresh.cursor - fresh.start);
    const size_t wanted = builder.length + length + 1;
    if (wanted > builder.capacity) {
        const size_t capacity = std::max(wanted + wanted / 2, builder.capacity + builder.capacity / 2);
        char* block = static_cast<char*>(MEMORY_ALLOC(capacity));
        if (builder.text) {
            std::memcpy(block, builder.text, builder.length + 1);
            MemoryManager::Free(builder.text);
        } else {
            block[0] = '\0';
        }
        builder.text = block;
        builder.capacity = capacity;
    }
    std::memcpy(builder.text + builder.length, fresh.start, length + 1);
    builder.length += length;
    TextBuffer_Free(fresh);
}

namespace {

void AppendReal(TextBuffer& buffer, double d) {
    char text[400];  // "%.2f" of the largest double has 309 digits before the point
    if (std::isnan(d)) {
        TextBuffer_Append(buffer, "NaN");
        return;
    }
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
        const int64_t t = static_cast<int64_t>(d);
        if (static_cast<double>(t) == d) {
            std::snprintf(text, sizeof text, "%" PRId64, t);
            TextBuffer_Append(buffer, text);
            return;
        }
    }
    std::snprintf(text, sizeof text, "%.2f", d);
    TextBuffer_Append(buffer, text);
}

// Where the text walk stands in one array: the row it prints and the next
// column of that row (-1: the row's "{ " is not written yet).
struct TextPlace {
    RefArray* record;
    int32_t row;
    int32_t column;
};

// Opens the text of an array met in this conversion: a record not printed yet
// in it is stamped, held and answered (its rows come next), one printed
// already (an array that holds itself) is closed at once and prints as empty.
// The walk holds each record it has open until it closes it: an element's
// text may run game code (an object's toString) that lets go of the array
// being printed, or of an outer one holding it, and the walk reads its rows
// after that. Past the bound of the text (the buffer full) nothing is opened.
RefArray* OpenArray(TextBuffer& buffer, RefArray* record, uint64_t stamp) {
    TextBuffer_Append(buffer, "{ ");
    if (buffer.full) return nullptr;
    if (record && record->visitStamp < g_ToTextTopStamp) {
        record->visitStamp = stamp;
        ++record->refCount;
        return record;
    }
    TextBuffer_Append(buffer, " }");
    return nullptr;
}

// Closes an array opened above: the walk's hold goes as any holder's does, so
// a record game code let go of meanwhile is freed here.
void CloseArray(TextBuffer& buffer, RefArray* record) {
    TextBuffer_Append(buffer, " }");
    TypedValue held;
    held.kind = VALUE_ARRAY;
    held.flags = 0;
    held.arr = record;
    TypedValue_Release(held);
}

// The text of an array, nested at any depth: the arrays being printed are kept
// on a stack of their own, not the machine's, so a list nested a million deep
// prints as a flat one does (its text bounded only as every text is). The
// array printed now is kept in `at`; the stack is used (and allocated) only
// when an element is itself an array. Every element array takes a stamp of its
// own, as each value converted does. Rows are read again after each element:
// an object's text may run game code that writes the array (the records open
// stay whole, held by the walk, but their rows may move or shrink). Once a
// piece did not fit the text is refused whole, so the walk closes what it holds
// open and stops there: a list a million deep past the bound costs the levels
// printed, not a refused append (and its error) for every level left.
void AppendArray(TextBuffer& buffer, RefArray* record, uint64_t stamp) {
    TextPlace at{OpenArray(buffer, record, stamp), 0, -1};
    if (at.record == nullptr) return;
    std::vector<TextPlace> outer;
    for (;;) {
        if (at.row < at.record->rowCount && !buffer.full) {
            if (at.column < 0) {
                TextBuffer_Append(buffer, "{ ");
                at.column = 0;
            }
            RefArray* inner = nullptr;
            while (!buffer.full && at.row < at.record->rowCount && at.column < at.record->rows[at.row].length) {
                const TypedValue& item = at.record->rows[at.row].items[at.column];
                if (at.column++ > 0) TextBuffer_Append(buffer, ",");
                if (item.Kind() != VALUE_ARRAY) {
                    TypedValue_ToText(buffer, item);
                    continue;
                }
                inner = OpenArray(buffer, item.arr, ++g_ToTextCounter);
                if (inner != nullptr) break;
            }
            if (inner != nullptr) {
                outer.push_back(at);
                at = TextPlace{inner, 0, -1};
                continue;
            }
            TextBuffer_Append(buffer, " }, ");
            ++at.row;
            at.column = -1;
            continue;
        }
        CloseArray(buffer, at.record);
        if (outer.empty()) return;
        at = outer.back();
        outer.pop_back();
    }
}

}  // namespace

void TypedValue_ToText(TextBuffer& buffer, const TypedValue& value) {
    if (buffer.full) return;  // an object's text would run its game code for nothing
    const uint64_t stamp = ++g_ToTextCounter;
    if (g_ToTextDepth++ == 0) g_ToTextTopStamp = stamp;
    char text[64];
    switch (value.Kind()) {
        case VALUE_REAL: AppendReal(buffer, value.real); break;
        case VALUE_STRING:
            if (value.str && value.str->text) TextBuffer_Append(buffer, value.str->text);
            break;
        case VALUE_ARRAY: AppendArray(buffer, value.arr, stamp); break;
        case VALUE_PTR:
            // The whole pointer, zero-padded upper-case hexadecimal.
            std::snprintf(text, sizeof text, "%0*" PRIXPTR, static_cast<int>(sizeof(void*) * 2),
                          reinterpret_cast<uintptr_t>(value.ptr));
            TextBuffer_Append(buffer, text);
            break;
        case VALUE_UNDEFINED: TextBuffer_Append(buffer, "undefined"); break;
        case VALUE_OBJECT:
            if (!value.obj) TextBuffer_Append(buffer, "null");
            else if (g_CoreSeam.objectModel != nullptr) g_CoreSeam.objectModel->AppendText(buffer, value.obj);
            break;
        case VALUE_INT32:
            std::snprintf(text, sizeof text, "%d", value.i32);
            TextBuffer_Append(buffer, text);
            break;
        case VALUE_INT64:
            std::snprintf(text, sizeof text, "%" PRId64, value.i64);
            TextBuffer_Append(buffer, text);
            break;
        case VALUE_BOOL: TextBuffer_Append(buffer, value.real == 0.0 ? "0" : "1"); break;
        case VALUE_UNSET: Error_RuntimeError("STRING argument is unset"); break;
        default: break;
    }
    --g_ToTextDepth;
}
