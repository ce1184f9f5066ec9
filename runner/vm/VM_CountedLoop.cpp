// Running a counted loop's rounds with its values in registers. The fused
// forms keep every value in its 16-byte local, so each round of a loop waits
// for stores to reach the next round's loads; here the locals the loop writes
// live in four doubles for as long as the loop runs and go back to their
// locals whenever it stops. Each round does what the step-compare form and
// the body's fused stores do: the same operations in the same order, the
// same epsilon rule, the same message pump count.
#include <cmath>
#include <cstring>
#include <limits>

#include "core/MathEpsilon.h"
#include "vm/VM_Format.h"
#include "vm/VM_Fuse.h"
#include "vm/VM_RealDiv.h"
#include "vm/VM_RealMod.h"

namespace vm {

namespace {

inline bool IsReal(const TypedValue& v) { return (v.kind & KIND_MASK) == VALUE_REAL; }

uint64_t g_Rounds = 0;

// Registers (bit r of `which`) back to the values they stand for: a real,
// as the fused forms leave it (a global keeps its flags, the others have
// none: no copy read a local with flags, as checked on entry).
void StoreBack(const VMCountedLoop& loop, TypedValue* const* cells, const double* values, uint32_t which) {
    for (uint32_t r = 0; r < loop.localRegisters; ++r) {
        if (((which >> r) & 1) == 0) continue;
        const int32_t slot = loop.registerSlot[r];
        const uint32_t flags = slot < -1 && VM_LoopVariableIsGlobal(slot) ? cells[r]->flags : 0u;
        *cells[r] = TypedValue_FromReal(values[r]);
        cells[r]->flags = flags;
    }
}

// The rounds for a loop that adds its step, or subtracts it (kept apart:
// subtracting K is not adding -K for a NaN K). Each starts a cache line,
// and a few no-ops (run once a call) put its code at the offset into the
// line where its loop measured fastest (Zen 2): the code placed before it no
// longer moves its loop, which a shift of 32 bytes had made 16-25% slower
// for some bodies and faster for others.
#if defined(__x86_64__)
#define ROUNDS_LINE_OFFSET(bytes) asm volatile(".skip " #bytes ", 0x90")
#else
#define ROUNDS_LINE_OFFSET(bytes) (void)0
#endif
template <bool Subtract>
[[gnu::aligned(64)]] VMLoopExit RunRounds(const VMCountedLoop& loop, TypedValue* locals, TypedValue* const* cells,
                                          uint32_t pumpIn) {
    if constexpr (Subtract) ROUNDS_LINE_OFFSET(32);
    else ROUNDS_LINE_OFFSET(48);
    // Every local and variable the loop uses must hold a real (the counter
    // and a bound local were just seen to): nothing is written before that is known.
    for (uint32_t i = 0; i < loop.checkCount; ++i)
        if (!IsReal(locals[loop.checkSlot[i]])) return VM_LOOP_DECLINED;
    for (uint32_t r = 1; r < loop.localRegisters; ++r)
        if (!IsReal(*cells[r])) return VM_LOOP_DECLINED;
    for (uint32_t i = 0; i < loop.copyCount; ++i) {
        const uint32_t from = loop.copyFrom[i];
        const TypedValue& source =
            from < LOOP_REGISTERS ? *cells[from] : locals[loop.invariantSlot[from - LOOP_REGISTERS]];
        if (source.flags != 0) return VM_LOOP_DECLINED;
    }
    double inv[LOOP_MAX_INVARIANTS];
    std::memcpy(inv, loop.invariantValue, sizeof inv);
    for (uint32_t i = 0; i < loop.localInvariants; ++i) inv[i] = locals[loop.invariantSlot[i]].real;
    for (uint32_t i = 0; i < loop.divisorCount; ++i) {
        const double y = inv[loop.divisor[i] & 0x7f];
        if (!((loop.divisor[i] & 0x80) != 0 ? VM_RealDivQuiet(y) : VM_RealModQuiet(y))) return VM_LOOP_DECLINED;
    }
    const double bound = inv[loop.boundIndex];
    const double step = loop.step;
    const double epsilon = g_MathEpsilon;
    // The comparison's result: 0 less, 1 equal, 2 greater, 3 a NaN difference.
    const auto compare = [&](double counter) -> uint32_t {
        const double diff = counter - bound;
        if (diff != diff) return 3;
        return VM_CompareClass(diff, epsilon);
    };
    // The differences that go on to another round, as one interval [lo, hi]
    // (a NaN difference is in none) when they make one: every set of results
    // but "less or greater", for a finite epsilon of 0 or more. Else the
    // results are told apart each round.
    const uint32_t again = loop.again;
    const double inf = std::numeric_limits<double>::infinity();
    const bool interval = again != 5 && epsilon >= 0.0 && epsilon < inf;
    const double lo = (again & 1) ? -inf : (again & 2) ? -epsilon : std::nextafter(epsilon, inf);
    const double hi = (again & 4) ? inf : (again & 2) ? epsilon : std::nextafter(-epsilon, -inf);
    double initial[LOOP_REGISTERS] = {};
    for (uint32_t r = 0; r < loop.localRegisters; ++r) initial[r] = cells[r]->real;
    double r0 = initial[0], r1 = initial[1], r2 = initial[2], r3 = initial[3];
    const uint32_t pumpOnEntry = pumpIn;
    const VMLoopOp* const ops = loop.ops;
    const VMLoopOp* const opsEnd = loop.ops + loop.opCount;
    uint32_t stopAt = 0;
    // A register or an invariant by its place, and a register written.
    const auto Read = [&](uint32_t place, uint32_t m) {
        return place == 0 ? r0 : place == 1 ? r1 : place == 2 ? r2 : place == 3 ? r3 : inv[m];
    };
    const auto Write = [&](uint32_t place, double v) {
        switch (place) {
            case 0: r0 = v; break;
            case 1: r1 = v; break;
            case 2: r2 = v; break;
            default: r3 = v; break;
        }
    };
    do {
        --pumpIn;
        for (const VMLoopOp* op = ops; op != opsEnd; ++op) {
            const VMLoopOp& o = *op;
            // One case per operator, register written and operand places.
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
#define LOOP_DO_0(t, x, y) r##t = x + y;
#define LOOP_DO_1(t, x, y) r##t = x - y;
#define LOOP_DO_2(t, x, y) r##t = x * y;
#define LOOP_DO_3(t, x, y) r##t = x / y;
#define LOOP_CASE(op, t, x, y) \
    case VM_LoopOpCode(op, t, x, y): LOOP_DO_##op(t, LOOP_X_##x, LOOP_Y_##y) break;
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
                // mod and div: one case each, the places read from `places`.
                // A divisor the handler reports (a local's, checked here), or
                // a remainder fmod must give (a quotient from 2^53 up,
                // infinities, NaN), stops the rounds: that statement then runs
                // as fused, with no call here.
#define STOP()                 \
    do {                       \
        stopAt = o.store;      \
        goto stopped;          \
    } while (0)
#define LOOP_DO_4(t, x)                                            \
    {                                                              \
        double m;                                                  \
        if (!VM_RealModQuick(x, inv[o.my], m)) [[unlikely]] STOP(); \
        r##t = m;                                                  \
    }
#define LOOP_DO_6(t, x) r##t = VM_RealDiv(x, inv[o.my]);
// By a constant (op 4 LOOP_MOD, 6 LOOP_DIV_INT).
#define LOOP_CONSTANT_CASE(op, t, x) \
    case VM_LoopOpCode(op, t, x, LOOP_MEMORY): LOOP_DO_##op(t, LOOP_X_##x) break;
#define LOOP_CONSTANT_CASES(op, t)                                                                       \
    LOOP_CONSTANT_CASE(op, t, 0) LOOP_CONSTANT_CASE(op, t, 1) LOOP_CONSTANT_CASE(op, t, 2) \
    LOOP_CONSTANT_CASE(op, t, 3) LOOP_CONSTANT_CASE(op, t, 4)
                LOOP_CONSTANT_CASES(4, 0)
                LOOP_CONSTANT_CASES(4, 1)
                LOOP_CONSTANT_CASES(4, 2)
                LOOP_CONSTANT_CASES(4, 3)
                LOOP_CONSTANT_CASES(6, 0)
                LOOP_CONSTANT_CASES(6, 1)
                LOOP_CONSTANT_CASES(6, 2)
                LOOP_CONSTANT_CASES(6, 3)
                case VM_LoopOpCode(LOOP_MOD_CHECKED, 0, 0, 0): {
                    const double divisor = Read(o.places >> 5, o.my);
                    double m;
                    if (!VM_RealModQuiet(divisor) || !VM_RealModQuick(Read(o.places >> 2 & 7, o.mx), divisor, m))
                        [[unlikely]] STOP();
                    Write(o.places & 3, m);
                    break;
                }
                case VM_LoopOpCode(LOOP_DIV_INT_CHECKED, 0, 0, 0): {
                    const double divisor = Read(o.places >> 5, o.my);
                    if (!VM_RealDivQuiet(divisor)) [[unlikely]] STOP();
                    Write(o.places & 3, VM_RealDiv(Read(o.places >> 2 & 7, o.mx), divisor));
                    break;
                }
                default: __builtin_unreachable();
            }
#undef LOOP_CONSTANT_CASES
#undef LOOP_CONSTANT_CASE
#undef LOOP_DO_6
#undef LOOP_DO_4
#undef STOP
#undef LOOP_MOVE_CASES
#undef LOOP_MOVE_CASE
#undef LOOP_CASES
#undef LOOP_CASES_X
#undef LOOP_CASES_Y
#undef LOOP_CASE
#undef LOOP_DO_3
#undef LOOP_DO_2
#undef LOOP_DO_1
#undef LOOP_DO_0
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
        }
        if constexpr (Subtract) r0 -= step;
        else r0 += step;
        const double diff = r0 - bound;
        if (interval) {
            if (!(diff >= lo && diff <= hi)) break;
        } else {
            const uint32_t d = compare(r0);
            if (d == 3 || ((again >> d) & 1) == 0) break;
        }
    } while (pumpIn != 1);
    {
        // Every local and variable the loop uses was written.
        const double values[LOOP_REGISTERS] = {r0, r1, r2, r3};
        StoreBack(loop, cells, values, 0xff);
        g_Rounds += pumpOnEntry - pumpIn;
        // A NaN difference goes to the compare's own form, with no branch counted here.
        const uint32_t c = compare(r0);
        return c == 3 ? VM_LoopExit(loop.compare, pumpIn, false) : VM_LoopExit(loop.to[c], pumpIn, true);
    }
stopped: {
    // A divisor the handler reports, or a remainder for fmod, in statement
    // stopAt: the statements before it in this round are done, and it runs
    // again as fused from its entry (its operands untouched: an operation
    // that may stop writes the scratch register or comes first in its
    // statement). This round's branch was counted; in the first round
    // (one count down so far) registers not yet written still match their cells.
    // Operands that stop one round (a NaN, a huge quotient) often stop the
    // next: the loop goes a while one round at a time, as after a decline.
    const double values[LOOP_REGISTERS] = {r0, r1, r2, r3};
    StoreBack(loop, cells, values, pumpIn == pumpOnEntry - 1 ? loop.writtenBefore[stopAt] : 0xff);
    g_Rounds += pumpOnEntry - pumpIn;
    loop.wait = LOOP_WAIT_AFTER_DECLINE;
    return VM_LoopExit(loop.storeEntry[stopAt], pumpIn, false);
}
}

}  // namespace

#undef ROUNDS_LINE_OFFSET

VMLoopExit VM_RunCountedRounds(const VMCountedLoop& loop, TypedValue* locals, TypedValue* const* cells,
                               uint32_t pumpIn) {
    return loop.subtract ? RunRounds<true>(loop, locals, cells, pumpIn) : RunRounds<false>(loop, locals, cells, pumpIn);
}

uint64_t VM_CountedLoopRounds() { return g_Rounds; }

}  // namespace vm
