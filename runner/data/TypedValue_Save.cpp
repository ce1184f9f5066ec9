// The saved form of a value in a binary buffer: the kind as s32, then a real
// as f64, a string as a buffer string, an array as its row count and, per
// row, its length and its values in this same form.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/MemoryManager.h"
#include "core/TypedValue_Convert.h"
#include "data/File_Area.h"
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

// ---- writing ------------------------------------------------------------------
//
// The saved form has no way to say "the same array again": an array held in
// two places is written in full in each. A value whose levels share their
// parts (v = [v, v] a thousand times) has a saved form of 2^1000 arrays, so
// the writer learns a value's size before it writes a byte, and refuses the
// value whole (the buffer marked as refusing, nothing written) when the size
// passes what the buffer can take. Both passes cost what the value holds, not
// what its form repeats: the saved form of an array is the same wherever it
// is met, so its size is learned once and, in a buffer written byte after
// byte, its bytes are copied from its first place.
//
// An array met again inside itself is written as an empty array. So that an
// array's form does not depend on where it is met, the arrays that hold one
// another (a cycle: each reaches the others) are taken together: an array of
// a cycle met again in the same walk of that cycle, on the path or beside it,
// is written empty. A cycle is walked afresh each time it is entered from
// outside it, the arrays it reaches outside it are entered in turn.

// What the walks know of one record of the value.
struct SavedRecord {
    int32_t order = -1;  // when the search for cycles reached it (-1: not yet)
    int32_t low = 0;     // the earliest record still open that it reaches
    int32_t cycle = -1;  // the cycle it is part of (a record in none is a cycle of its own)
    uint32_t walk = 0;   // the walk of its cycle that entered it last
    int64_t size = -1;   // its saved size when entered from outside its cycle
    int64_t start = -1;  // where that form was first written whole
};

using SavedRecords = std::unordered_map<const RefArray*, SavedRecord>;

// The array a value holds, or null.
const RefArray* ArrayOf(const TypedValue& value) { return value.Kind() == VALUE_ARRAY ? value.arr : nullptr; }

// Numbers every record reachable from `top` with the cycle it belongs to
// (strongly connected parts, found with their earliest reach as the search
// runs, each record visited once).
void FindCycles(const RefArray* top, SavedRecords& records) {
    struct Open {
        const RefArray* record;
        SavedRecord* info;
        int32_t row;
        int32_t item;
    };
    std::vector<Open> open;
    std::vector<SavedRecord*> unplaced;  // reached, not yet given a cycle
    int32_t order = 0, cycles = 0;
    auto reach = [&](const RefArray* record, SavedRecord* info) {
        info->order = info->low = order++;
        unplaced.push_back(info);
        open.push_back({record, info, 0, 0});
    };
    reach(top, &records[top]);
    while (!open.empty()) {
        Open& at = open.back();
        if (at.row < at.record->rowCount) {
            const RefArrayRow& row = at.record->rows[at.row];
            if (at.item >= row.length) {
                ++at.row;
                at.item = 0;
                continue;
            }
            const RefArray* held = ArrayOf(row.items[at.item++]);
            if (held == nullptr) continue;
            SavedRecord* info = &records[held];
            if (info->order < 0) {
                reach(held, info);  // `at` is not used after
            } else if (info->cycle < 0 && info->order < at.info->low) {
                at.info->low = info->order;
            }
            continue;
        }
        SavedRecord* done = at.info;
        open.pop_back();
        if (done->low == done->order) {
            SavedRecord* member;
            do {
                member = unplaced.back();
                unplaced.pop_back();
                member->cycle = cycles;
            } while (member != done);
            ++cycles;
        }
        if (!open.empty() && done->low < open.back().info->low) open.back().info->low = done->low;
    }
}

// The one walk of a value's saved form, for learning its size and for
// writing it. The sink takes the form's pieces:
//   Value(v)             a value that is no array with records: its kind and payload
//   Array(v, rows)       an array's kind and row count (rows 0: an empty array)
//   Row(length)          a row's length
//   Again(v, info)       an array entered from outside its cycle that was met
//                        before: true when the sink has taken its whole form
//   Enter(info)/Leave(info) around the form of such an array walked in full
//   Stop()               true when the walk is to end here
template <typename Sink>
void WalkSavedForm(const TypedValue& top, SavedRecords& records, Sink& sink) {
    struct Open {
        const RefArray* record;
        SavedRecord* info;
        int32_t row;
        int32_t item;  // -1: the row's length comes next
        uint32_t walk;
        bool entered;  // entered from outside its cycle
    };
    std::vector<Open> open;
    uint32_t walks = 0;
    auto begin = [&](const TypedValue& value) {
        const RefArray* record = ArrayOf(value);
        if (record == nullptr) return sink.Value(value);
        SavedRecord* info = &records[record];
        if (!open.empty() && open.back().info->cycle == info->cycle) {
            const uint32_t walk = open.back().walk;
            if (info->walk == walk) return sink.Array(value, 0);
            info->walk = walk;
            sink.Array(value, record->rowCount);
            open.push_back({record, info, 0, -1, walk, false});
            return;
        }
        if (sink.Again(value, *info)) return;
        info->walk = ++walks;
        sink.Enter(*info);
        sink.Array(value, record->rowCount);
        open.push_back({record, info, 0, -1, info->walk, true});
    };
    begin(top);
    while (!open.empty() && !sink.Stop()) {
        Open& at = open.back();
        if (at.row >= at.record->rowCount) {
            if (at.entered) sink.Leave(*at.info);
            open.pop_back();
            continue;
        }
        const RefArrayRow& row = at.record->rows[at.row];
        const int32_t length = row.length > 0 ? row.length : 0;
        if (at.item < 0) {
            sink.Row(length);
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

// Bytes of a string's saved form: its text and a NUL (a string without text: the character 4 and a NUL).
int64_t SavedTextBytes(const TypedValue& value) {
    const char* text = TypedValue_GetText(value);
    return text ? int64_t(std::strlen(text)) + 1 : 2;
}

// Learns the saved size, ending as soon as it passes `most`.
struct SizeSink {
    int64_t most;
    int64_t total = 0;
    std::vector<int64_t> starts;

    void Value(const TypedValue& value) {
        total += 4;
        if (value.Kind() == VALUE_REAL) total += 8;
        else if (value.Kind() == VALUE_STRING) total += SavedTextBytes(value);
        else if (value.Kind() == VALUE_ARRAY) total += 4;  // an array without a record: no rows
    }
    void Array(const TypedValue&, int32_t) { total += 8; }
    void Row(int32_t) { total += 4; }
    bool Again(const TypedValue&, const SavedRecord& info) {
        if (info.size < 0) return false;
        total += info.size;
        return true;
    }
    void Enter(SavedRecord&) { starts.push_back(total); }
    void Leave(SavedRecord& info) {
        info.size = total - starts.back();
        starts.pop_back();
    }
    bool Stop() const { return total > most; }
};

// Writes the form; with `copies`, an array's form met again is copied from
// its first place (the buffer takes every byte in order and has the room).
struct WriteSink {
    IBuffer* buffer;
    bool copies;
    std::vector<int64_t> starts;

    void Value(const TypedValue& value) {
        WriteNumber(buffer, BUFFER_S32, static_cast<int32_t>(value.kind));
        switch (value.Kind()) {
            case VALUE_REAL: WriteNumber(buffer, BUFFER_F64, value.real); break;
            case VALUE_STRING: Buffer_WriteString(buffer, TypedValue_GetText(value)); break;
            case VALUE_ARRAY: WriteNumber(buffer, BUFFER_S32, 0); break;
            default: break;
        }
    }
    void Array(const TypedValue& value, int32_t rows) {
        WriteNumber(buffer, BUFFER_S32, static_cast<int32_t>(value.kind));
        WriteNumber(buffer, BUFFER_S32, rows);
    }
    void Row(int32_t length) { WriteNumber(buffer, BUFFER_S32, length); }
    bool Again(const TypedValue&, const SavedRecord& info) {
        if (!copies || info.start < 0 || info.size < 0) return false;
        buffer->WriteData(buffer->data + info.start, 1, static_cast<int32_t>(info.size));
        return true;
    }
    void Enter(SavedRecord&) { starts.push_back(buffer->cursor); }
    void Leave(SavedRecord& info) {
        if (info.start < 0) info.start = starts.back();
        starts.pop_back();
    }
    bool Stop() const { return false; }
};

// The most bytes one value may add at the buffer's cursor: a fixed buffer's
// room, for the others what a saved game may hold.
int64_t RoomFor(const IBuffer* buffer) {
    const int64_t cursor = buffer->cursor > 0 ? buffer->cursor : 0;
    switch (buffer->type) {
        case BUFFER_FIXED:
        case BUFFER_VBUFFER:
        case BUFFER_FAST: return int64_t(buffer->size) - cursor;
        case BUFFER_GROW: return std::min<int64_t>(g_FileHeldMostBytes, INT32_MAX) - cursor;
        default: return g_FileHeldMostBytes;
    }
}

// Whether the array holds no array with a record: its form is written as it stands, item by item.
bool HoldsNoArray(const RefArray* record) {
    for (int32_t r = 0; r < record->rowCount; ++r)
        for (int32_t i = 0; i < record->rows[r].length; ++i)
            if (ArrayOf(record->rows[r].items[i]) != nullptr) return false;
    return true;
}

void SaveValue(const TypedValue& top, IBuffer* buffer) {
    WriteSink writer{buffer, false, {}};
    SavedRecords records;
    if (ArrayOf(top) == nullptr) return writer.Value(top);
    if (HoldsNoArray(ArrayOf(top))) {
        // One level: no walk can repeat, the cost is the items'.
        const RefArray* record = ArrayOf(top);
        writer.Array(top, record->rowCount);
        for (int32_t r = 0; r < record->rowCount; ++r) {
            const RefArrayRow& row = record->rows[r];
            const int32_t length = row.length > 0 ? row.length : 0;
            writer.Row(length);
            for (int32_t i = 0; i < length; ++i) writer.Value(row.items[i]);
        }
        return;
    }
    FindCycles(ArrayOf(top), records);
    SizeSink sizer{RoomFor(buffer), 0, {}};
    WalkSavedForm(top, records, sizer);
    if (sizer.Stop()) {
        buffer->writeRefused = true;
        return;
    }
    // A buffer that takes plain stores has every byte of the form in order
    // after the cursor: it is given the room first, so no copy moves it.
    writer.copies = buffer->plainStores && buffer->cursor >= 0;
    const int64_t end = buffer->cursor + sizer.total;
    if (writer.copies && buffer->type == BUFFER_GROW && end > buffer->size) {
        int64_t size = std::max(buffer->size, 1);  // doubled as the buffer's own writes grow it
        while (size < end) size *= 2;
        buffer->Resize(static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX)));
    }
    if (writer.copies && end > buffer->size) writer.copies = false;
    for (auto& [record, info] : records) info.walk = 0;
    WalkSavedForm(top, records, writer);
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
