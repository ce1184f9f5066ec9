// The arithmetic, trigonometry and geometry built-ins of the "Math.." group.
//
// Geometry and trigonometry run in single precision: arguments are read as
// floats and every intermediate named below is narrowed to a float, with
// degrees converted through pi narrowed to a float. Games rely on the exact
// results (directions of 270 rather than 269.99998, snapped lengths).
#include <cmath>
#include <cstdlib>

#include "core/Error.h"
#include "core/Function_Math.h"
#include "core/MathEpsilon.h"
#include "core/MemoryManager.h"
#include "core/TypedValue_Convert.h"

#define BUILTIN(name) BUILTIN_DEFINITION(name)

namespace {

// pi narrowed to single precision, used as a double in every degree conversion.
constexpr double kPiF = static_cast<double>(static_cast<float>(3.14159265358979323846));
// Results of the single-precision trigonometry below this magnitude become 0.
constexpr float kSmallResult = 0.00001f;
// lengthdir results whose fraction is below this snap to their integer part.
constexpr float kSnapLimit = 0.0001f;

inline float Narrow(double d) { return Real_ToFloat(d); }

// Final step of the single-precision trigonometry: tiny results read as 0.
void SetSmallCut(TypedValue& result, float f) { Builtin_SetReal(result, std::fabs(f) < kSmallResult ? 0.0 : f); }

float DegToRadF(float degrees) { return Narrow(degrees * kPiF / 180.0); }
// Dividing by the same narrowed pi cancels its rounding error: a quarter turn narrowed to a float
// is exactly kPiF / 2, so it converts to exactly 90.
float RadToDegF(float radians) { return Narrow(radians * 180.0 / kPiF); }

float SnapToInteger(float v) {
    // Truncation goes toward zero, so only values just beyond an integer in magnitude snap:
    // 3.00005 becomes 3, while 2.99995 has the whole part 2 and stays as it is.
    float whole = std::trunc(v);
    return std::fabs(v - whole) < kSnapLimit ? whole : v;
}

// The argument of the inverse sine and cosine, which accept only -1 to 1.
// Outside that range the error is reported (not fatal) and the result stays
// real with its number unchanged, or is first set to 0 for the cosine forms.
bool InverseArgument(TypedValue& result, TypedValue* args, const char* message, bool zeroFirst, float& x) {
    result.kind = VALUE_REAL;
    x = QBGetFloat(args, 0);
    // NaN fails both comparisons and so takes the error path too. Callers compute with x only when
    // this returns true.
    if (x >= -1.0f && x <= 1.0f) return true;
    if (zeroFirst) result.real = 0.0;
    Error_Report(message, false);
    return false;
}

float Distance2F(float x1, float y1, float x2, float y2) {
    float dx = Narrow(static_cast<double>(x2) - x1);
    float dy = Narrow(static_cast<double>(y2) - y1);
    // The product of two floats fits a double exactly, so the squares lose nothing before the sum
    // is narrowed. Differences of 3 and 4 give 25, then 5.
    float sum = Narrow(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
    return Narrow(std::sqrt(static_cast<double>(sum)));
}

float LengthF(float x, float y, float z) {
    float sum = Narrow(static_cast<double>(x) * x + static_cast<double>(y) * y + static_cast<double>(z) * z);
    return Narrow(std::sqrt(static_cast<double>(sum)));
}

// min and max: the result is a copy of the winning argument, ties keeping the
// earlier one; each argument's number is read with the real getter. The
// built-ins read argument i as position i of their array (so errors name the
// right position); the direct forms get pointers to single values.
template <bool kMin, typename ValueAt, typename NumberAt>
void Extreme(TypedValue& result, int count, ValueAt valueAt, NumberAt numberAt) {
    if (count <= 0) {
        TypedValue_Release(result);
        result = TypedValue_FromReal(0.0);
        return;
    }
    result.Assign(valueAt(0));
    double best = numberAt(0);
    for (int i = 1; i < count; ++i) {
        double v = numberAt(i);
        // The strict comparison keeps the earlier of two equal arguments: for the maximum of 2, 5,
        // 5 the second is copied and the third is not. It is also false for NaN, so a NaN first
        // argument stays the result and a later NaN is passed over.
        if (kMin ? v < best : v > best) {
            result.Assign(valueAt(i));
            best = v;
        }
    }
}

template <bool kMin>
void ExtremeOfPointers(TypedValue& result, int count, TypedValue** values) {
    Extreme<kMin>(
        result, count, [values](int i) -> const TypedValue& { return *values[i]; },
        [values](int i) { return QBGetReal(values[i], 0); });
}

template <bool kMin>
void ExtremeOfArray(TypedValue& result, int argc, TypedValue* args) {
    Extreme<kMin>(
        result, argc, [args](int i) -> const TypedValue& { return args[i]; },
        [args](int i) { return QBGetReal(args, i); });
}

}  // namespace

// ---- Integer parts and simple functions -------------------------------------

double AbsDirect(double x) { return std::fabs(x); }

BUILTIN(abs) { Builtin_SetReal(result, std::fabs(QBGetReal(args, 0))); }

BUILTIN(round) {
    result.kind = VALUE_REAL;
    double d = QBGetReal(args, 0);
    // Ties go to the even neighbour (the default rounding mode).
    double r = std::nearbyint(d);
    // The range is tested before the cast because converting an out-of-range double to int32_t is
    // undefined in C++. Infinity, NaN and rounded values outside the 32-bit range become
    // -2147483648; so does 2147483647.5, since its tie rounds up to 2147483648.
    int32_t i = (std::isfinite(r) && r >= -2147483648.0 && r <= 2147483647.0) ? static_cast<int32_t>(r) : INT32_MIN;
    result.real = i;
}

BUILTIN(floor) { Builtin_SetReal(result, std::floor(QBGetReal(args, 0))); }
BUILTIN(ceil) { Builtin_SetReal(result, std::ceil(QBGetReal(args, 0))); }

BUILTIN(sign) {
    double d = QBGetReal(args, 0);
    // NaN is neither below nor equal to 0, so without its own test it would come out as 1; here it
    // counts as -1.
    Builtin_SetReal(result, (d < 0.0 || std::isnan(d)) ? -1.0 : (d == 0.0 ? 0.0 : 1.0));
}

BUILTIN(frac) {
    double d = QBGetReal(args, 0);
    // Truncating toward zero keeps the sign of the argument: -1.25 gives -1.25 - (-1) = -0.25.
    Builtin_SetReal(result, d - std::trunc(d));
}

BUILTIN(sqrt) {
    result.kind = VALUE_REAL;
    double d = QBGetReal(args, 0);
    // Negative numbers and NaN fail this test; they are reported, and the result is a real with
    // the number it held before the call.
    if (d >= 0.0) {
        result.real = std::sqrt(d);
        return;
    }
    Error_Report("Cannot apply sqrt to negative number.", false);
}

BUILTIN(sqr) {
    double d = QBGetReal(args, 0);
    Builtin_SetReal(result, d * d);
}

BUILTIN(exp) { Builtin_SetReal(result, std::exp(QBGetReal(args, 0))); }
BUILTIN(ln) { Builtin_SetReal(result, std::log(QBGetReal(args, 0))); }
BUILTIN(log2) { Builtin_SetReal(result, std::log(QBGetReal(args, 0)) / std::log(2.0)); }
BUILTIN(log10) { Builtin_SetReal(result, std::log10(QBGetReal(args, 0))); }

BUILTIN(power) {
    double a = QBGetReal(args, 0);
    double b = QBGetReal(args, 1);
    Builtin_SetReal(result, std::pow(a, b));
}

BUILTIN(logn) {
    double base = QBGetReal(args, 0);
    double x = QBGetReal(args, 1);
    Builtin_SetReal(result, std::log(x) / std::log(base));
}

// Argument and result stay doubles here, but pi is the narrowed one: 180 gives about 3.14159274,
// not 3.14159265.
BUILTIN(degtorad) { Builtin_SetReal(result, QBGetReal(args, 0) * kPiF / 180.0); }
BUILTIN(radtodeg) { Builtin_SetReal(result, QBGetReal(args, 0) * 180.0 / kPiF); }

// ---- Single-precision trigonometry ------------------------------------------

double CosDirect(double x) {
    // Unlike the cos built-in, this form narrows neither the argument nor the cosine; only the
    // limit for the cut to 0 is shared.
    double c = std::cos(x);
    return std::fabs(c) < static_cast<double>(kSmallResult) ? 0.0 : c;
}

// The argument is narrowed before the double-precision call and the result after it. For pi the
// float argument is slightly too large and the sine is about -8.7e-8, which the cut turns into 0.
BUILTIN(sin) { SetSmallCut(result, Narrow(std::sin(static_cast<double>(QBGetFloat(args, 0))))); }
BUILTIN(cos) { SetSmallCut(result, Narrow(std::cos(static_cast<double>(QBGetFloat(args, 0))))); }
BUILTIN(tan) { SetSmallCut(result, Narrow(std::tan(static_cast<double>(QBGetFloat(args, 0))))); }

BUILTIN(dsin) { SetSmallCut(result, Narrow(std::sin(static_cast<double>(DegToRadF(QBGetFloat(args, 0)))))); }
BUILTIN(dcos) { SetSmallCut(result, Narrow(std::cos(static_cast<double>(DegToRadF(QBGetFloat(args, 0)))))); }
BUILTIN(dtan) { SetSmallCut(result, Narrow(std::tan(static_cast<double>(DegToRadF(QBGetFloat(args, 0)))))); }

BUILTIN(arcsin) {
    float x;
    if (InverseArgument(result, args, "Error in function arcsin().", false, x))
        SetSmallCut(result, Narrow(std::asin(static_cast<double>(x))));
}

BUILTIN(arccos) {
    float x;
    if (InverseArgument(result, args, "Error in function arccos().", true, x))
        SetSmallCut(result, Narrow(std::acos(static_cast<double>(x))));
}

BUILTIN(arctan) { SetSmallCut(result, Narrow(std::atan(static_cast<double>(QBGetFloat(args, 0))))); }

BUILTIN(arctan2) {
    float y = QBGetFloat(args, 0);
    float x = QBGetFloat(args, 1);
    SetSmallCut(result, Narrow(std::atan2(static_cast<double>(y), static_cast<double>(x))));
}

BUILTIN(darcsin) {
    float x;
    // The cut comes after the conversion, so its limit applies to degrees here but to radians in
    // arcsin.
    if (InverseArgument(result, args, "Error in function arcsin().", false, x))
        SetSmallCut(result, RadToDegF(Narrow(std::asin(static_cast<double>(x)))));
}

BUILTIN(darccos) {
    float x;
    if (InverseArgument(result, args, "Error in function arccos().", true, x))
        SetSmallCut(result, RadToDegF(Narrow(std::acos(static_cast<double>(x)))));
}

BUILTIN(darctan) { SetSmallCut(result, RadToDegF(Narrow(std::atan(static_cast<double>(QBGetFloat(args, 0)))))); }

BUILTIN(darctan2) {
    float y = QBGetFloat(args, 0);
    float x = QBGetFloat(args, 1);
    SetSmallCut(result, RadToDegF(Narrow(std::atan2(static_cast<double>(y), static_cast<double>(x)))));
}

// ---- Extremes and averages --------------------------------------------------

TypedValue* MinDirect(TypedValue* result, int count, TypedValue** args) {
    ExtremeOfPointers<true>(*result, count, args);
    return result;
}

TypedValue* MaxDirect(TypedValue* result, int count, TypedValue** args) {
    ExtremeOfPointers<false>(*result, count, args);
    return result;
}

BUILTIN(min) { ExtremeOfArray<true>(result, argc, args); }
BUILTIN(max) { ExtremeOfArray<false>(result, argc, args); }
BUILTIN(min3) { ExtremeOfArray<true>(result, argc, args); }
BUILTIN(max3) { ExtremeOfArray<false>(result, argc, args); }

BUILTIN(mean) {
    double sum = 0.0;
    for (int i = 0; i < argc; ++i) sum += QBGetReal(args, i);
    Builtin_SetReal(result, argc > 0 ? sum / argc : 0.0);
}

BUILTIN(median) {
    if (argc <= 0) {
        Builtin_SetReal(result, 0.0);
        return;
    }
    // The numbers are copied to a buffer of their own, so sorting leaves the order of args alone.
    // The buffer is owned here and freed once the middle value has been read.
    double* values = static_cast<double*>(MEMORY_ALLOC(sizeof(double) * argc));
    for (int i = 0; i < argc; ++i) values[i] = QBGetReal(args, i);
    std::qsort(values, static_cast<size_t>(argc), sizeof(double), [](const void* a, const void* b) {
        // qsort needs an int, so only the sign of the difference is returned; a difference of 0.25
        // cast to int would make the two numbers look equal.
        double difference = *static_cast<const double*>(a) - *static_cast<const double*>(b);
        return difference == 0.0 ? 0 : (difference < 0.0 ? -1 : 1);
    });
    // With an even count this takes the upper of the two middle numbers, not their average: for 1,
    // 2, 3, 4 the index is 2 and the result is 3.
    double middle = values[argc / 2];
    MemoryManager::Free(values);
    Builtin_SetReal(result, middle);
}

BUILTIN(clamp) {
    double x = QBGetReal(args, 0);
    double low = QBGetReal(args, 1);
    double high = QBGetReal(args, 2);
    // The upper bound is applied last and wins when the bounds are swapped: x 5, low 10 and high 3
    // give 10 first and then 3.
    double m = low > x ? low : x;
    Builtin_SetReal(result, m > high ? high : m);
}

BUILTIN(lerp) {
    double a = QBGetReal(args, 0);
    double b = QBGetReal(args, 1);
    double t = QBGetReal(args, 2);
    // t is not limited to the range 0 to 1, so other values extrapolate: a 10, b 20 and t 1.5 give
    // 25.
    Builtin_SetReal(result, a + (b - a) * t);
}

// ---- Points and vectors -----------------------------------------------------

BUILTIN(point_distance) {
    float x1 = QBGetFloat(args, 0), y1 = QBGetFloat(args, 1);
    float x2 = QBGetFloat(args, 2), y2 = QBGetFloat(args, 3);
    Builtin_SetReal(result, Distance2F(x1, y1, x2, y2));
}

BUILTIN(point_distance_3d) {
    float x1 = QBGetFloat(args, 0), y1 = QBGetFloat(args, 1), z1 = QBGetFloat(args, 2);
    float x2 = QBGetFloat(args, 3), y2 = QBGetFloat(args, 4), z2 = QBGetFloat(args, 5);
    float dx = Narrow(static_cast<double>(x2) - x1);
    float dy = Narrow(static_cast<double>(y2) - y1);
    float dz = Narrow(static_cast<double>(z2) - z1);
    Builtin_SetReal(result, LengthF(dx, dy, dz));
}

float PointDirectionDirect(float x1, float y1, float x2, float y2) {
    float dx = Narrow(static_cast<double>(x2) - x1);
    float dy = Narrow(static_cast<double>(y2) - y1);
    // Vertical directions are answered with constants, and two equal points give 0. A positive dy
    // points down the screen, which is 270.
    if (dx == 0.0f) {
        if (dy > 0.0f) return 270.0f;
        if (dy < 0.0f) return 90.0f;
        return 0.0f;
    }
    // The angle from atan2 counts downward turns as positive. Negating it reverses the sense, and
    // 360 brings the positive ones back into range: from (0, 0) to (1, 1) a is 45 and the result
    // 315, while to (1, -1) a is -45 and the result 45.
    float a = RadToDegF(Narrow(std::atan2(static_cast<double>(dy), static_cast<double>(dx))));
    // The y axis points down the screen: directions count counter-clockwise.
    return a <= 0.0f ? -a : Narrow(360.0 - a);
}

BUILTIN(point_direction) {
    float x1 = QBGetFloat(args, 0), y1 = QBGetFloat(args, 1);
    float x2 = QBGetFloat(args, 2), y2 = QBGetFloat(args, 3);
    Builtin_SetReal(result, PointDirectionDirect(x1, y1, x2, y2));
}

float LengthdirXDirect(float length, float direction) {
    float c = Narrow(std::cos(static_cast<double>(DegToRadF(direction))));
    return SnapToInteger(Narrow(static_cast<double>(length) * c));
}

float LengthdirYDirect(float length, float direction) {
    float s = Narrow(std::sin(static_cast<double>(DegToRadF(direction))));
    // The sign is flipped because y grows downward: length 10 at direction 90 gives -10, a move up
    // the screen.
    return SnapToInteger(-Narrow(static_cast<double>(length) * s));
}

BUILTIN(lengthdir_x) {
    float length = QBGetFloat(args, 0);
    float direction = QBGetFloat(args, 1);
    Builtin_SetReal(result, LengthdirXDirect(length, direction));
}

BUILTIN(lengthdir_y) {
    float length = QBGetFloat(args, 0);
    float direction = QBGetFloat(args, 1);
    Builtin_SetReal(result, LengthdirYDirect(length, direction));
}

BUILTIN(dot_product) {
    double x1 = QBGetReal(args, 0), y1 = QBGetReal(args, 1);
    double x2 = QBGetReal(args, 2), y2 = QBGetReal(args, 3);
    Builtin_SetReal(result, x1 * x2 + y1 * y2);
}

BUILTIN(dot_product_3d) {
    double x1 = QBGetReal(args, 0), y1 = QBGetReal(args, 1), z1 = QBGetReal(args, 2);
    double x2 = QBGetReal(args, 3), y2 = QBGetReal(args, 4), z2 = QBGetReal(args, 5);
    Builtin_SetReal(result, x1 * x2 + y1 * y2 + z1 * z2);
}

BUILTIN(dot_product_normalised) {
    float x1 = QBGetFloat(args, 0), y1 = QBGetFloat(args, 1);
    float x2 = QBGetFloat(args, 2), y2 = QBGetFloat(args, 3);
    double dot = static_cast<double>(x1) * x2 + static_cast<double>(y1) * y2;
    // The lengths are narrowed to floats while the dot product stays a double. Both vectors need a
    // length above 0, as the product of the lengths is the divisor. For (3, 4) with itself this is
    // 25 / (5 * 5) = 1.
    double lengths = static_cast<double>(LengthF(x1, y1, 0.0f)) * LengthF(x2, y2, 0.0f);
    Builtin_SetReal(result, dot / lengths);
}

BUILTIN(dot_product_3d_normalised) {
    float x1 = QBGetFloat(args, 0), y1 = QBGetFloat(args, 1), z1 = QBGetFloat(args, 2);
    float x2 = QBGetFloat(args, 3), y2 = QBGetFloat(args, 4), z2 = QBGetFloat(args, 5);
    double dot = static_cast<double>(x1) * x2 + static_cast<double>(y1) * y2 + static_cast<double>(z1) * z2;
    double lengths = static_cast<double>(LengthF(x1, y1, z1)) * LengthF(x2, y2, z2);
    Builtin_SetReal(result, dot / lengths);
}

BUILTIN(angle_difference) {
    float a = QBGetFloat(args, 0);
    float b = QBGetFloat(args, 1);
    float d = Narrow(static_cast<double>(a) - b);
    // fmod keeps the sign of its first operand, so this remainder can be negative; adding 540
    // makes the next operand positive. Taking off 180 at the end yields the shortest signed turn
    // from b to a: a 10 and b 350 give -340, then 200, then 20. Exactly opposite angles give -180.
    float e = Narrow(std::fmod(static_cast<double>(d), 360.0));
    float f = Narrow(std::fmod(static_cast<double>(e) + 540.0, 360.0));
    Builtin_SetReal(result, static_cast<double>(f) - 180.0);
}

// ---- Epsilon ----------------------------------------------------------------

BUILTIN(math_set_epsilon) {
    double e = QBGetReal(args, 0);
    // Negative values, values of 1 or more and NaN are ignored, and the old setting stays. 0 is
    // stored as 1e-11, which math_get_epsilon then returns.
    if (e >= 0.0 && e < 1.0) g_MathEpsilon = (e == 0.0) ? 1e-11 : e;
}

BUILTIN(math_get_epsilon) { Builtin_SetReal(result, g_MathEpsilon); }

// ---- Support functions ------------------------------------------------------

float FloorF(float x) { return std::floor(x); }
// The remainder takes the sign of a: -7 and 3 give -1, not 2.
float FloatMod(float a, float b) { return Narrow(std::fmod(static_cast<double>(a), static_cast<double>(b))); }
