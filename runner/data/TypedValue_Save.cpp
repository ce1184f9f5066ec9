// The saved form of a value in a binary buffer: the kind as s32, then a real
// as f64, a string as a buffer string, an array as its row count and, per
// row, its length and its values in this same form.
#include <cstring>
#include <vector>

#include "core/MemoryManager.h"
#include "core/TypedValue_Convert.h"
#include "data/IBuffer.h"
#include "data/TypedValue_Save.h"
#include "data/Value_WalkPath.h"

namespace {

// A number written through the buffer's scratch value as the given type.
void WriteNumber(IBuffer* buffer, int32_t valueType, double number) {
    TypedValue_Release(buffer->scratch);
    buffer->scratch.kind = VALUE_REAL;
    buffer->scratch.flags = 0;
    buffer->scratch.real = number;
    buffer->Write(valueType, &buffer->scratch);
}

// Both walks keep their own stack of open arrays: a value nested as deep as
// memory holds (a list built as node = [value, node] a million times) is
// saved and loaded back whole. On load every level costs at least 12 bytes of
// the buffer, so a crafted buffer asks for no more levels than its size backs.

// An array being written or read: its record and the next row and item
// (item -1: the row's length comes next).
template <typename Record>
struct OpenArray {
    Record* record;
    int32_t row;
    int32_t item;
};

void SaveValue(const TypedValue& top, IBuffer* buffer) {
    std::vector<OpenArray<const RefArray>> open;
    ValueWalkPath path;
    // Writes a value's kind and payload; an array's rows follow from its frame.
    auto begin = [&](const TypedValue& value) {
        WriteNumber(buffer, BUFFER_S32, static_cast<int32_t>(value.kind));
        switch (value.Kind()) {
            case VALUE_REAL: WriteNumber(buffer, BUFFER_F64, value.real); break;
            case VALUE_STRING: Buffer_WriteString(buffer, TypedValue_GetText(value)); break;
            case VALUE_ARRAY: {
                const RefArray* record = value.arr;
                // An array inside itself is written as an empty array the second time.
                if (!record || !path.Enter(reinterpret_cast<uintptr_t>(record))) {
                    WriteNumber(buffer, BUFFER_S32, 0);
                    break;
                }
                WriteNumber(buffer, BUFFER_S32, record->rowCount);
                open.push_back({record, 0, -1});
                break;
            }
            default: break;
        }
    };
    begin(top);
    while (!open.empty()) {
        OpenArray<const RefArray>& at = open.back();
        if (at.row >= at.record->rowCount) {
            path.Leave();
            open.pop_back();
            continue;
        }
        const RefArrayRow& row = at.record->rows[at.row];
        const int32_t length = row.length > 0 ? row.length : 0;
        if (at.item < 0) {
            WriteNumber(buffer, BUFFER_S32, length);
            at.item = 0;
        }
        if (at.item >= length) {
            ++at.row;
            at.item = -1;
            continue;
        }
        begin(row.items[at.item++]);  // may grow `open`: `at` is not used after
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

// On a failure every record made so far stays well formed (rows not reached
// hold zeros), so the caller's release gives back all of it.
//
// Every count is checked against the bytes left less what the open arrays
// have claimed already (a row needs its 4-byte length, an item its 4-byte
// kind): each row and item made stands for bytes of its own, and a value
// nested deep, each level claiming all it can, costs a few times its bytes
// rather than their square.
bool LoadValue(TypedValue& top, IBuffer* buffer) {
    std::vector<OpenArray<RefArray>> open;
    int64_t claimed = 0;  // bytes the open arrays' rows and items not read yet still need
    // Takes `count` new 4-byte words as claimed when the buffer has room for them beside the others.
    auto claim = [&](int32_t count) {
        if (count < 0 || int64_t(count) > (Remaining(buffer) - claimed) / 4) return false;
        claimed += 4 * int64_t(count);
        return true;
    };
    // Reads a value's kind and payload; an array's rows follow from its frame.
    auto begin = [&](TypedValue& value) {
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
                int32_t rowCount;
                if (!ReadS32(buffer, rowCount) || !claim(rowCount)) return false;
                RefArray* record = value.arr;
                if (rowCount > 0) {
                    record->rows = static_cast<RefArrayRow*>(
                        MEMORY_ALLOC_CLEAR(sizeof(RefArrayRow) * static_cast<size_t>(rowCount)));
                    record->rowCount = rowCount;
                }
                open.push_back({record, 0, -1});
                return true;
            }
            default:
                return true;
        }
    };
    if (!begin(top)) return false;
    while (!open.empty()) {
        OpenArray<RefArray>& at = open.back();
        if (at.row >= at.record->rowCount) {
            open.pop_back();
            continue;
        }
        RefArrayRow& row = at.record->rows[at.row];
        if (at.item < 0) {
            int32_t length;
            claimed -= 4;  // the row's length, claimed with its array
            if (!ReadS32(buffer, length) || !claim(length)) return false;
            if (length > 0) {
                row.items = static_cast<TypedValue*>(MEMORY_ALLOC_CLEAR(sizeof(TypedValue) * static_cast<size_t>(length)));
                row.length = length;
            }
            at.item = 0;
        }
        if (at.item >= row.length) {
            ++at.row;
            at.item = -1;
            continue;
        }
        TypedValue& element = row.items[at.item++];
        element.flags = 0;
        claimed -= 4;  // the item's kind, claimed with its row
        if (!begin(element)) {  // may grow `open`: `at` is not used after
            // Keep the record well formed for its release.
            if (!TypedValue_IsOwningKind(element)) TypedValue_Reset(element);
            return false;
        }
    }
    return true;
}

}  // namespace

void TypedValue_Save(const TypedValue& value, IBuffer* buffer) { SaveValue(value, buffer); }

bool TypedValue_Load(TypedValue& value, IBuffer* buffer) {
    if (LoadValue(value, buffer)) return true;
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
