// Arithmetic, comparison and element reads of compiled game code.
#include "core/ValueOperators.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/Text_Limit.h"
#include "core/TypedValue_Convert.h"

TypedValue g_ArrayReadMissing = TypedValue_Undefined();

namespace {

enum class Op { Add, Sub, Mul, Div };

const char* OpText(Op op) {
    switch (op) {
        case Op::Add: return "+=";
        case Op::Sub: return "-=";
        case Op::Mul: return "*=";
        default: return "/=";
    }
}

double ApplyReal(Op op, double a, double b) {
    switch (op) {
        case Op::Add: return a + b;
        case Op::Sub: return a - b;
        case Op::Mul: return a * b;
        default: return a / b;
    }
}

// Integer arithmetic with wrap-around (done unsigned, so it is defined). A
// zero divisor is reported like the interpreter's division and leaves the
// left value; the one overflowing quotient (minimum / -1) wraps to the minimum.
template <typename T>
T ApplyInteger(Op op, T a, T b) {
    using U = std::make_unsigned_t<T>;
    switch (op) {
        case Op::Add: return static_cast<T>(static_cast<U>(a) + static_cast<U>(b));
        case Op::Sub: return static_cast<T>(static_cast<U>(a) - static_cast<U>(b));
        case Op::Mul: return static_cast<T>(static_cast<U>(a) * static_cast<U>(b));
        default:
            if (b == 0) {
                Error_RuntimeError("DoDiv :: Divide by zero");
                return a;
            }
            if (b == -1) return static_cast<T>(U(0) - static_cast<U>(a));
            return a / b;
    }
}

// The kind-wise rule on a copy of the left operand; the result keeps the
// left operand's kind and flags.
void KindWise(TypedValue& result, const TypedValue& left, const TypedValue& right, Op op) {
    TypedValue t = TypedValue_Undefined();
    t.Assign(left);
    switch (t.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: t.real = ApplyReal(op, t.real, TypedValue_ToReal(right)); break;
        case VALUE_INT32: t.i32 = ApplyInteger<int32_t>(op, t.i32, TypedValue_ToInt32(right)); break;
        case VALUE_INT64: t.i64 = ApplyInteger<int64_t>(op, t.i64, TypedValue_ToInt64(right)); break;
        default: TypedValue_RaiseTypeError(OpText(op), t, right); break;
    }
    result.Assign(t);
    TypedValue_Release(t);
}

// Number addition: a plain number added to a copy of the left operand.
// An int operand is added as it is; a double or float is truncated toward
// zero to the left operand's integer width first.
void AddNumber(TypedValue& result, const TypedValue& left, double number, bool isInt) {
    TypedValue t = TypedValue_Undefined();
    t.Assign(left);
    switch (t.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: t.real += number; break;
        case VALUE_INT32:
            t.i32 = ApplyInteger<int32_t>(Op::Add, t.i32, isInt ? static_cast<int32_t>(number) : Real_ToInt32(number));
            break;
        case VALUE_INT64:
            t.i64 = ApplyInteger<int64_t>(Op::Add, t.i64, isInt ? static_cast<int64_t>(number) : Real_ToInt64(number));
            break;
        case VALUE_STRING: Error_RuntimeError("unable to add a number to string"); break;
        default: break;
    }
    result.Assign(t);
    TypedValue_Release(t);
}

// The text of a string operand; anything else (or a string without holder)
// counts as no text when strings are joined.
const char* JoinText(const TypedValue& v) { return v.Kind() == VALUE_STRING && v.str ? v.str->text : nullptr; }

// s += text on a string that alone holds its text: the text grows in its own
// block, which gets room to spare when it must move (capacity doubles), so a
// run of appends costs the bytes appended rather than the bytes held. Answers
// false (nothing done) when the holder is shared or there is nothing to join to.
bool AppendInPlace(TypedValue& value, const char* text) {
    RefString* holder = value.str;
    if (holder == nullptr || holder->refCount != 1 || holder->text == nullptr || text == nullptr) return false;
    char* old = holder->text;
    // Holders are made from terminated texts, so the length field ends the text.
    const size_t length = holder->length >= 0 && old[holder->length] == '\0' ? static_cast<size_t>(holder->length)
                                                                             : std::strlen(old);
    const size_t added = std::strlen(text);
    // A join past the bound of a text is left to the plain join, which reports it.
    if (!Text_Within(length + added)) return false;
    const size_t needed = length + added + 1;
    char* block = old;
    if (!MemoryManager::Extend(old, needed)) {
        const size_t grown = std::min(std::max(needed, MemoryManager::BlockSize(old) * 2), Text_Limit() + 1);
        // The appended text may be this very text (s += s): keep its offset across the move.
        const bool inside = text >= old && text <= old + length;
        const size_t offset = inside ? static_cast<size_t>(text - old) : 0;
        // A new block without clearing: the text and its terminator fill what is read.
        block = static_cast<char*>(MEMORY_ALLOC(grown));
        std::memcpy(block, old, length);
        if (inside) text = block + offset;
    }
    std::memcpy(block + length, text, added);
    block[length + added] = '\0';
    if (block != old) MemoryManager::Free(old);
    holder->text = block;
    holder->length = static_cast<int32_t>(length + added);
    value.kind = VALUE_STRING;
    value.flags = 0;
    return true;
}

}  // namespace

void TypedValue_RaiseTypeError(const char* op, const TypedValue& left, const TypedValue& right) {
    TextBuilder lhs{nullptr, 0, 0};
    TextBuilder rhs{nullptr, 0, 0};
    TextBuffer_AppendValue(lhs, left);
    TextBuffer_AppendValue(rhs, right);
    Error_RuntimeError("invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op, lhs.text,
                       static_cast<int>(left.Kind()), rhs.text, static_cast<int>(right.Kind()));
    TextBuilder_Free(lhs);
    TextBuilder_Free(rhs);
}

// ---- In-place operators ------------------------------------------------------

bool TypedValue_AppendText(TypedValue& value, const char* text) {
    return value.Kind() == VALUE_STRING && AppendInPlace(value, text);
}

void TypedValue::AddAssign(const TypedValue& right) {
    switch (Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: real += TypedValue_ToReal(right); break;
        case VALUE_STRING: {
            // A number is never joined to text: texts with numbers in them are
            // built with string(). Any other part without text counts as empty.
            const uint32_t rightKind = right.Kind();
            if (rightKind == VALUE_REAL || rightKind == VALUE_INT32 || rightKind == VALUE_INT64 || rightKind == VALUE_BOOL) {
                Error_RuntimeError("unable to add a number to string");
                break;
            }
            if (AppendInPlace(*this, JoinText(right))) break;
            char* joined = String_Concat(JoinText(*this), JoinText(right));
            TypedValue_SetString(*this, joined);
            if (joined) MemoryManager::Free(joined);
            break;
        }
        case VALUE_INT32: i32 = ApplyInteger<int32_t>(Op::Add, i32, TypedValue_ToInt32(right)); break;
        case VALUE_INT64: i64 = ApplyInteger<int64_t>(Op::Add, i64, TypedValue_ToInt64(right)); break;
        default: TypedValue_RaiseTypeError("+=", *this, right); break;
    }
}

namespace {
void Step(TypedValue& value, TypedValue& result, int delta, const char* op) {
    result.Assign(value);
    switch (value.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: value.real += delta; break;
        case VALUE_INT32: value.i32 = ApplyInteger<int32_t>(Op::Add, value.i32, delta); break;
        case VALUE_INT64: value.i64 = ApplyInteger<int64_t>(Op::Add, value.i64, delta); break;
        default: TypedValue_RaiseTypeError(op, value, value); break;
    }
}
}  // namespace

void TypedValue::PostIncrement(TypedValue& result) { Step(*this, result, 1, "++"); }
void TypedValue::PostDecrement(TypedValue& result) { Step(*this, result, -1, "--"); }

TypedValue* TypedValue::ArrayRead(int32_t index) {
    if (Kind() != VALUE_ARRAY || !arr) {
        Error_RuntimeError("trying to index variable that is not an array");
        return this;
    }
    if (arr->owner == nullptr) arr->owner = this;
    int32_t row, column;
    ArrayIndex_Split(index, row, column);
    TypedValue_Reset(g_ArrayReadMissing);
    if (row < 0 || row >= arr->rowCount) {
        Error_RuntimeError("first index out of bounds request %d maximum size is %d", row, arr->rowCount);
        return &g_ArrayReadMissing;
    }
    const RefArrayRow& items = arr->rows[row];
    if (column < 0 || column >= items.length) {
        Error_RuntimeError("second index out of bounds request %d,%d maximum size is %d", row, column, items.length);
        return &g_ArrayReadMissing;
    }
    return &items.items[column];
}

// ---- Binary operators --------------------------------------------------------

void TypedValue_Add(TypedValue& result, const TypedValue& left, const TypedValue& right) {
    // `s = s + x` on a text only s holds: joining in place gives the value the
    // copy would, and a string built this way costs the bytes appended.
    if (&result == &left && left.Kind() == VALUE_STRING && left.str && left.str->refCount == 1) {
        result.AddAssign(right);
        return;
    }
    TypedValue t = TypedValue_Undefined();
    t.Assign(left);
    t.AddAssign(right);
    result.Assign(t);
    TypedValue_Release(t);
}
void TypedValue_Sub(TypedValue& r, const TypedValue& a, const TypedValue& b) { KindWise(r, a, b, Op::Sub); }
void TypedValue_Mul(TypedValue& r, const TypedValue& a, const TypedValue& b) { KindWise(r, a, b, Op::Mul); }
void TypedValue_Div(TypedValue& r, const TypedValue& a, const TypedValue& b) { KindWise(r, a, b, Op::Div); }

void TypedValue_AddInt(TypedValue& r, const TypedValue& a, int32_t n) { AddNumber(r, a, n, true); }
void TypedValue_AddDouble(TypedValue& r, const TypedValue& a, double n) { AddNumber(r, a, n, false); }
void TypedValue_AddFloat(TypedValue& r, const TypedValue& a, float n) { AddNumber(r, a, n, false); }
void TypedValue_SubInt(TypedValue& r, const TypedValue& a, int32_t n) { KindWise(r, a, TypedValue_FromReal(n), Op::Sub); }
void TypedValue_SubDouble(TypedValue& r, const TypedValue& a, double n) { KindWise(r, a, TypedValue_FromReal(n), Op::Sub); }
void TypedValue_SubFloat(TypedValue& r, const TypedValue& a, float n) { KindWise(r, a, TypedValue_FromReal(n), Op::Sub); }
void TypedValue_MulInt(TypedValue& r, const TypedValue& a, int32_t n) { KindWise(r, a, TypedValue_FromReal(n), Op::Mul); }
void TypedValue_MulDouble(TypedValue& r, const TypedValue& a, double n) { KindWise(r, a, TypedValue_FromReal(n), Op::Mul); }
void TypedValue_DivDouble(TypedValue& r, const TypedValue& a, double n) { KindWise(r, a, TypedValue_FromReal(n), Op::Div); }

void Int_AddTypedValue(TypedValue& result, int32_t left, const TypedValue& right) {
    TypedValue t = TypedValue_FromReal(left);
    t.AddAssign(right);
    result.Assign(t);
}
void Int_SubTypedValue(TypedValue& r, int32_t a, const TypedValue& b) { TypedValue_SetReal(r, a - TypedValue_ToReal(b)); }
void Int_MulTypedValue(TypedValue& r, int32_t a, const TypedValue& b) { TypedValue_SetReal(r, a * TypedValue_ToReal(b)); }
void Double_SubTypedValue(TypedValue& r, double a, const TypedValue& b) { TypedValue_SetReal(r, a - TypedValue_ToReal(b)); }
void Double_DivTypedValue(TypedValue& r, double a, const TypedValue& b) { TypedValue_SetReal(r, a / TypedValue_ToReal(b)); }
void Double_MulTypedValue(TypedValue& r, double a, const TypedValue& b) { TypedValue_SetReal(r, a * TypedValue_ToReal(b)); }

void TypedValue_IntDiv(TypedValue& result, const TypedValue& left, const TypedValue& right) {
    const int64_t a = TypedValue_ToInt64(left);
    const int64_t b = TypedValue_ToInt64(right);
    int64_t q = 0;
    if (b == 0) Error_RuntimeError("DoDiv :: Divide by zero");
    else q = ApplyInteger<int64_t>(Op::Div, a, b);
    TypedValue_SetReal(result, static_cast<double>(q));
}
