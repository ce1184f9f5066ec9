/*
 * Turns a double into decimal text in two stages. Real_ToShortestText answers NaN, infinities and
 * zeros with fixed words; for other values it has std::to_chars produce the digits and a power of
 * ten. Real_FormatDigits then picks the plain or exponential layout and writes it through a Writer
 * that refuses characters past the buffer.
 */
#include "core/RealText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Appends characters while room is left for the terminator.
struct Writer {
    char* p;
    char* end;  // last usable position (for the terminator)
    // Stays false once a character is refused, so a single test after all the Puts is enough.
    bool ok = true;
    void Put(char c) {
        if (p >= end) { ok = false; return; }
        *p++ = c;
    }
    void Put(const char* s, const char* e) { while (s < e && ok) Put(*s++); }
};

}  // namespace

char* Real_FormatDigits(char* buffer, const char* digits, const char* digitsEnd, int point, bool negative,
                        int bufferSize) {
    const int k = static_cast<int>(digitsEnd - digits);
    // An early refusal; longer layouts, such as those with leading zeros, are still caught by the
    // Writer.
    if (bufferSize < k + 6) return nullptr;
    Writer w{buffer, buffer + bufferSize - 1};
    if (negative) w.Put('-');
    // One digit "1" stays plain up to point 21 (1e20); point 22 gives "1e+21". At the small end,
    // point -5 gives "0.000001" and point -6 gives "1e-7".
    if (point < -5 || point > k + 20) {
        w.Put(digits[0]);
        if (k > 1) {
            w.Put('.');
            w.Put(digits + 1, digitsEnd);
        }
        w.Put('e');
        // One digit stands before the dot here, while point counts from before the first digit.
        const int exponent = point - 1;
        w.Put(exponent < 0 ? '-' : '+');
        char text[16];
        auto [end, ec] = std::to_chars(text, text + sizeof text, std::abs(exponent));
        (void)ec;
        w.Put(text, end);
    } else if (point > 0) {
        if (point >= k) {
            w.Put(digits, digitsEnd);
            for (int i = k; i < point; ++i) w.Put('0');
        } else {
            w.Put(digits, digits + point);
            w.Put('.');
            w.Put(digits + point, digitsEnd);
        }
    } else {
        w.Put('0');
        w.Put('.');
        // Digit "5" with point -2 gives "0.005".
        for (int i = 0; i < -point; ++i) w.Put('0');
        w.Put(digits, digitsEnd);
    }
    // On this path the buffer may hold a partial text with no terminator.
    if (!w.ok) return nullptr;
    *w.p = '\0';
    return w.p;
}

char* Real_ToShortestText(char* buffer, const double* value, int digits, int bufferSize) {
    if (digits < 0) digits = 0;
    if (bufferSize < digits + 10) return nullptr;
    const double d = *value;
    const char* fixed = nullptr;
    // The sign of zero needs signbit, because -0.0 < 0 is false.
    if (std::isnan(d)) fixed = "NaN";
    else if (std::isinf(d)) fixed = d < 0 ? "-Infinity" : "Infinity";
    else if (d == 0.0) fixed = std::signbit(d) ? "-0" : "0";
    if (fixed) {
        const size_t n = std::strlen(fixed);
        if (n + 1 > static_cast<size_t>(bufferSize)) return nullptr;
        std::memcpy(buffer, fixed, n + 1);
        return buffer + n;
    }
    // Scientific text of the magnitude: "d[.ddd]e[+-]xx", shortest round trip
    // (or correctly rounded to the asked significant digits).
    // A double has at most 767 significant decimal digits.
    char text[800];
    const double magnitude = std::fabs(d);
    // The precision counts digits after the dot, hence one less than the digits asked for.
    std::to_chars_result r = digits == 0
                                 ? std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific)
                                 : std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific,
                                                 digits > 767 ? 766 : digits - 1);
    char significant[800];
    int k = 0;
    const char* p = text;
    for (; p < r.ptr && *p != 'e'; ++p)
        if (*p != '.') significant[k++] = *p;
    int exponent = 0;
    // from_chars accepts a minus but not a plus, so the plus is stepped over. "1.5e+02" leaves
    // digits "15" and exponent 2, so point 3 and the text "150".
    if (p < r.ptr) std::from_chars(p + 1 + (p[1] == '+'), r.ptr, exponent);
    while (k > 1 && significant[k - 1] == '0') --k;  // no trailing zeros
    return Real_FormatDigits(buffer, significant, significant + k, exponent + 1, d < 0, bufferSize);
}
