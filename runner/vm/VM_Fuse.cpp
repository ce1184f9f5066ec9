// Finding the runs of instructions the loop runs as one fused form. The runs
// are read off the single-instruction forms VM_Decode chose (a plain local,
// a value operator without script mode, ...), so a fused form only ever
// covers instructions whose plain forms the loop already runs inline.
#include "vm/VM_Fuse.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "core/Code_Variable.h"
#include "core/Function.h"
#include "data/DS_Map.h"
#include "vm/VM_Buffer.h"
#include "vm/VM_Format.h"
#include "vm/VM_RealDiv.h"
#include "vm/VM_RealMod.h"
#include "vm/VM_Stack.h"

namespace vm {

namespace {

// An operand of a fused form: a local slot, or a real constant.
struct Operand {
    int32_t slot = -1;
    TypedValue k = TypedValue_FromReal(0.0);
};

class Fuser {
public:
    explicit Fuser(VMBuffer& b) : b_(b), count_(b.start.size() - 1), target_(count_ + 1, 0) {}

    void Run() {
        MarkTargets();
        for (size_t n = 0; n < count_; ++n) Match(n);
        for (size_t n = 0; n < count_; ++n) MatchMapSetFind(n);
        // A `b` to a fused compare becomes a copy of it that goes straight
        // into the loop's body or out of it (the loop's test at its bottom).
        for (size_t n = 0; n < count_; ++n) {
            VMDecoded& d = At(n);
            if (d.inlineForm != LOOP_B) continue;
            const VMDecoded& test = b_.decoded[static_cast<uint32_t>(d.arg) / 4];
            if (test.form != FUSED_COMPARE_BRANCH) continue;
            CopyFused(d, test);
        }
        // Forms over two locals, or a local and a constant, take their shaped
        // case; the shaped stores and pushes cover runs of the usual length
        // (the loop finds the next instruction without reading where it is).
        for (size_t n = 0; n < count_; ++n) {
            VMDecoded& d = At(n);
            if (d.form < FUSED_ADD_STORE || d.form > FUSED_COMPARE_BRANCH || d.a < 0) continue;
            if (d.form == FUSED_CHAIN_STORE || d.form == FUSED_CHAIN_PUSH) continue;
            const uint32_t words = d.resume - WordIndex(n);
            if (d.form <= FUSED_DIV_STORE && words != FUSED_STORE_WORDS) continue;
            if (d.form >= FUSED_ADD_PUSH && d.form <= FUSED_DIV_PUSH && words != FUSED_PUSH_WORDS) continue;
            const uint8_t base = d.b >= 0 ? FUSED_ADD_STORE_LL : FUSED_ADD_STORE_LK;
            d.form = static_cast<uint8_t>(base + (d.form == FUSED_COMPARE_BRANCH ? 8 : d.form - FUSED_ADD_STORE));
        }
        for (size_t n = 0; n < count_; ++n) MatchStepCompare(At(n));
        // The loop goes on from an entry's address: where a fused form goes
        // is kept as the byte offset of that entry in `decoded`.
        for (size_t n = 0; n < count_; ++n) {
            VMDecoded& d = At(n);
            if (d.form < FUSED_PUSH_CONSTANT) continue;
            d.jump *= sizeof(VMDecoded);
            d.resume *= sizeof(VMDecoded);
            if (d.form == FUSED_STEP_COMPARE_LL || d.form == FUSED_STEP_COMPARE_LK)
                d.target *= static_cast<int32_t>(sizeof(VMDecoded));
        }
        if (b_.fuseLoops)
            for (size_t n = 0; n < count_; ++n) MatchCountedLoop(n);
    }

private:
    VMBuffer& b_;
    size_t count_;
    std::vector<uint8_t> target_;  // per instruction: some branch lands there

    VMDecoded& At(size_t n) { return b_.decoded[b_.start[n] / 4]; }
    uint32_t Word(size_t n) const { return Load32(b_.code.data() + b_.start[n]); }
    const uint8_t* OperandOf(size_t n) const { return b_.code.data() + b_.start[n] + 4; }
    uint32_t WordIndex(size_t n) const { return b_.start[n] / 4; }

    void MarkTargets() {
        for (size_t n = 0; n < count_; ++n) {
            const uint32_t word = Word(n), op = Word_Opcode(word);
            const bool branches = op == OP_B || op == OP_BT || op == OP_BF || op == OP_PUSHENV ||
                                  (op == OP_POPENV && ((word >> 16) & 0xff) != 0xF0);
            if (!branches) continue;
            const int64_t to = static_cast<int64_t>(b_.start[n]) + 4 * static_cast<int64_t>(Word_BranchOffset(word));
            if (to >= 0 && to <= static_cast<int64_t>(b_.Size()) && b_.number[static_cast<size_t>(to / 4)] >= 0)
                target_[static_cast<size_t>(b_.number[static_cast<size_t>(to / 4)])] = 1;
        }
    }

    // Whether instruction n may continue a run (it exists, the check reached
    // it and nothing else lands on it).
    bool Inside(size_t n) const { return n < count_ && b_.reached[n] && !target_[n]; }

    // Reads an operand at instruction n (n already known to be inside the
    // run); answers the instruction after it, or 0 when there is none.
    size_t ReadOperand(size_t n, Operand& o) {
        const VMDecoded& d = At(n);
        if (d.inlineForm == LOOP_PUSH_LOCAL) {
            o.slot = d.arg;
            return n + 1;
        }
        if (!Inside(n + 1)) return 0;
        const uint32_t word = Word(n), op = Word_Opcode(word), type = Word_Type1(word);
        const uint8_t conv = At(n + 1).inlineForm;
        o.slot = -1;
        if (conv == LOOP_CONV_I2V) {
            if (op == OP_PUSHI || (op == OP_PUSH && type == T_IMMEDIATE)) {
                o.k = TypedValue_FromReal(Word_Immediate(word));
            } else if (op == OP_PUSH && type == T_INT32 && (word & WORD_HAS_OPERAND)) {
                o.k = TypedValue_FromReal(LoadI32(OperandOf(n)));
            } else {
                return 0;
            }
            return n + 2;
        }
        if (conv == LOOP_CONV_D2V && op == OP_PUSH && type == T_DOUBLE && (word & WORD_HAS_OPERAND)) {
            double v;
            std::memcpy(&v, OperandOf(n), 8);
            o.k = TypedValue_FromReal(v);
            return n + 2;
        }
        return 0;
    }

    static bool IsArith(uint8_t form) { return form >= LOOP_ADD_VV && form <= LOOP_DIV_VV; }

    // An operator a chain may take: the four, mod and div.
    static bool IsChainOperator(uint8_t form) { return IsArith(form) || form == LOOP_MOD_VV || form == LOOP_REM_VV; }

    static uint8_t OpcodeOf(uint8_t form) {
        return form == LOOP_ADD_VV   ? OP_ADD
               : form == LOOP_SUB_VV ? OP_SUB
               : form == LOOP_MUL_VV ? OP_MUL
               : form == LOOP_MOD_VV ? OP_MOD
               : form == LOOP_REM_VV ? OP_REM
                                     : OP_DIV;
    }

    void SetOperands(VMDecoded& d, const Operand& x, const Operand& y) {
        d.a = x.slot;
        d.ka = x.k;
        d.b = y.slot;
        d.kb = y.k;
    }

    void Finish(VMDecoded& d, uint8_t form, size_t after) {
        d.form = form;
        d.resume = WordIndex(after);
    }

    void Match(size_t n) {
        if (!b_.reached[n]) return;  // never runs: its entry refuses it
        VMDecoded& d = At(n);
        if (MatchReturn(n, d) || MatchArgumentStore(n, d) || MatchStackStore(n, d) || MatchPushCall(n, d) ||
            MatchVariableUpdate(n, d) || MatchAppend(n, d) || MatchElementStore(n, d))
            return;
        Operand x;
        size_t k = ReadOperand(n, x);
        if (k == 0 || !Inside(k)) return;
        if (At(k).inlineForm == LOOP_POP_LOCAL) {  // a local set from one operand
            SetOperands(d, x, Operand{});
            d.target = At(k).arg;
            d.b = static_cast<int32_t>(b_.fusedSteps.size());
            d.steps = 0;
            Finish(d, FUSED_CHAIN_STORE, k + 1);
            return;
        }
        Operand y;
        const size_t afterY = ReadOperand(k, y);
        if (afterY == 0 || !Inside(afterY)) {
            PushConstant(d, x, k);
            return;
        }
        if (MatchNestedStore(d, x, y, afterY)) return;
        const VMDecoded& op = At(afterY);
        if (op.inlineForm == LOOP_SET_VV) {
            if (!Inside(afterY + 1)) return;
            const VMDecoded& branch = At(afterY + 1);
            if (branch.inlineForm != LOOP_BT && branch.inlineForm != LOOP_BF) return;
            uint8_t mask = 0;
            for (int c = -1; c <= 1; ++c)
                if (VM_CompareHolds(static_cast<uint32_t>(op.arg), c) == (branch.inlineForm == LOOP_BT))
                    mask |= static_cast<uint8_t>(1u << (c + 1));
            SetOperands(d, x, y);
            d.mask = mask;
            d.jump = static_cast<uint32_t>(branch.arg) / 4;
            Finish(d, FUSED_COMPARE_BRANCH, afterY + 2);
            return;
        }
        if (!IsChainOperator(op.inlineForm)) {
            PushConstant(d, x, k);
            return;
        }
        // x op y, then perhaps more operands and operators.
        std::vector<VMFusedStep> more;
        size_t at = afterY + 1;
        for (;;) {
            Operand z;
            const size_t afterZ = Inside(at) ? ReadOperand(at, z) : 0;
            if (afterZ == 0 || !Inside(afterZ) || !IsChainOperator(At(afterZ).inlineForm)) break;
            more.push_back(VMFusedStep{OpcodeOf(At(afterZ).inlineForm), z.slot, z.k});
            at = afterZ + 1;
        }
        const bool store = Inside(at) && At(at).inlineForm == LOOP_POP_LOCAL;
        if (store) d.target = At(at).arg;
        const size_t after = store ? at + 1 : at;
        if (more.empty() && IsArith(op.inlineForm)) {
            static constexpr uint8_t kStore[] = {FUSED_ADD_STORE, FUSED_SUB_STORE, FUSED_MUL_STORE, FUSED_DIV_STORE};
            static constexpr uint8_t kPush[] = {FUSED_ADD_PUSH, FUSED_SUB_PUSH, FUSED_MUL_PUSH, FUSED_DIV_PUSH};
            const size_t i = static_cast<size_t>(op.inlineForm - LOOP_ADD_VV);
            SetOperands(d, x, y);
            Finish(d, store ? kStore[i] : kPush[i], after);
            return;
        }
        if (more.empty() && op.inlineForm == LOOP_MOD_VV) {  // x mod y alone
            SetOperands(d, x, y);
            const bool shaped = x.slot >= 0 && y.slot < 0 && VM_RealModQuiet(y.k.real);
            Finish(d, shaped ? (store ? FUSED_MOD_STORE_LK : FUSED_MOD_PUSH_LK) : (store ? FUSED_MOD_STORE : FUSED_MOD_PUSH),
                   after);
            return;
        }
        // A chain: the first operand, then every (operator, operand) step
        // (x div y alone is a chain of one step).
        if (more.size() + 1 > 255) return;
        d.a = x.slot;
        d.ka = x.k;
        d.b = static_cast<int32_t>(b_.fusedSteps.size());
        b_.fusedSteps.push_back(VMFusedStep{OpcodeOf(op.inlineForm), y.slot, y.k});
        b_.fusedSteps.insert(b_.fusedSteps.end(), more.begin(), more.end());
        d.steps = static_cast<uint8_t>(more.size() + 1);
        Finish(d, store ? FUSED_CHAIN_STORE : FUSED_CHAIN_PUSH, after);
        // (x mod K1) op K2 into a local: the two steps without the loop.
        if (store && more.size() == 1 && op.inlineForm == LOOP_MOD_VV && x.slot >= 0 && y.slot < 0 &&
            VM_RealModQuiet(y.k.real) && more[0].slot < 0) {
            const uint8_t second = more[0].op;
            const int opIndex = second == OP_ADD ? 0 : second == OP_SUB ? 1 : second == OP_MUL ? 2 : second == OP_DIV ? 3 : -1;
            if (opIndex >= 0) {
                d.kb = y.k;
                d.ka = more[0].k;
                d.mask = static_cast<uint8_t>(opIndex);
                d.loop = PowerOfTwoDivisor(y.k.real);
                d.form = FUSED_MOD_OP_STORE_LKK;
            }
        }
    }

    // |y| when it is a power of two from 1 to 2^31 (a whole x's remainder is
    // then its low bits), else 0.
    static uint32_t PowerOfTwoDivisor(double y) {
        const double a = std::fabs(y);
        if (!(a >= 1.0 && a <= 2147483648.0)) return 0;
        const uint32_t whole = static_cast<uint32_t>(a);
        return static_cast<double>(whole) == a && (whole & (whole - 1)) == 0 ? whole : 0;
    }

    // Locals x and y read, a third operand z at `at`: z; op2; op1; pop.v.v L
    // (FUSED_NESTED_STORE_LLL, _LLK).
    bool MatchNestedStore(VMDecoded& d, const Operand& x, const Operand& y, size_t at) {
        if (x.slot < 0 || y.slot < 0) return false;
        Operand z;
        const size_t afterZ = ReadOperand(at, z);
        if (afterZ == 0 || !Inside(afterZ) || !IsChainOperator(At(afterZ).inlineForm)) return false;
        if (!Inside(afterZ + 1) || !IsArith(At(afterZ + 1).inlineForm)) return false;
        if (!Inside(afterZ + 2) || At(afterZ + 2).inlineForm != LOOP_POP_LOCAL) return false;
        const uint8_t op2 = OpcodeOf(At(afterZ).inlineForm);
        // A constant divisor the handler reports: the plain instructions run.
        if (z.slot < 0 && op2 == OP_MOD && !VM_RealModQuiet(z.k.real)) return false;
        if (z.slot < 0 && op2 == OP_REM && !VM_RealDivQuiet(z.k.real)) return false;
        SetOperands(d, x, y);
        if (z.slot >= 0) d.loop = static_cast<uint32_t>(z.slot);
        else d.kb = z.k;
        d.steps = op2;
        d.mask = static_cast<uint8_t>(At(afterZ + 1).inlineForm - LOOP_ADD_VV);
        d.target = At(afterZ + 2).arg;
        Finish(d, z.slot >= 0 ? FUSED_NESTED_STORE_LLL : FUSED_NESTED_STORE_LLK, afterZ + 3);
        return true;
    }

    // An operand of a fused return as its instruction names it.
    struct ReturnOperandAt {
        uint8_t kind = RETURN_NONE;
        int32_t index = 0;
        uint32_t generation = 0;  // an argument's: the rows' table it was read under
        Operand constant;
    };

    // Reads a fused return's operand at instruction n (inside the run); the
    // instruction after it, or 0 when it is no such operand.
    size_t ReadReturnOperand(size_t n, bool first, ReturnOperandAt& o) {
        const VMDecoded& d = At(n);
        if (d.inlineForm == LOOP_PUSH_ARGUMENT) {
            o.kind = RETURN_ARGUMENT;
            o.index = d.kb.i32;
            o.generation = d.ka.flags;
            return n + 1;
        }
        // Only the first operand may be a variable: its entry keeps the cell.
        if (first && (d.inlineForm == LOOP_PUSH_SELF || d.inlineForm == LOOP_PUSH_GLOBAL)) {
            o.kind = d.inlineForm == LOOP_PUSH_SELF ? RETURN_SELF : RETURN_GLOBAL;
            o.index = d.arg;
            return n + 1;
        }
        Operand v;
        const size_t after = ReadOperand(n, v);
        if (after == 0) return 0;
        o.kind = v.slot >= 0 ? RETURN_LOCAL : RETURN_CONSTANT;
        o.index = v.slot;
        o.constant = v;
        return after;
    }

    // The index a fused return's operand reads (a constant is kept in fusedSteps).
    int32_t ReturnIndex(const ReturnOperandAt& o) {
        if (o.kind != RETURN_CONSTANT) return o.index;
        b_.fusedSteps.push_back(VMFusedStep{OP_ADD, -1, o.constant.k});
        return static_cast<int32_t>(b_.fusedSteps.size() - 1);
    }

    // x; ret.v or x; y; op.v.v; ret.v (FUSED_RETURN), or op.v.v; ret.v
    // (FUSED_STACK_RETURN_*).
    bool MatchReturn(size_t n, VMDecoded& d) {
        if (IsArith(d.inlineForm)) {
            if (!Inside(n + 1) || At(n + 1).inlineForm != LOOP_RET) return false;
            Finish(d, static_cast<uint8_t>(FUSED_STACK_RETURN_ADD + (d.inlineForm - LOOP_ADD_VV)), n + 1);
            return true;
        }
        ReturnOperandAt x, y;
        const size_t k = ReadReturnOperand(n, true, x);
        if (k == 0 || !Inside(k)) return false;
        size_t ret = k;
        uint32_t op = RETURN_ALONE;
        if (At(k).inlineForm != LOOP_RET) {
            const size_t afterY = ReadReturnOperand(k, false, y);
            if (afterY == 0 || !Inside(afterY) || !IsArith(At(afterY).inlineForm) || !Inside(afterY + 1)) return false;
            ret = afterY + 1;
            op = static_cast<uint32_t>(At(afterY).inlineForm - LOOP_ADD_VV);
        }
        if (At(ret).inlineForm != LOOP_RET) return false;
        // A local and a local or a constant: the shaped forms (the constant in kb).
        if (op != RETURN_ALONE && x.kind == RETURN_LOCAL && (y.kind == RETURN_LOCAL || y.kind == RETURN_CONSTANT)) {
            const bool constant = y.kind == RETURN_CONSTANT;
            d.a = x.index;
            d.b = constant ? -1 : y.index;
            d.kb = y.constant.k;
            Finish(d, static_cast<uint8_t>((constant ? FUSED_RETURN_ADD_LK : FUSED_RETURN_ADD_LL) + op), ret);
            return true;
        }
        const bool xReads = x.kind == RETURN_ARGUMENT, yReads = y.kind == RETURN_ARGUMENT;
        if (xReads && yReads && x.generation != y.generation) return false;
        d.a = ReturnIndex(x);
        d.b = ReturnIndex(y);
        d.mask = static_cast<uint8_t>(x.kind | (xReads || yReads ? RETURN_READS_ARGUMENTS : 0));
        d.steps = y.kind;
        d.target = static_cast<int32_t>(xReads ? x.generation : y.generation);
        d.loop = op;
        Finish(d, op == RETURN_ALONE && x.kind == RETURN_LOCAL ? FUSED_RETURN_LOCAL : FUSED_RETURN, ret);
        return true;
    }

    // pushb argumentN; pop.v.v L (FUSED_ARGUMENT_STORE); argument_count is
    // left to its read.
    bool MatchArgumentStore(size_t n, VMDecoded& d) {
        if (d.inlineForm != LOOP_PUSH_ARGUMENT || d.kb.i32 < 0 || d.kb.i32 >= RETURN_ARGUMENT_COUNT ||
            !Inside(n + 1) || At(n + 1).inlineForm != LOOP_POP_LOCAL)
            return false;
        d.target = At(n + 1).arg;
        Finish(d, FUSED_ARGUMENT_STORE, n + 2);
        return true;
    }

    // op.v.v; pop.v.v L (FUSED_STACK_*_STORE): the operator's operands were
    // left on the stack by what came before (a call's answer, a push).
    bool MatchStackStore(size_t n, VMDecoded& d) {
        if (!IsArith(d.inlineForm) || !Inside(n + 1) || At(n + 1).inlineForm != LOOP_POP_LOCAL) return false;
        d.target = At(n + 1).arg;
        Finish(d, static_cast<uint8_t>(FUSED_STACK_ADD_STORE + (d.inlineForm - LOOP_ADD_VV)), n + 2);
        return true;
    }

    // push.v L (one to PUSH_CALL_MAX_LOCALS of them); call F
    // (FUSED_PUSH_CALL): the call keeps its own entry, which the form goes
    // on into; each push keeps its local in its own entry.
    bool MatchPushCall(size_t n, VMDecoded& d) {
        if (d.inlineForm != LOOP_PUSH_LOCAL) return false;
        size_t k = 1;
        while (k < PUSH_CALL_MAX_LOCALS && Inside(n + k) && At(n + k).inlineForm == LOOP_PUSH_LOCAL) ++k;
        if (!Inside(n + k) || At(n + k).inlineForm != LOOP_CALL_BUILTIN) return false;
        d.steps = static_cast<uint8_t>(k);
        // `L = A op F(X)`: the first local lies under the one argument, and
        // the operator and the store follow the call (FUSED_CALL_*_STORE).
        if (k == 2 && (At(n + k).word & 0xffff) == 1 && Inside(n + 3) && IsArith(At(n + 3).inlineForm) &&
            Inside(n + 4) && At(n + 4).inlineForm == LOOP_POP_LOCAL) {
            d.a = d.arg;
            d.target = At(n + 4).arg;
            Finish(d, static_cast<uint8_t>(FUSED_CALL_ADD_STORE + (At(n + 3).inlineForm - LOOP_ADD_VV)), n + 5);
            return true;
        }
        if (k == 3 && MatchMapCall(n, d)) return true;
        Finish(d, FUSED_PUSH_CALL, n + 1);
        return true;
    }

    // Three pushed locals into ds_map_set (its answer dropped) or into
    // ds_map_find_value under an operator and a store (FUSED_MAP_*), while
    // the call's row is that built-in now (the form checks it again as it runs).
    bool MatchMapCall(size_t n, VMDecoded& d) {
        const VMDecoded& call = At(n + 3);
        const uint32_t arguments = call.word & 0xffff;
        if (call.arg < 0 || call.arg >= Function_Count()) return false;
        const MapQuickOp op = DS_MapQuickOpOf(g_BuiltinFunctions[call.arg].function);
        uint8_t form;
        size_t after;
        if (op == MAP_QUICK_SET && arguments == 3 && Inside(n + 4) && At(n + 4).inlineForm == LOOP_DROP_VALUE) {
            form = FUSED_MAP_SET;
            after = n + 5;
        } else if (op == MAP_QUICK_FIND_VALUE && arguments == 2 && Inside(n + 4) && IsArith(At(n + 4).inlineForm) &&
                   Inside(n + 5) && At(n + 5).inlineForm == LOOP_POP_LOCAL) {
            form = static_cast<uint8_t>(FUSED_MAP_FIND_ADD_STORE + (At(n + 4).inlineForm - LOOP_ADD_VV));
            after = n + 6;
            d.target = At(n + 5).arg;
        } else {
            return false;
        }
        d.a = d.arg;
        d.b = At(n + 1).arg;
        d.loop = static_cast<uint32_t>(At(n + 2).arg);
        Finish(d, form, after);
        return true;
    }

    // A map set and a find of the same key in the same map, one straight
    // after the other (FUSED_MAP_SET_FIND_*_STORE, in the set's entry).
    void MatchMapSetFind(size_t n) {
        VMDecoded& set = At(n);
        if (set.form != FUSED_MAP_SET || !Inside(n + 5)) return;
        const VMDecoded& find = At(n + 5);
        if (find.form < FUSED_MAP_FIND_ADD_STORE || find.form > FUSED_MAP_FIND_DIV_STORE) return;
        if (find.b != set.b || find.loop != set.loop) return;
        set.target = find.target;
        set.form = static_cast<uint8_t>(FUSED_MAP_SET_FIND_ADD_STORE + (find.form - FUSED_MAP_FIND_ADD_STORE));
        set.resume = find.resume;
    }

    // A constant alone (push.d K; conv.d.v): pushed as one real.
    void PushConstant(VMDecoded& d, const Operand& x, size_t after) {
        if (x.slot >= 0) return;
        d.ka = x.k;
        Finish(d, FUSED_PUSH_CONSTANT, after);
    }

    // push.v V; y; op.v.v; pop.v.v V for a variable V of self or of the
    // global object (pushg or push.v global, then pop.v.v global).
    bool MatchVariableUpdate(size_t n, VMDecoded& d) {
        const bool self = d.inlineForm == LOOP_PUSH_SELF;
        if (!self && d.inlineForm != LOOP_PUSH_GLOBAL) return false;
        Operand y;
        size_t k = 0;
        // y another variable of self or of the global object (its push keeps its own cell), else a local or a constant.
        const uint8_t yForm = Inside(n + 1) ? At(n + 1).inlineForm : static_cast<uint8_t>(LOOP_HANDLER);
        const bool yVariable = yForm == LOOP_PUSH_SELF || yForm == LOOP_PUSH_GLOBAL;
        if (yVariable) k = n + 2;
        else if (Inside(n + 1)) k = ReadOperand(n + 1, y);
        if (k == 0 || !Inside(k) || !IsArith(At(k).inlineForm) || !Inside(k + 1)) return false;
        const VMDecoded& pop = At(k + 1);
        if (pop.inlineForm != (self ? LOOP_POP_SELF : LOOP_POP_GLOBAL) || pop.arg != d.arg) return false;
        d.b = yVariable ? (yForm == LOOP_PUSH_SELF ? UPDATE_BY_SELF_VARIABLE : UPDATE_BY_GLOBAL_VARIABLE) : y.slot;
        if (!yVariable && y.slot < 0) {
            d.target = static_cast<int32_t>(b_.fusedSteps.size());
            b_.fusedSteps.push_back(VMFusedStep{OP_ADD, -1, y.k});
        }
        const uint8_t first = self ? FUSED_SELF_ADD : FUSED_GLOBAL_ADD;
        Finish(d, static_cast<uint8_t>(first + (At(k).inlineForm - LOOP_ADD_VV)), k + 2);
        return true;
    }

    // push.v L; push.s K; conv.s.v; add.v.v; pop.v.v L
    bool MatchAppend(size_t n, VMDecoded& d) {
        if (d.inlineForm != LOOP_PUSH_LOCAL) return false;
        for (size_t i = 1; i <= 4; ++i)
            if (!Inside(n + i)) return false;
        const uint32_t push = Word(n + 1), conv = Word(n + 2);
        if (Word_Opcode(push) != OP_PUSH || Word_Type1(push) != T_STRING || !(push & WORD_HAS_OPERAND)) return false;
        if (Word_Opcode(conv) != OP_CONV || ((conv >> 16) & 0xff) != 0x56 || (conv & 0xf00) != 0) return false;
        if (At(n + 3).inlineForm != LOOP_ADD_VV || At(n + 4).inlineForm != LOOP_POP_LOCAL || At(n + 4).arg != d.arg)
            return false;
        d.a = d.arg;
        d.b = LoadI32(OperandOf(n + 1));
        Finish(d, FUSED_APPEND_STRING, n + 5);
        return true;
    }

    // x; (push.v I; conv.v.i | pushi K); pop.v.v local A idx
    bool MatchElementStore(size_t n, VMDecoded& d) {
        Operand x, index;
        const size_t k = ReadOperand(n, x);
        if (k == 0 || !Inside(k) || !Inside(k + 1)) return false;
        size_t pop;
        const uint32_t word = Word(k);
        if (At(k).inlineForm == LOOP_PUSH_LOCAL) {
            const uint32_t conv = Word(k + 1);
            if (Word_Opcode(conv) != OP_CONV || ((conv >> 16) & 0xff) != 0x25 || (conv & 0xf00) != 0) return false;
            index.slot = At(k).arg;
            pop = k + 2;
        } else if (Word_Opcode(word) == OP_PUSHI && Word_Immediate(word) >= 0) {
            index.k = TypedValue_FromReal(Word_Immediate(word));
            pop = k + 1;
        } else {
            return false;
        }
        if (!Inside(pop) || At(pop).inlineForm != LOOP_POP_LOCAL_ELEMENT) return false;
        SetOperands(d, x, index);
        d.target = At(pop).arg;
        Finish(d, FUSED_ELEMENT_STORE, pop + 1);
        return true;
    }

    // L = L + K or L - K, then a fused compare of L with a local or a constant
    // (K of any length: an int, or a real such as 0.1).
    void MatchStepCompare(VMDecoded& d) {
        const bool add = d.form == FUSED_ADD_STORE_LK || d.form == FUSED_ADD_STORE;
        const bool sub = d.form == FUSED_SUB_STORE_LK || d.form == FUSED_SUB_STORE;
        if (!(add || sub) || d.a < 0 || d.b >= 0 || d.target != d.a) return;
        const VMDecoded& test = b_.decoded[d.resume];
        if ((test.form != FUSED_COMPARE_BRANCH_LL && test.form != FUSED_COMPARE_BRANCH_LK) || test.a != d.a) return;
        // The step is kept as what is added, so that a round does not choose
        // an operator: L - K is L + (-K) for every K but a NaN (the sign of
        // the NaN that results differs, and which NaN an add answers when L
        // is one too is the compiler's order), so a NaN step stays unfused.
        if (d.kb.real != d.kb.real) return;
        d.form = test.form == FUSED_COMPARE_BRANCH_LL ? FUSED_STEP_COMPARE_LL : FUSED_STEP_COMPARE_LK;
        d.kb = TypedValue_FromReal(sub ? -d.kb.real : d.kb.real);
        d.kb.flags = sub ? STEP_SUBTRACTS : 0;
        d.target = static_cast<int32_t>(d.resume);  // the compare's own entry
        d.b = test.b;
        d.ka = test.kb;
        d.mask = test.mask;
        d.jump = test.jump;
        d.resume = test.resume;
    }

    // ---- counted loops (run once the entries hold byte offsets) ----

    // One store of a loop's body: to = x (op y)*, or for a nested store
    // to = outerX outerOp (x op y).
    struct Store {
        int32_t to = -1;
        Operand x;
        std::vector<std::pair<uint8_t, Operand>> steps;  // operator (0 add .. 3 div, LOOP_MOD, LOOP_DIV_INT) and operand
        uint32_t entry = 0;  // the statement's entry (byte offset)
        bool nested = false;
        uint8_t outerOp = 0;
        Operand outerX;
    };

    // The operator of a two-operand fused store (0 add .. 3 div), -1 for any other form.
    static int StoreOperator(uint8_t form) {
        for (uint8_t base : {FUSED_ADD_STORE, FUSED_ADD_STORE_LL, FUSED_ADD_STORE_LK})
            if (form >= base && form < base + 4) return form - base;
        return -1;
    }

    static uint8_t OperatorOf(uint8_t opcode) {
        return opcode == OP_ADD   ? 0
               : opcode == OP_SUB ? 1
               : opcode == OP_MUL ? 2
               : opcode == OP_MOD ? LOOP_MOD
               : opcode == OP_REM ? LOOP_DIV_INT
                                  : 3;
    }

    // A step the registers take: a `mod` or `div` by a constant the handler
    // would report is left to the fused forms (the statement always reports it).
    static bool TakesStep(uint8_t op, const Operand& y) {
        if (y.slot >= 0) return true;
        return op == LOOP_MOD ? VM_RealModQuiet(y.k.real) : op == LOOP_DIV_INT ? VM_RealDivQuiet(y.k.real) : true;
    }

    // The stores from entry `from` up to the step at `step` (byte offsets),
    // false when anything else lies between.
    bool ReadBody(uint32_t from, uint32_t step, std::vector<Store>& stores) {
        for (uint32_t at = from; at != step;) {
            if (at > step || at % sizeof(VMDecoded) != 0 || stores.size() >= LOOP_MAX_OPS) return false;
            const VMDecoded& e = b_.decoded[at / sizeof(VMDecoded)];
            Store store;
            store.to = e.target;
            store.x = Operand{e.a, e.ka};
            store.entry = at;
            const int op = StoreOperator(e.form);
            if (e.form >= FUSED_SELF_ADD && e.form <= FUSED_GLOBAL_DIV) {
                if (e.b < -1) return false;  // y a variable: the registers hold locals and constants only
                // V = V op y: V stands in a register of its own.
                const bool global = e.form >= FUSED_GLOBAL_ADD;
                store.to = VM_LoopVariable(global, e.arg);
                store.x = Operand{store.to, {}};
                const Operand y = e.b >= 0 ? Operand{e.b, {}} : Operand{-1, b_.fusedSteps[static_cast<size_t>(e.target)].k};
                store.steps.push_back({static_cast<uint8_t>(e.form - (global ? FUSED_GLOBAL_ADD : FUSED_SELF_ADD)), y});
            } else if (op >= 0) {
                store.steps.push_back({static_cast<uint8_t>(op), Operand{e.b, e.kb}});
            } else if (e.form == FUSED_CHAIN_STORE || e.form == FUSED_MOD_OP_STORE_LKK) {
                for (uint32_t i = 0; i < e.steps; ++i) {
                    const VMFusedStep& f = b_.fusedSteps[static_cast<size_t>(e.b) + i];
                    store.steps.push_back({OperatorOf(f.op), Operand{f.slot, f.k}});
                }
            } else if (e.form == FUSED_MOD_STORE || e.form == FUSED_MOD_STORE_LK) {
                store.steps.push_back({static_cast<uint8_t>(LOOP_MOD), Operand{e.form == FUSED_MOD_STORE ? e.b : -1, e.kb}});
            } else if (e.form == FUSED_NESTED_STORE_LLL || e.form == FUSED_NESTED_STORE_LLK) {
                // L = X op1 (Y op2 z): the inner operation first, then the outer one.
                store.nested = true;
                store.outerOp = e.mask;
                store.outerX = Operand{e.a, {}};
                store.x = Operand{e.b, {}};
                const Operand z = e.form == FUSED_NESTED_STORE_LLL ? Operand{static_cast<int32_t>(e.loop), {}} : Operand{-1, e.kb};
                store.steps.push_back({OperatorOf(e.steps), z});
            } else {
                return false;
            }
            for (const auto& s : store.steps)
                if (!TakesStep(s.first, s.second)) return false;
            stores.push_back(std::move(store));
            at = e.resume;
        }
        return true;
    }

    // Register and invariant places of a loop being built.
    class LoopPlaces {
    public:
        explicit LoopPlaces(VMCountedLoop& loop) : loop_(loop) {
            for (int32_t& slot : loop_.registerSlot) slot = -1;
        }
        // The register of a local or variable (never of scratch, -1).
        int Register(int32_t slot) const {
            for (uint32_t r = 0; r < used_; ++r)
                if (loop_.registerSlot[r] == slot && slot != -1) return static_cast<int>(r);
            return -1;
        }
        // A register for a local or variable the loop writes (-1 for scratch); false when none is left.
        bool AddRegister(int32_t slot) {
            if (slot != -1 && Register(slot) >= 0) return true;
            if (used_ == LOOP_REGISTERS) return false;
            loop_.registerSlot[used_++] = slot;
            return true;
        }
        uint32_t Last() const { return used_ - 1; }
        // Where an operand is read: its register, or LOOP_MEMORY with `index` its invariant.
        bool Place(const Operand& o, uint8_t& place, uint8_t& index) {
            const int r = Register(o.slot);
            if (r >= 0) {
                place = static_cast<uint8_t>(r);
                index = 0;
                return true;
            }
            place = LOOP_MEMORY;
            for (index = 0; index < loop_.invariantCount; ++index) {
                const bool same = o.slot >= 0 ? loop_.invariantSlot[index] == o.slot
                                              : loop_.invariantSlot[index] < 0 &&
                                                    std::memcmp(&loop_.invariantValue[index], &o.k.real, 8) == 0;
                if (same) return true;
            }
            if (loop_.invariantCount == LOOP_MAX_INVARIANTS) return false;
            loop_.invariantSlot[index] = o.slot;
            loop_.invariantValue[index] = o.slot >= 0 ? 0.0 : o.k.real;
            ++loop_.invariantCount;
            return true;
        }

    private:
        VMCountedLoop& loop_;
        uint32_t used_ = 0;
    };

    // The loop of the step-compare at instruction n, when its way back
    // (`body`: its resume or its jump) is fused real stores only.
    bool BuildLoop(const VMDecoded& step, uint32_t stepAt, uint32_t body, VMCountedLoop& loop) {
        std::vector<Store> stores;
        if (!ReadBody(body, stepAt, stores)) return false;
        LoopPlaces places(loop);
        places.AddRegister(step.a);  // register 0: the counter
        for (const Store& store : stores) {
            if (!places.AddRegister(store.to)) return false;
            if (store.to < -1) loop.variableEntry[places.Register(store.to)] = store.entry;
        }
        // A chain whose later operands read its own local works in a scratch
        // register, as does a nested store's inner operation and a chain with
        // a `mod` after its first step, or a `div` by a local (its local must
        // still hold the statement's start when the rounds stop there).
        const auto checked = [](const std::pair<uint8_t, Operand>& step) {
            return step.first == LOOP_MOD || (step.first == LOOP_DIV_INT && step.second.slot >= 0);
        };
        const auto needsScratch = [&](const Store& store) {
            if (store.nested) return true;
            for (size_t i = 1; i < store.steps.size(); ++i)
                if (store.steps[i].second.slot == store.to || checked(store.steps[i])) return true;
            return false;
        };
        int scratch = -1;
        for (const Store& store : stores)
            if (scratch < 0 && needsScratch(store)) {
                if (!places.AddRegister(-1)) return false;
                scratch = static_cast<int>(places.Last());
            }
        const uint32_t localRegisters = places.Last() + 1 - (scratch >= 0 ? 1 : 0);
        // Locals read only come first among the invariants (then the constants).
        const Operand bound = step.form == FUSED_STEP_COMPARE_LL ? Operand{step.b, step.ka} : Operand{-1, step.ka};
        uint8_t place, index;
        auto placeLocal = [&](const Operand& o) { return o.slot < 0 || places.Place(o, place, index); };
        if (!placeLocal(bound)) return false;
        for (const Store& store : stores) {
            if (!placeLocal(store.x) || (store.nested && !placeLocal(store.outerX))) return false;
            for (const auto& s : store.steps)
                if (!placeLocal(s.second)) return false;
        }
        loop.localInvariants = loop.invariantCount;
        uint32_t count = 0;
        // to = x op y with y in place yPlace (invariant my).
        auto emitAt = [&](uint32_t op, uint32_t to, uint8_t x, uint8_t mx, uint8_t yPlace, uint8_t my) {
            if (count == LOOP_MAX_OPS) return false;
            loop.ops[count++] = VMLoopOp{VM_LoopOpCode(op, to, x, yPlace), mx, my, loop.storeCount,
                                         static_cast<uint8_t>(to | x << 2 | yPlace << 5)};
            return true;
        };
        auto emit = [&](uint32_t op, uint32_t to, uint8_t x, uint8_t mx, const Operand* y) {
            uint8_t yPlace = 0, my = 0;
            if (y != nullptr && !places.Place(*y, yPlace, my)) return false;
            // `mod` or `div` by a local the loop only reads: its divisor is
            // checked as the rounds start; by a local the loop writes, as it
            // runs (a constant was checked here).
            if (y != nullptr && y->slot >= 0 && (op == LOOP_MOD || op == LOOP_DIV_INT)) {
                if (yPlace != LOOP_MEMORY) {
                    op = op == LOOP_MOD ? LOOP_MOD_CHECKED : LOOP_DIV_INT_CHECKED;
                } else {
                    if (loop.divisorCount == LOOP_MAX_OPS) return false;
                    loop.divisor[loop.divisorCount++] = static_cast<uint8_t>(my | (op == LOOP_DIV_INT ? 0x80 : 0));
                }
            }
            return emitAt(op, to, x, mx, yPlace, my);
        };
        uint32_t written = 0;  // registers the statements so far write
        for (const Store& store : stores) {
            loop.storeEntry[loop.storeCount] = store.entry;
            loop.writtenBefore[loop.storeCount] = static_cast<uint8_t>(written);
            const uint32_t to = static_cast<uint32_t>(places.Register(store.to));
            written |= 1u << to;
            uint8_t x, mx;
            if (!places.Place(store.x, x, mx)) return false;
            if (store.steps.empty()) {
                if (!emit(LOOP_MOVE, to, x, mx, nullptr)) return false;
                if (x != LOOP_MEMORY) loop.copyFrom[loop.copyCount++] = x;
                else if (mx < loop.localInvariants) loop.copyFrom[loop.copyCount++] = static_cast<uint8_t>(LOOP_REGISTERS + mx);
            } else if (store.nested) {
                uint8_t ox, omx;
                if (!places.Place(store.outerX, ox, omx)) return false;
                const uint32_t inner = static_cast<uint32_t>(scratch);
                if (!emit(store.steps[0].first, inner, x, mx, &store.steps[0].second)) return false;
                if (!emitAt(store.outerOp, to, ox, omx, static_cast<uint8_t>(inner), 0)) return false;
            } else {
                const uint32_t work = needsScratch(store) ? static_cast<uint32_t>(scratch) : to;
                for (size_t i = 0; i < store.steps.size(); ++i) {
                    const bool last = i + 1 == store.steps.size();
                    if (!emit(store.steps[i].first, last ? to : work, x, mx, &store.steps[i].second)) return false;
                    x = static_cast<uint8_t>(last ? to : work);
                    mx = 0;
                }
            }
            ++loop.storeCount;
        }
        loop.opCount = static_cast<uint8_t>(count);
        // The bound is read once: a body that moves it keeps the step-compare form.
        uint8_t boundPlace;
        if (!places.Place(bound, boundPlace, loop.boundIndex) || boundPlace != LOOP_MEMORY) return false;
        // The locals read only, whose kinds are checked on entry (the registers' are checked in their cells).
        loop.localRegisters = static_cast<uint8_t>(localRegisters);
        for (uint32_t i = 0; i < loop.localInvariants; ++i) loop.checkSlot[loop.checkCount++] = loop.invariantSlot[i];
        loop.step = step.kb.flags == STEP_SUBTRACTS ? -step.kb.real : step.kb.real;
        loop.subtract = step.kb.flags == STEP_SUBTRACTS;
        loop.body = body;
        for (uint32_t c = 0; c < 3; ++c) {
            loop.to[c] = (step.mask >> c) & 1 ? step.jump : step.resume;
            if (loop.to[c] == body) loop.again = static_cast<uint8_t>(loop.again | 1u << c);
        }
        loop.compare = static_cast<uint32_t>(step.target);
        return true;
    }

    // A step-compare whose way back to the start of its round is fused real
    // stores only (or nothing) stands for the whole loop.
    void MatchCountedLoop(size_t n) {
        VMDecoded& step = At(n);
        if (step.form != FUSED_STEP_COMPARE_LL && step.form != FUSED_STEP_COMPARE_LK) return;
        const uint32_t at = WordIndex(n) * static_cast<uint32_t>(sizeof(VMDecoded));
        for (const uint32_t body : {step.resume, step.jump}) {
            VMCountedLoop loop{};
            if (!BuildLoop(step, at, body, loop)) continue;
            step.loop = static_cast<uint32_t>(b_.fusedLoops.size());
            b_.fusedLoops.push_back(loop);
            step.form = step.form == FUSED_STEP_COMPARE_LL ? FUSED_COUNTED_LOOP_LL : FUSED_COUNTED_LOOP_LK;
            step.steps = loop.again;
            return;
        }
    }

    static void CopyFused(VMDecoded& to, const VMDecoded& from) {
        to.form = from.form;
        to.mask = from.mask;
        to.a = from.a;
        to.b = from.b;
        to.ka = from.ka;
        to.kb = from.kb;
        to.jump = from.jump;
        to.resume = from.resume;
    }
};

}  // namespace

void VM_FuseBuffer(VMBuffer& buffer) {
    if (buffer.start.empty() || buffer.decoded.size() != buffer.Size() / 4 + 1) return;
    buffer.fusedSteps.clear();
    buffer.fusedLoops.clear();
    for (size_t n = 0; n + 1 < buffer.start.size(); ++n) {
        VMDecoded& d = buffer.decoded[buffer.start[n] / 4];
        d.form = d.inlineForm;
        d.mask = 0;
        d.steps = 0;
        d.a = d.b = d.target = -1;
        d.jump = d.resume = d.loop = 0;
    }
    if (!buffer.fuse || buffer.start.size() < 2) return;
    Fuser(buffer).Run();
}

}  // namespace vm
