// Number reading from text: the forgiving prefix readers of the value
// conversions and the strict numeric-literal grammar of the script model.
#include "core/NumberParse.h"
#include "core/Core_Seams.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>


namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The white space that the C library's readers skip.
bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A scanned decimal literal: [begin, end) without sign; the value is built
// from it with correct rounding.
struct DecimalSpan {
    const char* begin = nullptr;
    const char* end = nullptr;
    bool negative = false;
};

// Scans digits [. digits] [e [sign] digits] at p (at least one digit in the
// mantissa). Returns the end of the literal, or p when there is none.
const char* ScanDecimal(const char* p) {
    const char* q = p;
    bool digits = false;
    while (IsDigit(*q)) { ++q; digits = true; }
    if (*q == '.') {
        const char* f = q + 1;
        bool fraction = false;
        while (IsDigit(*f)) { ++f; fraction = true; }
        if (digits || fraction) { q = f; digits = true; }
    }
    if (!digits) return p;
    if (*q == 'e' || *q == 'E') {
        const char* e = q + 1;
        if (*e == '+' || *e == '-') ++e;
        if (IsDigit(*e)) {
            while (IsDigit(*e)) ++e;
            q = e;
        }
    }
    return q;
}

double DecimalValue(const DecimalSpan& span) {
    std::string text(span.begin, span.end);
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        // Decide between overflow and underflow from the decimal magnitude.
        const char* p = text.c_str();
        long long magnitude = 0;
        bool seenPoint = false, seenDigit = false;
        for (; *p && *p != 'e' && *p != 'E'; ++p) {
            if (*p == '.') { seenPoint = true; continue; }
            if (!seenDigit && *p == '0') { if (seenPoint) --magnitude; continue; }
            if (!seenDigit) seenDigit = true;
            if (!seenPoint) ++magnitude;
        }
        long long exponent = 0;
        if (*p) {
            ++p;
            bool negative = *p == '-';
            if (*p == '+' || *p == '-') ++p;
            for (; IsDigit(*p); ++p)
                if (exponent < 100000000) exponent = exponent * 10 + (*p - '0');
            if (negative) exponent = -exponent;
        }
        value = (seenDigit && magnitude + exponent > 0) ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return span.negative ? -value : value;
}

// ECMAScript white space and line terminators, in UTF-8. Returns the byte
// length of the space at p, or 0.
size_t SpaceLength(const unsigned char* p) {
    switch (p[0]) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: return 1;
        case 0xC2: return p[1] == 0xA0 ? 2 : 0;                          // U+00A0
        case 0xE1:
            if (p[1] == 0x9A && p[2] == 0x80) return 3;                  // U+1680
            if (p[1] == 0xA0 && p[2] == 0x8E) return 3;                  // U+180E
            return 0;
        case 0xE2:
            if (p[1] == 0x80 && ((p[2] >= 0x80 && p[2] <= 0x8A) || p[2] == 0xA8 || p[2] == 0xA9 || p[2] == 0xAF))
                return 3;                                                // U+2000-200A, 2028, 2029, 202F
            if (p[1] == 0x81 && p[2] == 0x9F) return 3;                  // U+205F
            return 0;
        case 0xE3: return (p[1] == 0x80 && p[2] == 0x80) ? 3 : 0;        // U+3000
        case 0xEF: return (p[1] == 0xBB && p[2] == 0xBF) ? 3 : 0;        // U+FEFF
        default: return 0;
    }
}

template <typename T>
T ReadSaturated(const char* text, int base) {
    if (!text) return 0;
    const char* p = text;
    while (IsCSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) >= 0) p += 2;
    // Accumulate the magnitude as unsigned and clamp at the end.
    using U = std::make_unsigned_t<T>;
    const U limit = negative ? static_cast<U>(std::numeric_limits<T>::max()) + 1u
                             : static_cast<U>(std::numeric_limits<T>::max());
    U magnitude = 0;
    bool overflow = false;
    for (;; ++p) {
        int d = base == 16 ? HexDigit(*p) : (IsDigit(*p) ? *p - '0' : -1);
        if (d < 0) break;
        if (overflow) continue;
        if (magnitude > (limit - static_cast<U>(d)) / static_cast<U>(base)) {
            overflow = true;
            magnitude = limit;
        } else {
            magnitude = magnitude * static_cast<U>(base) + static_cast<U>(d);
        }
    }
    if (negative) return static_cast<T>(U(0) - magnitude);
    return static_cast<T>(magnitude);
}

}  // namespace

double Text_ReadReal(const char* text) {
    if (!text) return 0.0;
    const char* p = text;
    while (IsCSpace(*p)) ++p;
    DecimalSpan span;
    if (*p == '+' || *p == '-') span.negative = *p++ == '-';
    span.begin = p;
    span.end = ScanDecimal(p);
    if (span.end == p) return 0.0;
    return DecimalValue(span);
}

int32_t Text_ReadInt32(const char* text) { return ReadSaturated<int32_t>(text, 10); }
int64_t Text_ReadInt64(const char* text) { return ReadSaturated<int64_t>(text, 10); }
int64_t Text_ReadHex64(const char* text) { return ReadSaturated<int64_t>(text, 16); }

double JS_StringToNumber(const char* text) {
    if (!text) return 0.0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + std::strlen(text);
    for (size_t n; p < end && (n = SpaceLength(p)) != 0;) p += n;
    // Trim trailing space: walk back over whole space characters.
    for (bool trimmed = true; trimmed && end > p;) {
        trimmed = false;
        for (size_t back = 1; back <= 3 && back <= static_cast<size_t>(end - p); ++back) {
            if (SpaceLength(end - back) == back) {
                end -= back;
                trimmed = true;
                break;
            }
        }
    }
    if (p == end) return 0.0;
    const char* s = reinterpret_cast<const char*>(p);
    const char* e = reinterpret_cast<const char*>(end);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (e - s > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        // The digits accumulate in a signed 32-bit integer that wraps, as
        // games have always read them: "0xFFFFFFFF" is -1.
        uint32_t value = 0;
        for (const char* q = s + 2; q < e; ++q) {
            int d = HexDigit(*q);
            if (d < 0) return nan;
            value = value * 16u + static_cast<uint32_t>(d);
        }
        return static_cast<double>(static_cast<int32_t>(value));
    }
    DecimalSpan span;
    if (*s == '+' || *s == '-') span.negative = *s++ == '-';
    const size_t rest = static_cast<size_t>(e - s);
    if (rest == 8 && std::memcmp(s, "Infinity", 8) == 0)
        return span.negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    // The literal must cover the whole trimmed text. The scan runs in the text itself: what follows
    // the trimmed end is space, which no literal takes in, so it stops there at the latest (a copy
    // of a megabyte of digits to read one number cost more than the reading).
    const char* literalEnd = ScanDecimal(s);
    if (literalEnd == s || literalEnd != e) return nan;
    span.begin = s;
    span.end = literalEnd;
    return DecimalValue(span);
}

int JS_ToNumber(TypedValue& result, const TypedValue& value) {
    result.flags = 0;
    result.kind = VALUE_REAL;
    switch (value.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: result.real = value.real; return 0;
        case VALUE_STRING: result.real = JS_StringToNumber(value.str && value.str->text ? value.str->text : ""); return 0;
        case VALUE_UNDEFINED: result.real = std::numeric_limits<double>::quiet_NaN(); return 0;
        case VALUE_INT32: result.real = value.i32; return 0;
        case VALUE_INT64: result.real = static_cast<double>(value.i64); return 0;
        case VALUE_NULL: result.real = 0.0; return 0;
        case VALUE_OBJECT:
            if (IScriptObjectModel* model = g_CoreSeam.objectModel) {
                TypedValue primitive = TypedValue_Undefined();
                int code = model->ToPrimitive(primitive, value);
                if (code == 0) {
                    if (primitive.Kind() == VALUE_OBJECT) code = 1;
                    else code = JS_ToNumber(result, primitive);
                }
                TypedValue_Free(primitive);
                if (code != 0) {
                    result.kind = VALUE_REAL;
                    result.flags = 0;
                    result.real = std::numeric_limits<double>::quiet_NaN();
                }
                return code;
            }
            break;
        default:
            break;
    }
    result.real = std::numeric_limits<double>::quiet_NaN();
    return 1;
}
