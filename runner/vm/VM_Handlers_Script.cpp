// Script mode of the value handlers: code of the script object model asks,
// through the instruction's mode field, for the ECMAScript 5 meaning of an
// operator. Operands are read as values, converted by the language's rules
// and the result is a value (a bool item for comparisons and the logical
// not). Conversions of primitive values are made here; an object is turned
// into a primitive by the script object model (F_JS_ToPrimitive), and a
// thrown error goes through the model's seam (VM_ThrowTypeError and
// VM_ThrowReferenceError).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "core/NumberParse.h"
#include "core/RealText.h"
#include "core/TypedValue.h"
#include "world/Instance_Base.h"
#include "world/Variable_List.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Format.h"
#include "vm/VM_ScriptObject.h"
#include "vm/VM_Stack.h"
#include "vm/VM_Throw.h"
#include "vm/JS_Convert.h"
#include "vm/JS_Object.h"

namespace vm {

// Decides from opcode and mode whether an instruction takes its script meaning, and carries out
// that meaning for arithmetic, bit, unary, conversion and comparison instructions. Each handler
// reads its operands in place, the right one at sp and the left one behind it, and rejects an
// unset operand with a ReferenceError before converting anything. The conversion helpers return a
// code, 0 for success, which Converted turns into a thrown error. The stack items are released
// after the result is known, and the result is then pushed from the end of the operands. A null
// return tells the caller that an error was raised and the operands are still in place.
bool VM_IsScriptMode(uint32_t word) {
    const uint32_t op = Word_Opcode(word), mode = Word_Mode(word);
    switch (op) {
        case OP_MUL: case OP_DIV: case OP_MOD: case OP_SUB: return mode == 1;
        // These three have two script forms each. Mode 1 is the adding or joining +, the negation
        // and the logical not; mode 2 is a purely numeric +, a conversion to a number without
        // negation, and the bitwise not.
        case OP_ADD: case OP_NEG: case OP_NOT: return mode == 1 || mode == 2;
        case OP_AND: case OP_OR: case OP_XOR: case OP_SHL: case OP_SHR: return mode != 0;
        // VM_ScriptSet divides these modes further: 7 to 10 order two values, 11 is the in test,
        // 12 and 13 are loose equality, and the rest are strict equality.
        case OP_SET: return mode >= 7;
        case OP_CONV: return (mode & 3) != 0;
        default: return false;
    }
}

namespace {

// The one failure code that leaves the raising to the caller: Converted answers it with a
// TypeError carrying the operator's own text.
constexpr int CODE_NO_CONVERSION = 1;

bool IsUnset(const TypedValue& v) { return v.Kind() == VALUE_UNSET; }

double NaNValue() {
    // The NaN the script operators store: every bit set but the sign bit.
    const uint64_t bits = 0x7fffffffffffffffull;
    double d;
    // Copying the bytes keeps the exact bit pattern, with no arithmetic or pointer cast in
    // between.
    std::memcpy(&d, &bits, 8);
    return d;
}

// A primitive copy of the value (a new reference for strings); objects go
// through the model.
int ToPrimitive(TypedValue& out, const TypedValue& v) {
    // Callers hand in fresh locals, so out is put into a defined state first; they free it
    // afterwards on the failure path too.
    TypedValue_Reset(out);
    if (v.Kind() == VALUE_OBJECT)
        return F_JS_ToPrimitive(out, v, JS_HINT_NONE);
    out.Assign(v);
    return 0;
}

int ToNumber(double& out, const TypedValue& v) {
    TypedValue r;
    TypedValue_Reset(r);
    const int code = JS_ToNumber(r, v);
    // The number is written even when the code is not 0, so a caller has to check the code before
    // relying on it.
    out = r.real;
    return code;
}

std::string NumberText(double d) {
    char buffer[64];
    // Negative zero also compares equal to 0, so both zeros give "0" and no sign reaches the text.
    if (d == 0) return "0";
    Real_ToShortestText(buffer, &d, 0, sizeof buffer);
    return buffer;
}

int ToText(std::string& out, const TypedValue& v) {
    switch (v.Kind()) {
        case VALUE_STRING: out = TypedValue_StringText(v) ? TypedValue_StringText(v) : ""; return 0;
        case VALUE_REAL: out = NumberText(v.real); return 0;
        case VALUE_INT32: out = NumberText(v.i32); return 0;
        // The integer passes through a double, as script numbers do, so beyond 2^53 neighbours
        // merge: 9007199254740993 is written from 9007199254740992.
        case VALUE_INT64: out = NumberText(static_cast<double>(v.i64)); return 0;
        case VALUE_BOOL: out = v.real != 0 ? "true" : "false"; return 0;
        case VALUE_UNDEFINED: out = "undefined"; return 0;
        case VALUE_NULL: out = "null"; return 0;
        case VALUE_OBJECT: {
            TypedValue primitive;
            const int code = ToPrimitive(primitive, v);
            // A failure code from the model is passed on unchanged. If the model answers with
            // another object, the conversion ends here, so the recursion goes at most one level
            // deep. The text is copied into out before the primitive is freed.
            const int answer = code != 0 ? code : primitive.Kind() == VALUE_OBJECT ? CODE_NO_CONVERSION : ToText(out, primitive);
            TypedValue_Free(primitive);
            return answer;
        }
        default: return CODE_NO_CONVERSION;
    }
}

// Calls no script code and cannot fail, which is why it returns no code. Undefined, null and unset
// fall to the default and are false.
bool ToBoolean(const TypedValue& v) {
    switch (v.Kind()) {
        // A bool keeps its state in the real field, so both kinds share one test. NaN differs from
        // 0 and needs its own check to come out false.
        case VALUE_REAL: case VALUE_BOOL: return v.real != 0 && !std::isnan(v.real);
        case VALUE_INT32: return v.i32 != 0;
        case VALUE_INT64: return v.i64 != 0;
        // A string counts by being non-empty, not by its content, so "0" and "false" are both
        // true.
        case VALUE_STRING: return TypedValue_StringText(v) != nullptr && *TypedValue_StringText(v) != '\0';
        case VALUE_OBJECT: case VALUE_PTR: case VALUE_ARRAY: return true;
        default: return false;
    }
}

// ECMAScript ToUint32 of a number; ToInt32 reads the same bits signed.
uint32_t Wrap32(double d) {
    // NaN and the infinities have no remainder to take and become 0, which also keeps them away
    // from the integer cast below.
    if (!std::isfinite(d)) return 0;
    // fmod keeps the sign of the dividend, so a negative remainder is lifted by 2^32 afterwards.
    // For example -1 stays -1 here and becomes 4294967295, which reads as -1 when signed, while
    // 4294967298.7 is cut to 4294967298 and becomes 2.
    const double m = std::fmod(std::trunc(d), 4294967296.0);
    return static_cast<uint32_t>(static_cast<int64_t>(m < 0 ? m + 4294967296.0 : m));
}

int ToUint32(uint32_t& out, const TypedValue& v) {
    double d;
    const int code = ToNumber(d, v);
    out = Wrap32(d);
    return code;
}

bool IsNumberKind(uint32_t k) { return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64; }

// x < y: 1 true, 0 false, -1 undefined (a NaN took part); the code in `code`.
int LessThan(const TypedValue& x, const TypedValue& y, bool leftFirst, int& code) {
    TypedValue px, py;
    // Both are freed at the end even if the first conversion fails and the second never runs, so
    // both need a defined state from the start.
    TypedValue_Reset(px);
    TypedValue_Reset(py);
    code = leftFirst ? ToPrimitive(px, x) : ToPrimitive(py, y);
    if (code == 0) code = leftFirst ? ToPrimitive(py, y) : ToPrimitive(px, x);
    int answer = 0;
    if (code == 0) {
        // Text order applies when both sides are strings; otherwise both become numbers. Thus "10"
        // is less than "9" because '1' sorts before '9', while "10" against the number 9 compares
        // 10 with 9 and is not less.
        if (px.Kind() == VALUE_STRING && py.Kind() == VALUE_STRING) {
            const char* a = TypedValue_StringText(px) ? TypedValue_StringText(px) : "";
            const char* b = TypedValue_StringText(py) ? TypedValue_StringText(py) : "";
            answer = std::strcmp(a, b) < 0 ? 1 : 0;
        } else {
            double a = 0, b = 0;
            code = ToNumber(a, px);
            if (code == 0) code = ToNumber(b, py);
            answer = (std::isnan(a) || std::isnan(b)) ? -1 : a < b ? 1 : 0;
        }
    }
    TypedValue_Free(px);
    TypedValue_Free(py);
    return answer;
}

bool StrictEquals(const TypedValue& x, const TypedValue& y) {
    const uint32_t kx = x.Kind(), ky = y.Kind();
    // The number kinds count as one type, so an int32 3 strictly equals a real 3.0. The codes are
    // not looked at because both sides are numbers already. NaN equals nothing, itself included,
    // through the plain comparison of doubles.
    if (IsNumberKind(kx) && IsNumberKind(ky)) {
        double a, b;
        ToNumber(a, x);
        ToNumber(b, y);
        return a == b;
    }
    // No coercion takes place: a bool is not a number kind, so true and 1 differ here although
    // AbstractEquals finds them equal.
    if (kx != ky) return false;
    switch (kx) {
        case VALUE_UNDEFINED: case VALUE_NULL: return true;
        case VALUE_BOOL: return x.real == y.real;
        case VALUE_STRING: {
            const char* a = TypedValue_StringText(x) ? TypedValue_StringText(x) : "";
            const char* b = TypedValue_StringText(y) ? TypedValue_StringText(y) : "";
            return std::strcmp(a, b) == 0;
        }
        // The remaining kinds compare by identity: two objects with the same content are different
        // unless they are the same object.
        default: return x.ptr == y.ptr;
    }
}

// x == y with the language's coercions.
int AbstractEquals(const TypedValue& x, const TypedValue& y, bool& equal) {
    const uint32_t kx = x.Kind(), ky = y.Kind();
    const bool nx = kx == VALUE_UNDEFINED || kx == VALUE_NULL, ny = ky == VALUE_UNDEFINED || ky == VALUE_NULL;
    // Undefined and null equal each other and themselves and nothing else. Settling this first
    // means an object compared with null is never asked for a primitive.
    if (nx || ny) {
        equal = nx && ny;
        return 0;
    }
    // Operands of like kind need no coercion, so two objects are compared by identity and neither
    // is converted.
    if (kx == ky || (IsNumberKind(kx) && IsNumberKind(ky))) {
        equal = StrictEquals(x, y);
        return 0;
    }
    // Exactly one side is an object here, since two objects were settled above. Its primitive
    // takes its place, on the same side, and the comparison starts again; p is no object then, so
    // this does not repeat.
    if (kx == VALUE_OBJECT || ky == VALUE_OBJECT) {
        TypedValue p;
        const int code = ToPrimitive(p, kx == VALUE_OBJECT ? x : y);
        if (code == 0) {
            if (p.Kind() == VALUE_OBJECT) equal = false;
            else AbstractEquals(kx == VALUE_OBJECT ? p : x, kx == VALUE_OBJECT ? y : p, equal);
        }
        TypedValue_Free(p);
        return code;
    }
    // Numbers, strings and bools meet as numbers.
    double a, b;
    int code = ToNumber(a, x);
    if (code == 0) code = ToNumber(b, y);
    // For example true against 1 compares 1 with 1 and is equal. A NaN on either side gives false.
    equal = code == 0 && a == b;
    return code;
}

// The texts of one operator's errors.
struct BinaryTexts {
    const char* unsetLeft;
    const char* unsetRight;
    const char* left;   // TypeError: left operand without a number
    const char* right;
};

// Never returns null, because every opcode without a case of its own gets the texts of shr;
// VM_ScriptBinary dereferences the result without a test. The tables are static, so the pointer
// outlives the call.
const BinaryTexts* TextsOf(uint32_t op, uint32_t mode) {
    static const BinaryTexts add1 = {"could not find variable before '+' operator", "could not find variable after '+' operator",
                                     "Could not convert left-hand-side of add operator to a number",
                                     "Could not convert right-hand-side of add operator to a number"};
    static const BinaryTexts add2 = {"could not find variable before '+'", "could not find variable after '+'",
                                     "Could not convert left-hand-side of add operator to a number # 2",
                                     "Could not convert right-hand-side of add operator to a number # 2"};
    static const BinaryTexts sub = {"could not find variable before '-'", "could not find variable after '-'",
                                    "Could not convert left-hand-side of subtraction operator to a number",
                                    "Could not convert right-hand-side of subtraction operator to a number"};
    static const BinaryTexts mul = {"could not find lhs variable on multiply", "could not find lhs variable on multiply",
                                    "Could not convert left-hand-side of '*' operator to a number",
                                    "Could not convert right-hand-side of '*' operator to a number"};
    static const BinaryTexts div = {"could not find lhs variable on div", "could not find lhs variable on div",
                                    "Could not convert left-hand-side of '/' operator to a number",
                                    "Could not convert right-hand-side of '/' operator to a number"};
    static const BinaryTexts mod = {"could not find lhs variable on mod", "could not find lhs variable on mod",
                                    "Could not convert left-hand-side of '%' operator to a number",
                                    "Could not convert right-hand-side of '%' operator to a number"};
    static const BinaryTexts bitAnd = {"could not find variable before '&'", "could not find variable after '&'",
                                       "Could not convert left-hand-side of '&' operator to a number",
                                       "Could not convert right-hand-side of '&' operator to a number"};
    static const BinaryTexts bitOr = {"could not find variable before '|'", "could not find variable after '|'",
                                      "DoOr - could not convert lhs expr to a number",
                                      "DoOr - could not convert rhs expr to a number"};
    static const BinaryTexts bitXor = {"could not find variable before '^'", "could not find variable after '^'",
                                       "DoXor - could not convert lhs expr to a number",
                                       "DoXor - could not convert rhs expr to a number"};
    static const BinaryTexts shl = {"could not find variable before '<<'", "could not find variable after '<<'",
                                    "Could not convert left-hand-side of '<<' operator to a number",
                                    "Could not convert right-hand-side of '<<' operator to a number"};
    static const BinaryTexts shr = {"could not find variable before '>>'", "could not find variable after '>>'",
                                    "Could not convert left-hand-side of '>>' operator to a number",
                                    "Could not convert right-hand-side of '>>' operator to a number"};
    switch (op) {
        case OP_ADD: return mode == 2 ? &add2 : &add1;
        case OP_SUB: return &sub;
        case OP_MUL: return &mul;
        case OP_DIV: return &div;
        case OP_MOD: return &mod;
        case OP_AND: return &bitAnd;
        case OP_OR: return &bitOr;
        case OP_XOR: return &bitXor;
        case OP_SHL: return &shl;
        default: return &shr;
    }
}

// A thrown error: the run stops with the operands still on the stack, which
// the loop then releases.
uint8_t* Thrown() { return nullptr; }

// The result has to be complete before this call, since releasing the items may drop the last
// reference to a string or object that the operands still point to. The left item is found by
// stepping over the right one, so the types must be given in stack order. Pushing at end, past
// both items, makes the result take their place.
uint8_t* Finish(uint32_t rightType, uint32_t leftType, uint8_t* sp, uint8_t* end, const TypedValue& result) {
    VM_ReleaseItem(rightType, sp);
    VM_ReleaseItem(leftType, sp + VM_ItemSize(rightType));
    return PushValue(end, result);
}

uint8_t* FinishBool(uint32_t rightType, uint32_t leftType, uint8_t* sp, uint8_t* end, bool value) {
    VM_ReleaseItem(rightType, sp);
    VM_ReleaseItem(leftType, sp + VM_ItemSize(rightType));
    return PushInt32(end, value ? 1 : 0);
}

// A conversion's code: 0 goes on, 1 throws the TypeError, others were thrown already.
bool Converted(VMState& s, int code, const char* text) {
    if (code == 0) return true;
    if (code == CODE_NO_CONVERSION) VM_ThrowTypeError(s, text);
    else if (!VM_ThrowPending()) VM_Error(s, "%s", text);
    return false;
}

}  // namespace

// The text of a value as the language writes it (0), or the code of a failed conversion.
int VM_ScriptToText(std::string& out, const TypedValue& value) { return ToText(out, value); }

uint8_t* VM_ScriptBinary(uint32_t word, uint8_t* sp, VMState& s) {
    const uint32_t op = Word_Opcode(word), mode = Word_Mode(word), tr = Word_Type1(word), tl = Word_Type2(word);
    TypedValue right, left;
    right.flags = left.flags = 0;
    right.kind = left.kind = VALUE_UNDEFINED;
    // Each read returns the address behind the item it read, which gives the place of the left
    // operand and then the end of both.
    uint8_t* leftAt = const_cast<uint8_t*>(VM_PushAsValue(right, tr, sp));
    uint8_t* end = const_cast<uint8_t*>(VM_PushAsValue(left, tl, leftAt));
    const BinaryTexts& texts = *TextsOf(op, mode);
    // The left operand is tested first, so when both are unset the error names the left one.
    if (IsUnset(left)) return VM_ThrowReferenceError(s, texts.unsetLeft), Thrown();
    if (IsUnset(right)) return VM_ThrowReferenceError(s, texts.unsetRight), Thrown();
    // The choice between joining and adding is made after both sides are primitives, because an
    // object may turn into a string. "1" + 2 joins to "12", while 1 + 2 adds to 3. Mode 2 skips
    // this and goes to the numeric path at the bottom.
    if (op == OP_ADD && mode == 1) {
        TypedValue pl, pr;
        int code = ToPrimitive(pl, left);
        if (!Converted(s, code, "Could not convert left-hand-side of add operator to a primitive")) return TypedValue_Free(pl), Thrown();
        code = ToPrimitive(pr, right);
        if (!Converted(s, code, "Could not convert right-hand-side of add operator to a primitive")) {
            TypedValue_Free(pl);
            TypedValue_Free(pr);
            return Thrown();
        }
        TypedValue result;
        bool ok = true;
        if (pl.Kind() == VALUE_STRING || pr.Kind() == VALUE_STRING) {
            std::string a, b;
            // The && stops after a failed left side, so the right one is not converted once an
            // error has been raised.
            ok = Converted(s, ToText(a, pl), "Could not convert left-hand-side of add operator to a string") &&
                 Converted(s, ToText(b, pr), "Could not convert right-hand-side of add operator to a string");
            TypedValue_Reset(result);
            if (ok) TypedValue_SetString(result, (a + b).c_str());
        } else {
            double a = 0, b = 0;
            ok = Converted(s, ToNumber(a, pl), texts.left) && Converted(s, ToNumber(b, pr), texts.right);
            result = TypedValue_FromReal(a + b);
        }
        // The primitives are freed before ok is tested, so the failing and the succeeding path
        // both give them up.
        TypedValue_Free(pl);
        TypedValue_Free(pr);
        if (!ok) return Thrown();
        return Finish(tr, tl, sp, end, result);
    }
    if (op == OP_AND || op == OP_OR || op == OP_XOR || op == OP_SHL || op == OP_SHR) {
        uint32_t l, r;
        // l and r are read only after both conversions have succeeded.
        if (!Converted(s, ToUint32(l, left), texts.left) || !Converted(s, ToUint32(r, right), texts.right)) return Thrown();
        const bool logical = (word & 0x8000) != 0;  // the unsigned flag of shr
        double result;
        switch (op) {
            case OP_AND: result = static_cast<int32_t>(l & r); break;
            // The unsigned bits are read back as signed: 0x80000000 | 0 gives -2147483648.
            case OP_OR: result = static_cast<int32_t>(l | r); break;
            case OP_XOR: result = static_cast<int32_t>(l ^ r); break;
            // The count is taken modulo 32, as a shift by 32 or more is undefined in C++: 1 << 33
            // shifts by 1 and gives 2. Shifting the unsigned form keeps bits that reach the sign
            // position well defined.
            case OP_SHL: result = static_cast<int32_t>(l << (r & 31)); break;
            default:
                // The signed form copies the sign bit in and the logical one fills with zeros. For
                // -8 shifted by 1 that is -4 against 2147483644; the logical result stays
                // unsigned, so it is not cast to int32.
                result = logical ? static_cast<double>(l >> (r & 31)) : static_cast<double>(static_cast<int32_t>(l) >> (r & 31));
                break;
        }
        return Finish(tr, tl, sp, end, TypedValue_FromReal(result));
    }
    double a = 0, b = 0;
    if (!Converted(s, ToNumber(a, left), texts.left) || !Converted(s, ToNumber(b, right), texts.right)) return Thrown();
    double result;
    switch (op) {
        case OP_ADD: result = a + b; break;
        case OP_SUB: result = a - b; break;
        case OP_MUL: result = a * b; break;
        // Division by zero is no error: doubles give an infinity for 1 / 0 and NaN for 0 / 0.
        case OP_DIV: result = a / b; break;
        default:
            // The test for a zero divisor has to stand before the one for a zero dividend, so that
            // 0 % 0 is NaN and not 0. An infinite divisor leaves a as it is, and a zero dividend
            // keeps its sign. Otherwise the sign follows the dividend: -5 % 3 is -2 and 5 % -3 is
            // 2.
            if (std::isnan(a) || std::isnan(b) || std::isinf(a) || b == 0) result = NaNValue();
            else if (std::isinf(b) || a == 0) result = a;
            else result = std::fmod(a, b);
            break;
    }
    return Finish(tr, tl, sp, end, TypedValue_FromReal(result));
}

uint8_t* VM_ScriptUnary(uint32_t word, uint8_t* sp, VMState& s) {
    const uint32_t op = Word_Opcode(word), mode = Word_Mode(word), t = Word_Type1(word);
    TypedValue v;
    v.flags = 0;
    v.kind = VALUE_UNDEFINED;
    uint8_t* end = const_cast<uint8_t*>(VM_PushAsValue(v, t, sp));
    if (op == OP_NOT && mode == 1) {
        if (IsUnset(v)) return VM_ThrowReferenceError(s, "could not find lhs variable in logical not"), Thrown();
        // Computed before the release, since the string the value refers to may not outlive its
        // stack item.
        const bool result = !ToBoolean(v);
        VM_ReleaseItem(t, sp);
        return PushInt32(end, result ? 1 : 0);
    }
    if (op == OP_NOT) {
        if (IsUnset(v)) return VM_ThrowReferenceError(s, "could not find lhs variable in binary not"), Thrown();
        uint32_t bits;
        if (!Converted(s, ToUint32(bits, v), "Unary ~ could not convert expr to a number")) return Thrown();
        VM_ReleaseItem(t, sp);
        // The flipped bits are read as signed: for 5 they are 0xFFFFFFFA, which is -6. NaN wraps
        // to 0 and so gives -1.
        return PushValue(end, TypedValue_FromReal(static_cast<int32_t>(~bits)));
    }
    if (IsUnset(v))
        return VM_ThrowReferenceError(s, mode == 1 ? "could not find lhs variable in unary-" : "could not find lhs variable in unary - #2"),
               Thrown();
    double d;
    if (!Converted(s, ToNumber(d, v), "Unary - could not convert expr to a number")) return Thrown();
    // Negating a NaN would flip its sign bit, so the fixed pattern is stored instead. Zero becomes
    // negative zero. In mode 2 the converted number is pushed unchanged.
    if (mode == 1) d = std::isnan(d) ? NaNValue() : -d;
    VM_ReleaseItem(t, sp);
    return PushValue(end, TypedValue_FromReal(d));
}

uint8_t* VM_ScriptConv(uint32_t word, uint8_t* sp, VMState& s) {
    const uint32_t t = Word_Type1(word), mode = Word_Mode(word);
    TypedValue v;
    v.flags = 0;
    v.kind = VALUE_UNDEFINED;
    uint8_t* end = const_cast<uint8_t*>(VM_PushAsValue(v, t, sp));
    if (IsUnset(v)) return VM_ThrowReferenceError(s, "could not find lhs variable on conv"), Thrown();
    // The low bit asks for a bool and wins if both low bits are set; without it the value is
    // converted to a number.
    if (mode & 1) {
        const bool result = ToBoolean(v);
        VM_ReleaseItem(t, sp);
        return PushInt32(end, result ? 1 : 0);
    }
    double d;
    if (!Converted(s, ToNumber(d, v), "DoConv - could not convert expr to a number")) return Thrown();
    VM_ReleaseItem(t, sp);
    return PushValue(end, TypedValue_FromReal(d));
}

// Reads the comparison from the mode field. All forms share the operand layout of VM_ScriptBinary
// and end in FinishBool with a truth value; a conversion that throws leaves the operands on the
// stack.
uint8_t* VM_ScriptSet(uint32_t word, uint8_t* sp, VMState& s) {
    const uint32_t code = Word_Mode(word), tr = Word_Type1(word), tl = Word_Type2(word);
    TypedValue right, left;
    right.flags = left.flags = 0;
    right.kind = left.kind = VALUE_UNDEFINED;
    uint8_t* leftAt = const_cast<uint8_t*>(VM_PushAsValue(right, tr, sp));
    uint8_t* end = const_cast<uint8_t*>(VM_PushAsValue(left, tl, leftAt));
    if (code <= 10) {
        if (IsUnset(left) || IsUnset(right)) return VM_ThrowReferenceError(s, "could not find lhs variable on assignment"), Thrown();
        int thrown = 0;
        // One less-than serves four operators. Modes 7 and 10 ask left < right; 8 and 9 ask right
        // < left with the operands swapped, and false keeps the left one converted first.
        const int less = (code == 7 || code == 10) ? LessThan(left, right, true, thrown) : LessThan(right, left, false, thrown);
        if (thrown != 0) return Converted(s, thrown, "comparison could not convert its operands"), Thrown();
        // Modes 7 and 8 take the answer as it is, giving < and >; 9 and 10 take its opposite,
        // giving <= and >=. For 3 <= 3, mode 9 asks 3 < 3, gets 0 and yields true. A NaN answers
        // -1, which makes all four false and not just the first two.
        const bool result = less >= 0 && ((code == 7 || code == 8) ? less == 1 : less == 0);
        return FinishBool(tr, tl, sp, end, result);
    }
    if (code == 11) {
        if (IsUnset(left)) return VM_ThrowReferenceError(s, "could not find variable before 'in'"), Thrown();
        if (IsUnset(right)) return VM_ThrowReferenceError(s, "could not find variable after 'in'"), Thrown();
        // Tested before the left side is turned into a name, so a wrong right side throws without
        // running the left object's conversion.
        if (right.Kind() != VALUE_OBJECT) return VM_ThrowTypeError(s, "right-hand side of in operator must be an object"), Thrown();
        std::string name;
        if (!Converted(s, ToText(name, left), "could not convert left-hand side of in operator to a string")) return Thrown();
        // Found as a read finds it: own or inherited, named or in a numbered
        // slot, an element of an Array, through the objects' own hooks.
        TypedValue found = JS_Unset();
        if (right.obj != nullptr) JS_GetProperty(right.obj, found, name.c_str());
        // A property that holds undefined still counts as present, because undefined and unset are
        // different kinds. A null object pointer skips the lookup and leaves found unset.
        const bool has = found.Kind() != VALUE_UNSET;
        TypedValue_Release(found);
        // The lookup's hooks may throw and no code is taken from the call, so the pending throw is
        // asked for. By then found has been released, on this path as well.
        if (VM_ThrowPending()) return Thrown();
        return FinishBool(tr, tl, sp, end, has);
    }
    if (code == 12 || code == 13) {
        if (IsUnset(left)) return VM_ThrowReferenceError(s, "could not find variable before comparison"), Thrown();
        if (IsUnset(right)) return VM_ThrowReferenceError(s, "could not find variable after comparison"), Thrown();
        bool equal = false;
        const int thrown = AbstractEquals(left, right, equal);
        // equal means something only when the code is 0, so the failure is handled before it is
        // read or inverted.
        if (thrown != 0) return Converted(s, thrown, "comparison could not convert its operands"), Thrown();
        return FinishBool(tr, tl, sp, end, code == 12 ? equal : !equal);
    }
    if (IsUnset(left)) return VM_ThrowReferenceError(s, "could not find variable before '==='/'!=='"), Thrown();
    if (IsUnset(right)) return VM_ThrowReferenceError(s, "could not find variable after '==='/'!=='"), Thrown();
    // Strict comparison turns no object into a primitive, so there is no code to check. Mode 14
    // takes the answer and any higher mode its opposite.
    const bool equal = StrictEquals(left, right);
    return FinishBool(tr, tl, sp, end, code == 14 ? equal : !equal);
}

}  // namespace vm
