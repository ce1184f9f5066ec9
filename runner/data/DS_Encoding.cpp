#include "data/DS_Encoding.h"

#include <cstring>
#include <vector>

#include "core/ByteStream.h"
#include "core/Console.h"
#include "core/Common_Text.h"
#include "core/MemoryManager.h"
#include "core/Text_Limit.h"
#include "core/Text_Make.h"
#include "data/DS_Grid.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Priority.h"
#include "data/DS_Queue.h"
#include "data/DS_Stack.h"
#include "data/DS_Value.h"
#include "data/Value_WalkPath.h"

namespace {

// Every encoded value takes at least its 4-byte kind word, and every row of
// an array its 4-byte length, so no count may promise more of them than a
// quarter of the bytes left.
constexpr int64_t kMinValueBytes = 4;

int64_t Remaining(ByteStream* s) {
    const int64_t left = static_cast<int64_t>(s->Size()) - static_cast<int64_t>(s->Position());
    return left > 0 ? left : 0;
}

// A container's own counts may promise more values than the text holds: a
// text cut short reads its missing values as 0. A count is refused when no
// container may be that large, or when it promises far more values than the
// text could have held before it was cut (more than kMaxMissingValues beyond
// what its bytes can back), so a few damaged bytes cannot ask for millions of
// values.
constexpr int64_t kMaxMissingValues = 65536;
bool CountAllowed(ByteStream* s, int64_t count) {
    if (count < 0 || count > DS_MAX_CELLS) return false;
    return count <= Remaining(s) / kMinValueBytes + kMaxMissingValues;
}

// A 32-bit length and its bytes, bounded by what the stream holds.
bool ReadText(ByteStream* s, TypedValue& value) {
    const int32_t length = s->ReadInt32();
    if (length < 0 || length > Remaining(s)) return false;
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    if (length > 0) s->Read(text.data(), length);
    TypedValue_MakeString(value, text.data());
    return true;
}

// Where an encoding goes: a byte stream, a count of its bytes, or its
// hexadecimal text written straight into the block of the text made. The
// same walk feeds each, so the count is the text's size to the byte.
struct StreamSink {
    ByteStream* s;
    static constexpr bool kCounts = false;
    bool Full() const { return false; }
    void Int32(int32_t v) { s->WriteInt32(v); }
    void Int64(int64_t v) { s->WriteInt64(v); }
    void Real(double x) { s->WriteReal(x); }
    void Bytes(const char* p, size_t n) { s->Write(p, static_cast<int32_t>(n)); }
};

// Counts in size_t, saturating, and stops the walk once past `most` (a
// structure that holds itself may nest into more values than any text holds).
struct CountSink {
    size_t most;
    size_t bytes = 0;
    static constexpr bool kCounts = true;
    bool Full() const { return bytes > most; }
    void Int32(int32_t) { bytes = Text_AddBytes(bytes, 4); }
    void Int64(int64_t) { bytes = Text_AddBytes(bytes, 8); }
    void Real(double) { bytes = Text_AddBytes(bytes, 8); }
    void Bytes(const char*, size_t n) { bytes = Text_AddBytes(bytes, n); }
};

struct HexSink {
    char* out;
    static constexpr bool kCounts = false;
    bool Full() const { return false; }
    void Byte(uint8_t b) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        out[0] = kDigits[b >> 4];
        out[1] = kDigits[b & 15];
        out += 2;
    }
    void Int32(int32_t v) { Int64Bytes(static_cast<uint32_t>(v), 4); }
    void Int64(int64_t v) { Int64Bytes(static_cast<uint64_t>(v), 8); }
    void Real(double x) {
        uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        Int64Bytes(bits, 8);
    }
    void Bytes(const char* p, size_t n) {
        for (size_t i = 0; i < n; ++i) Byte(static_cast<uint8_t>(p[i]));
    }
    void Int64Bytes(uint64_t u, int n) {
        for (int i = 0; i < n; ++i) Byte(static_cast<uint8_t>(u >> (8 * i)));
    }
};

template <typename Sink>
void WriteText(Sink& s, const char* text) {
    const int32_t length = text ? static_cast<int32_t>(std::strlen(text)) : 0;
    s.Int32(length);
    if (length > 0) s.Bytes(text, static_cast<size_t>(length));
}

template <typename Sink>
inline void WriteValueAt(Sink& s, const TypedValue& value);

// The rows of the array being read: its record and the next row and item
// (item -1: the row's length comes next).
struct ReadingArray {
    RefArray* record;
    int32_t row;
    int32_t item;
};

// The arrays open while one value is read, and how many rows and values they
// have announced and not yet begun. Each of those still takes at least
// kMinValueBytes of the bytes left, so a new count is backed only by what they
// leave: every count read inside a value is weighed against the same bytes
// once, and the rows and values made for one text together stay within a
// quarter of its bytes, however deep its arrays nest.
struct ReadingValue {
    std::vector<ReadingArray> open;
    int64_t announced = 0;

    bool Claim(ByteStream* s, int64_t count) {
        if (count < 0 || count > Remaining(s) / kMinValueBytes - announced) return false;
        announced += count;
        return true;
    }
    // One announced row or value is about to be read.
    void Begin() { --announced; }
};

bool ReadValueAt(TypedValue& value, ByteStream* s, int32_t form, ReadingValue& reading);

// Reads an array's row count and makes its record; its rows are read from
// the frame pushed on the open arrays.
bool ReadArray(TypedValue& value, ByteStream* s, ReadingValue& reading) {
    const int32_t rowCount = s->ReadInt32();
    if (!reading.Claim(s, rowCount)) return false;
    RefArray* array = RefArray_Create(&value);
    value.arr = array;
    value.kind = VALUE_ARRAY;
    value.flags = 0;
    if (rowCount == 0) return true;
    array->rows = static_cast<RefArrayRow*>(MEMORY_ALLOC_CLEAR(sizeof(RefArrayRow) * static_cast<size_t>(rowCount)));
    array->rowCount = rowCount;
    reading.open.push_back({array, 0, -1});
    return true;
}

// An older-form kind word with no payload keeps its kind only when an empty
// payload is harmless; marks and kinds that point at objects never come from text.
bool SafeEmptyKind(uint32_t kindWord) {
    switch (kindWord) {
        case VALUE_REAL:
        case VALUE_PTR:
        case VALUE_UNDEFINED:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_NULL:
        case VALUE_BOOL:
            return true;
        default:
            return false;
    }
}

bool ReadValueAt(TypedValue& value, ByteStream* s, int32_t form, ReadingValue& reading) {
    DS_ReleaseValue(value);
    const uint32_t kindWord = static_cast<uint32_t>(s->ReadInt32());

    if (form == DS_FORM_LEGACY) {
        // Every value carries both fields; the kind word tells which was meant.
        const double real = s->ReadReal();
        TypedValue text = TypedValue_Undefined();
        if (!ReadText(s, text)) return false;
        if (kindWord == VALUE_STRING) {
            value = text;
        } else {
            DS_ReleaseValue(text);
            value = TypedValue_FromReal(real);
        }
        return true;
    }

    if (form == DS_FORM_OLDER) {
        switch (kindWord) {
            case VALUE_REAL:
                value = TypedValue_FromReal(s->ReadReal());
                return true;
            case VALUE_STRING:
                return ReadText(s, value);
            case VALUE_ARRAY:
                return ReadArray(value, s, reading);
            default:
                if (SafeEmptyKind(kindWord)) {
                    value.i64 = 0;
                    value.flags = 0;
                    value.kind = kindWord;
                }
                return true;
        }
    }

    switch (kindWord) {
        case VALUE_REAL:
            value = TypedValue_FromReal(s->ReadReal());
            return true;
        case VALUE_BOOL: {
            const double d = s->ReadReal();
            value = TypedValue_FromReal(d);
            value.kind = VALUE_BOOL;
            return true;
        }
        case VALUE_STRING:
            return ReadText(s, value);
        case VALUE_ARRAY:
            return ReadArray(value, s, reading);
        case VALUE_PTR: {
            const int64_t address = s->ReadInt64();
            value = TypedValue_FromPtr(reinterpret_cast<void*>(static_cast<intptr_t>(address)));
            return true;
        }
        case VALUE_UNDEFINED:
            return true;
        case VALUE_INT32:
            value = TypedValue_FromInt32(s->ReadInt32());
            return true;
        case VALUE_INT64:
            value = TypedValue_FromInt64(s->ReadInt64());
            return true;
        default:
            dbg_csol->Output("Attempting to ReadValue for unsupported type %d\n", static_cast<int32_t>(kindWord));
            return true;
    }
}

// Decodes a container text; false when there is no text.
bool Decode(const char* text, ByteStream& stream) {
    if (text == nullptr) return false;
    stream.FromHex(text);
    return true;
}


int32_t FormFor(int32_t header, int32_t current, bool legacy) {
    if (legacy) return DS_FORM_LEGACY;
    return header == current ? DS_FORM_CURRENT : DS_FORM_OLDER;
}

// Decodes a container text and reads its header: the current header or its
// older twin (one less) is returned, anything else gives 0.
int32_t OpenText(const char* text, ByteStream& s, int32_t current) {
    if (!Decode(text, s)) return 0;
    const int32_t header = s.ReadInt32();
    return header == current || header == current - 1 ? header : 0;
}

// Reads n values into fresh slots; on failure releases what it read and answers
// false, so a refused text never touches the container it was meant for.
bool ReadValues(ByteStream* s, int64_t n, int32_t form, std::vector<TypedValue>& out) {
    // Values past the end of the text read as the real 0, so once the text is
    // used up the rest need no reading.
    out.assign(static_cast<size_t>(n), TypedValue_FromReal(0.0));
    for (TypedValue& v : out) {
        if (Remaining(s) == 0) break;
        v = TypedValue_Undefined();
        if (!ReadValue(v, s, form)) {
            for (TypedValue& r : out) DS_ReleaseValue(r);
            out.clear();
            return false;
        }
    }
    return true;
}

// Moves read values into slots that hold nothing (ownership passes as is).
void MoveInto(std::vector<TypedValue>& values, TypedValue* slots) {
    for (size_t i = 0; i < values.size(); ++i) slots[i] = values[i];
    values.clear();
}

// A container's text, made in the result: its bytes counted first by the
// same walk that then writes them as hexadecimal, two digits a byte, into a
// block of exactly that size. A text past the bound of a text is the running
// built-in's runtime error before any of it is made. `write(sink)` writes the
// header, the fields and the values.
template <typename Write>
void MakeText(TypedValue& result, const char* maker, Write&& write) {
    // Half the bound in bytes: past it the text is refused, so the count
    // stops there.
    CountSink count{Text_Limit() / 2 + 1};
    write(count);
    char* out = Text_MakeBlock(result, Text_MulBytes(count.bytes, 2), maker);
    if (out == nullptr) return;
    HexSink hex{out};
    write(hex);
}

// The text made in a value, as a new memory-manager block (the empty text
// when refused).
template <typename Write>
char* TextBlock(const char* maker, Write&& write) {
    TypedValue made = TypedValue_Undefined();
    MakeText(made, maker, write);
    const char* text = TypedValue_StringText(made);
    char* block = String_Copy(text != nullptr ? text : "");
    TypedValue_Free(made);
    return block;
}

// Stacks and lists share one layout: a count, then that many values.
template <typename T>
auto WriteCounted(const T& c, int32_t header) {
    return [&c, header](auto& s) {
        s.Int32(header);
        s.Int32(c.m_count);
        for (int32_t i = 0; i < c.m_count && !s.Full(); ++i) WriteValueAt(s, c.m_slots[i]);
    };
}

// Reads that layout into a stack or list, which ends with exactly count slots.
template <typename T>
bool ReadCounted(T& c, const char* text, bool legacy, int32_t current) {
    ByteStream s(0);
    const int32_t header = OpenText(text, s, current);
    if (header == 0) return false;
    const int32_t count = s.ReadInt32();
    if (!CountAllowed(&s, count)) return false;
    std::vector<TypedValue> values;
    if (!ReadValues(&s, count, FormFor(header, current, legacy), values)) return false;
    c.Clear();
    // Slots past the count may still hold values (popped, or copied in).
    for (int32_t i = 0; i < c.m_capacity; ++i) DS_ReleaseValue(c.m_slots[i]);
    MemoryManager::Free(c.m_slots);
    c.m_slots = nullptr;
    c.m_capacity = 0;
    if (count > 0) {
        MEMORY_SETLENGTH(&c.m_slots, sizeof(TypedValue) * static_cast<size_t>(count));
        c.m_capacity = count;
    }
    MoveInto(values, c.m_slots);
    c.m_count = count;
    return true;
}

}  // namespace

namespace {

// The one value's kind and payload; an array's record is returned (its rows
// are the caller's to write), null for every other kind.
template <typename Sink>
[[gnu::always_inline]] inline const RefArray* WriteOne(Sink& s, const TypedValue& value, ValueWalkPath* path) {
    // An array met again inside itself ends in undefined there.
    if (value.kind == VALUE_ARRAY && value.arr != nullptr && !path->Enter(reinterpret_cast<uintptr_t>(value.arr))) {
        s.Int32(VALUE_UNDEFINED);
        return nullptr;
    }
    s.Int32(static_cast<int32_t>(value.kind));
    switch (value.kind) {  // the whole kind word: a marked value is unsupported
        case VALUE_REAL:
        case VALUE_BOOL:
            s.Real(value.real);
            break;
        case VALUE_STRING:
            WriteText(s, TypedValue_GetText(value));
            break;
        case VALUE_ARRAY:
            if (value.arr == nullptr) {
                s.Int32(0);
                break;
            }
            s.Int32(value.arr->rowCount);
            return value.arr;
        case VALUE_PTR:
            // The whole 64-bit address.
            s.Int64(static_cast<int64_t>(reinterpret_cast<intptr_t>(value.ptr)));
            break;
        case VALUE_UNDEFINED:
            break;
        case VALUE_INT32:
            s.Int32(value.i32);
            break;
        case VALUE_INT64:
            s.Int64(value.i64);
            break;
        default:
            // Said once, by the walk that writes.
            if (!Sink::kCounts)
                dbg_csol->Output("Attempting to WriteValue for unsupported type %d\n", static_cast<int32_t>(value.kind));
            break;
    }
    return nullptr;
}

// Arrays nest to any depth: the walk keeps its own stack of the arrays it is
// in (the record and the next row and item; item -1: the row's length next),
// so a value as deep as memory holds is written whole.
template <typename Sink>
[[gnu::noinline]] void WriteNested(Sink& s, const TypedValue& value) {
    struct Open {
        const RefArray* array;
        int32_t row;
        int32_t item;
    };
    ValueWalkPath path;
    std::vector<Open> open;
    if (const RefArray* array = WriteOne(s, value, &path)) open.push_back({array, 0, -1});
    while (!open.empty() && !s.Full()) {
        Open& at = open.back();
        if (at.row >= at.array->rowCount) {
            path.Leave();
            open.pop_back();
            continue;
        }
        const RefArrayRow& row = at.array->rows[at.row];
        if (at.item < 0) {
            s.Int32(row.length);
            at.item = 0;
        }
        if (at.item >= row.length) {
            ++at.row;
            at.item = -1;
            continue;
        }
        const TypedValue& item = row.items[at.item++];
        if (const RefArray* array = WriteOne(s, item, &path)) open.push_back({array, 0, -1});  // `at` not used after
    }
}

// The common value holds no array and needs no walk of its own.
template <typename Sink>
[[gnu::always_inline]] inline void WriteValueAt(Sink& s, const TypedValue& value) {
    if (value.kind != VALUE_ARRAY) WriteOne(s, value, nullptr);
    else WriteNested(s, value);
}

}  // namespace

void WriteValue(ByteStream* s, const TypedValue& value) {
    StreamSink sink{s};
    WriteValueAt(sink, value);
}

// Nested arrays are read from a stack of their own, at any depth: every level
// takes at least 12 bytes of the text, so the bytes bound the levels, and the
// rows and values made are bounded by the bytes too (ReadingValue).
bool ReadValue(TypedValue& value, ByteStream* stream, int32_t form) {
    ReadingValue reading;
    bool read = ReadValueAt(value, stream, form, reading);
    while (read && !reading.open.empty()) {
        ReadingArray& at = reading.open.back();
        if (at.row >= at.record->rowCount) {
            reading.open.pop_back();
            continue;
        }
        RefArrayRow& row = at.record->rows[at.row];
        if (at.item < 0) {
            reading.Begin();
            const int32_t length = stream->ReadInt32();
            if (!reading.Claim(stream, length)) {
                read = false;
                break;
            }
            if (length > 0) {
                row.items = static_cast<TypedValue*>(MEMORY_ALLOC_CLEAR(sizeof(TypedValue) * static_cast<size_t>(length)));
                for (int32_t i = 0; i < length; ++i) TypedValue_Reset(row.items[i]);
                row.length = length;
            }
            at.item = 0;
        }
        if (at.item >= row.length) {
            ++at.row;
            at.item = -1;
            continue;
        }
        reading.Begin();
        read = ReadValueAt(row.items[at.item++], stream, form, reading);  // may grow `open`: `at` not used after
    }
    if (read) return true;
    DS_ReleaseValue(value);
    return false;
}

// ---- Stack ------------------------------------------------------------------

char* CDS_Stack::WriteToString() const { return TextBlock("ds_stack_write", WriteCounted(*this, 102)); }

void CDS_Stack::WriteToValue(TypedValue& result) const { MakeText(result, "ds_stack_write", WriteCounted(*this, 102)); }

bool CDS_Stack::ReadFromString(const char* text, bool legacy) { return ReadCounted(*this, text, legacy, 102); }

// ---- Queue ------------------------------------------------------------------

namespace {

auto WriteQueue(const CDS_Queue& q) {
    return [&q](auto& s) {
        s.Int32(202);
        s.Int32(q.m_tail);
        s.Int32(q.m_head);
        s.Int32(q.m_capacity);
        for (int32_t i = 0; i < q.m_capacity && !s.Full(); ++i) WriteValueAt(s, q.m_slots[i]);
    };
}

}  // namespace

char* CDS_Queue::WriteToString() const { return TextBlock("ds_queue_write", WriteQueue(*this)); }

void CDS_Queue::WriteToValue(TypedValue& result) const { MakeText(result, "ds_queue_write", WriteQueue(*this)); }

bool CDS_Queue::ReadFromString(const char* text, bool legacy) {
    ByteStream s(0);
    const int32_t header = OpenText(text, s, 202);
    if (header == 0) return false;
    const int32_t tail = s.ReadInt32();
    const int32_t head = s.ReadInt32();
    const int32_t capacity = s.ReadInt32();
    // The queue's positions must lie inside its slots.
    if (!CountAllowed(&s, capacity) || head < 0 || head > tail || tail > capacity) return false;
    std::vector<TypedValue> values;
    if (!ReadValues(&s, capacity, FormFor(header, 202, legacy), values)) return false;
    Clear();
    SetCapacity(capacity);
    MoveInto(values, m_slots);
    m_tail = tail;
    m_head = head;
    return true;
}

// ---- List -------------------------------------------------------------------

char* CDS_List::WriteToString() const { return TextBlock("ds_list_write", WriteCounted(*this, 302)); }

void CDS_List::WriteToValue(TypedValue& result) const { MakeText(result, "ds_list_write", WriteCounted(*this, 302)); }

bool CDS_List::ReadFromString(const char* text, bool legacy) { return ReadCounted(*this, text, legacy, 302); }

// ---- Map --------------------------------------------------------------------

namespace {

auto WriteMap(const CDS_Map& m) {
    return [&m](auto& s) {
        s.Int32(402);
        s.Int32(m.m_hash->count);
        for (CDS_MapNode* node = m.NextNode(nullptr); node && !s.Full(); node = m.NextNode(node)) {
            WriteValueAt(s, node->entry->key);
            WriteValueAt(s, node->entry->value);
        }
    };
}

}  // namespace

char* CDS_Map::WriteToString() const { return TextBlock("ds_map_write", WriteMap(*this)); }

void CDS_Map::WriteToValue(TypedValue& result) const { MakeText(result, "ds_map_write", WriteMap(*this)); }

namespace {

bool IsColonDelimiter(char c) { return c == ':' || c == ',' || c == '\0'; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

}  // namespace

// Digit pairs up to ':' or ',' or the end; a lone last digit is dropped. The
// cursor ends after the decoded pairs.
char* HexTextToString(const char** cursor) {
    const char* p = *cursor;
    size_t digits = 0;
    while (!IsColonDelimiter(p[digits])) ++digits;
    const size_t bytes = digits / 2;
    char* text = static_cast<char*>(MEMORY_ALLOC_CLEAR(bytes + 1));
    for (size_t i = 0; i < bytes; ++i)
        text[i] = static_cast<char>(HexDigit(p[2 * i]) * 16 + HexDigit(p[2 * i + 1]));
    *cursor = p + 2 * bytes;
    return text;
}

// Digit pairs into the double's bytes from the most significant down; at most
// 16 digits are taken, and the cursor ends on the delimiter.
double HexTextToReal(const char** cursor) {
    const char* p = *cursor;
    uint64_t bits = 0;
    int byteIndex = 7;
    while (!IsColonDelimiter(p[0]) && !IsColonDelimiter(p[1])) {
        if (byteIndex >= 0) {
            bits |= static_cast<uint64_t>(HexDigit(p[0]) * 16 + HexDigit(p[1])) << (8 * byteIndex);
            --byteIndex;
        }
        p += 2;
    }
    while (!IsColonDelimiter(*p)) ++p;
    *cursor = p;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

namespace {

// Reads one colon-form key or value (string when isString) into a value.
void ReadColonField(const char** cursor, bool isString, TypedValue& out) {
    if (isString) {
        char* text = HexTextToString(cursor);
        TypedValue_MakeString(out, text);
        MemoryManager::Free(text);
        // Skip an odd trailing digit so that the cursor stands on the delimiter.
        while (!IsColonDelimiter(**cursor)) ++*cursor;
    } else {
        out = TypedValue_FromReal(HexTextToReal(cursor));
    }
}

}  // namespace

bool CDS_Map::ReadFromString(const char* text, bool /*legacy*/) {
    ReleaseAll(false);
    if (text == nullptr || text[0] == '\0' || text[1] == '\0') return false;

    if (text[1] == ':') {
        const char* p = text;
        while (*p != '\0') {
            const int flag = static_cast<unsigned char>(*p);
            ++p;
            if (*p == ':') ++p;
            TypedValue key = TypedValue_Undefined();
            TypedValue value = TypedValue_Undefined();
            ReadColonField(&p, (flag & 1) != 0, key);
            if (*p != '\0') ++p;  // the ':' between key and value
            ReadColonField(&p, (flag & 2) != 0, value);
            Insert(ValueHash(key), key, value);
            DS_ReleaseValue(key);
            DS_ReleaseValue(value);
            if (*p == '\0') break;
            ++p;  // the ',' between entries
        }
        return true;
    }

    ByteStream s(0);
    if (OpenText(text, s, 402) == 0) return false;  // 401 reads exactly like 402
    const int32_t count = s.ReadInt32();
    if (!CountAllowed(&s, static_cast<int64_t>(count) * 2)) return false;
    std::vector<TypedValue> values;
    if (!ReadValues(&s, static_cast<int64_t>(count) * 2, DS_FORM_CURRENT, values)) return false;
    for (size_t i = 0; i < values.size(); i += 2) {
        Add(values[i], values[i + 1]);
        DS_ReleaseValue(values[i]);
        DS_ReleaseValue(values[i + 1]);
    }
    return true;
}

// ---- Priority queue ---------------------------------------------------------

namespace {

auto WritePriority(const CDS_Priority& p) {
    return [&p](auto& s) {
        s.Int32(502);
        s.Int32(p.m_count);
        for (int32_t i = 0; i < p.m_count && !s.Full(); ++i) WriteValueAt(s, p.m_priorities[i]);
        for (int32_t i = 0; i < p.m_count && !s.Full(); ++i) WriteValueAt(s, p.m_values[i]);
    };
}

}  // namespace

char* CDS_Priority::WriteToString() const { return TextBlock("ds_priority_write", WritePriority(*this)); }

void CDS_Priority::WriteToValue(TypedValue& result) const {
    MakeText(result, "ds_priority_write", WritePriority(*this));
}

bool CDS_Priority::ReadFromString(const char* text, bool legacy) {
    ByteStream s(0);
    const int32_t header = OpenText(text, s, 502);
    if (header == 0) return false;
    const int32_t count = s.ReadInt32();
    if (!CountAllowed(&s, static_cast<int64_t>(count) * 2)) return false;
    std::vector<TypedValue> values;
    if (!ReadValues(&s, static_cast<int64_t>(count) * 2, FormFor(header, 502, legacy), values)) return false;
    Clear();
    SetCapacity(count);
    m_count = count;
    for (int32_t i = 0; i < count; ++i) {
        m_priorities[i] = values[static_cast<size_t>(i)];
        m_values[i] = values[static_cast<size_t>(count) + static_cast<size_t>(i)];
    }
    return true;
}

// ---- Grid -------------------------------------------------------------------

namespace {

auto WriteGrid(const CDS_Grid& g) {
    return [&g](auto& s) {
        s.Int32(602);
        s.Int32(g.m_width);
        s.Int32(g.m_height);
        for (int32_t x = 0; x < g.m_width && !s.Full(); ++x)
            for (int32_t y = 0; y < g.m_height && !s.Full(); ++y) WriteValueAt(s, g.Cell(x, y));
    };
}

}  // namespace

char* CDS_Grid::WriteToString() const { return TextBlock("ds_grid_write", WriteGrid(*this)); }

void CDS_Grid::WriteToValue(TypedValue& result) const { MakeText(result, "ds_grid_write", WriteGrid(*this)); }

bool CDS_Grid::ReadFromString(const char* text, bool legacy) {
    ByteStream s(0);
    const int32_t header = OpenText(text, s, 602);
    if (header == 0) return false;
    const int32_t width = s.ReadInt32();
    const int32_t height = s.ReadInt32();
    if (!DS_GridSizeAllowed(width, height)) return false;
    const int64_t cells = width > 0 && height > 0 ? static_cast<int64_t>(width) * height : 0;
    if (!CountAllowed(&s, cells)) return false;
    std::vector<TypedValue> values;
    if (!ReadValues(&s, cells, FormFor(header, 602, legacy), values)) return false;
    SetSize(width, height);
    // Column by column, as written: x outer, y inner.
    size_t k = 0;
    for (int32_t x = 0; x < width && k < values.size(); ++x)
        for (int32_t y = 0; y < height; ++y) Cell(x, y) = values[k++];
    return true;
}
