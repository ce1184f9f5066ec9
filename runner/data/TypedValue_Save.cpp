// The saved form of a value in a binary buffer: the kind as s32, then a real
// as f64, a string as a buffer string, an array as its row count and, per
// row, its length and its values in this same form.
#include <cstring>
#include <vector>

#include "core/MemoryManager.h"
#include "core/TypedValue_Convert.h"
#include "data/IBuffer.h"
#include "data/TypedValue_Save.h"

namespace {

// A number written through the buffer's scratch value as the given type.
void WriteNumber(IBuffer* buffer, int32_t valueType, double number) {
    TypedValue_Release(buffer->scratch);
    buffer->scratch.kind = VALUE_REAL;
    buffer->scratch.flags = 0;
    buffer->scratch.real = number;
    buffer->Write(valueType, &buffer->scratch);
}

// Arrays nested deeper than this are refused on load (a crafted file must not
// exhaust the stack).
constexpr int kMaxLoadDepth = 1000;

void SaveValue(const TypedValue& value, IBuffer* buffer, std::vector<const RefArray*>& path) {
    WriteNumber(buffer, BUFFER_S32, static_cast<int32_t>(value.kind));
    switch (value.Kind()) {
        case VALUE_REAL: WriteNumber(buffer, BUFFER_F64, value.real); break;
        case VALUE_STRING: Buffer_WriteString(buffer, TypedValue_GetText(value)); break;
        case VALUE_ARRAY: {
            const RefArray* record = value.arr;
            // An array inside itself is written as an empty array the second time.
            bool cycle = false;
            for (const RefArray* r : path) cycle |= r == record;
            if (!record || cycle) {
                WriteNumber(buffer, BUFFER_S32, 0);
                break;
            }
            path.push_back(record);
            WriteNumber(buffer, BUFFER_S32, record->rowCount);
            for (int32_t r = 0; r < record->rowCount; ++r) {
                const RefArrayRow& row = record->rows[r];
                const int32_t length = row.length > 0 ? row.length : 0;
                WriteNumber(buffer, BUFFER_S32, length);
                for (int32_t c = 0; c < length; ++c) SaveValue(row.items[c], buffer, path);
            }
            path.pop_back();
            break;
        }
        default: break;
    }
}

// Reads one s32; false when the buffer has no whole item left.
bool ReadS32(IBuffer* buffer, int32_t& out) {
    TypedValue v = TypedValue_Undefined();
    if (buffer->Read(BUFFER_S32, &v) != 0) return false;
    out = static_cast<int32_t>(v.real);
    return true;
}

// Bytes left behind the cursor: bounds every count read from the buffer.
int64_t Remaining(const IBuffer* buffer) { return static_cast<int64_t>(buffer->size) - buffer->cursor; }

bool LoadValue(TypedValue& value, IBuffer* buffer, int depth) {
    int32_t kind;
    if (!ReadS32(buffer, kind)) return false;
    value.kind = static_cast<uint32_t>(kind);
    value.i64 = 0;  // kinds without a saved payload hold none (never a stale pointer)
    switch (value.Kind()) {
        case VALUE_REAL: {
            TypedValue v = TypedValue_Undefined();
            if (buffer->Read(BUFFER_F64, &v) != 0) return false;
            value.real = v.real;
            return true;
        }
        case VALUE_STRING: {
            if (Remaining(buffer) < 1) return false;
            char* text = Buffer_ReadString(buffer);
            // The one-character string 4 is how a string without text was saved.
            const bool noText = text && text[0] == 4 && text[1] == 0;
            const uint32_t flags = value.flags;
            TypedValue_MakeString(value, noText ? nullptr : text);
            value.flags = flags;
            if (text) MemoryManager::Free(text);
            return true;
        }
        case VALUE_ARRAY: {
            value.arr = RefArray_Create(&value);
            if (depth >= kMaxLoadDepth) return false;
            int32_t rowCount;
            if (!ReadS32(buffer, rowCount) || rowCount < 0 || rowCount > Remaining(buffer) / 4) return false;
            RefArray* record = value.arr;
            if (rowCount > 0) {
                record->rows = static_cast<RefArrayRow*>(
                    MEMORY_ALLOC_CLEAR(sizeof(RefArrayRow) * static_cast<size_t>(rowCount)));
                record->rowCount = rowCount;
            }
            for (int32_t r = 0; r < rowCount; ++r) {
                int32_t length;
                if (!ReadS32(buffer, length) || length < 0 || length > Remaining(buffer) / 4) return false;
                RefArrayRow& row = record->rows[r];
                if (length == 0) continue;
                row.items = static_cast<TypedValue*>(MEMORY_ALLOC_CLEAR(sizeof(TypedValue) * static_cast<size_t>(length)));
                row.length = length;
                for (int32_t c = 0; c < length; ++c) {
                    TypedValue& element = row.items[c];
                    element.flags = 0;
                    if (!LoadValue(element, buffer, depth + 1)) {
                        // Keep the record well formed for its release.
                        if (!TypedValue_IsOwningKind(element)) TypedValue_Reset(element);
                        return false;
                    }
                }
            }
            return true;
        }
        default:
            return true;
    }
}

}  // namespace

void TypedValue_Save(const TypedValue& value, IBuffer* buffer) {
    std::vector<const RefArray*> path;
    SaveValue(value, buffer, path);
}

bool TypedValue_Load(TypedValue& value, IBuffer* buffer) {
    if (LoadValue(value, buffer, 0)) return true;
    if (TypedValue_IsOwningKind(value)) TypedValue_Release(value);
    TypedValue_Reset(value);
    return false;
}

int32_t IBuffer::WriteInt64(uint32_t low, uint32_t high) {
    TypedValue_Release(scratch);
    scratch.kind = VALUE_INT64;
    scratch.flags = 0;
    scratch.i64 = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
    const int32_t result = Write(BUFFER_U64, &scratch);
    TypedValue_Reset(scratch);
    return result;
}
