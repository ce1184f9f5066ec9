// Fused instructions: made once when a buffer is prepared, they do the work
// of the common runs of stack instructions (a local set from two operands, a
// compare and branch, an element store, a string append) straight on the
// locals. Each one starts at the first instruction of its run and goes on at
// the instruction after it; when its fast case does not hold it runs the
// first instruction alone, so nothing observable differs from the unfused
// code. A run never spans a branch target after its first instruction.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/TypedValue.h"

struct VMBuffer;

namespace vm {

// What the loop runs at a word (VMDecoded::form and ::inlineForm). 0 is the
// end of the buffer, so the zeroed entry past the last instruction ends it.
enum LoopForm : uint8_t {
    LOOP_END = 0,
    LOOP_HANDLER,  // the instruction's handler
    // One instruction run inline; the cases they leave go to the handler.
    LOOP_PUSH_LOCAL, LOOP_POP_LOCAL, LOOP_POP_LOCAL_ELEMENT, LOOP_PUSH_INT, LOOP_CONV_I2V, LOOP_CONV_D2V,
    LOOP_ADD_VV, LOOP_SUB_VV, LOOP_MUL_VV, LOOP_DIV_VV, LOOP_SET_VV, LOOP_B, LOOP_BT, LOOP_BF,
    // Calls and returns between bytecode scripts, and reads of the argument
    // rows, done in the loop when nothing unusual holds (else the handler).
    LOOP_CALL_SCRIPT, LOOP_RET, LOOP_EXIT, LOOP_PUSH_ARGUMENT,
    // A user variable of self or of the global object named in the
    // instruction, whole (push.v, pushg, pop.v.v): its value cell is kept in
    // the entry once found (VM_FindVariableCell), so the read or write needs
    // no lookup; values that own arrays or objects go to the handler.
    LOOP_PUSH_SELF, LOOP_POP_SELF, LOOP_PUSH_GLOBAL, LOOP_POP_GLOBAL,
    LOOP_CALL_BUILTIN,  // a built-in named in the instruction (its id in `arg`)
    LOOP_DROP_VALUE,    // popz.v
    // Fused runs. Operands are reals held by locals or constants.
    FUSED_PUSH_CONSTANT,     // push.d K; conv.d.v (or an int32 constant): push the real
    // x; y; op.v.v; pop.v.v L (an add into x's own local of two string
    // locals joins in place when x's text is not shared)
    FUSED_ADD_STORE, FUSED_SUB_STORE, FUSED_MUL_STORE, FUSED_DIV_STORE,
    FUSED_ADD_PUSH, FUSED_SUB_PUSH, FUSED_MUL_PUSH, FUSED_DIV_PUSH,      // x; y; op.v.v
    FUSED_CHAIN_STORE,       // x (; y; op.v.v)* ; pop.v.v L  (none or several steps)
    FUSED_CHAIN_PUSH,        // x ; y; op.v.v (; z; op.v.v)+
    FUSED_COMPARE_BRANCH,    // x; y; set.v.v C; bt/bf T (also a `b` to such a run, inverted)
    FUSED_ELEMENT_STORE,     // x; push.v I; conv.v.i (or pushi K); pop.v.v local A idx
    FUSED_APPEND_STRING,     // push.v L; push.s K; conv.s.v; add.v.v; pop.v.v L
    // The two-operand forms again for two locals (LL) and for a local and a
    // constant (LK): they read their operands without choosing.
    FUSED_ADD_STORE_LL, FUSED_SUB_STORE_LL, FUSED_MUL_STORE_LL, FUSED_DIV_STORE_LL,
    FUSED_ADD_PUSH_LL, FUSED_SUB_PUSH_LL, FUSED_MUL_PUSH_LL, FUSED_DIV_PUSH_LL, FUSED_COMPARE_BRANCH_LL,
    FUSED_ADD_STORE_LK, FUSED_SUB_STORE_LK, FUSED_MUL_STORE_LK, FUSED_DIV_STORE_LK,
    FUSED_ADD_PUSH_LK, FUSED_SUB_PUSH_LK, FUSED_MUL_PUSH_LK, FUSED_DIV_PUSH_LK, FUSED_COMPARE_BRANCH_LK,
    // A loop's step and test: L = L + K (or L - K) straight before a fused
    // compare of L with a local (LL) or a constant (LK). When only the
    // compare's fast case fails, the loop goes on at the compare's own word.
    // The entry's kb holds what is added (K, or -K for L - K, whose flags
    // word is then STEP_SUBTRACTS); a NaN K is left unfused.
    FUSED_STEP_COMPARE_LL, FUSED_STEP_COMPARE_LK,
    // A counted loop at its step: a fused step and compare (LL or LK, as
    // the step-compare) whose way back goes through fused real stores only
    // (the four operators, `mod` and `div`, chains, `L = X op (Y op z)`,
    // variable updates).
    // While every local it uses holds a real, its rounds run with the values
    // in registers (VMCountedLoop); otherwise one round at a time as fused.
    FUSED_COUNTED_LOOP_LL, FUSED_COUNTED_LOOP_LK,
    // V = V op y for a whole user variable V of self or of the global object
    // (push.v V; y; op.v.v; pop.v.v V, V the same both times): while V and y
    // hold reals, V's cell is worked in place. The entry is the push's
    // (LOOP_PUSH_SELF or LOOP_PUSH_GLOBAL), whose kept cell it shares; y is
    // local `b`, or for b = -1 the constant of fusedSteps[target], or for b =
    // UPDATE_BY_SELF_VARIABLE (UPDATE_BY_GLOBAL_VARIABLE) the variable of self
    // (of the global object) the next instruction pushes, read through that
    // push's own kept cell (a variable not made yet runs the push alone).
    FUSED_SELF_ADD, FUSED_SELF_SUB, FUSED_SELF_MUL, FUSED_SELF_DIV,
    FUSED_GLOBAL_ADD, FUSED_GLOBAL_SUB, FUSED_GLOBAL_MUL, FUSED_GLOBAL_DIV,
    // x (; y; op.v.v); ret.v: a script's answer made from its operands and
    // returned in one step (x and y: a local, a constant, an argument row or,
    // for x, a whole variable of self or of the global object; the kinds are
    // RETURN_* in `mask` and `steps`, the operator in `loop`). While the
    // operands hold reals and nothing lies under them in a call, the caller
    // goes on at once; at the run's bottom the answer is pushed and the loop
    // goes on at the ret's own entry (`resume`). x alone may be any number
    // (a real, an int32, an int64 or a bool); x op y takes reals. A call of a
    // script whose first word is this form answers without entering it (no
    // locals, no saved caller: nothing the callee could observe is left undone).
    FUSED_RETURN,
    // push.v L; ret.v: a local of any number kind, as FUSED_RETURN of x
    // alone (the slot in `a`).
    FUSED_RETURN_LOCAL,
    // op.v.v; ret.v over the two items on top, one form per operator.
    FUSED_STACK_RETURN_ADD, FUSED_STACK_RETURN_SUB, FUSED_STACK_RETURN_MUL, FUSED_STACK_RETURN_DIV,
    // A script call (LOOP_CALL_SCRIPT) whose callee, when the call was last
    // made ready, started with FUSED_RETURN: the answer is made at the call
    // while the callee's first word still is that form and its operands hold
    // reals, else the call is made as LOOP_CALL_SCRIPT makes it. Set while
    // running, in the call's entry; fusing the buffer again puts back the call.
    LOOP_CALL_LEAF,
    // push.v L (`steps` of them, up to PUSH_CALL_MAX_LOCALS); call F: the
    // locals (any number kind, as LOOP_PUSH_LOCAL takes them) go straight
    // into the stack and the built-in call runs as LOOP_CALL_BUILTIN runs it
    // from its own entry, one dispatch in all. When any local holds another
    // kind the first push runs alone (the next push's entry is such a form).
    FUSED_PUSH_CALL,
    // op.v.v; pop.v.v L over the two items on top (one of them, often, a
    // call's answer): while both are reals and L holds nothing to release,
    // L takes the result and both items go; else the operator runs alone.
    FUSED_STACK_ADD_STORE, FUSED_STACK_SUB_STORE, FUSED_STACK_MUL_STORE, FUSED_STACK_DIV_STORE,
    // push.v A; push.v X; call F 1; op.v.v; pop.v.v L, one form per
    // operator: `L = A op F(X)`, the whole statement in one dispatch. The
    // entry is the first push's (`a` is A, `steps` 2 as FUSED_PUSH_CALL has
    // it, X in the second push's entry, L in `target`); the call keeps its
    // own entry (its function, name and generation). While A and X hold
    // reals, the registry is unchanged, the answer is a real and L holds
    // nothing to release, L takes the result and the loop goes on after the
    // store; any other answer goes on as the call's own path goes on from
    // its answer, and anything else before the call runs as FUSED_PUSH_CALL.
    FUSED_CALL_ADD_STORE, FUSED_CALL_SUB_STORE, FUSED_CALL_MUL_STORE, FUSED_CALL_DIV_STORE,
    // The two map built-ins of a counter's loop, made when the call's row is
    // that built-in as the buffer is fused: push.v V; push.v K; push.v M;
    // call ds_map_set 3; popz.v (FUSED_MAP_SET), and push.v X; push.v K;
    // push.v M; call ds_map_find_value 2; op.v.v; pop.v.v L, one form per
    // operator. The entry is the first push's (`steps` 3 as FUSED_PUSH_CALL
    // has it; `a` is V or X, `b` K, `loop` M, `target` L). While the call's
    // entry still names that built-in, the three locals hold plain reals and
    // the map's dense part answers (a number found, for the find; L holding
    // nothing to release), the statement ends here; else it runs as
    // FUSED_PUSH_CALL.
    FUSED_MAP_SET,
    FUSED_MAP_FIND_ADD_STORE, FUSED_MAP_FIND_SUB_STORE, FUSED_MAP_FIND_MUL_STORE, FUSED_MAP_FIND_DIV_STORE,
    // A FUSED_MAP_SET straight before a FUSED_MAP_FIND_*_STORE of the same
    // map local and key local (ds_map_set(M, K, V); L = X op
    // ds_map_find_value(M, K)), one form per operator, in the set's entry
    // (`target` is L; X is the find's `a`, whose entry stays the find form).
    // When the dense part takes the set, the find's answer is V itself: L
    // takes X op V at once, without looking the key up again. A set the part
    // does not take runs as FUSED_PUSH_CALL; a find that cannot be answered
    // so (its row replaced, X no plain real, L holding something to release)
    // goes on at the find's own form.
    FUSED_MAP_SET_FIND_ADD_STORE, FUSED_MAP_SET_FIND_SUB_STORE, FUSED_MAP_SET_FIND_MUL_STORE,
    FUSED_MAP_SET_FIND_DIV_STORE,
    // mod.v.v of two reals (a divisor of 1e-10 or less in size, or anything
    // else, goes to the handler, which reports it); fused chains take `mod`
    // steps too.
    LOOP_MOD_VV,
    // x; y; mod.v.v (; pop.v.v L), x and y a local or a constant each (`a`,
    // `b` as the two-operand forms have them): x mod y of two reals, pushed or
    // stored into a local that holds nothing to release; a divisor the handler
    // reports, or any other kind, runs the first instruction alone.
    FUSED_MOD_STORE, FUSED_MOD_PUSH,
    // The same with x a local and y a constant (kb) the handler does not
    // report (checked as the buffer is fused).
    FUSED_MOD_STORE_LK, FUSED_MOD_PUSH_LK,
    // x; y; op.v.v; ret.v with x a local and y a local (LL) or a constant in
    // kb (LK), one form per operator: FUSED_RETURN's answer without choosing
    // the operands' kinds or the operator as it runs.
    FUSED_RETURN_ADD_LL, FUSED_RETURN_SUB_LL, FUSED_RETURN_MUL_LL, FUSED_RETURN_DIV_LL,
    FUSED_RETURN_ADD_LK, FUSED_RETURN_SUB_LK, FUSED_RETURN_MUL_LK, FUSED_RETURN_DIV_LK,
    // pushb argumentN; pop.v.v L (a script's usual start), in the argument
    // read's entry (which keeps its number and the rows' generation; L is
    // `target`): while the rows' table is that one, the call passed argument
    // N and neither it nor L holds shared data, the value goes straight into
    // L; else the read runs alone.
    FUSED_ARGUMENT_STORE,
    // push.v X; push.v Y; z; op2.v.v; op1.v.v; pop.v.v L: L = X op1 (Y op2
    // z) (`s = s + i mod 7.5`, `x = x + dx * speed`) over locals X (`a`), Y
    // (`b`) and z a local (`loop`, LLL) or a constant (kb, LLK); op2 (an
    // opcode: one of the four or mod) in `steps`, op1 (0 add .. 3 div) in
    // `mask`. While the three hold reals (for mod, a divisor the handler does
    // not report: a constant one is checked as the buffer is fused) and L
    // holds nothing to release, L takes the result; else X's push runs alone.
    FUSED_NESTED_STORE_LLL, FUSED_NESTED_STORE_LLK,
    // div.v.v of two reals (VM_RealDiv; a divisor below 1 in size, or
    // anything else, goes to the handler, which reports it); fused chains
    // and nested stores take `div` steps too.
    LOOP_REM_VV,
    LOOP_FORM_COUNT
};

// What an operand of a fused return reads (its index in `a` or `b`): a
// local, a constant (fusedSteps[index].k), an argument (0..15, or
// RETURN_ARGUMENT_COUNT for argument_count), the variable of self or of the
// global object the form's first instruction names (its entry keeps the
// cell), or nothing (a fused return of x alone).
enum ReturnOperand : uint8_t {
    RETURN_LOCAL, RETURN_CONSTANT, RETURN_ARGUMENT, RETURN_SELF, RETURN_GLOBAL, RETURN_NONE,
};
constexpr int32_t RETURN_ARGUMENT_COUNT = 16;
// Set in a fused return's `mask` when an operand reads an argument row: the
// form then holds while the rows' table is the one it was made under (its
// generation, in `target`).
constexpr uint8_t RETURN_READS_ARGUMENTS = 0x80;
// The most pushed locals a FUSED_PUSH_CALL takes.
constexpr size_t PUSH_CALL_MAX_LOCALS = 4;

// The `b` of a variable update whose operand is another whole variable.
constexpr int32_t UPDATE_BY_SELF_VARIABLE = -2;
constexpr int32_t UPDATE_BY_GLOBAL_VARIABLE = -3;

// The operator of a fused return when it returns x alone.
constexpr uint32_t RETURN_ALONE = 4;

// The flags word of a step-compare's constant when the step subtracts K (the
// constant then holds -K).
constexpr uint32_t STEP_SUBTRACTS = 1;

// Words a shaped store or push covers: push.v L (2), push.v M (2) or pushi K
// (1) with conv.i.v (1), the operator (1), and for a store pop.v.v L (2).
constexpr uint32_t FUSED_STORE_WORDS = 7;
constexpr uint32_t FUSED_PUSH_WORDS = 5;

// The form a shaped one (LL, LK) is a case of; any other form is its own.
inline uint8_t VM_FormFamily(uint8_t form) {
    if (form < FUSED_ADD_STORE_LL || form > FUSED_COUNTED_LOOP_LK) return form;
    if (form >= FUSED_STEP_COMPARE_LL) return FUSED_ADD_STORE;
    const int shape = (form - FUSED_ADD_STORE_LL) % (FUSED_ADD_STORE_LK - FUSED_ADD_STORE_LL);
    return static_cast<uint8_t>(shape == 8 ? FUSED_COMPARE_BRANCH : FUSED_ADD_STORE + shape);
}

// A counted loop's body as register operations. Registers 0-3 hold the
// locals the loop writes (0 is the counter) and a scratch value (a chain's,
// or the inner result of `L = X op (Y op z)`); LOOP_MEMORY names a value read
// once on entry: a local the loop only reads, or a constant.
constexpr uint32_t LOOP_REGISTERS = 4;
constexpr uint32_t LOOP_MEMORY = 4;
// The operators of a loop operation: the four, `mod` and `div` of reals by
// a constant or a local the loop only reads (a constant divisor was checked
// as the buffer was fused, a local's is checked as the rounds start), the
// two by a register (_CHECKED: a divisor the handler reports stops the
// rounds before the statement that holds it, which then runs as fused and
// reports it), and LOOP_MOVE: `to = x`. A remainder only fmod gives (a
// quotient from 2^53 up, infinities, NaN) stops the rounds the same way.
constexpr uint32_t LOOP_MOD = 4;
constexpr uint32_t LOOP_MOD_CHECKED = 5;
constexpr uint32_t LOOP_DIV_INT = 6;
constexpr uint32_t LOOP_DIV_INT_CHECKED = 7;
constexpr uint32_t LOOP_MOVE = 8;
constexpr size_t LOOP_MAX_OPS = 16;
constexpr size_t LOOP_MAX_INVARIANTS = 8;

// One operation `to = x op y` (or `to = x`), its operator, registers and
// operand places packed in `code` (`mod` and `div` by an invariant: y is
// LOOP_MEMORY; by a register: one code each, the places in `places`: to,
// x << 2, y << 5); `mx`/`my` name the invariants read by an operand that is
// LOOP_MEMORY; `store` is the statement of the body it belongs to (where the
// rounds may stop).
struct VMLoopOp {
    uint16_t code;
    uint8_t mx;
    uint8_t my;
    uint8_t store;
    uint8_t places;
};
constexpr uint32_t LOOP_PLAIN_CODES = 4 * LOOP_REGISTERS * 25 + LOOP_REGISTERS * 5;
constexpr uint16_t VM_LoopOpCode(uint32_t op, uint32_t to, uint32_t x, uint32_t y) {
    return static_cast<uint16_t>(op < LOOP_MOD                ? ((op * LOOP_REGISTERS + to) * 5 + x) * 5 + y
                                 : op == LOOP_MOVE            ? 4 * LOOP_REGISTERS * 25 + to * 5 + x
                                 : op == LOOP_MOD             ? LOOP_PLAIN_CODES + to * 5 + x
                                 : op == LOOP_DIV_INT         ? LOOP_PLAIN_CODES + LOOP_REGISTERS * 5 + to * 5 + x
                                 : op == LOOP_MOD_CHECKED     ? LOOP_PLAIN_CODES + LOOP_REGISTERS * 10
                                                              : LOOP_PLAIN_CODES + LOOP_REGISTERS * 10 + 1);
}

// Rounds a counted loop's counter must be from its bound (as far as its step
// tells) for the rounds to be run in registers: entering costs about what
// three rounds save, so shorter loops go on one round at a time.
constexpr double LOOP_MIN_ROUNDS = 4.0;
// Rounds a counted loop goes one at a time after its rounds declined.
constexpr uint32_t LOOP_WAIT_AFTER_DECLINE = 64;

struct VMCountedLoop {
    double step;                 // added to the counter each round (subtracted when `subtract`)
    bool subtract;
    uint32_t body;               // entry (byte offset in `decoded`) where a round starts
    uint32_t to[3];              // where the compare sends on less, equal, greater (the same)
    uint32_t compare;            // the compare's own entry (a NaN difference goes there)
    uint8_t again;               // bit c set when `to[c]` is the body: another round
    uint8_t boundIndex;          // the invariant the counter is compared with (the body never writes it)
    uint8_t opCount = 0;
    uint8_t invariantCount = 0;
    uint8_t localRegisters = 0;   // registers 0.. that stand for locals (a scratch one comes after)
    uint8_t localInvariants = 0;  // invariants 0.. that read locals (the constants come after)
    uint8_t checkCount = 0;
    int32_t checkSlot[LOOP_REGISTERS - 1 + LOOP_MAX_INVARIANTS];  // locals that must hold reals, but the counter
    // The locals a copy `L2 = L1` in the body reads: a register (below
    // LOOP_REGISTERS) or LOOP_REGISTERS + a local invariant. A copy keeps its
    // source's flags, which the registers do not hold: the rounds run in
    // registers only while every such local has none (then no copy can
    // make any, and every local the loop writes ends with none).
    uint8_t copyCount = 0;
    uint8_t copyFrom[LOOP_MAX_OPS];
    // The local invariants a `mod` (or, bit 7 set, a `div`) divides by: the
    // rounds run only while the handler would report none of them (else
    // the loop goes on as fused, which reports it at its statement).
    uint8_t divisorCount = 0;
    uint8_t divisor[LOOP_MAX_OPS];
    // Rounds that go on one at a time after the rounds declined (a local of
    // another kind seldom changes back at once): counted down as they pass.
    mutable uint32_t wait = 0;
    int32_t registerSlot[LOOP_REGISTERS];        // the local a register stands for, -1 for scratch
    // A register for a variable of self or of the global object (a fused
    // update in the body): its registerSlot is VM_LoopVariable(...), and
    // variableEntry is that update's entry (byte offset), whose kept cell
    // the loop's entry finds the variable through.
    uint32_t variableEntry[LOOP_REGISTERS];
    int32_t invariantSlot[LOOP_MAX_INVARIANTS];  // the local an invariant reads, -1 for a constant
    double invariantValue[LOOP_MAX_INVARIANTS];  // the constants
    VMLoopOp ops[LOOP_MAX_OPS];
    // Per statement of the body: its entry (byte offset), where the rounds
    // stop when a `mod` or `div` in it cannot be done in registers, and the
    // registers the statements before it write (bit r): stopped in the first
    // round, only those go back to their cells (the rest still hold what
    // their cells hold).
    uint8_t storeCount = 0;
    uint32_t storeEntry[LOOP_MAX_OPS];
    uint8_t writtenBefore[LOOP_MAX_OPS];
};

// The registerSlot of a register standing for variable `slot` of the global
// object or of self (below -1: no local, no scratch).
constexpr int32_t LOOP_VARIABLE_GLOBAL = 1 << 28;
constexpr int32_t VM_LoopVariable(bool global, int32_t slot) { return -2 - (slot | (global ? LOOP_VARIABLE_GLOBAL : 0)); }
constexpr bool VM_LoopVariableIsGlobal(int32_t registerSlot) { return ((-2 - registerSlot) & LOOP_VARIABLE_GLOBAL) != 0; }

// How a counted loop's rounds ended, packed in one word: where the loop goes
// on, the message pump's count left and whether the last branch is still to
// be counted (the caller's PUMP); VM_LOOP_DECLINED when some local the loop
// uses holds no real (nothing was done).
using VMLoopExit = uint64_t;
constexpr VMLoopExit VM_LOOP_DECLINED = ~0ull;
constexpr VMLoopExit VM_LoopExit(uint32_t to, uint32_t pumpIn, bool branched) {
    return to | static_cast<uint64_t>(pumpIn) << 32 | static_cast<uint64_t>(branched) << 63;
}
constexpr uint32_t VM_LoopExitTo(VMLoopExit e) { return static_cast<uint32_t>(e); }
constexpr uint32_t VM_LoopExitPumpIn(VMLoopExit e) { return static_cast<uint32_t>(e >> 32) & 0x7fffffffu; }
constexpr bool VM_LoopExitBranched(VMLoopExit e) { return (e >> 63) != 0; }

// Runs a counted loop's rounds from the start of a round: its step and
// compare just sent the loop into its body (the counter written, the branch
// not yet counted, the pump not due on it). Rounds go on in registers until
// the compare leaves the loop, the pump is due or a difference is NaN, or
// until a `mod` or `div` meets a divisor the handler reports or a remainder
// only fmod gives (the loop then goes on at that statement's entry, its
// round's branch already counted, and a while one round at a time); every
// value written is stored back before it answers. `cells` holds the values
// registers 0 .. localRegisters - 1 stand for (locals, or variables' cells).
VMLoopExit VM_RunCountedRounds(const VMCountedLoop& loop, TypedValue* locals, TypedValue* const* cells,
                               uint32_t pumpIn);
// Rounds counted loops have run in registers since the program started.
uint64_t VM_CountedLoopRounds();

inline bool VM_IsCountedLoop(uint8_t form) { return form == FUSED_COUNTED_LOOP_LL || form == FUSED_COUNTED_LOOP_LK; }

// Makes the fused forms of a prepared buffer from its current words (none
// when `buffer.fuse` is off), replacing those it had. Called by Prepare and
// whenever a word is rewritten (breakpoints).
void VM_FuseBuffer(VMBuffer& buffer);

}  // namespace vm
