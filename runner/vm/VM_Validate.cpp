// The check a code buffer passes before it runs. Bytecode comes from a file,
// so every word must be one the interpreter knows, every operand must lie
// inside the buffer, every branch must land on the start of an instruction,
// every call and local variable must name something that exists, and the
// items each instruction pops must be there with the types it expects. The
// item types are followed along every path; two paths that meet must agree.
// A refused buffer never runs.
#include <cstdio>
#include <cstring>
#include <deque>

#include "core/Code_Tables.h"
#include "core/Code_Unit.h"
#include "core/Code_Variable.h"
#include "core/Function.h"
#include "vm/VM_Buffer.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Format.h"
#include "vm/VM_Fuse.h"
#include "vm/VM_Stack.h"
#include "vm/VM_Throw.h"

namespace vm {

bool VM_IsScriptMode(uint32_t word);

namespace {

bool IsValueType(uint32_t t) { return t <= T_STRING; }

struct Checker {
    VMBuffer& b;
    char message[160] = {};

    bool Fail(uint32_t at, const char* what) {
        snprintf(message, sizeof message, "bad code at 0x%08x: %s", at, what);
        b.error = message;
        return false;
    }
};

}  // namespace

// Never 0: a call entry not made ready yet holds 0 (and no callee), so one
// compare tells a ready entry.
uint32_t g_VMScriptGeneration = 1;
void VM_ForgetScripts() {
    if (++g_VMScriptGeneration == 0) g_VMScriptGeneration = 1;
}
const char* VM_GameString(int32_t index) { return Code_GameString(index); }

// Whether the variable a reference word names exists (checked for every
// instruction, reached or not: it needs no item types).
static bool CheckVariable(Checker& c, uint32_t at, uint32_t word, uint32_t ref, int32_t localCount) {
    const bool known = (ref & 0x20000000u) != 0;
    const int32_t scope = Word_Immediate(word) + ((ref & 0x40000000u) ? VARIABLE_ID_FIRST_USER : 0);
    const int32_t id = static_cast<int32_t>(ref & 0x0fffffff);
    // The argument scope's id names an enclosing call and an argument slot.
    if (known && scope == -13) return true;
    if (id < VARIABLE_ID_BUILTIN_LIMIT) {
        if (id >= g_BuiltinVariableCount) return c.Fail(at, "variable outside the table");
        return true;
    }
    if (id < VARIABLE_ID_FIRST_USER) return c.Fail(at, "variable outside the table");
    const int32_t h = id - VARIABLE_ID_FIRST_USER;
    if (known && scope == TARGET_LOCAL) {
        if (h >= localCount) return c.Fail(at, "variable outside the locals");
    } else if (!(known && (scope == -8 || scope <= -9)) && h >= VM_UserVariableLimit()) {
        return c.Fail(at, "variable outside the table");
    }
    return true;
}

// Pops the reference data of a variable instruction (array index, scope,
// object and key values).
static bool TakeReference(Checker& c, uint32_t at, uint32_t word, uint32_t ref, std::vector<uint8_t>& s) {
    auto pop = [&](uint32_t type) {
        if (s.empty() || s.back() != type) return false;
        s.pop_back();
        return true;
    };
    if (!(ref & 0x80000000u) && !pop(T_INT32)) return c.Fail(at, "array index missing");
    const bool known = (ref & 0x20000000u) != 0;
    const int32_t scope = Word_Immediate(word) + ((ref & 0x40000000u) ? VARIABLE_ID_FIRST_USER : 0);
    if (!known && !pop(T_INT32)) return c.Fail(at, "variable scope missing");
    if (known && (scope == -9 || scope == -10)) {
        if (!pop(T_VAR) || (scope == -10 && !pop(T_VAR))) return c.Fail(at, "object value missing");
    }
    return true;
}

static bool IsStoredType(uint32_t u) { return u == T_DOUBLE || u == T_INT32 || u == T_INT64 || u == T_BOOL || u == T_VAR || u == T_STRING; }

// The stack shuffle: the top item moves under d bytes of items (counted as
// the instruction set sizes them), then e bytes of items are dropped.
static bool Shuffle(Checker& c, uint32_t at, uint32_t word, std::vector<uint8_t>& s) {
    const uint32_t u = Word_Type2(word);
    const int32_t d = 4 * static_cast<int8_t>(word & 0xff), e = 4 * static_cast<int8_t>((word >> 8) & 0xff);
    if (!IsValueType(u) || s.empty() || s.back() != u || d < 0 || e < 0) return c.Fail(at, "shuffle of a missing item");
    size_t under = 0;
    int32_t counted = 0;
    while (counted < d) {
        if (under + 1 >= s.size()) return c.Fail(at, "shuffle past the items");
        counted += static_cast<int32_t>(VM_WrittenItemSize(s[s.size() - 2 - under]));
        ++under;
    }
    if (counted != d) return c.Fail(at, "shuffle splits an item");
    s.pop_back();
    s.insert(s.end() - static_cast<std::ptrdiff_t>(under), static_cast<uint8_t>(u));
    counted = 0;
    while (counted < e) {
        if (s.empty()) return c.Fail(at, "shuffle past the items");
        counted += static_cast<int32_t>(VM_WrittenItemSize(s.back()));
        s.pop_back();
    }
    if (counted != e) return c.Fail(at, "shuffle splits an item");
    return true;
}

// Whether the instruction at `at` is well formed on its own: every operand
// its handler reads is there, every variable, string and call it names
// exists and its types are ones the instruction takes. Checked for every
// instruction, reached or not; branch targets are checked beside it.
static bool CheckForm(Checker& c, uint32_t at, uint32_t word, const uint8_t* operand, int32_t localCount) {
    const uint32_t op = Word_Opcode(word), t1 = Word_Type1(word), t2 = Word_Type2(word);
    const bool hasOperand = (word & WORD_HAS_OPERAND) != 0;
    // Only an operand of 4 bytes or more holds a reference, an id or a string.
    const bool hasReference = hasOperand && VM_OperandSize(t1) >= 4;
    const uint32_t ref = hasReference ? Load32(operand) : 0;
    if (VM_IsScriptMode(word)) {
        const bool unary = op == OP_NEG || op == OP_NOT || op == OP_CONV;
        if (!IsValueType(t1) || (!unary && !IsValueType(t2))) return c.Fail(at, "operator over unknown types");
        return true;
    }
    switch (op) {
        case OP_PUSH:
            if (t1 > T_DSTRING) return true;  // an immediate, or nothing
            if (!hasReference) return c.Fail(at, "push without operand");
            if (t1 == T_VAR) return CheckVariable(c, at, word, ref, localCount);
            if (t1 == T_STRING && VM_GameString(static_cast<int32_t>(ref)) == nullptr)
                return c.Fail(at, "string outside the table");
            return true;
        case OP_PUSHLOC:
        case OP_PUSHGLB:
        case OP_PUSHBLTN: {
            if (!hasReference || t1 != T_VAR) return c.Fail(at, "push of a variable without its id");
            const int32_t id = static_cast<int32_t>(ref & 0x0fffffff);
            if (op == OP_PUSHBLTN) {
                if (id >= g_BuiltinVariableCount) {
                    snprintf(c.message, sizeof c.message, "DoPushBuiltin :: variable index is out of range %d max is %d",
                             id, g_BuiltinVariableCount);
                    c.b.error = c.message;
                    return false;
                }
                return true;
            }
            const int32_t h = id - VARIABLE_ID_FIRST_USER;
            if (h < 0 || h >= (op == OP_PUSHLOC ? localCount : VM_UserVariableLimit()))
                return c.Fail(at, op == OP_PUSHLOC ? "variable outside the locals" : "variable outside the table");
            return true;
        }
        case OP_PUSHI:
            if (t1 != T_INT32 && t1 != T_IMMEDIATE) return c.Fail(at, "push.i of another type");
            return true;
        case OP_POP: {
            if (t1 == T_IMMEDIATE) {
                if (!IsValueType(t2) || static_cast<int8_t>(word & 0xff) < 0 || static_cast<int8_t>((word >> 8) & 0xff) < 0)
                    return c.Fail(at, "shuffle of a missing item");
                return true;
            }
            if (!hasReference || (t1 != T_INT32 && t1 != T_VAR))
                return c.Fail(at, "Pop :: Execution Error - Instruction malformed");
            const bool stored = IsStoredType(t2) || (t1 == T_VAR && (t2 == 8 || t2 == 9));
            if (!stored) return c.Fail(at, "pop of a missing item");
            return CheckVariable(c, at, word, ref, localCount);
        }
        case OP_DUP: {
            const uint32_t typeByte = (word >> 16) & 0xff;
            if (typeByte <= T_STRING && (word & 0x7f00) && typeByte != T_VAR) {
                snprintf(c.message, sizeof c.message, "Argument type %u currently unhandled by DoDup swap mode",
                         typeByte);
                c.b.error = c.message;
                return false;
            }
            return true;
        }
        case OP_CONV:
            if (!IsValueType(t1) || !IsValueType(t2)) return c.Fail(at, "conv of a missing item or unknown type");
            return true;
        case OP_NEG:
        case OP_NOT:
            if (!IsValueType(t1)) return c.Fail(at, "unary operator over a missing item");
            return true;
        case OP_MUL: case OP_DIV: case OP_REM: case OP_MOD: case OP_ADD: case OP_SUB:
        case OP_AND: case OP_OR: case OP_XOR: case OP_SHL: case OP_SHR:
        case OP_SET:
            if (!IsValueType(t1) || !IsValueType(t2)) return c.Fail(at, "operator over missing items");
            return true;
        case OP_CALL: {
            if (t1 == T_VAR) return true;
            if (t1 != T_INT32 || !hasReference) return c.Fail(at, "call of an unknown form");
            const int32_t id = static_cast<int32_t>(ref);
            if (id < 0 || (id < FUNCTION_ID_SCRIPT_BASE && id >= Function_Count()))
                return c.Fail(at, "call of an unknown built-in");
            if (id >= FUNCTION_ID_SCRIPT_BASE && id != FUNCTION_ID_SCRIPT_EXECUTE && id <= FUNCTION_ID_EXTENSION_BASE &&
                VM_FindScript(id - FUNCTION_ID_SCRIPT_BASE) == nullptr)
                return c.Fail(at, "call of an unknown script");
            if (id == FUNCTION_ID_SCRIPT_EXECUTE && (word & 0xffff) < 1) return c.Fail(at, "script_execute without a script");
            return true;
        }
        case OP_B: case OP_BT: case OP_BF: case OP_PUSHENV: case OP_POPENV: case OP_RET: case OP_EXIT:
        case OP_POPZ: case OP_BREAK:
            return true;
        default:
            return c.Fail(at, "instruction not supported");
    }
}

// The new item types after the instruction at `at` (already known to be well
// formed: CheckForm), or false with the reason.
static bool Step(Checker& c, uint32_t at, uint32_t word, const uint8_t* operand, std::vector<uint8_t>& s) {
    const uint32_t op = Word_Opcode(word), t1 = Word_Type1(word), t2 = Word_Type2(word);
    const uint32_t ref = (word & WORD_HAS_OPERAND) && VM_OperandSize(t1) >= 4 ? Load32(operand) : 0;
    auto pop = [&](uint32_t type) {
        if (s.empty() || s.back() != type) return false;
        s.pop_back();
        return true;
    };
    if (VM_IsScriptMode(word)) {
        // Script mode: any value items; a value results, or a bool item for
        // comparisons, the logical not and the conversion to a bool.
        const bool unary = op == OP_NEG || op == OP_NOT || op == OP_CONV;
        if (!pop(t1) || (!unary && !pop(t2))) return c.Fail(at, "operator over missing items");
        const bool toBool = op == OP_SET || (op == OP_NOT && Word_Mode(word) == 1) || (op == OP_CONV && (Word_Mode(word) & 1));
        s.push_back(toBool ? T_BOOL : T_VAR);
        return true;
    }
    switch (op) {
        case OP_PUSH:
            if (t1 == T_VAR) {
                if (!TakeReference(c, at, word, ref, s)) return false;
                s.push_back(T_VAR);
            } else if (t1 == T_IMMEDIATE) {
                s.push_back(T_INT32);
            } else if (t1 <= T_DSTRING) {
                s.push_back(static_cast<uint8_t>(t1 == T_DSTRING ? static_cast<uint32_t>(T_STRING) : t1));
            }
            return true;
        case OP_PUSHLOC:
        case OP_PUSHGLB:
        case OP_PUSHBLTN:
            s.push_back(T_VAR);
            return true;
        case OP_PUSHI:
            s.push_back(T_INT32);
            return true;
        case OP_POP:
            if (t1 == T_IMMEDIATE) return Shuffle(c, at, word, s);
            if (t1 == T_INT32) {
                if (!pop(t2)) return c.Fail(at, "pop of a missing item");
                return TakeReference(c, at, word, ref, s);
            }
            if (!TakeReference(c, at, word, ref, s)) return false;
            if (t2 == 8) {
                s.push_back(T_VAR);
            } else if (t2 != 9 && !pop(t2)) {
                return c.Fail(at, "pop of a missing item");
            }
            return true;
        case OP_POPZ:
            if (t1 <= T_STRING && !pop(t1)) return c.Fail(at, "popz of a missing item");
            return true;
        case OP_DUP: {
            const uint32_t typeByte = (word >> 16) & 0xff;
            if (typeByte > T_STRING) return true;
            if (word & 0x7f00) {  // the swap form (CheckForm: of values only)
                const size_t n = (word & 0xf) + ((word >> 4) & 0xf);
                if (s.size() < n) return c.Fail(at, "dup of missing items");
                for (size_t i = 0; i < n; ++i)
                    if (s[s.size() - 1 - i] != T_VAR) return c.Fail(at, "dup of items of another type");
                return true;
            }
            // The copy form finds its items by counting the type's size: every
            // item it counts over (and the ones it copies) must be of that type.
            const bool one = (word & 0x8000) != 0;
            const size_t k = word & 0x7fff;
            const size_t n = k + 1;
            if (s.size() < n) return c.Fail(at, "dup of missing items");
            for (size_t i = 0; i < n; ++i)
                if (s[s.size() - 1 - i] != typeByte) return c.Fail(at, "dup of items of another type");
            if (one) s.push_back(static_cast<uint8_t>(typeByte));
            else s.insert(s.end(), s.end() - static_cast<std::ptrdiff_t>(n), s.end());
            return true;
        }
        case OP_CONV:
            if (!pop(t1)) return c.Fail(at, "conv of a missing item or unknown type");
            s.push_back(static_cast<uint8_t>(t2));
            return true;
        case OP_NEG:
        case OP_NOT:
            // A string is reported when the instruction runs.
            if (!pop(t1)) return c.Fail(at, "unary operator over a missing item");
            s.push_back(static_cast<uint8_t>(t1));
            return true;
        case OP_MUL: case OP_DIV: case OP_REM: case OP_MOD: case OP_ADD: case OP_SUB:
        case OP_AND: case OP_OR: case OP_XOR: case OP_SHL: case OP_SHR:
        case OP_SET: {
            if (!pop(t1) || !pop(t2)) return c.Fail(at, "operator over missing items");
            // A pair no rule covers is reported when the instruction runs (it
            // leaves no result); what follows is checked as for a number.
            uint32_t result = T_BOOL;
            if (op != OP_SET) result = (t1 == T_VAR || t2 == T_VAR) ? uint32_t{T_VAR} : VM_BinaryResultType(op, t2, t1);
            if (result == T_NONE)
                result = (t1 == T_DOUBLE || t2 == T_DOUBLE) ? T_DOUBLE : (t1 == T_INT64 || t2 == T_INT64) ? T_INT64 : T_INT32;
            s.push_back(static_cast<uint8_t>(result));
            return true;
        }
        case OP_B:
            return true;
        case OP_BT:
        case OP_BF:
            if (!pop(T_BOOL)) return c.Fail(at, "conditional branch without a bool");
            return true;
        case OP_CALL: {
            // callv: the function value on top, the this value, then the arguments.
            const uint32_t n = (word & 0xffff) + (t1 == T_VAR ? 2 : 0);
            for (uint32_t i = 0; i < n; ++i)
                if (!pop(T_VAR)) return c.Fail(at, "call arguments missing");
            s.push_back(T_VAR);
            return true;
        }
        case OP_PUSHENV:
            if (!pop((word & (1u << 23)) ? T_VAR : T_INT32)) return c.Fail(at, "with-statement without a target");
            s.push_back(T_ENV);
            return true;
        case OP_POPENV:
            if (s.empty() || s.back() != T_ENV) return c.Fail(at, "popenv outside a with-statement");
            return true;  // the paths out of it are followed by the caller
        case OP_RET:
            if (!pop(T_VAR)) return c.Fail(at, "ret without a value");
            return true;
        case OP_EXIT:
            return true;
        case OP_BREAK:
            if ((word & 0xffff) == 0xffff && (s.empty() || s.back() != T_INT32))
                return c.Fail(at, "index check without an index");
            return true;
        default:
            return c.Fail(at, "instruction not supported");
    }
}


// Where a branching instruction (b, bt, bf, pushenv, a popenv that loops)
// goes; false for an instruction that does not branch.
static bool BranchTarget(uint32_t word, uint32_t at, int64_t& target) {
    const uint32_t op = Word_Opcode(word);
    const bool branches = op == OP_B || op == OP_BT || op == OP_BF || op == OP_PUSHENV ||
                          (op == OP_POPENV && ((word >> 16) & 0xff) != 0xF0);
    target = static_cast<int64_t>(at) + 4 * static_cast<int64_t>(Word_BranchOffset(word));
    return branches;
}

// Whether `target` is the start of an instruction or the end of the code.
static bool IsInstruction(const VMBuffer& b, int64_t target) {
    return target >= 0 && target <= b.Size() && target % 4 == 0 && b.number[static_cast<size_t>(target / 4)] >= 0;
}

// The handler of an instruction the check never reached: the loop never
// goes there (every way in was checked), so running it is a fault of the
// interpreter, refused as bad code rather than run unchecked.
static uint8_t* DoUnchecked(uint32_t, uint8_t*, const uint8_t*, VMState& s) {
    VM_Error(s, "bad code at 0x%08x: instruction never checked", s.currentPosition);
    return nullptr;
}

void VM_DecodeInstruction(VMBuffer& b, size_t n) {
    const uint32_t at = b.start[n], word = Load32(b.code.data() + at);
    VMDecoded& d = b.decoded[at / 4];
    if (b.reached[n]) {
        d = VM_Decode(word, b.code.data() + at + 4, at, b.start[n + 1]);
        return;
    }
    d = VMDecoded{};
    d.handler = DoUnchecked;
    d.word = word;
    d.next = b.start[n + 1];
    d.inlineForm = d.form = LOOP_HANDLER;
    d.a = d.b = d.target = -1;
}

// Enters the instruction at `target` with the item types; false when it is
// no instruction or another path reached it with other items. Instructions
// newly reached are listed in `marked` when given.
static bool Reach(Checker& c, std::deque<uint32_t>& work, std::vector<uint32_t>* marked, uint32_t from,
                  int64_t target, const std::vector<uint8_t>& types) {
    VMBuffer& b = c.b;
    if (!IsInstruction(b, target)) return c.Fail(from, "branch target outside the code");
    const int32_t n = b.number[static_cast<size_t>(target / 4)];
    if (!b.reached[static_cast<size_t>(n)]) {
        b.reached[static_cast<size_t>(n)] = 1;
        b.entryTypes[static_cast<size_t>(n)] = types;
        work.push_back(static_cast<uint32_t>(n));
        if (marked != nullptr) marked->push_back(static_cast<uint32_t>(n));
        return true;
    }
    if (b.entryTypes[static_cast<size_t>(n)] != types) return c.Fail(from, "paths meet with different stack items");
    return true;
}

// Follows the item types from the instructions waiting in `work` along every path.
static bool Follow(Checker& c, std::deque<uint32_t>& work, std::vector<uint32_t>* marked) {
    VMBuffer& b = c.b;
    const size_t count = b.start.size() - 1;
    while (!work.empty()) {
        const uint32_t n = work.front();
        work.pop_front();
        if (n == count) continue;  // the end
        const uint32_t at = b.start[n];
        uint32_t word;
        std::memcpy(&word, b.code.data() + at, 4);
        std::vector<uint8_t> types = b.entryTypes[n];
        if (!Step(c, at, word, b.code.data() + at + 4, types)) return false;
        uint32_t depth = 0;
        for (uint8_t t : types) depth += VM_ItemSize(t);
        if (depth > MAX_UNIT_DEPTH) return c.Fail(at, "stack too deep");
        if (depth > b.maxDepth) b.maxDepth = depth;
        const uint32_t op = Word_Opcode(word);
        if (op == OP_RET || op == OP_EXIT) continue;
        // A popenv goes back to the start of the block with the frame, or on without it.
        int64_t target;
        if (BranchTarget(word, at, target) && !Reach(c, work, marked, at, target, types)) return false;
        if (op == OP_POPENV) types.pop_back();
        if (op == OP_B) continue;
        if (!Reach(c, work, marked, at, b.start[n + 1], types)) return false;
    }
    return true;
}

// Code reached only through a thrown value (a catch or finally position) is
// checked when a throw first goes there, entered with the thrown value as its
// one item. A refusal leaves the buffer as it was.
bool VM_PrepareCatch(VMBuffer& buffer, uint32_t position, std::string& reason) {
    if (!buffer.prepared || !buffer.valid) {
        reason = "catch position in code that may not run";
        return false;
    }
    Checker c{buffer};
    const std::string savedError = buffer.error;
    const uint32_t savedDepth = buffer.maxDepth;
    std::vector<uint32_t> marked;
    std::deque<uint32_t> work;
    if (Reach(c, work, &marked, position, position, {T_VAR}) && Follow(c, work, &marked)) {
        // Now checked: the loop may run it.
        for (uint32_t n : marked) VM_DecodeInstruction(buffer, n);
        return true;
    }
    for (uint32_t n : marked) {
        buffer.reached[n] = 0;
        buffer.entryTypes[n].clear();
    }
    buffer.maxDepth = savedDepth;
    reason = buffer.error;
    buffer.error = savedError;
    return false;
}

}  // namespace vm

bool VMBuffer::Prepare() {
    using namespace vm;
    if (prepared) return valid;
    prepared = true;
    valid = false;
    Checker c{*this};
    const uint32_t size = Size();
    if (size % 4 != 0) return c.Fail(size, "length not a whole number of words");
    number.assign(size / 4 + 1, -1);
    start.clear();
    for (uint32_t at = 0; at < size;) {
        uint32_t word;
        std::memcpy(&word, code.data() + at, 4);
        if (VM_OpcodeName(Word_TopByte(word)) == nullptr) return c.Fail(at, "unknown instruction word");
        number[at / 4] = static_cast<int32_t>(start.size());
        start.push_back(at);
        uint32_t next = at + 4 + ((word & WORD_HAS_OPERAND) ? VM_OperandSize(Word_Type1(word)) : 0);
        if (next > size) return c.Fail(at, "operand beyond the end");
        at = next;
    }
    number[size / 4] = static_cast<int32_t>(start.size());
    start.push_back(size);
    // Every instruction on its own, reached or not: its operand and what it
    // names, and where it branches.
    const size_t count = start.size() - 1;
    for (size_t n = 0; n < count; ++n) {
        const uint32_t at = start[n], word = Load32(code.data() + at);
        if (!CheckForm(c, at, word, code.data() + at + 4, localCount)) return false;
        int64_t target;
        if (BranchTarget(word, at, target) && !IsInstruction(*this, target)) return c.Fail(at, "branch target outside the code");
    }

    // Follow the item types along every path.
    entryTypes.assign(count + 1, {});
    reached.assign(count + 1, 0);
    std::deque<uint32_t> work;
    if (!Reach(c, work, nullptr, 0, 0, {})) return false;
    maxDepth = 0;
    if (!Follow(c, work, nullptr)) return false;
    // Each instruction as the loop runs it: only what the check reached (a
    // catch position the check reaches later is decoded then).
    decoded.assign(size / 4 + 1, VMDecoded{});
    for (size_t n = 0; n < count; ++n) VM_DecodeInstruction(*this, n);
    VM_FuseBuffer(*this);
    valid = true;
    error.clear();
    return true;
}
