// The arithmetic, conversion, comparison and bitwise instructions over typed
// stack items. An operand held as a value (a variable item) takes the type of
// its value's kind; when either operand was a value the result is pushed as
// a value too. Handlers that fail leave their operands on the stack.
//
// The error texts name the handler and the operand (":1:" the right one on
// top, ":2:" the left one), each handler with its own wording: compiled
// games and their tools match on them.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "core/MathEpsilon.h"
#include "core/Text_Limit.h"
#include "core/TypedValue.h"
#include "vm/VM_RealMod.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Format.h"
#include "vm/VM_Throw.h"

namespace vm {

bool VM_IsScriptMode(uint32_t word);
uint8_t* VM_ScriptBinary(uint32_t word, uint8_t* sp, VMState& s);
uint8_t* VM_ScriptUnary(uint32_t word, uint8_t* sp, VMState& s);
uint8_t* VM_ScriptConv(uint32_t word, uint8_t* sp, VMState& s);
uint8_t* VM_ScriptSet(uint32_t word, uint8_t* sp, VMState& s);

uint32_t VM_BinaryResultType(uint32_t op, uint32_t left, uint32_t right) {
    if (op == OP_ADD && left == T_STRING && right == T_STRING) return T_STRING;
    if (op == OP_MUL && right == T_STRING && (left == T_DOUBLE || left == T_INT32)) return T_STRING;
    const bool bitwise = op == OP_AND || op == OP_OR || op == OP_XOR;
    if (bitwise && left == T_BOOL && right == T_BOOL) return T_BOOL;
    if ((op == OP_AND || op == OP_OR) &&
        ((left == T_DOUBLE && right == T_BOOL) || (left == T_BOOL && right == T_DOUBLE)))
        return T_DOUBLE;
    auto number = [](uint32_t t) { return t == T_DOUBLE || t == T_INT32 || t == T_INT64; };
    if (!number(left) || !number(right)) return T_NONE;
    if (left == T_DOUBLE || right == T_DOUBLE) return T_DOUBLE;
    if (left == T_INT64 || right == T_INT64) return T_INT64;
    return T_INT32;
}

namespace {

// One resolved operand.
struct Operand {
    uint32_t type;  // T_DOUBLE, T_FLOAT, T_INT32, T_INT64, T_BOOL, T_STRING, or T_UNDEFINED (comparisons)
    double d;
    int64_t l;
    RefString* s;
    bool fromValue;  // held by a variable item
    bool identity;   // (comparisons) an array, pointer or object: only its identity counts
};
constexpr uint32_t T_UNDEFINED = 15;

const char* const kNames[32] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "DoConv",
                                "DoMul", "DoDiv", "DoRem", "DoMod", "DoAdd", "DoSub", "DoAnd", "DoOr",
                                "DoXor", "DoNeg", "DoNot", "DoShl", "DoShr", "DoSet", nullptr, nullptr};

enum KindClass { K_ARRAY, K_POINTER, K_UNDEFINED, K_OTHER };

// The report of a value of a kind the handler takes no part in.
void KindError(VMState& st, uint32_t op, int side, KindClass k) {
    static const char* const plain[] = {"illegal array use", "illegal pointer use", "undefined value", "Malformed variable"};
    if (op == OP_MUL) {
        static const char* const right[] = {"illegal array use", "illegal pointer use", "undefined value", "Variable is malformed"};
        static const char* const left[] = {"Variable is malformed", "illegal pointer use", "undefined value", "Variable is malformed"};
        VM_Error(st, "%s", side == 1 ? right[k] : left[k]);
    } else if (op == OP_NOT) {
        VM_Error(st, "DoNot :: %s", k == K_ARRAY ? "illegal array use" : "Malformed variable");
    } else {
        const char* tag = (op == OP_SHL && side == 1) ? "::" : side == 1 ? ":1:" : ":2:";
        VM_Error(st, "%s %s %s", kNames[op], tag, plain[k]);
    }
}

// The report of a string in a handler that takes none.
void StringError(VMState& st, uint32_t op, int side, bool fromValue) {
    const char* sideTag = side == 1 ? ":1:" : ":2:";
    const char* tag = "::";
    switch (op) {
        case OP_DIV: case OP_REM: case OP_MOD: case OP_NEG: tag = fromValue && side == 1 ? ":1:" : "::"; break;
        case OP_AND: tag = fromValue ? sideTag : "::"; break;
        case OP_OR: tag = side == 2 || fromValue ? sideTag : "::"; break;
        case OP_XOR: case OP_SHR: tag = sideTag; break;
        case OP_SHL: tag = side == 2 ? ":2:" : "::"; break;
        default: break;  // DoSub, DoNot
    }
    VM_Error(st, "%s %s Execution Engine - Cannot operate on string type", kNames[op], tag);
}

void NoRule(VMState& st, uint32_t op) {
    if (op == OP_SUB) VM_Error(st, "DoSub:: Execution Error");
    else VM_Error(st, "%s :: Execution Error", kNames[op]);
}

KindClass ClassOf(uint32_t kind) {
    return kind == VALUE_ARRAY ? K_ARRAY : kind == VALUE_PTR ? K_POINTER : kind == VALUE_UNDEFINED ? K_UNDEFINED : K_OTHER;
}

// Reads the item of `type` at p for an arithmetic or bitwise handler; false
// (after the report) for a value of a kind that takes no part, or a string
// where the handler takes none.
bool Resolve(VMState& st, uint32_t op, int side, uint32_t type, const uint8_t* p, Operand& o) {
    o.fromValue = false;
    switch (type) {
        case T_DOUBLE: o.type = T_DOUBLE; std::memcpy(&o.d, p, 8); o.l = 0; break;
        case T_FLOAT: { float f; std::memcpy(&f, p, 4); o.type = T_FLOAT; o.d = f; o.l = 0; break; }
        case T_INT32: case T_BOOL: {
            int32_t i;
            std::memcpy(&i, p, 4);
            o.type = type;
            o.l = i;
            o.d = i;
            break;
        }
        case T_INT64: o.type = T_INT64; std::memcpy(&o.l, p, 8); o.d = static_cast<double>(o.l); break;
        case T_STRING: o.type = T_STRING; std::memcpy(&o.s, p, 8); break;
        case T_VAR: {
            TypedValue v;
            std::memcpy(&v, p, 16);
            o.fromValue = true;
            switch (v.Kind()) {
                case VALUE_REAL: case VALUE_BOOL: o.type = T_DOUBLE; o.d = v.real; o.l = 0; break;
                case VALUE_INT32: o.type = T_INT32; o.l = v.i32; o.d = v.i32; break;
                case VALUE_INT64: o.type = T_INT64; o.l = v.i64; o.d = static_cast<double>(v.i64); break;
                case VALUE_STRING: o.type = T_STRING; o.s = v.str; break;
                default: KindError(st, op, side, ClassOf(v.Kind())); return false;
            }
            break;
        }
        default: NoRule(st, op); return false;
    }
    if (o.type == T_STRING && op != OP_ADD && op != OP_MUL) {
        StringError(st, op, side, o.fromValue);
        return false;
    }
    return true;
}

const char* Text(RefString* s) { return s && s->text ? s->text : ""; }

// Integer conversion of a double, truncating; outside the range of int64 (or NaN) gives its minimum.
int64_t TruncateToInt64(double d) {
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}
int32_t TruncateToInt32(double d) {
    if (!(d >= -2147483648.0 && d < 2147483648.0)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(d);
}
int64_t Int64Of(const Operand& o) { return o.type == T_DOUBLE || o.type == T_FLOAT ? TruncateToInt64(o.d) : o.l; }
int32_t Wrap32(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// A result about to be written.
struct Result {
    uint32_t type;  // T_DOUBLE, T_FLOAT, T_INT32, T_INT64, T_BOOL or T_STRING
    double d = 0;
    int64_t l = 0;
    RefString* s = nullptr;
};

// Writes the result so that it ends at `end`; as a value when `asValue`. A
// bool result as a value keeps the kind bool.
uint8_t* Write(const Result& r, bool asValue, uint8_t* end) {
    if (asValue) {
        TypedValue v;
        v.flags = 0;
        switch (r.type) {
            case T_DOUBLE: case T_FLOAT: v.real = r.d; v.kind = VALUE_REAL; break;
            case T_INT32: v.i64 = 0; v.i32 = static_cast<int32_t>(r.l); v.kind = VALUE_INT32; break;
            case T_INT64: v.i64 = r.l; v.kind = VALUE_INT64; break;
            case T_BOOL: v.real = r.l ? 1.0 : 0.0; v.kind = VALUE_BOOL; break;
            default: v.str = r.s; v.kind = VALUE_STRING; break;
        }
        end -= 16;
        std::memcpy(end, &v, 16);
        return end;
    }
    end -= 8;
    std::memset(end, 0, 8);
    switch (r.type) {
        case T_DOUBLE: std::memcpy(end, &r.d, 8); break;
        case T_FLOAT: { const float f = static_cast<float>(r.d); std::memcpy(end, &f, 4); break; }
        case T_INT64: std::memcpy(end, &r.l, 8); break;
        case T_STRING: std::memcpy(end, &r.s, 8); break;
        default: { const int32_t i = static_cast<int32_t>(r.l); std::memcpy(end, &i, 4); }
    }
    return end;
}

// Whether the interpreter may make a text of `bytes` bytes: past the bound of
// a text, the operation's runtime error, reported with the code and line.
bool TextFits(VMState& st, size_t bytes, const char* op) {
    if (Text_Within(bytes)) [[likely]]
        return true;
    char message[256];
    Text_Describe(message, sizeof message, bytes, op);
    VM_Error(st, "%s", message);
    return false;
}

// A new string of a then b, copied once; nullptr after a report.
RefString* Concat(VMState& st, RefString* a, RefString* b) {
    const char* left = Text(a);
    const char* right = Text(b);
    const size_t la = std::strlen(left), lb = std::strlen(right);
    if (!TextFits(st, la + lb, "DoAdd")) return nullptr;
    RefString* r = new RefString();
    r->InitWithLength(la + lb);
    std::memcpy(r->text, left, la);
    std::memcpy(r->text + la, right, lb);
    return r;
}

// count times the piece's text (none for a count below 1), made by doubling
// what is made so far; nullptr after a report.
RefString* Repeat(VMState& st, int32_t count, RefString* piece) {
    const char* text = Text(piece);
    const size_t length = count > 0 ? std::strlen(text) : 0;
    const size_t total = Text_MulBytes(length, count > 0 ? static_cast<size_t>(count) : 0);
    if (!TextFits(st, total, "DoMul")) return nullptr;
    RefString* r = new RefString();
    r->InitWithLength(total);
    Text_FillRepeated(r->text, text, length, total);
    return r;
}

// The two-operand arithmetic rules; false after a report.
bool Arithmetic(VMState& st, uint32_t op, const Operand& L, const Operand& R, uint32_t type, Result& res) {
    res.type = type;
    if (type == T_STRING) {
        if (op == OP_ADD) {
            res.s = Concat(st, L.s, R.s);
            return res.s != nullptr;
        }
        const int32_t count = L.type == T_DOUBLE ? TruncateToInt32(L.d) : static_cast<int32_t>(L.l);
        res.s = Repeat(st, count, R.s);
        return res.s != nullptr;
    }
    const uint64_t a = static_cast<uint64_t>(L.l), b = static_cast<uint64_t>(R.l);
    auto integer = [&](uint64_t v) { res.l = type == T_INT32 ? Wrap32(v) : static_cast<int64_t>(v); };
    switch (op) {
        case OP_ADD: case OP_SUB: case OP_MUL:
            if (type == T_DOUBLE) res.d = op == OP_ADD ? L.d + R.d : op == OP_SUB ? L.d - R.d : L.d * R.d;
            else integer(op == OP_ADD ? a + b : op == OP_SUB ? a - b : a * b);
            return true;
        case OP_DIV:
            if (type == T_DOUBLE) {
                res.d = L.d / R.d;
                return true;
            }
            if (R.l == 0) break;
            // The quotient of the minimum by -1 wraps instead of trapping.
            integer(R.l == -1 ? 0 - a : static_cast<uint64_t>(L.l / R.l));
            return true;
        case OP_MOD:
            if (type == T_DOUBLE) {
                if (R.type == T_DOUBLE ? std::fabs(R.d) < 1e-10 : R.l == 0) break;
                res.d = VM_RealMod(L.d, R.d);
                return true;
            }
            if (R.l == 0) break;
            integer(R.l == -1 ? 0 : static_cast<uint64_t>(L.l % R.l));
            return true;
        default: {  // OP_REM: an integer quotient
            if (L.type == T_INT32 && R.type == T_DOUBLE) {
                const int32_t x = static_cast<int32_t>(L.l), y = TruncateToInt32(R.d);
                if (y == 0) break;
                res.d = y == -1 ? static_cast<double>(Wrap32(0 - static_cast<uint64_t>(x))) : static_cast<double>(x / y);
                return true;
            }
            const int64_t x = Int64Of(L), y = Int64Of(R);
            if (y == 0) break;
            const int64_t q = y == -1 ? static_cast<int64_t>(0 - static_cast<uint64_t>(x)) : x / y;
            if (type == T_DOUBLE) res.d = static_cast<double>(q);
            else integer(static_cast<uint64_t>(q));
            return true;
        }
    }
    VM_Error(st, "%s :: Divide by zero", kNames[op]);
    return false;
}

// And, or, xor and the two moves.
void Bitwise(uint32_t word, uint32_t op, const Operand& L, const Operand& R, uint32_t type, Result& res) {
    res.type = type;
    if (type == T_BOOL) {  // two bool items
        res.l = op == OP_AND ? (L.l == 1 && R.l == 1) : op == OP_OR ? (L.l == 1 || R.l == 1) : ((L.l != 0) != (R.l != 0));
        return;
    }
    if (L.type == T_BOOL || R.type == T_BOOL) {  // a double with a bool item
        const Operand& b = L.type == T_BOOL ? L : R;
        const int64_t x = TruncateToInt64((L.type == T_BOOL ? R : L).d);
        const int64_t y = op == OP_AND ? b.l : (b.l == 1 ? 1 : 0);
        res.d = static_cast<double>(op == OP_AND ? (x & y) : (x | y));
        return;
    }
    if (op == OP_SHL || op == OP_SHR) {
        const bool masked = op == OP_SHR && (word & 0x8000) != 0;  // the unsigned flag
        if (type == T_INT32 || (L.type == T_INT32 && R.type == T_DOUBLE)) {
            // 32-bit moves: the count modulo 32.
            const int32_t x = static_cast<int32_t>(L.l);
            const uint32_t c = static_cast<uint32_t>(Int64Of(R)) & 31;
            uint32_t v = op == OP_SHL ? static_cast<uint32_t>(x) << c : static_cast<uint32_t>(x >> c);
            if (masked) v &= 0x7fffffffu;
            if (type == T_INT32) res.l = static_cast<int32_t>(v);
            else res.d = op == OP_SHR ? static_cast<double>(v) : static_cast<double>(static_cast<int32_t>(v));
            return;
        }
        // 64-bit moves: the count's low 8 bits; 64 or more moves everything out.
        const int64_t x = Int64Of(L);
        const uint32_t c = static_cast<uint32_t>(Int64Of(R)) & 0xff;
        uint64_t v;
        if (op == OP_SHL) v = c >= 64 ? 0 : static_cast<uint64_t>(x) << c;
        else v = static_cast<uint64_t>(c >= 64 ? (x < 0 ? -1 : 0) : x >> c);
        if (masked) v &= 0x7fffffffffffffffull;
        if (type == T_DOUBLE) res.d = op == OP_SHR ? static_cast<double>(v) : static_cast<double>(static_cast<int64_t>(v));
        else res.l = static_cast<int64_t>(v);
        return;
    }
    const int64_t x = Int64Of(L), y = Int64Of(R);
    const int64_t v = op == OP_AND ? (x & y) : op == OP_OR ? (x | y) : (x ^ y);
    if (type == T_DOUBLE) res.d = static_cast<double>(v);
    else res.l = type == T_INT32 ? Wrap32(static_cast<uint64_t>(v)) : v;
}

}  // namespace

uint8_t* DoArith(uint32_t word, uint8_t* sp, const uint8_t*, VMState& st) {
    const uint32_t op = Word_Opcode(word), tr = Word_Type1(word), tl = Word_Type2(word);
    uint8_t* leftAt = sp + VM_ItemSize(tr);
    uint8_t* end = leftAt + VM_ItemSize(tl);
    if ((word & 0xf00) != 0 && VM_IsScriptMode(word)) return VM_ScriptBinary(word, sp, st);
    // The most frequent forms first: two real values, two int32 items, two doubles.
    if (tr == T_VAR && tl == T_VAR) {
        TypedValue* right = reinterpret_cast<TypedValue*>(sp);
        TypedValue* left = reinterpret_cast<TypedValue*>(leftAt);
        if (right->Kind() == VALUE_REAL && left->Kind() == VALUE_REAL) {
            double r;
            switch (op) {
                case OP_ADD: r = left->real + right->real; break;
                case OP_SUB: r = left->real - right->real; break;
                case OP_MUL: r = left->real * right->real; break;
                case OP_DIV: r = left->real / right->real; break;
                default: goto general;
            }
            *left = TypedValue_FromReal(r);
            return leftAt;
        }
    }
    if (tr == T_INT32 && tl == T_INT32 && op == OP_ADD) {
        int32_t a, b;
        std::memcpy(&a, leftAt, 4);
        std::memcpy(&b, sp, 4);
        int32_t r = static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
        std::memcpy(leftAt, &r, 4);
        return leftAt;
    }
    if (tr == T_DOUBLE && tl == T_DOUBLE && (op == OP_ADD || op == OP_SUB || op == OP_MUL)) {
        double a, b;
        std::memcpy(&a, leftAt, 8);
        std::memcpy(&b, sp, 8);
        double r = op == OP_ADD ? a + b : op == OP_SUB ? a - b : a * b;
        std::memcpy(leftAt, &r, 8);
        return leftAt;
    }
general:
    Operand R{}, L{};
    if (!Resolve(st, op, 1, tr, sp, R) || !Resolve(st, op, 2, tl, leftAt, L)) return nullptr;
    const uint32_t type = VM_BinaryResultType(op, L.type, R.type);
    if (type == T_NONE) {
        NoRule(st, op);
        return nullptr;
    }
    Result res;
    const bool bitwise = op == OP_AND || op == OP_OR || op == OP_XOR || op == OP_SHL || op == OP_SHR;
    if (bitwise) Bitwise(word, op, L, R, type, res);
    else if (!Arithmetic(st, op, L, R, type, res)) return nullptr;
    // The operands are consumed.
    VM_ReleaseItem(tr, sp);
    VM_ReleaseItem(tl, leftAt);
    return Write(res, tr == T_VAR || tl == T_VAR, end);
}

// neg and not change their operand in place.
uint8_t* DoUnary(uint32_t word, uint8_t* sp, const uint8_t*, VMState& st) {
    const uint32_t op = Word_Opcode(word), t = Word_Type1(word);
    if (VM_IsScriptMode(word)) return VM_ScriptUnary(word, sp, st);
    const bool neg = op == OP_NEG;
    switch (t) {
        case T_DOUBLE: {
            double d;
            std::memcpy(&d, sp, 8);
            d = neg ? -0.0 - d : static_cast<double>(~TruncateToInt64(d));
            std::memcpy(sp, &d, 8);
            return sp;
        }
        case T_FLOAT: {
            float f;
            std::memcpy(&f, sp, 4);
            f = neg ? -0.0f - f : static_cast<float>(~TruncateToInt32(f));
            std::memcpy(sp, &f, 4);
            return sp;
        }
        case T_INT32: case T_BOOL: {
            int32_t i;
            std::memcpy(&i, sp, 4);
            if (t == T_BOOL && !neg) i = i == 0 ? 1 : 0;  // a logical not
            else i = neg ? Wrap32(0 - static_cast<uint64_t>(static_cast<int64_t>(i))) : ~i;
            std::memcpy(sp, &i, 4);
            return sp;
        }
        case T_INT64: {
            int64_t l;
            std::memcpy(&l, sp, 8);
            l = neg ? static_cast<int64_t>(0 - static_cast<uint64_t>(l)) : ~l;
            std::memcpy(sp, &l, 8);
            return sp;
        }
        case T_STRING: StringError(st, op, 1, false); return nullptr;
        case T_VAR: {
            TypedValue* v = reinterpret_cast<TypedValue*>(sp);
            switch (v->Kind()) {
                case VALUE_REAL: case VALUE_BOOL:  // the kind stays
                    v->real = neg ? -v->real : static_cast<double>(~TruncateToInt64(v->real));
                    return sp;
                case VALUE_INT32: v->i32 = neg ? Wrap32(0 - static_cast<uint64_t>(static_cast<int64_t>(v->i32))) : ~v->i32; return sp;
                case VALUE_INT64: v->i64 = neg ? static_cast<int64_t>(0 - static_cast<uint64_t>(v->i64)) : ~v->i64; return sp;
                case VALUE_STRING: StringError(st, op, 1, true); return nullptr;
                default: KindError(st, op, 1, ClassOf(v->Kind())); return nullptr;
            }
        }
        default: return sp;  // a type without an item: nothing changes
    }
}

namespace {

// An operand of a typed comparison; false after the report.
bool ResolveCompared(VMState& st, int side, uint32_t type, const uint8_t* p, Operand& o) {
    if (type != T_VAR) {
        if (type == T_STRING) {
            o.type = T_STRING;
            std::memcpy(&o.s, p, 8);
            return true;
        }
        return Resolve(st, OP_SET, side, type, p, o);
    }
    TypedValue v;
    std::memcpy(&v, p, 16);
    switch (v.Kind()) {
        case VALUE_REAL: case VALUE_BOOL: o.type = T_DOUBLE; o.d = v.real; return true;
        case VALUE_STRING: o.type = T_STRING; o.s = v.str; return true;
        // Arrays, pointers and objects compare by the identity of what they refer to.
        case VALUE_INT32: o.type = T_INT32; o.l = v.i32; o.d = v.i32; return true;
        case VALUE_ARRAY: case VALUE_PTR: case VALUE_OBJECT:
            o.type = T_INT32;
            o.l = v.i32;
            o.d = v.i32;
            o.identity = true;
            return true;
        case VALUE_INT64: o.type = T_INT64; o.l = v.i64; o.d = static_cast<double>(v.i64); return true;
        case VALUE_UNDEFINED: o.type = T_UNDEFINED; o.l = v.i32; return true;
        default: VM_Error(st, "DoSet :%d: Malformed variable", side); return false;
    }
}

constexpr int UNORDERED = 2;
constexpr int NOT_A_NUMBER = 3;

int Sign(int64_t d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

// -1, 0 or 1, or UNORDERED (only "not equal" holds) or NOT_A_NUMBER (nothing holds).
int Compare(const Operand& L, const Operand& R) {
    const uint32_t l = L.type, r = R.type;
    // What an array, pointer or object refers to is equal or not; no order
    // between two of them is kept (it would follow where they were made).
    if ((L.identity || R.identity) && l == T_INT32 && r == T_INT32) return L.l == R.l ? 0 : UNORDERED;
    auto number = [](uint32_t t) { return t == T_DOUBLE || t == T_INT32 || t == T_INT64; };
    if (number(l) && number(r) && (l == T_DOUBLE || r == T_DOUBLE)) {
        const double d = L.d - R.d;
        if (std::isnan(d)) return NOT_A_NUMBER;
        return static_cast<int>(VM_CompareClass(d, g_MathEpsilon)) - 1;
    }
    const bool smallInts = (l == T_INT32 || l == T_BOOL) && (r == T_INT32 || r == T_BOOL);
    if (smallInts || (number(l) && number(r))) return L.l < R.l ? -1 : L.l > R.l ? 1 : 0;
    if ((l == T_DOUBLE && r == T_BOOL) || (l == T_BOOL && r == T_DOUBLE)) {
        // The difference, truncated to a 32-bit integer, against 0.
        return Sign(TruncateToInt32((l == T_BOOL ? static_cast<double>(L.l) : L.d) - (r == T_BOOL ? static_cast<double>(R.l) : R.d)));
    }
    if ((l == T_BOOL && r == T_STRING) || (l == T_STRING && r == T_BOOL)) {
        const int64_t a = l == T_BOOL ? L.l : (L.s != nullptr ? 1 : 0);
        const int64_t b = r == T_BOOL ? R.l : (R.s != nullptr ? 1 : 0);
        return Sign(a - b);
    }
    if (l == T_STRING && r == T_STRING) {
        const char* a = L.s != nullptr ? L.s->text : nullptr;
        const char* b = R.s != nullptr ? R.s->text : nullptr;
        if (a == nullptr || b == nullptr) {
            // No text equals an empty one; against a text, the left side is the greater.
            const char* other = a == nullptr ? b : a;
            return other == nullptr || *other == '\0' ? 0 : 1;
        }
        const int c = std::strcmp(a, b);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (l == T_UNDEFINED && r == T_UNDEFINED) return Sign(static_cast<int64_t>(static_cast<int32_t>(L.l)) - static_cast<int32_t>(R.l));
    return UNORDERED;
}

}  // namespace

uint8_t* DoSet(uint32_t word, uint8_t* sp, const uint8_t*, VMState& st) {
    const uint32_t tr = Word_Type1(word), tl = Word_Type2(word), code = Word_Mode(word);
    uint8_t* leftAt = sp + VM_ItemSize(tr);
    uint8_t* end = leftAt + VM_ItemSize(tl);
    if (code > CMP_GT) return VM_ScriptSet(word, sp, st);
    bool holds = false;
    if (tr == T_VAR && tl == T_VAR && code >= CMP_LT &&
        reinterpret_cast<const TypedValue*>(sp)->Kind() == VALUE_REAL &&
        reinterpret_cast<const TypedValue*>(leftAt)->Kind() == VALUE_REAL) {
        holds = VM_CompareRealsHold(code, reinterpret_cast<const TypedValue*>(leftAt)->real,
                                    reinterpret_cast<const TypedValue*>(sp)->real, g_MathEpsilon);
    } else if (code >= CMP_LT) {  // code 0 names no comparison: false
        Operand R{}, L{};
        if (!ResolveCompared(st, 1, tr, sp, R) || !ResolveCompared(st, 2, tl, leftAt, L)) return nullptr;
        const int cmp = Compare(L, R);
        holds = cmp == UNORDERED ? code == CMP_NE : cmp != NOT_A_NUMBER && VM_CompareHolds(code, cmp);
    }
    VM_ReleaseItem(tr, sp);
    VM_ReleaseItem(tl, leftAt);
    Result res;
    res.type = T_BOOL;
    res.l = holds;
    return Write(res, false, end);
}

namespace {

// atoi as the runtime's C library has it: decimal, saturating at the int32 limits.
int32_t ParseInt32(const char* text) {
    errno = 0;
    const long long v = std::strtoll(text, nullptr, 10);
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

}  // namespace

uint8_t* DoConv(uint32_t word, uint8_t* sp, const uint8_t*, VMState& st) {
    const uint32_t from = Word_Type1(word), to = Word_Type2(word);
    if (VM_IsScriptMode(word)) return VM_ScriptConv(word, sp, st);
    if (from == to) return sp;
    if (from > T_STRING || to > T_STRING) {
        VM_Error(st, "DoConv :: Execution Error");
        return nullptr;
    }
    Operand o{};
    if (from == T_VAR) {
        TypedValue v;
        std::memcpy(&v, sp, 16);
        switch (v.Kind()) {
            case VALUE_REAL: case VALUE_BOOL: o.type = T_DOUBLE; o.d = v.real; break;
            case VALUE_STRING: o.type = T_STRING; o.s = v.str; break;
            case VALUE_INT32: o.type = T_INT32; o.l = v.i32; o.d = v.i32; break;
            case VALUE_INT64: o.type = T_INT64; o.l = v.i64; o.d = static_cast<double>(v.i64); break;
            case VALUE_UNDEFINED: case VALUE_NULL: o.type = T_BOOL; o.l = v.i32; o.d = v.i32; break;
            case VALUE_UNSET: VM_ThrowReferenceError(st, "DoConv :1: Could not find variable"); return nullptr;
            case VALUE_ARRAY: VM_Error(st, "DoConv :1: illegal array use"); return nullptr;
            case VALUE_PTR: VM_Error(st, "DoConv :1: illegal pointer use"); return nullptr;
            default: VM_Error(st, "DoConv :1: Malformed variable"); return nullptr;
        }
    } else if (from == T_STRING) {
        o.type = T_STRING;
        std::memcpy(&o.s, sp, 8);
    } else if (!Resolve(st, OP_CONV, 1, from, sp, o)) {
        return nullptr;
    }
    uint8_t* end = sp + VM_ItemSize(from);
    const bool text = o.type == T_STRING;
    const char* chars = text ? Text(o.s) : nullptr;
    const bool isReal = o.type == T_DOUBLE || o.type == T_FLOAT;
    // The source as a number, for the numeric targets.
    const double number = text ? std::atof(chars) : o.type == T_BOOL ? (o.l != 0 ? 1.0 : 0.0) : o.d;
    Result res;
    res.type = to;
    bool stringMoves = false;  // the source's reference goes into the result
    switch (to) {
        case T_DOUBLE: res.d = number; break;
        case T_FLOAT: res.d = o.type == T_INT64 ? static_cast<double>(static_cast<float>(o.l)) : static_cast<float>(number); break;
        case T_INT32:
            res.l = text ? ParseInt32(chars) : isReal ? TruncateToInt32(o.d) : o.type == T_BOOL ? (o.l != 0) : Wrap32(static_cast<uint64_t>(o.l));
            break;
        case T_INT64:
            res.l = text ? ParseInt32(chars) : isReal ? TruncateToInt64(o.d) : o.type == T_BOOL ? (o.l != 0) : o.l;
            break;
        case T_BOOL:
            res.l = text ? std::strcmp(chars, "true") == 0 : isReal ? o.d > 0.5 : o.type == T_BOOL ? o.l != 0 : o.l > 0;
            break;
        case T_VAR:
            switch (o.type) {
                case T_STRING: res.type = T_STRING; res.s = o.s; stringMoves = true; break;
                case T_INT64: res.type = T_INT64; res.l = o.l; break;
                case T_BOOL: res.type = T_BOOL; res.l = o.l != 0; break;
                default: res.type = T_DOUBLE; res.d = o.d; break;
            }
            break;
        default: {  // T_STRING
            if (text) {
                res.s = o.s;
                stringMoves = true;
                break;
            }
            char buffer[64];
            if (isReal) snprintf(buffer, sizeof buffer, "%g", o.d);
            else if (o.type == T_BOOL) snprintf(buffer, sizeof buffer, "%s", o.l != 0 ? "true" : "false");
            else if (o.type == T_INT32) snprintf(buffer, sizeof buffer, "%d", static_cast<int32_t>(o.l));
            else snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(o.l));
            res.s = new RefString();
            res.s->Init(buffer);
            break;
        }
    }
    if (!stringMoves) VM_ReleaseItem(from, sp);
    return Write(res, to == T_VAR, end);
}

}  // namespace vm
