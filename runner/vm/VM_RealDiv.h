// `x div y` of two reals: the integer quotient of the two truncated to
// 64-bit integers, as a real. A number outside the 64-bit range (or NaN)
// truncates to the range's minimum; the quotient of the minimum by -1 wraps
// instead of trapping. A divisor that truncates to zero (less than 1 in
// size) is the handler's to report.
#pragma once

#include <cmath>
#include <cstdint>

namespace vm {

inline int64_t VM_TruncateReal(double d) {
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(d);
}

inline double VM_RealDiv(double x, double y) {
    const int64_t a = VM_TruncateReal(x), b = VM_TruncateReal(y);
    const int64_t q = b == -1 ? static_cast<int64_t>(0 - static_cast<uint64_t>(a)) : a / b;
    return static_cast<double>(q);
}

// Whether `div` by this divisor is answered without a report.
inline bool VM_RealDivQuiet(double y) { return !(std::fabs(y) < 1.0); }

}  // namespace vm
