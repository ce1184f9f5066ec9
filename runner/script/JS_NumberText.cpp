#include "script/JS_NumberText.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/NumberParse.h"
#include "core/RealText.h"

namespace {

constexpr char kRadixDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
// A fraction in a radix that is no power of two may never reach 0: stop after
// this many digits (more than the 1074 a binary fraction of a double can need).
constexpr int kMaxFractionDigits = 1100;

bool NumText_IsDigit(char c) { return c >= '0' && c <= '9'; }

// The infinities as the library writes them (the C forms say "inf").
const char* NumText_Special(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    return nullptr;
}

// The library's NaN: every bit set but the sign.
double NumText_NaN() { return std::bit_cast<double>(uint64_t{0x7FFFFFFFFFFFFFFFull}); }

// The decimal ToString of a number ("0" for either zero).
std::string NumText_Decimal(double value) {
    if (value == 0.0) return "0";
    char buffer[64];
    if (Real_ToShortestText(buffer, &value, 0, sizeof buffer) == nullptr) return "NaN";
    return buffer;
}

}  // namespace


void JS_Number_ToRadixInteger(double integral, int radix, std::string& out) {
    if (integral == 0.0) {
        out += '0';
        return;
    }
    const size_t start = out.size();
    while (integral > 0.0) {
        const double digit = std::fmod(integral, radix);
        out += kRadixDigits[static_cast<int>(digit)];
        integral = std::floor(integral / radix);
    }
    std::reverse(out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
}

void JS_Number_ToRadixFraction(double fraction, int radix, std::string& out) {
    for (int n = 0; fraction != 0.0 && n < kMaxFractionDigits; ++n) {
        const double product = fraction * radix;
        const double digit = std::floor(product);
        out += kRadixDigits[static_cast<int>(digit)];
        fraction = product - digit;
    }
}

std::string JS_Number_ToRadixText(double value, int radix) {
    if (const char* special = NumText_Special(value)) return special;
    std::string out;
    if (value < 0) {
        out += '-';
        value = -value;
    }
    const double integral = std::floor(value);
    const double fraction = value - integral;
    JS_Number_ToRadixInteger(integral, radix, out);
    if (fraction != 0.0) {
        out += '.';
        JS_Number_ToRadixFraction(fraction, radix, out);
    }
    return out;
}

std::string JS_Number_ToFixedText(double value, int digits) {
    if (std::isnan(value)) return "NaN";
    if (std::fabs(value) >= 1e21) return NumText_Decimal(value);
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%.*f", digits, value);
    return buffer;
}

std::string JS_Number_ToExponentialText(double value, int digits) {
    if (const char* special = NumText_Special(value)) return special;
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%.*e", digits, value);
    return buffer;
}

std::string JS_Number_ToPrecisionText(double value, int precision) {
    if (const char* special = NumText_Special(value)) return special;
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
    std::string text = buffer;
    if (text.find('e') != std::string::npos) return text;
    // "%g" drops trailing zeros: put them back so the text shows `precision`
    // significant digits (5 with precision 3 is 5.00, 0.5 is 0.500, -5 is -5.00).
    int significant = 0;
    bool leading = true;
    for (char c : text) {
        if (!NumText_IsDigit(c)) continue;
        if (leading && c == '0') continue;
        leading = false;
        ++significant;
    }
    if (value == 0.0) significant = 1;
    if (significant < precision) {
        if (text.find('.') == std::string::npos) text += '.';
        text.append(static_cast<size_t>(precision - significant), '0');
    }
    return text;
}

bool JS_IsParseSpace(char c) { return c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

double JS_ParseIntText(const char* text, int32_t radix) {
    const char* p = text ? text : "";
    while (JS_IsParseSpace(*p)) ++p;
    double sign = 1.0;
    if (*p == '-') {
        sign = -1.0;
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    const bool hexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    if (radix == 0) {
        radix = 10;
        if (hexPrefix) {
            radix = 16;
            p += 2;
        }
    } else if (radix < 2 || radix > 36) {
        return NumText_NaN();
    } else if (radix == 16 && hexPrefix) {
        p += 2;
    }
    auto digitValue = [radix](char c) -> int {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'z') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'Z') d = c - 'A' + 10;
        return d < radix ? d : -1;
    };
    if (digitValue(*p) < 0) return NumText_NaN();
    // Wrapping 32-bit arithmetic, done unsigned so that the wrap is defined.
    uint32_t accumulator = 0;
    for (int d; (d = digitValue(*p)) >= 0; ++p)
        accumulator = accumulator * static_cast<uint32_t>(radix) + static_cast<uint32_t>(d);
    return static_cast<double>(static_cast<int32_t>(accumulator)) * sign;
}

double JS_ParseFloatText(const char* text) {
    const char* p = text ? text : "";
    while (JS_IsParseSpace(*p)) ++p;
    const char* begin = p;
    if (*p == '+' || *p == '-') ++p;
    bool digits = false;
    while (NumText_IsDigit(*p)) { ++p; digits = true; }
    if (*p == '.') {
        const char* f = p + 1;
        bool fraction = false;
        while (NumText_IsDigit(*f)) { ++f; fraction = true; }
        if (digits || fraction) { p = f; digits = true; }
    }
    if (!digits) return NumText_NaN();
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-') ++e;
        if (NumText_IsDigit(*e)) {
            while (NumText_IsDigit(*e)) ++e;
            p = e;
        }
    }
    // The core's prefix reader rounds correctly and reports an overflow as an
    // infinity (an underflow as zero); here an overflow is no number.
    const double value = Text_ReadReal(std::string(begin, p).c_str());
    return std::isinf(value) ? NumText_NaN() : value;
}

int32_t JS_MathRound(double x) {
    // nearbyint rounds in the current mode, which is to nearest with ties to even.
    const double r = std::nearbyint(x);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

double JS_MathPow(double x, double y) {
    const double inf = std::numeric_limits<double>::infinity();
    if (std::isnan(y)) return NumText_NaN();
    if (y == 0.0) return 1.0;
    if (std::isnan(x)) return NumText_NaN();
    // An integer is a value that a 32-bit integer holds exactly.
    const bool integer = y >= -2147483648.0 && y <= 2147483647.0 && static_cast<double>(static_cast<int32_t>(y)) == y;
    const bool odd = integer && (static_cast<int32_t>(y) & 1) != 0;
    if (std::isinf(y)) {
        const double a = std::fabs(x);
        if (a == 1.0) return NumText_NaN();
        if (a > 1.0) return y > 0 ? inf : 0.0;
        return y > 0 ? 0.0 : inf;
    }
    if (std::isinf(x)) {
        if (x > 0) return y > 0 ? inf : 0.0;
        if (y > 0) return odd ? -inf : inf;
        return odd ? -0.0 : 0.0;
    }
    if (x == 0.0) {
        if (!std::signbit(x)) return y > 0 ? 0.0 : inf;
        if (y > 0) return odd ? -0.0 : 0.0;
        return odd ? -inf : inf;
    }
    if (x < 0 && !integer) return NumText_NaN();
    return std::pow(x, y);
}
