/*
 * Turns script values into booleans, numbers, text, primitives and wrapper objects, and builds the
 * == and < comparisons on those conversions. An object first becomes a primitive: JS_ToString,
 * JS_AbstractEquals and JS_LessThan hand it to F_JS_ToPrimitive, which goes on to
 * JS_Object_DefaultValue and there runs the object's own toString or valueOf. Such a call can
 * throw, so a status travels back up and must be checked before the result is used. Values own
 * what they hold: a new value is built in a temporary, the old result is released, and the
 * temporary is then handed over without being released itself.
 */
#include "vm/JS_Convert.h"

#include <utf8proc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Console.h"
#include "core/Error.h"
#include "vm/JS_Error.h"
#include "vm/JS_Global.h"
#include "vm/JS_Object.h"
#include "vm/JS_Operators.h"

namespace {

bool IsNumberKind(uint32_t kind) { return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64; }

// Any kind other than the two integer ones is read as a real, so the caller must have checked that
// the value is a number.
double NumberOf(const TypedValue& v) {
    switch (v.Kind()) {
        case VALUE_INT32: return v.i32;
        case VALUE_INT64: return static_cast<double>(v.i64);
        default: return v.real;
    }
}

// The shortest decimal digits that read back as d (d finite, above 0), and
// the exponent n with d = 0.d1...dk × 10^n.
void ShortestDigits(double d, std::string& digits, int& n) {
    // The longest text, a sign, 17 digits, a point and a three-digit exponent, fits easily in 40
    // characters.
    char text[40];
    // Tries 1 significant digit, then 2, and so on; 17 are enough for any double to read back
    // exactly. For 150, "2e+02" reads back as 200 and fails, then "1.5e+02" matches.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*e", precision - 1, d);
        if (std::strtod(text, nullptr) == d) break;
    }
    // text is "d.ddde±x" or "de±x".
    const char* e = std::strchr(text, 'e');
    digits.clear();
    for (const char* p = text; p < e; ++p)
        if (*p != '.') digits += *p;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    // The printed exponent belongs to d.ddd, while n belongs to 0.ddd, hence the 1 added: 150
    // prints as "1.5e+02" and gives digits "15" with n = 3.
    n = std::atoi(e + 1) + 1;
}

// Drops the fraction and reduces modulo 2^32. fmod keeps the sign of its dividend, so a negative
// remainder is lifted by 2^32 before the cast, which would be undefined for a negative number: -1
// becomes 4294967295, and 4294967297.5 becomes 1. NaN and the infinities give 0.
uint32_t Wrap32(double d) {
    if (std::isnan(d) || std::isinf(d) || d == 0) return 0;
    const double t = d < 0 ? -std::floor(-d) : std::floor(d);
    const double m = std::fmod(t, 4294967296.0);
    const double u = m < 0 ? m + 4294967296.0 : m;
    return static_cast<uint32_t>(u);
}

// A wrapper object through the [[Construct]] of a library constructor on the global object.
int WrapWith(const char* constructorName, TypedValue& result, int argc, TypedValue* args) {
    QBObjectBase* global = JS_GlobalObject();
    const TypedValue* constructor = JS_OwnNode(global, constructorName);
    // The constructor is looked up by name at each call, so a global that is absent or holds
    // something other than an object ends in JS_FAILED with result untouched.
    if (constructor == nullptr || !JS_IsObject(*constructor)) return JS_FAILED;
    const TypedValue* construct = JS_OwnHook(constructor->obj, "[[Construct]]");
    if (construct == nullptr || construct->ptr == nullptr) return JS_FAILED;
    TypedValue made = JS_Unset();
    // The native is called directly with the constructor as self and writes into made, so result
    // keeps its old value until the call is known to have succeeded.
    reinterpret_cast<JSNative>(construct->ptr)(made, JS_AsSelf(constructor->obj), nullptr, argc, args);
    if (JS_ExceptionPending()) {
        TypedValue_Release(made);
        return JS_THROWN;
    }
    // A constructor that returned without an exception but made no object counts as a failed
    // conversion, not as a throw.
    if (!JS_IsObject(made)) {
        TypedValue_Release(made);
        return JS_FAILED;
    }
    TypedValue_Release(result);
    result = made;
    return JS_DONE;
}

bool TextStartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The next code point of UTF-8 text (a broken sequence reads as its first byte).
uint32_t NextCodePoint(const char*& p) {
    utf8proc_int32_t cp = 0;
    // The length -1 tells utf8proc that the text ends at its NUL. An error gives a negative count,
    // and then one byte is consumed, so the pointer moves forward on each call and loops over it
    // come to an end.
    const utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(p), -1, &cp);
    if (n <= 0) {
        cp = static_cast<unsigned char>(*p);
        ++p;
    } else {
        p += n;
    }
    return static_cast<uint32_t>(cp);
}

}  // namespace

// Only the empty string is false among strings, so "0" and "false" are true. An object is true
// whatever it holds, and NaN is false like zero. A kind not listed, such as unset, is reported as
// an error.
bool JS_ToBoolean(const TypedValue& value) {
    switch (value.Kind()) {
        case VALUE_REAL: return value.real != 0 && !std::isnan(value.real);
        case VALUE_INT32: return value.i32 != 0;
        case VALUE_INT64: return value.i64 != 0;
        case VALUE_STRING: return TypedValue_StringText(value) != nullptr && *TypedValue_StringText(value) != '\0';
        case VALUE_OBJECT: return true;
        case VALUE_BOOL: return value.real != 0;
        case VALUE_UNDEFINED: case VALUE_NULL: return false;
        default:
            Error_RuntimeError("unhandled type (%d) for JS_ToBoolean", static_cast<int>(value.Kind()));
            return false;
    }
}

double JS_ToInteger(const TypedValue& value) {
    TypedValue number = TypedValue_FromReal(0);
    JS_ToNumber(number, value);
    const double d = number.real;
    if (std::isnan(d)) return 0;
    // Infinities and both zeros pass through unchanged, so a caller must be ready for an infinite
    // answer before casting it to an integer type.
    if (std::isinf(d) || d == 0) return d;
    // Rounds toward zero on both sides: -2.7 becomes -floor(2.7), which is -2, where a plain floor
    // would give -3.
    return d < 0 ? -std::floor(-d) : std::floor(d);
}

int JS_ToUint32(TypedValue& result, const TypedValue& value) {
    TypedValue number = TypedValue_FromReal(0);
    const int status = JS_ToNumber(number, value);
    // On failure the status goes back at once and result keeps its old value, still owned by the
    // caller.
    if (status != JS_DONE) return status;
    TypedValue_Release(result);
    result = TypedValue_FromReal(Wrap32(number.real));
    return JS_DONE;
}

int JS_ToInt32(TypedValue& result, const TypedValue& value) {
    TypedValue number = TypedValue_FromReal(0);
    const int status = JS_ToNumber(number, value);
    if (status != JS_DONE) return status;
    TypedValue_Release(result);
    // Reads the wrapped 32 bits as signed, so values from 2^31 up turn negative: 4294967295
    // becomes -1 and 2147483648 becomes -2147483648.
    result = TypedValue_FromReal(static_cast<int32_t>(Wrap32(number.real)));
    return JS_DONE;
}

std::string JS_NumberToText(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    // Negative zero also compares equal to 0, so it is written without a sign.
    if (d == 0) return "0";
    std::string out = d < 0 ? "-" : "";
    std::string digits;
    int n = 0;
    ShortestDigits(std::fabs(d), digits, n);
    const int k = static_cast<int>(digits.size());
    // n is the place of the decimal point counted from the first digit. 0.000001 has n = -5 and is
    // still written out, while 0.0000001 has n = -6 and becomes "1e-7", its exponent being n - 1.
    if (n < -5 || n > k + 20) {
        out += digits[0];
        if (k > 1) out += "." + digits.substr(1);
        out += n - 1 < 0 ? "e-" : "e+";
        out += std::to_string(std::abs(n - 1));
    } else if (n > 0) {
        // With no more digits than places before the point, zeros fill the rest: "15" with n = 3
        // gives "150". Otherwise the point falls inside the digits: "12345" with n = 3 gives
        // "123.45".
        if (k <= n) out += digits + std::string(static_cast<size_t>(n - k), '0');
        else out += digits.substr(0, static_cast<size_t>(n)) + "." + digits.substr(static_cast<size_t>(n));
    } else {
        // Here n is 0 or below, and -n zeros stand between the point and the first digit: "5" with
        // n = -2 gives "0.005".
        out += "0." + std::string(static_cast<size_t>(-n), '0') + digits;
    }
    return out;
}

int JS_ToString(TypedValue& result, const TypedValue& value) {
    std::string text;
    switch (value.Kind()) {
        case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: text = JS_NumberToText(NumberOf(value)); break;
        case VALUE_STRING: {
            TypedValue copy;
            TypedValue_Reset(copy);
            // The copy is taken before the old result is released, so the text is not dropped too
            // early when both are the same value.
            copy.Assign(value);
            TypedValue_Release(result);
            result = copy;
            return JS_DONE;
        }
        case VALUE_UNDEFINED: text = "undefined"; break;
        case VALUE_NULL: text = "null"; break;
        case VALUE_BOOL: text = value.real != 0 ? "true" : "false"; break;
        case VALUE_OBJECT: {
            TypedValue primitive = JS_Unset();
            // The string hint makes toString run before valueOf. The recursion below goes one
            // level deep only, since a finished conversion leaves a primitive; an object value
            // with a null pointer becomes null and so reads "null".
            int status = F_JS_ToPrimitive(primitive, value, JS_HINT_STRING);
            if (status == JS_DONE) status = JS_ToString(result, primitive);
            TypedValue_Release(primitive);
            return status;
        }
        default: text = "[[unknown]]"; break;
    }
    TypedValue_Release(result);
    TypedValue_Reset(result);
    TypedValue_SetString(result, text.c_str());
    return JS_DONE;
}

int JS_ToStdString(std::string& out, const TypedValue& value) {
    TypedValue text = JS_Unset();
    const int status = JS_ToString(text, value);
    // out is written only when the conversion is done, and a string value without text gives an
    // empty string. The text must be copied before its owner is released on the next line.
    if (status == JS_DONE) out = TypedValue_StringText(text) != nullptr ? TypedValue_StringText(text) : "";
    TypedValue_Release(text);
    return status;
}

// A primitive is returned as a copy whatever the hint; the hint matters only for real objects,
// where it decides which method is tried first.
int F_JS_ToPrimitive(TypedValue& result, const TypedValue& value, int hint) {
    switch (value.Kind()) {
        case VALUE_REAL: case VALUE_STRING: case VALUE_UNDEFINED: case VALUE_INT32: case VALUE_INT64:
        case VALUE_NULL: case VALUE_BOOL: {
            TypedValue copy;
            TypedValue_Reset(copy);
            copy.Assign(value);
            TypedValue_Release(result);
            result = copy;
            return JS_DONE;
        }
        case VALUE_OBJECT:
            if (value.obj == nullptr) {
                TypedValue_Release(result);
                result = JS_Null();
                return JS_DONE;
            }
            return JS_Object_DefaultValue(value.obj, result, hint);
        default:
            Error_RuntimeError("unhandled type for F_JS_ToPrimitive");
            return JS_FAILED;
    }
}

int JS_Object_DefaultValue(QBObjectBase* object, TypedValue& result, int hint) {
    bool stringFirst = hint == JS_HINT_STRING;
    // Without a string or number hint, a Date prefers toString and other objects valueOf, which is
    // why adding to a date joins text while adding to a Number object adds numbers.
    if (hint != JS_HINT_STRING && hint != VALUE_REAL && hint != VALUE_INT32 && hint != VALUE_INT64)
        stringFirst = JS_ClassIs(object, "Date");
    const char* const order[2] = {stringFirst ? "toString" : "valueOf", stringFirst ? "valueOf" : "toString"};
    for (const char* name : order) {
        TypedValue f = JS_Unset();
        // The lookup may itself run script code, so a pending exception is checked before the
        // value found is looked at.
        JS_Get(object, f, name);
        if (JS_ExceptionPending()) {
            TypedValue_Release(f);
            return JS_THROWN;
        }
        if (JS_IsCallable(f)) {
            TypedValue scratch = JS_Unset();
            // The method runs with the object as its this value and no arguments; f is held until
            // the call returns and released straight after.
            const int status = JS_CallFunctionObject(object, scratch, f.obj, 0, nullptr);
            TypedValue_Release(f);
            if (status == JS_THROWN) {
                TypedValue_Release(scratch);
                return JS_THROWN;
            }
            // An unset scratch is not a primitive, so a call that failed without throwing is
            // treated like one that returned an object: the next method is tried.
            if (JS_IsPrimitive(scratch)) {
                TypedValue_Release(result);
                result = scratch;
                return JS_DONE;
            }
            TypedValue_Release(scratch);
            continue;
        }
        TypedValue_Release(f);
    }
    // Neither method gave a primitive. No exception is thrown here; callers such as JS_LessThan
    // turn this status into a TypeError.
    return JS_FAILED;
}

int F_JS_ToObject(TypedValue& result, const TypedValue& value) {
    // Natives take their arguments through a pointer to non-const values, so the constructor is
    // given a local copy and not the caller's constant.
    TypedValue argument = value;
    switch (value.Kind()) {
        case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: return WrapWith("Number", result, 1, &argument);
        case VALUE_STRING: return WrapWith("String", result, 1, &argument);
        case VALUE_BOOL: return WrapWith("Boolean", result, 1, &argument);
        case VALUE_OBJECT:
            if (value.obj == nullptr) return JS_FAILED;
            TypedValue_Release(result);
            result = JS_ObjectValue(value.obj);
            return JS_DONE;
        case VALUE_UNDEFINED: case VALUE_NULL: return JS_FAILED;
        default:
            Error_RuntimeError("unhandled type (%d) for F_JS_ToObject", static_cast<int>(value.Kind()));
            return JS_FAILED;
    }
}

int F_JS_ToObject_NoWrapper(TypedValue& result, const TypedValue& value) {
    switch (value.Kind()) {
        case VALUE_OBJECT:
            if (value.obj == nullptr) return JS_FAILED;
            TypedValue_Release(result);
            result = JS_ObjectValue(value.obj);
            return JS_DONE;
        case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: case VALUE_BOOL:
            dbg_csol->Output("should be converting this to a Boolean or Number but they don't exist yet\n");
            return JS_FAILED;
        case VALUE_STRING:
            dbg_csol->Output("should be converting this to a String but they don't exist yet\n");
            return JS_FAILED;
        case VALUE_UNDEFINED: case VALUE_NULL: return JS_FAILED;
        default: Error_RuntimeError("unhandled type for F_JS_ToObject"); return JS_FAILED;
    }
}

int F_JS_ToObject_Call(TypedValue& result, CInstance*, CInstance*, int argc, TypedValue* args) {
    // The count is checked before args[0] is read, since the array may be empty.
    if (argc < 1) return JS_FAILED;
    switch (args[0].Kind()) {
        case VALUE_REAL: case VALUE_INT32: return WrapWith("Number", result, argc, args);
        case VALUE_STRING: return WrapWith("String", result, argc, args);
        case VALUE_BOOL: return WrapWith("Boolean", result, argc, args);
        case VALUE_UNDEFINED: case VALUE_NULL: return JS_FAILED;
        case VALUE_OBJECT:
            TypedValue_Release(result);
            result = JS_ObjectValue(args[0].obj);
            return JS_DONE;
        default:
            Error_RuntimeError("Calling ToObject on an unhandled type %d", static_cast<int>(args[0].Kind()));
            return JS_FAILED;
    }
}

bool JS_IsCallable(const TypedValue& value) {
    switch (value.Kind()) {
        // The null check must come first, as JS_IsCallableObject is given the object itself.
        case VALUE_OBJECT: return value.obj != nullptr && JS_IsCallableObject(value.obj);
        case VALUE_REAL: case VALUE_STRING: case VALUE_UNDEFINED: case VALUE_UNSET: case VALUE_INT32:
        case VALUE_INT64: case VALUE_NULL: case VALUE_BOOL: return false;
        default: Error_RuntimeError("unhandled type for JS_IsCallable"); return false;
    }
}

// Unset and unknown kinds answer false along with objects. JS_Object_DefaultValue relies on this
// to pass over a method that left no value.
bool JS_IsPrimitive(const TypedValue& value) {
    switch (value.Kind()) {
        case VALUE_REAL: case VALUE_STRING: case VALUE_UNDEFINED: case VALUE_INT32: case VALUE_INT64:
        case VALUE_NULL: case VALUE_BOOL: return true;
        default: return false;
    }
}

bool Double_IsNaNOrInfinity(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    // A double whose eleven exponent bits are all ones is an infinity or a NaN, whatever its sign
    // and fraction. Copying the bits with memcpy avoids reading a double through an integer
    // pointer, which the language does not allow.
    return (bits & 0x7ff0000000000000ull) == 0x7ff0000000000000ull;
}

// Different kinds are unequal with no conversion. Objects are equal only when they are the same
// object, strings by their bytes, with missing text read as empty, and NaN equals nothing, not
// even itself.
bool JS_StrictEquals(const TypedValue& x, const TypedValue& y) {
    if (x.Kind() != y.Kind()) return false;
    switch (x.Kind()) {
        case VALUE_REAL: return !std::isnan(x.real) && !std::isnan(y.real) && x.real == y.real;
        case VALUE_STRING: {
            const char* a = TypedValue_StringText(x);
            const char* b = TypedValue_StringText(y);
            return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
        }
        case VALUE_UNDEFINED: case VALUE_NULL: return true;
        case VALUE_OBJECT: return x.obj == y.obj;
        case VALUE_BOOL: return x.real == y.real;
        default: return false;  // int32 and int64 included: never strictly equal
    }
}

int JS_AbstractEquals(double& result, const TypedValue& xIn, const TypedValue& yIn) {
    TypedValue x = JS_Unset(), y = JS_Unset();
    // Works on its own copies, because each round may replace a side and the operands are
    // constant.
    x.Assign(xIn);
    y.Assign(yIn);
    int status = JS_DONE;
    // Replaces one side by its number or its primitive. A conversion that cannot be done throws
    // the TypeError here, unless an exception is already pending, so the caller of
    // JS_AbstractEquals need not throw another.
    auto convert = [&](TypedValue& side, bool number, const char* message) {
        TypedValue out = JS_Unset();
        const int s = number ? JS_ToNumber(out, side) : F_JS_ToPrimitive(out, side, JS_HINT_NUMBER);
        if (s == JS_THROWN) return s;
        if (s != JS_DONE) {
            TypedValue_Release(out);
            if (!JS_ExceptionPending()) JS_ThrowTypeError(message);
            return JS_FAILED;
        }
        // The old side is released only now, because out was converted from it; out then passes to
        // side and is not released.
        TypedValue_Release(side);
        side = out;
        return JS_DONE;
    };
    result = 0;
    // Each round converts one side; a value reaches a primitive of one kind in a few rounds.
    for (int round = 0; round < 8 && status == JS_DONE; ++round) {
        const uint32_t kx = x.Kind(), ky = y.Kind();
        // Once the kinds agree the strict comparison decides. For true == "1", the first round
        // turns true into 1, the second turns "1" into 1, and the third compares the two reals and
        // answers 1.
        if (kx == ky) {
            result = JS_StrictEquals(x, y) ? 1 : 0;
            break;
        }
        if (kx == VALUE_REAL && ky == VALUE_STRING) {
            status = convert(y, true, "Failed to convert right-hand-side of == to a number.");
        } else if (kx == VALUE_STRING && ky == VALUE_REAL) {
            status = convert(x, true, "Failed to convert left-hand-side of == to a number.");
        } else if ((kx == VALUE_UNDEFINED && ky == VALUE_NULL) || (kx == VALUE_NULL && ky == VALUE_UNDEFINED)) {
            result = 1;
            break;
        } else if (kx == VALUE_BOOL) {
            status = convert(x, true, "Failed to convert left-hand-side of == to a number.");
        } else if (ky == VALUE_BOOL) {
            status = convert(y, true, "Failed to convert right-hand-side of == to a number.");
        } else if ((kx == VALUE_STRING || IsNumberKind(kx)) && ky == VALUE_OBJECT) {
            // Only the object is converted in this round; the primitive it gives is sorted again
            // by kind in the next one, so an object whose valueOf gives "5" equals 5 after a
            // further conversion to a number.
            status = convert(y, false, "Failed to convert right-hand-side of == to a primitive.");
        } else if (kx == VALUE_OBJECT && (ky == VALUE_STRING || IsNumberKind(ky))) {
            status = convert(x, false, "Failed to convert left-hand-side of == to a primitive.");
        } else {
            // No rule pairs these kinds, so result stays 0 with status done: null == 0 is false
            // and not an error.
            break;
        }
    }
    TypedValue_Release(x);
    TypedValue_Release(y);
    return status;
}

int JS_LessThan(TypedValue& result, const TypedValue& x, const TypedValue& y, bool leftFirst) {
    // The old result goes before the operands are read, so result must not be the same value as x
    // or y.
    TypedValue_Release(result);
    result = TypedValue_FromReal(0);
    TypedValue px = JS_Unset(), py = JS_Unset();
    int status = JS_DONE;
    // The order shows when both operands run script code. A caller that tests a > b as b < a
    // passes false, so that the methods of a still run first.
    if (leftFirst) {
        status = F_JS_ToPrimitive(px, x, JS_HINT_NUMBER);
        if (status == JS_DONE) status = F_JS_ToPrimitive(py, y, JS_HINT_NUMBER);
    } else {
        status = F_JS_ToPrimitive(py, y, JS_HINT_NUMBER);
        if (status == JS_DONE) status = F_JS_ToPrimitive(px, x, JS_HINT_NUMBER);
    }
    if (status != JS_DONE) {
        TypedValue_Release(px);
        TypedValue_Release(py);
        // JS_FAILED therefore leaves this function with an exception pending, and the caller has
        // only to pass it on.
        if (status == JS_FAILED && !JS_ExceptionPending()) JS_ThrowTypeError("Comparison failed to convert left argument to primitive value.");
        return status == JS_THROWN ? JS_THROWN : JS_FAILED;
    }
    bool less = false;
    // Text order applies only when both are strings: "10" < "9" is true because '1' comes before
    // '9', while 10 < "9" compares numbers and is false.
    if (px.Kind() == VALUE_STRING && py.Kind() == VALUE_STRING) {
        const char* a = TypedValue_StringText(px) ? TypedValue_StringText(px) : "";
        const char* b = TypedValue_StringText(py) ? TypedValue_StringText(py) : "";
        // Prefixes are settled first. Equal strings meet this test and are not less; "ab" against
        // "abc" meets the next one and is less. The loop below then only has to find the first
        // code points that differ.
        if (TextStartsWith(a, b)) less = false;
        else if (TextStartsWith(b, a)) less = true;
        else {
            while (*a != '\0' && *b != '\0') {
                const uint32_t ca = NextCodePoint(a), cb = NextCodePoint(b);
                if (ca != cb) {
                    less = ca < cb;
                    break;
                }
            }
        }
    } else {
        TypedValue nx = TypedValue_FromReal(0), ny = TypedValue_FromReal(0);
        JS_ToNumber(nx, px);
        JS_ToNumber(ny, py);
        const double a = nx.real, b = ny.real;
        if (std::isnan(a) || std::isnan(b)) {
            TypedValue_Release(px);
            TypedValue_Release(py);
            // Undefined is a third answer beside 1 and 0. It lets a caller that negates the result
            // for >= or <= still answer false when NaN is involved.
            result = TypedValue_Undefined();
            return JS_DONE;
        }
        less = a < b;
    }
    TypedValue_Release(px);
    TypedValue_Release(py);
    result = TypedValue_FromReal(less ? 1.0 : 0.0);
    return JS_DONE;
}

bool JS_IsWhiteSpace(uint32_t c) {
    if (c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || c == 32 || c == 160 || c == 8232) return true;
    // The fixed characters were tested above, so the rest up to 160 need no table lookup, and
    // numbers beyond the last Unicode code point are refused before the cast to a signed type.
    if (c <= 160 || c > 0x10FFFF) return false;
    const int category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
    return category == 7 || (category >= 23 && category <= 29);
}

// Letters count from 10 in either case, so with radix 16 'f' gives 15, while 'g' would be 16 and
// gives -1. Radix 36 uses the whole alphabet, and a radix outside 1 to 36 accepts no character.
int JS_DigitValue(int character, int radix) {
    if (radix < 1 || radix > 36) return -1;
    int value = -1;
    if (character >= '0' && character <= '9') value = character - '0';
    else if (character >= 'a' && character <= 'z') value = character - 'a' + 10;
    else if (character >= 'A' && character <= 'Z') value = character - 'A' + 10;
    return value >= 0 && value < radix ? value : -1;
}

bool JS_IsRadixDigit(int character, int radix) { return JS_DigitValue(character, radix) >= 0; }
