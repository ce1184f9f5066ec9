// Numbers a game hands over made integers, and integer arithmetic on them,
// with an answer defined for every input. A game can pass any real where an
// integer goes (NaN, the infinities, 1e308, 2^63) and any integer the readers
// give (-2147483648 among them); a raw cast or an overflowing sum is undefined
// behaviour, which the optimiser may turn into anything. Every conversion of
// a real to an integer goes through Real_ToInteger; sums, differences and
// products of integers read from arguments are taken in a wider type and
// brought back with Integer_Saturate (or kept wide).
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>

// What a real beyond an integer type's range becomes.
enum class OutOfRange {
    Smallest,  // the type's smallest value: what the processor's conversion answers, which the number
               // getters have always given (and the integer readings of values)
    Nearest,   // the nearer end of the range: for counts and positions computed from a real, where a far
               // value must stay far on its own side
};

// A real as an integer of type T, the one conversion every built-in uses:
// - NaN and the infinities give 0 (with Nearest, an infinity gives its end of the range);
// - a finite real is truncated toward zero;
// - a signed T out of its range gives what `Mode` says;
// - an unsigned T keeps the low bits of the signed 64-bit reading (a 32-bit colour of -1 is
//   0xFFFFFFFF, as the C library's conversion through 64 bits gives).
template <std::integral T, OutOfRange Mode = OutOfRange::Smallest>
constexpr T Real_ToInteger(double d) noexcept {
    static_assert(std::is_signed_v<T> || sizeof(T) <= 4, "an unsigned 64-bit reading is not defined");
    if constexpr (std::is_signed_v<T>) {
        constexpr double low = static_cast<double>(std::numeric_limits<T>::min());  // exact: a power of two
        if (d >= low && d < -low) return static_cast<T>(d);  // NaN fails both tests
        if (d != d) return 0;
        constexpr double infinity = std::numeric_limits<double>::infinity();
        if constexpr (Mode == OutOfRange::Nearest) {
            return d > 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
        } else {
            return d == infinity || d == -infinity ? T{0} : std::numeric_limits<T>::min();
        }
    } else {
        return static_cast<T>(static_cast<uint64_t>(Real_ToInteger<int64_t, Mode>(d)));
    }
}

// A wide integer brought into T's range: values beyond it give its nearest end.
template <std::integral T>
constexpr T Integer_Saturate(int64_t v) noexcept {
    if (v < static_cast<int64_t>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (static_cast<uint64_t>(v) > static_cast<uint64_t>(std::numeric_limits<T>::max()) && v > 0)
        return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}

// 32-bit sums and differences that stop at the ends of the range.
constexpr int32_t Int32_AddSaturate(int32_t a, int32_t b) noexcept {
    return Integer_Saturate<int32_t>(int64_t{a} + int64_t{b});
}
constexpr int32_t Int32_SubSaturate(int32_t a, int32_t b) noexcept {
    return Integer_Saturate<int32_t>(int64_t{a} - int64_t{b});
}
constexpr int32_t Int32_MulSaturate(int32_t a, int32_t b) noexcept {
    return Integer_Saturate<int32_t>(int64_t{a} * int64_t{b});
}

// 64-bit sums and products that stop at the ends of the range.
constexpr int64_t Int64_AddSaturate(int64_t a, int64_t b) noexcept {
    int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}
constexpr int64_t Int64_MulSaturate(int64_t a, int64_t b) noexcept {
    int64_t product = 0;
    if (!__builtin_mul_overflow(a, b, &product)) return product;
    return (a < 0) != (b < 0) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
}
