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

// What the loop runs at a word (VMDecoded::form and ::inlineForm); the forms
// and what each does are listed in VM_LoopForms.inc.
enum LoopForm : uint8_t {
#define LOOP_FORM(name, label) name,
#include "vm/VM_LoopForms.inc"
#undef LOOP_FORM
    LOOP_FORM_COUNT
};
static_assert(LOOP_END == 0, "the zeroed entry past the last instruction ends the run");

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
