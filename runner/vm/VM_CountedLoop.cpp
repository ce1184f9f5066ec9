// Running a counted loop's rounds with its values in registers. The fused
// forms keep every value in its 16-byte local, so each round of a loop waits
// for stores to reach the next round's loads; here the locals the loop writes
// live in four doubles for as long as the loop runs and go back to their
// locals whenever it stops. Each round does what the step-compare form and
// the body's fused stores do: the same operations in the same order, the
// same epsilon rule, the same message pump count.
#include "core/MathEpsilon.h"
#include "vm/VM_Fuse.h"

namespace vm {

namespace {

inline bool IsReal(const TypedValue& v) { return (v.kind & KIND_MASK) == VALUE_REAL; }

uint64_t g_Rounds = 0;

}  // namespace

VMLoopExit VM_RunCountedLoop(const VMCountedLoop& loop, TypedValue* locals, uint32_t pumpIn) {
    // Kinds are checked once: inside the loop only reals are made.
    for (uint32_t i = 0; i < LOOP_REGISTERS; ++i)
        if (loop.registerSlot[i] >= 0 && !IsReal(locals[loop.registerSlot[i]])) return VMLoopExit{0, pumpIn, false, true};
    double inv[LOOP_MAX_INVARIANTS];
    for (uint32_t i = 0; i < loop.invariantCount; ++i) {
        const int32_t slot = loop.invariantSlot[i];
        if (slot < 0) {
            inv[i] = loop.invariantValue[i];
        } else {
            if (!IsReal(locals[slot])) return VMLoopExit{0, pumpIn, false, true};
            inv[i] = locals[slot].real;
        }
    }
    auto initial = [&](uint32_t r) { return loop.registerSlot[r] >= 0 ? locals[loop.registerSlot[r]].real : 0.0; };
    double r0 = initial(0), r1 = initial(1), r2 = initial(2), r3 = initial(3);
    const double epsilon = g_MathEpsilon;
    // Where each comparison result (less, equal, greater) sends the loop.
    uint32_t to[3];
    for (uint32_t c = 0; c < 3; ++c) to[c] = (loop.mask >> c) & 1 ? loop.jump : loop.resume;
    const bool boundInRegister = loop.bound < LOOP_MEMORY;
    const double boundValue = boundInRegister ? 0.0 : inv[loop.boundIndex];
    const uint32_t pumpOnEntry = pumpIn;
    const VMLoopOp* const ops = loop.ops;
    const uint32_t opCount = loop.opCount;
    bool wrote = false;  // a round of the body ran: every register local was written

    VMLoopExit out{0, 0, true, false};
    for (;;) {
        r0 += loop.step;
        double bound = boundValue;
        if (boundInRegister) bound = loop.bound == 0 ? r0 : loop.bound == 1 ? r1 : loop.bound == 2 ? r2 : r3;
        const double diff = r0 - bound;
        if (diff != diff) {  // NaN: the compare's own form decides, with no branch counted here
            out.to = loop.compare;
            out.branched = false;
            break;
        }
        const uint32_t c = diff < -epsilon ? 0 : diff > epsilon ? 2 : 1;
        out.to = to[c];
        if (out.to != loop.body || pumpIn == 1) break;
        --pumpIn;
        wrote = true;
        for (uint32_t k = 0; k < opCount; ++k) {
            const VMLoopOp o = ops[k];
            // One case per operator, register written and operand places.
#define LOOP_OPER_0 +
#define LOOP_OPER_1 -
#define LOOP_OPER_2 *
#define LOOP_OPER_3 /
#define LOOP_X_0 r0
#define LOOP_X_1 r1
#define LOOP_X_2 r2
#define LOOP_X_3 r3
#define LOOP_X_4 inv[o.mx]
#define LOOP_Y_0 r0
#define LOOP_Y_1 r1
#define LOOP_Y_2 r2
#define LOOP_Y_3 r3
#define LOOP_Y_4 inv[o.my]
#define LOOP_CASE(op, t, x, y) \
    case VM_LoopOpCode(op, t, x, y): r##t = LOOP_X_##x LOOP_OPER_##op LOOP_Y_##y; break;
#define LOOP_CASES_Y(op, t, x) \
    LOOP_CASE(op, t, x, 0) LOOP_CASE(op, t, x, 1) LOOP_CASE(op, t, x, 2) LOOP_CASE(op, t, x, 3) LOOP_CASE(op, t, x, 4)
#define LOOP_CASES_X(op, t) \
    LOOP_CASES_Y(op, t, 0) LOOP_CASES_Y(op, t, 1) LOOP_CASES_Y(op, t, 2) LOOP_CASES_Y(op, t, 3) LOOP_CASES_Y(op, t, 4)
#define LOOP_CASES(op) LOOP_CASES_X(op, 0) LOOP_CASES_X(op, 1) LOOP_CASES_X(op, 2) LOOP_CASES_X(op, 3)
#define LOOP_MOVE_CASE(t, x) \
    case VM_LoopOpCode(LOOP_MOVE, t, x, 0): r##t = LOOP_X_##x; break;
#define LOOP_MOVE_CASES(t) \
    LOOP_MOVE_CASE(t, 0) LOOP_MOVE_CASE(t, 1) LOOP_MOVE_CASE(t, 2) LOOP_MOVE_CASE(t, 3) LOOP_MOVE_CASE(t, 4)
            switch (o.code) {
                LOOP_CASES(0)
                LOOP_CASES(1)
                LOOP_CASES(2)
                LOOP_CASES(3)
                LOOP_MOVE_CASES(0)
                LOOP_MOVE_CASES(1)
                LOOP_MOVE_CASES(2)
                LOOP_MOVE_CASES(3)
                default: __builtin_unreachable();
            }
#undef LOOP_MOVE_CASES
#undef LOOP_MOVE_CASE
#undef LOOP_CASES
#undef LOOP_CASES_X
#undef LOOP_CASES_Y
#undef LOOP_CASE
#undef LOOP_Y_4
#undef LOOP_Y_3
#undef LOOP_Y_2
#undef LOOP_Y_1
#undef LOOP_Y_0
#undef LOOP_X_4
#undef LOOP_X_3
#undef LOOP_X_2
#undef LOOP_X_1
#undef LOOP_X_0
#undef LOOP_OPER_3
#undef LOOP_OPER_2
#undef LOOP_OPER_1
#undef LOOP_OPER_0
        }
    }
    // The counter was stepped; the other locals were written when a round ran.
    const double values[LOOP_REGISTERS] = {r0, r1, r2, r3};
    for (uint32_t r = 0; r < LOOP_REGISTERS; ++r)
        if (loop.registerSlot[r] >= 0 && (r == 0 || wrote)) locals[loop.registerSlot[r]] = TypedValue_FromReal(values[r]);
    out.pumpIn = pumpIn;
    g_Rounds += pumpOnEntry - pumpIn;
    return out;
}

uint64_t VM_CountedLoopRounds() { return g_Rounds; }

}  // namespace vm
