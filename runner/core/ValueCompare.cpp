// Comparisons of compiled game code: the containers' three-way comparison
// with the math epsilon.
#include "core/ValueCompare.h"

#include <cmath>
#include <cstring>

#include "core/MathEpsilon.h"

namespace {

// Comparing rather than subtracting keeps the sign right at the extremes, where a - b would
// overflow.
int Sign64(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Truncation toward zero that stays defined for NaN and values out of range.
int64_t TruncToInt64(double d) {
    if (std::isnan(d)) return 0;
    // The literal rounds to 2^63 as a double, the first value an int64 can't hold, so >= must
    // clamp it before the cast.
    if (d >= 9223372036854775807.0) return INT64_MAX;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(d);
}

int32_t TruncToInt32(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(d);
}

bool IsRealOrBool(uint32_t k) { return k == VALUE_REAL || k == VALUE_BOOL; }
bool IsInteger(uint32_t k) { return k == VALUE_INT32 || k == VALUE_INT64; }

int64_t IntegerOf(const TypedValue& v) { return v.Kind() == VALUE_INT32 ? static_cast<int64_t>(v.i32) : v.i64; }

int CompareRealWithEpsilon(double d, double epsilon) {
    // The bound is inclusive: with epsilon 0.5 a difference of 0.5 gives 0, and -0.75 gives -1.
    if (epsilon >= std::fabs(d)) return 0;
    return d < 0 ? -1 : 1;  // a NaN difference falls to 1
}

// Real against int32: both sides in single precision, as the relational
// operators of compiled code compare them.
int CompareFloatPair(double a, double b, double epsilon) {
    // Narrowing comes before the subtraction, so int32 16777217 becomes 16777216 and equals the
    // real 16777216 even with epsilon 0.
    float fa = static_cast<float>(a);
    float fb = static_cast<float>(b);
    float d = fa - fb;
    if (epsilon >= std::fabs(static_cast<double>(d))) return 0;
    return d < 0 ? -1 : 1;
}

int CompareStrings(const TypedValue& a, const TypedValue& b) {
    // A missing holder answers 1 on either side, while a holder with null text is read as empty.
    if (a.str == nullptr || b.str == nullptr) return 1;
    // Unsigned bytes put those above 127 after ASCII.
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(a.str->text ? a.str->text : "");
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(b.str->text ? b.str->text : "");
    // Testing only pa for the end is enough: if b ends first, its zero differs from *pa. "ab"
    // against "abc" stops at 0 against 'c' and gives -1.
    while (*pa != 0 && *pa == *pb) {
        ++pa;
        ++pb;
    }
    if (*pa == *pb) return 0;
    return *pa < *pb ? -1 : 1;
}

}  // namespace

// Picks the rule by the pair of kinds. Epsilon matters only in the first three; the integer,
// string and pointer rules are exact.
int CompareValues(const TypedValue& a, const TypedValue& b, double epsilon) {
    const uint32_t ka = a.Kind();
    const uint32_t kb = b.Kind();

    if (IsRealOrBool(ka) && IsRealOrBool(kb)) return CompareRealWithEpsilon(a.real - b.real, epsilon);
    if (ka == VALUE_REAL && kb == VALUE_INT32) return CompareFloatPair(a.real, static_cast<double>(b.i32), epsilon);
    if (ka == VALUE_INT32 && kb == VALUE_REAL) return CompareFloatPair(static_cast<double>(a.i32), b.real, epsilon);
    // The real loses its fraction first, so 2.9 equals int64 2, though against int32 2 it is
    // greater under a small epsilon.
    if (IsRealOrBool(ka) && kb == VALUE_INT64) return Sign64(TruncToInt64(a.real), b.i64);
    if (ka == VALUE_INT64 && IsRealOrBool(kb)) return Sign64(a.i64, TruncToInt64(b.real));
    if (ka == VALUE_BOOL && kb == VALUE_INT32) return Sign64(TruncToInt32(a.real), b.i32);
    if (ka == VALUE_INT32 && kb == VALUE_BOOL) return Sign64(a.i32, TruncToInt32(b.real));
    if (IsInteger(ka) && IsInteger(kb)) return Sign64(IntegerOf(a), IntegerOf(b));
    if (ka == VALUE_STRING && kb == VALUE_STRING) return CompareStrings(a, b);
    if (ka == VALUE_PTR && kb == VALUE_PTR) {
        // Addresses order from high to low: the opposite of the numeric rules.
        const uintptr_t pa = reinterpret_cast<uintptr_t>(a.ptr);
        const uintptr_t pb = reinterpret_cast<uintptr_t>(b.ptr);
        if (pa == pb) return 0;
        return pa < pb ? 1 : -1;
    }
    if (ka == VALUE_UNDEFINED && kb == VALUE_UNDEFINED) return 0;
    // Pairs without a rule are never equal: a real on the left gives -1, any other left kind 1.
    return ka == VALUE_REAL ? -1 : 1;
}

int TypedValue_Compare(const TypedValue& a, const TypedValue& b) { return CompareValues(a, b, g_MathEpsilon); }

int TypedValue_CompareReal(const TypedValue& a, double b) {
    // The left kind still picks the rule: an int64 2 equals 2.9 here, as b is truncated.
    return CompareValues(a, TypedValue_FromReal(b), g_MathEpsilon);
}

int Real_Compare(double a, double b) {
    const double d = a - b;
    if (g_MathEpsilon >= std::fabs(d)) return 0;
    return d < 0 ? -1 : 1;
}

bool TypedValue_EqualsText(const TypedValue& value, const char* text) {
    if (value.Kind() != VALUE_STRING) return false;
    // Unlike in CompareStrings, a missing holder counts as empty here, so it equals "" and a null
    // text.
    const char* own = value.str && value.str->text ? value.str->text : "";
    return std::strcmp(own, text ? text : "") == 0;
}
