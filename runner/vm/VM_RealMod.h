// `x mod y` of two reals: C's fmod, exactly. fmod works its remainder out
// bit by bit (tens of nanoseconds for a large quotient); here the quotient
// is divided and truncated once and the remainder taken with one fused
// multiply-add. That answer is fmod's whenever it lies in [0, |y|): only
// the true quotient leaves a remainder there, and then the remainder is
// exactly representable, so the one rounding of the multiply-add is none.
// (A quotient off by one leaves a value below 0 or from |y| up, which
// rounding cannot bring inside: 0 and |y| are themselves representable and
// the value is a multiple of the smaller operand's unit in the last place,
// so it is never rounded to zero.) Anything else (a quotient from 2^53
// up, infinities, NaN) takes fmod itself.
#pragma once

#include <cmath>
#include <cstdint>

namespace vm {

// The processor's fused multiply-add, when it has one: the build targets
// every x86-64, for which std::fma is a call into the C library.
#if defined(__x86_64__) && !defined(__FMA__)
inline const bool g_VMHasFma = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") != 0;
}();
#endif

// x - q * y with one rounding.
inline double VM_MultiplySubtract(double q, double y, double x) {
#if defined(__x86_64__) && !defined(__FMA__)
    if (g_VMHasFma) [[likely]] {
        __asm__("vfnmadd231sd %2, %1, %0" : "+x"(x) : "x"(q), "x"(y));
        return x;
    }
#endif
    return std::fma(-q, y, x);
}

// The answer without fmod, when the multiply-add gives it (false: fmod's).
inline bool VM_RealModQuick(double x, double y, double& out) {
    const double ax = std::fabs(x), ay = std::fabs(y);
    const double quotient = ax / ay;
    if (quotient < 9007199254740992.0) {  // 2^53; false for NaN
        const double q = static_cast<double>(static_cast<int64_t>(quotient));
        const double r = VM_MultiplySubtract(q, ay, ax);
        if (r >= 0.0 && r < ay) {
            out = std::copysign(r, x);
            return true;
        }
    }
    return false;
}

inline double VM_RealMod(double x, double y) {
    double r;
    return VM_RealModQuick(x, y, r) ? r : std::fmod(x, y);
}

// x mod y for a divisor of size `power`, a power of two from 1 to 2^31, when
// x is a whole number below 2^63 in size: x's low bits with x's sign, which
// is fmod's answer exactly (-0 for a negative multiple of y and for -0). No
// division on the way, so the answer is ready a good many cycles sooner.
// False: x is no such number (a fraction, too large, infinite or NaN).
inline bool VM_RealModPowerOfTwo(double x, uint32_t power, double& out) {
    if (!(std::fabs(x) < 9223372036854775808.0)) return false;  // 2^63; false for NaN
    const int64_t whole = static_cast<int64_t>(x);
    if (static_cast<double>(whole) != x) return false;
    const int64_t low = static_cast<int64_t>(power) - 1;
    out = std::signbit(x) ? -static_cast<double>(-whole & low) : static_cast<double>(whole & low);
    return true;
}

// Whether `mod` by this divisor is answered without a report (the handler
// reports a divisor of 1e-10 or less in size as a division by zero).
inline bool VM_RealModQuiet(double y) { return !(std::fabs(y) < 1e-10); }

}  // namespace vm
