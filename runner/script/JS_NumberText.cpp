#include "script/JS_NumberText.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "vm/JS_Convert.h"
#include "vm/JS_Object.h"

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
    if (std::fabs(value) >= 1e21) return JS_NumberToText(value);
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

int32_t JS_MathRound(double x) {
    // nearbyint rounds in the current mode, which is to nearest with ties to even.
    const double r = std::nearbyint(x);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

double JS_MathPow(double x, double y) {
    const double inf = std::numeric_limits<double>::infinity();
    if (std::isnan(y)) return JS_NaN();
    if (y == 0.0) return 1.0;
    if (std::isnan(x)) return JS_NaN();
    // An integer is a value that a 32-bit integer holds exactly.
    const bool integer = y >= -2147483648.0 && y <= 2147483647.0 && static_cast<double>(static_cast<int32_t>(y)) == y;
    const bool odd = integer && (static_cast<int32_t>(y) & 1) != 0;
    if (std::isinf(y)) {
        const double a = std::fabs(x);
        if (a == 1.0) return JS_NaN();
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
    if (x < 0 && !integer) return JS_NaN();
    return std::pow(x, y);
}
