// The arithmetic, conversion, comparison and bitwise instructions over typed
// stack items. An operand held as a value (a variable item) takes the type of
// its value's kind; when either operand was a value the result is pushed as
// a value too. Handlers that fail leave their operands on the stack.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "core/MathEpsilon.h"
#include "core/TypedValue.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Format.h"

namespace vm {

bool VM_IsScriptMode(uint32_t word);
uint8_t* VM_ScriptBinary(uint32_t word, uint8_t* sp, VMState& s);
uint8_t* VM_ScriptUnary(uint32_t word, uint8_t* sp, VMState& s);
uint8_t* VM_ScriptConv(uint32_t word, uint8_t* sp, VMState& s);
uint8_t* VM_ScriptSet(uint32_t word, uint8_t* sp, VMState& s);

namespace {

// One resolved operand.
struct Operand {
    uint32_t type;  // T_DOUBLE, T_INT32, T_INT64 or T_STRING
    double d;
    int64_t l;
    RefString* s;
};

const char* const kNames[32] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "DoConv",
                                "DoMul", "DoDiv", "DoRem", "DoMod", "DoAdd", "DoSub", "DoAnd", "DoOr",
                                "DoXor", "DoNeg", "DoNot", "DoShl", "DoShr", "DoSet", nullptr, nullptr};

// Reads the item of `type` at p; false (after the error) for a value of a kind
// that takes no part in arithmetic.
bool Resolve(VMState& st, uint32_t op, int side, uint32_t type, const uint8_t* p, Operand& o) {
    switch (type) {
        case T_DOUBLE: o.type = T_DOUBLE; std::memcpy(&o.d, p, 8); return true;
        case T_FLOAT: { float f; std::memcpy(&f, p, 4); o.type = T_DOUBLE; o.d = f; return true; }
        case T_INT32: case T_BOOL: {
            int32_t i; std::memcpy(&i, p, 4);
            o.type = T_INT32; o.l = i; o.d = i;
            return true;
        }
        case T_INT64: o.type = T_INT64; std::memcpy(&o.l, p, 8); o.d = static_cast<double>(o.l); return true;
        case T_STRING: o.type = T_STRING; std::memcpy(&o.s, p, 8); return true;
        case T_VAR: {
            TypedValue v;
            std::memcpy(&v, p, 16);
            switch (v.Kind()) {
                case VALUE_REAL: case VALUE_BOOL: o.type = T_DOUBLE; o.d = v.real; return true;
                case VALUE_INT32: o.type = T_INT32; o.l = v.i32; o.d = v.i32; return true;
                case VALUE_INT64: o.type = T_INT64; o.l = v.i64; o.d = static_cast<double>(v.i64); return true;
                case VALUE_STRING: o.type = T_STRING; o.s = v.str; return true;
                case VALUE_ARRAY: VM_Error(st, "%s :%d: illegal array use", kNames[op], side); return false;
                case VALUE_PTR: VM_Error(st, "%s :%d: illegal pointer use", kNames[op], side); return false;
                case VALUE_UNDEFINED: VM_Error(st, "%s :%d: undefined value", kNames[op], side); return false;
                default: VM_Error(st, "%s :%d: Malformed variable", kNames[op], side); return false;
            }
        }
        default: VM_Error(st, "%s :: Execution Error", kNames[op]); return false;
    }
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

// A result about to be written.
struct Result {
    uint32_t type;  // T_DOUBLE, T_INT32, T_INT64, T_BOOL or T_STRING
    double d = 0;
    int64_t l = 0;
    RefString* s = nullptr;
};

// Writes the result so that it ends at `end`; as a value when `asValue`.
uint8_t* Write(const Result& r, bool asValue, uint8_t* end) {
    if (asValue) {
        TypedValue v;
        v.flags = 0;
        switch (r.type) {
            case T_DOUBLE: v.real = r.d; v.kind = VALUE_REAL; break;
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
    switch (r.type) {
        case T_DOUBLE: std::memcpy(end, &r.d, 8); break;
        case T_INT64: std::memcpy(end, &r.l, 8); break;
        case T_STRING: std::memcpy(end, &r.s, 8); break;
        default: { int32_t i = static_cast<int32_t>(r.l); std::memcpy(end, &i, 4); std::memset(end + 4, 0, 4); }
    }
    return end;
}

RefString* NewString(const std::string& text) {
    RefString* r = new RefString();
    r->Init(text.c_str());
    return r;
}

bool IsNumber(uint32_t t) { return t != T_STRING; }

// A new string of a then b, copied once.
RefString* Concat(RefString* a, RefString* b) {
    const char* x = Text(a);
    const char* y = Text(b);
    const size_t n = std::strlen(x);
    const size_t m = std::strlen(y);
    RefString* r = new RefString();
    r->InitWithLength(static_cast<int32_t>(n + m));
    std::memcpy(r->text, x, n);
    std::memcpy(r->text + n, y, m);
    r->text[n + m] = '\0';
    return r;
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
    const bool asValue = tr == T_VAR || tl == T_VAR;
    const char* name = kNames[op];
    Result res;
    const bool bothNumbers = IsNumber(L.type) && IsNumber(R.type);
    const bool anyDouble = L.type == T_DOUBLE || R.type == T_DOUBLE;
    const bool anyInt64 = L.type == T_INT64 || R.type == T_INT64;
    auto wrap = [&](uint64_t v) {
        res.type = anyInt64 ? T_INT64 : T_INT32;
        res.l = anyInt64 ? static_cast<int64_t>(v) : static_cast<int32_t>(static_cast<uint32_t>(v));
    };
    switch (op) {
        case OP_ADD: case OP_SUB: case OP_MUL:
            if (bothNumbers) {
                if (anyDouble) {
                    res.type = T_DOUBLE;
                    res.d = op == OP_ADD ? L.d + R.d : op == OP_SUB ? L.d - R.d : L.d * R.d;
                } else {
                    const uint64_t a = static_cast<uint64_t>(L.l), b = static_cast<uint64_t>(R.l);
                    wrap(op == OP_ADD ? a + b : op == OP_SUB ? a - b : a * b);
                }
            } else if (op == OP_ADD && L.type == T_STRING && R.type == T_STRING) {
                res.type = T_STRING;
                res.s = Concat(L.s, R.s);
            } else if (op == OP_MUL && R.type == T_STRING && (L.type == T_DOUBLE || L.type == T_INT32)) {
                const int32_t count = L.type == T_DOUBLE ? TruncateToInt32(L.d) : static_cast<int32_t>(L.l);
                std::string text;
                const char* piece = Text(R.s);
                for (int32_t i = 0; i < count; ++i) text += piece;
                res.type = T_STRING;
                res.s = NewString(text);
            } else {
                VM_Error(st, "%s :: Execution Error", name);
                return nullptr;
            }
            break;
        case OP_DIV: case OP_MOD: case OP_REM:
            if (!bothNumbers) {
                VM_Error(st, "%s :: Execution Error", name);
                return nullptr;
            }
            if (op == OP_REM) {
                const int64_t a = L.type == T_DOUBLE ? TruncateToInt64(L.d) : L.l;
                const int64_t b = R.type == T_DOUBLE ? TruncateToInt64(R.d) : R.l;
                if (b == 0) {
                    VM_Error(st, "DoRem :: Divide by zero");
                    return nullptr;
                }
                res.type = anyDouble ? T_DOUBLE : anyInt64 ? T_INT64 : T_INT32;
                const int64_t q = (b == -1) ? static_cast<int64_t>(0 - static_cast<uint64_t>(a)) : a / b;
                res.l = res.type == T_INT32 ? static_cast<int32_t>(q) : q;
                res.d = static_cast<double>(q);
            } else if (anyDouble) {
                res.type = T_DOUBLE;
                res.d = op == OP_DIV ? L.d / R.d : std::fmod(L.d, R.d);
            } else {
                if (R.l == 0) {
                    VM_Error(st, "%s :: Divide by zero", name);
                    return nullptr;
                }
                // The quotient of the minimum by -1 wraps instead of trapping.
                const int64_t q = R.l == -1 ? static_cast<int64_t>(0 - static_cast<uint64_t>(L.l)) : L.l / R.l;
                const int64_t m = R.l == -1 ? 0 : L.l % R.l;
                wrap(static_cast<uint64_t>(op == OP_DIV ? q : m));
            }
            break;
        case OP_AND: case OP_OR: case OP_XOR: case OP_SHL: case OP_SHR: {
            if (!bothNumbers) {
                VM_Error(st, "%s :: Execution Error", name);
                return nullptr;
            }
            const int64_t a = L.type == T_DOUBLE ? TruncateToInt64(L.d) : L.l;
            const int64_t b = R.type == T_DOUBLE ? TruncateToInt64(R.d) : R.l;
            const bool wide = !(tl == T_INT32 && tr == T_INT32) || anyInt64 || anyDouble;
            uint64_t r;
            if (op == OP_AND) r = static_cast<uint64_t>(a & b);
            else if (op == OP_OR) r = static_cast<uint64_t>(a | b);
            else if (op == OP_XOR) r = static_cast<uint64_t>(a ^ b);
            else if (op == OP_SHL) r = static_cast<uint64_t>(a) << (b & 63);
            else r = static_cast<uint64_t>(a >> (b & 63));
            res.type = wide ? T_INT64 : T_INT32;
            res.l = wide ? static_cast<int64_t>(r) : static_cast<int32_t>(static_cast<uint32_t>(r));
            break;
        }
        default:
            VM_Error(st, "%s :: Execution Error", name);
            return nullptr;
    }
    // The operands are consumed.
    VM_ReleaseItem(tr, sp);
    VM_ReleaseItem(tl, leftAt);
    // A typed (non-value) result must have the item type the checker expects.
    if (!asValue && (op == OP_AND || op == OP_OR || op == OP_XOR || op == OP_SHL || op == OP_SHR)) {
        res.type = (tl == T_INT32 && tr == T_INT32) ? T_INT32 : T_INT64;
    } else if (!asValue && op == OP_REM) {
        res.type = T_DOUBLE;
    }
    return Write(res, asValue, end);
}

uint8_t* DoUnary(uint32_t word, uint8_t* sp, const uint8_t*, VMState& st) {
    const uint32_t op = Word_Opcode(word), t = Word_Type1(word);
    if (VM_IsScriptMode(word)) return VM_ScriptUnary(word, sp, st);
    Operand o{};
    if (!Resolve(st, op, 1, t, sp, o)) return nullptr;
    Result res;
    if (o.type == T_STRING) {
        VM_Error(st, "%s :: Execution Error", kNames[op]);
        return nullptr;
    }
    if (op == OP_NEG) {
        res.type = o.type;
        res.d = -o.d;
        res.l = static_cast<int64_t>(0 - static_cast<uint64_t>(o.l));
        if (o.type == T_INT32) res.l = static_cast<int32_t>(res.l);
    } else if (t == T_BOOL) {
        res.type = T_BOOL;
        res.l = o.l == 0 ? 1 : 0;
    } else {
        // Bitwise complement; a real is truncated first.
        res.type = o.type == T_DOUBLE ? static_cast<uint32_t>(T_INT64) : o.type;
        const int64_t v = o.type == T_DOUBLE ? TruncateToInt64(o.d) : o.l;
        res.l = ~v;
        if (o.type == T_DOUBLE) { res.type = T_DOUBLE; res.d = static_cast<double>(~v); }
        if (res.type == T_INT32) res.l = static_cast<int32_t>(res.l);
    }
    if (res.type == T_DOUBLE && op == OP_NEG) res.d = -o.d;
    VM_ReleaseItem(t, sp);
    return Write(res, t == T_VAR, sp + VM_ItemSize(t));
}

uint8_t* DoSet(uint32_t word, uint8_t* sp, const uint8_t*, VMState& st) {
    const uint32_t tr = Word_Type1(word), tl = Word_Type2(word), code = Word_Mode(word);
    uint8_t* leftAt = sp + VM_ItemSize(tr);
    uint8_t* end = leftAt + VM_ItemSize(tl);
    if (code > CMP_GT) return VM_ScriptSet(word, sp, st);
    if (tr == T_VAR && tl == T_VAR && code >= CMP_LT && code <= CMP_GT) {
        const TypedValue* right = reinterpret_cast<const TypedValue*>(sp);
        const TypedValue* left = reinterpret_cast<const TypedValue*>(leftAt);
        if (right->Kind() == VALUE_REAL && left->Kind() == VALUE_REAL) {
            const double d = left->real - right->real;
            const int cmp = d < -g_MathEpsilon ? -1 : d > g_MathEpsilon ? 1 : 0;
            const bool r = VM_CompareHolds(code, cmp);
            end -= 8;
            const int32_t b = r ? 1 : 0;
            std::memcpy(end, &b, 4);
            std::memset(end + 4, 0, 4);
            return end;
        }
    }
    Operand R{}, L{};
    if (code < CMP_LT || code > CMP_GT) {
        VM_Error(st, "DoSet :: Execution Error");
        return nullptr;
    }
    if (!Resolve(st, OP_SET, 1, tr, sp, R) || !Resolve(st, OP_SET, 2, tl, leftAt, L)) return nullptr;
    int cmp;  // -1, 0 or 1
    if (L.type == T_STRING && R.type == T_STRING) {
        const int c = std::strcmp(Text(L.s), Text(R.s));
        cmp = c < 0 ? -1 : c > 0 ? 1 : 0;
    } else if (L.type == T_STRING || R.type == T_STRING) {
        VM_Error(st, "DoSet :: Execution Error");
        return nullptr;
    } else if (L.type == T_DOUBLE || R.type == T_DOUBLE) {
        const double d = L.d - R.d;
        cmp = d < -g_MathEpsilon ? -1 : d > g_MathEpsilon ? 1 : 0;
    } else {
        cmp = L.l < R.l ? -1 : L.l > R.l ? 1 : 0;
    }
    const bool r = VM_CompareHolds(code, cmp);
    VM_ReleaseItem(tr, sp);
    VM_ReleaseItem(tl, leftAt);
    Result res;
    res.type = T_BOOL;
    res.l = r;
    return Write(res, false, end);
}

uint8_t* DoConv(uint32_t word, uint8_t* sp, const uint8_t*, VMState& st) {
    const uint32_t from = Word_Type1(word), to = Word_Type2(word);
    if (VM_IsScriptMode(word)) return VM_ScriptConv(word, sp, st);
    if (from == to) return sp;
    Operand o{};
    if (from == T_VAR) {
        TypedValue v;
        std::memcpy(&v, sp, 16);
        if (to == T_STRING) {
            if (v.Kind() != VALUE_STRING) {
                VM_Error(st, "DoConv :: Execution Error");
                return nullptr;
            }
            RefString* r = v.str;  // the reference moves into the item
            std::memcpy(sp + 8, &r, 8);
            return sp + 8;
        }
        if (!Resolve(st, OP_CONV, 1, from, sp, o)) return nullptr;
        if (o.type == T_STRING) {
            VM_Error(st, "DoConv :: Execution Error");
            return nullptr;
        }
    } else if (!Resolve(st, OP_CONV, 1, from, sp, o)) {
        return nullptr;
    }
    uint8_t* end = sp + VM_ItemSize(from);
    Result res;
    switch (to) {
        case T_VAR:
            if (from == T_STRING) {
                res.type = T_STRING;
                res.s = o.s;
            } else if (from == T_BOOL) {
                res.type = T_BOOL;
                res.l = o.l;
            } else if (from == T_INT64) {
                res.type = T_INT64;
                res.l = o.l;
            } else {
                res.type = T_DOUBLE;
                res.d = o.d;
            }
            return Write(res, true, end);
        case T_DOUBLE: res.type = T_DOUBLE; res.d = o.d; break;
        case T_INT32: res.type = T_INT32; res.l = o.type == T_DOUBLE ? TruncateToInt32(o.d) : static_cast<int32_t>(o.l); break;
        case T_INT64: res.type = T_INT64; res.l = o.type == T_DOUBLE ? TruncateToInt64(o.d) : o.l; break;
        case T_BOOL: res.type = T_BOOL; res.l = (o.type == T_DOUBLE ? o.d > 0.5 : o.l > 0) ? 1 : 0; break;
        default: VM_Error(st, "DoConv :: Execution Error"); return nullptr;
    }
    if (from == T_VAR) VM_ReleaseItem(from, sp);
    return Write(res, false, end);
}

}  // namespace vm
