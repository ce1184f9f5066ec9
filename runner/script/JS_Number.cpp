// The Number constructor and Number.prototype, the Boolean constructor and
// Boolean.prototype, and the Math object.
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "vm/JS_Convert.h"
#include "vm/JS_Error.h"
#include "script/JS_Library.h"
#include "script/JS_NumberText.h"
#include "vm/JS_Operators.h"

// Implements the script's Number and Boolean constructors with their prototypes, and the Math
// object. Each set-up step builds a prototype or plain object, fills it with native methods and
// stores it on the global object, so Object.prototype has to exist before these steps run. Calling
// a constructor as a function answers a bare value, while its construct native makes an object
// that keeps the value under "[[PrimitiveValue]]". The prototype methods read that property back
// from their this object, and the text forms pass the number on to JS_NumberText. The Math natives
// convert their arguments first and leave the result unwritten when a conversion fails.
void JS_Number_Construct(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void JS_Boolean_Construct(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);

namespace {

void NumberLib_SetText(TypedValue& result, const std::string& text) { TypedValue_SetString(result, text.c_str()); }
// Releases what the result held before overwriting it, since plain assignment would drop the old
// value without freeing it.
void NumberLib_SetBool(TypedValue& result, bool b) {
    TypedValue_Release(result);
    result = TypedValue_FromBool(b);
}

// The number of a Number object ("[[PrimitiveValue]]"), or false when this is
// no Number object (class test) or holds no number.
bool NumberLib_ThisNumber(CInstance* self, bool classTest, double* number) {
    // The class test comes before the property is read, so with classTest set an object of another
    // class is refused even if it holds a "[[PrimitiveValue]]". Nothing is thrown for a missing
    // object, class or property: each caller throws its own error on false.
    QBObjectBase* object = JS_This(self);
    if (object == nullptr || (classTest && !JS_ClassIs(object, "Number"))) return false;
    TypedValue* value = JS_OwnNode(object, "[[PrimitiveValue]]");
    if (value == nullptr) return false;
    // The stored value goes through JS_ToNumber, so the property need not hold a real already. The
    // output number is written only on success.
    TypedValue converted = JS_Unset();
    if (JS_ToNumber(converted, *value) != JS_DONE) return false;
    *number = converted.real;
    return true;
}

// ToInteger of an argument as a 32-bit integer (saturated; NaN gives 0).
int64_t NumberLib_IntegerArgument(const TypedValue& value) {
    // Saturation lands one past the 32-bit range on either side: 1e12 gives 2147483648 and -1e12
    // gives -2147483649. Such a value still fails the callers' range checks, and the comparisons
    // come before the cast because casting a double too large for int64_t is undefined.
    const double d = JS_ToInteger(value);
    if (d > 2147483647.0) return 2147483648LL;
    if (d < -2147483648.0) return -2147483649LL;
    return static_cast<int64_t>(d);
}

// ---- Number ------------------------------------------------------------------

BUILTIN_DEFINITION(JS_Number_Call) {
    // No argument at all gives 0, which differs from an explicit undefined: that one goes through
    // the conversion below.
    if (argc == 0) {
        Builtin_SetReal(result, 0.0);
        return;
    }
    // A conversion has three outcomes. JS_FAILED means nothing was thrown yet, so the TypeError is
    // raised here; any other status but JS_DONE means an exception is already pending and must not
    // be replaced.
    TypedValue number = JS_Unset();
    const int status = JS_ToNumber(number, args[0]);
    if (status == JS_FAILED) JS_ThrowTypeError("Could not convert to a number");
    if (status != JS_DONE) return;
    Builtin_SetReal(result, number.real);
}

// Radix 10 uses the ordinary ToString, and every other accepted radix uses JS_Number_ToRadixText.
// For 255, radix 16 gives "ff" and radix 2 gives "11111111".
BUILTIN_DEFINITION(JS_Number_toString) {
    double number = 0;
    if (!NumberLib_ThisNumber(self, true, &number)) {
        JS_ThrowTypeError("Cannot use Number.prototype.toString on an object which is not of type Number.");
        return;
    }
    int64_t radix = 10;
    // The radix is read only when exactly one argument is given and it is not undefined; otherwise
    // it stays 10. The check below must precede the digit code, which indexes a table of 36
    // digits.
    if (argc == 1 && args[0].Kind() != VALUE_UNDEFINED) radix = NumberLib_IntegerArgument(args[0]);
    if (radix != 10 && (radix < 2 || radix > 36)) {
        JS_ThrowRangeError("Number.prototype.toString radix must be between 2 and 36 inclusive.");
        return;
    }
    if (radix == 10) {
        JS_ToString(result, TypedValue_FromReal(number));
        return;
    }
    NumberLib_SetText(result, JS_Number_ToRadixText(number, static_cast<int>(radix)));
}

// Applies no locale: the text is the same as that of toString in radix 10.
BUILTIN_DEFINITION(JS_Number_toLocaleString) {
    double number = 0;
    if (!NumberLib_ThisNumber(self, true, &number)) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    JS_ToString(result, TypedValue_FromReal(number));
}

// Needs a real Number object as this; the number is answered as a primitive, not as the object.
BUILTIN_DEFINITION(JS_Number_valueOf) {
    double number = 0;
    if (!NumberLib_ThisNumber(self, true, &number)) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    Builtin_SetReal(result, number);
}

// The three fixed-digit forms read "[[PrimitiveValue]]" without a class test;
// an object without a number is refused with a TypeError.
BUILTIN_DEFINITION(JS_Number_toFixed) {
    double number = 0;
    if (!NumberLib_ThisNumber(self, false, &number)) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    // A missing argument means 0 digits, so 2.75 becomes "3". The bounds 0 and 20 are both
    // accepted, and the check keeps the later cast to int in range.
    const int64_t digits = argc > 0 ? NumberLib_IntegerArgument(args[0]) : 0;
    if (digits < 0 || digits > 20) {
        JS_ThrowRangeError("Number.prototype.toFixed fraction digits should be >= 1 and <= 20");
        return;
    }
    NumberLib_SetText(result, JS_Number_ToFixedText(number, static_cast<int>(digits)));
}

BUILTIN_DEFINITION(JS_Number_toExponential) {
    double number = 0;
    if (!NumberLib_ThisNumber(self, false, &number)) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    // An undefined argument counts as not given, and then 5 fraction digits are used: 123456
    // becomes "1.23456e+05".
    const bool given = argc > 0 && args[0].Kind() != VALUE_UNDEFINED;
    const int64_t digits = given ? NumberLib_IntegerArgument(args[0]) : 5;
    if (digits < 0 || digits > 20) {
        JS_ThrowRangeError("Number.prototype.toExponential fraction digits should be >= 1 and <= 20");
        return;
    }
    NumberLib_SetText(result, JS_Number_ToExponentialText(number, static_cast<int>(digits)));
}

BUILTIN_DEFINITION(JS_Number_toPrecision) {
    double number = 0;
    if (!NumberLib_ThisNumber(self, false, &number)) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    // Without a precision the number is written as by ToString, with no rounding to a digit count.
    if (argc == 0 || args[0].Kind() == VALUE_UNDEFINED) {
        JS_ToString(result, TypedValue_FromReal(number));
        return;
    }
    // Unlike the two forms above, 0 is refused here, because a precision counts significant digits
    // and at least one is needed. With precision 3, the number 5 becomes "5.00".
    const int64_t precision = NumberLib_IntegerArgument(args[0]);
    if (precision < 1 || precision > 20) {
        JS_ThrowRangeError("Number.prototype.toPrecision fraction digits should be > 1 and <= 20");
        return;
    }
    NumberLib_SetText(result, JS_Number_ToPrecisionText(number, static_cast<int>(precision)));
}

// ---- Boolean -----------------------------------------------------------------

BUILTIN_DEFINITION(JS_Boolean_Call) { NumberLib_SetBool(result, argc > 0 && JS_ToBoolean(args[0])); }

// Requires the Boolean class but tolerates a missing "[[PrimitiveValue]]", for which the text is
// "unknown-bool". A stored boolean is read through the real field, where anything but 0.0 is true.
BUILTIN_DEFINITION(JS_Boolean_toString) {
    QBObjectBase* object = JS_This(self);
    if (object == nullptr || !JS_ClassIs(object, "Boolean")) {
        JS_ThrowTypeError("Boolean.toString : object is not a Boolean");
        return;
    }
    const TypedValue* value = JS_OwnNode(object, "[[PrimitiveValue]]");
    NumberLib_SetText(result, value == nullptr ? "unknown-bool" : (value->real != 0.0 ? "true" : "false"));
}

// Same class test as toString, but a missing "[[PrimitiveValue]]" answers false here.
BUILTIN_DEFINITION(JS_Boolean_valueOf) {
    QBObjectBase* object = JS_This(self);
    if (object == nullptr || !JS_ClassIs(object, "Boolean")) {
        JS_ThrowTypeError("Boolean.valueOf : object is not a Boolean");
        return;
    }
    const TypedValue* value = JS_OwnNode(object, "[[PrimitiveValue]]");
    NumberLib_SetBool(result, value != nullptr && value->real != 0.0);
}

// ---- Math ----------------------------------------------------------------------

// The number of argument i; false (TypeError thrown, or an exception pending) when it fails.
bool MathLib_Argument(TypedValue* args, int i, double* x) {
    // JS_FAILED is turned into a TypeError here, while a pending exception is left as it is. In
    // both cases x keeps its old value and the caller has to return at once.
    TypedValue number = JS_Unset();
    const int status = JS_ToNumber(number, args[i]);
    if (status == JS_FAILED) JS_ThrowTypeError("NoMessage");
    if (status != JS_DONE) return false;
    *x = QBGetReal(&number, 0);
    return true;
}

// Turns a double-to-double function into a native. F is a template argument, so each instantiation
// is a plain function pointer that fits the table in JS_SetupMath. Without arguments F receives
// NaN, and arguments after the first are ignored.
template <double (*F)(double)>
void MathLib_Unary(TypedValue& result, CInstance*, CInstance*, int argc, TypedValue* args) {
    double x = std::numeric_limits<double>::quiet_NaN();
    if (argc > 0 && !MathLib_Argument(args, 0, &x)) return;
    Builtin_SetReal(result, F(x));
}

// These wrappers give each function one exact double(double) signature; the std versions are
// overloaded and could not be named as the template argument as simply.
double MathLib_Abs(double x) { return std::fabs(x); }
double MathLib_Acos(double x) { return std::acos(x); }
double MathLib_Asin(double x) { return std::asin(x); }
double MathLib_Atan(double x) { return std::atan(x); }
double MathLib_Ceil(double x) { return std::ceil(x); }
double MathLib_Cos(double x) { return std::cos(x); }
double MathLib_Exp(double x) { return std::exp(x); }
double MathLib_Floor(double x) { return std::floor(x); }
double MathLib_Log(double x) { return std::log(x); }
double MathLib_Sin(double x) { return std::sin(x); }
double MathLib_Sqrt(double x) { return std::sqrt(x); }
double MathLib_Tan(double x) { return std::tan(x); }
// JS_MathRound answers a 32-bit integer that widens back to double here. Ties go to the even
// neighbour, so 2.5 gives 2 and 3.5 gives 4, and 3e9 gives -2147483648.
double MathLib_Round(double x) { return JS_MathRound(x); }

// The empty call is handled before MathLib_Unary because JS_MathRound turns NaN into -2147483648.
// With this test Math.round() answers NaN, while Math.round(NaN) still answers -2147483648.
BUILTIN_DEFINITION(JS_Math_round) {
    if (argc == 0) {
        Builtin_SetReal(result, std::numeric_limits<double>::quiet_NaN());
        return;
    }
    MathLib_Unary<MathLib_Round>(result, self, other, argc, args);
}

BUILTIN_DEFINITION(JS_Math_atan2) {
    double y = 0, x = 0;
    // Both arguments must be present, otherwise the answer is NaN and neither is converted. The
    // first argument is y, as in the C function.
    if (argc < 2) {
        Builtin_SetReal(result, std::numeric_limits<double>::quiet_NaN());
        return;
    }
    if (!MathLib_Argument(args, 0, &y) || !MathLib_Argument(args, 1, &x)) return;
    Builtin_SetReal(result, std::atan2(y, x));
}

BUILTIN_DEFINITION(JS_Math_pow) {
    double x = 0, y = 0;
    // Fewer than two arguments give NaN without converting the one that may be there.
    if (argc < 2) {
        Builtin_SetReal(result, std::numeric_limits<double>::quiet_NaN());
        return;
    }
    // y is converted before x.
    if (!MathLib_Argument(args, 1, &y) || !MathLib_Argument(args, 0, &x)) return;
    Builtin_SetReal(result, JS_MathPow(x, y));
}

template <bool Max>
void MathLib_Extreme(TypedValue& result, CInstance*, CInstance*, int argc, TypedValue* args) {
    // Starts from the infinity that any finite number beats, which is also the answer without
    // arguments: max() gives -Infinity and min() gives Infinity.
    double best = Max ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    bool nan = false;
    for (int i = 0; i < argc; ++i) {
        double x = 0;
        if (!MathLib_Argument(args, i, &x)) return;
        // NaN is only remembered, not answered at once, so the arguments after it are still
        // converted and can still throw. For max(1, NaN, 5) best reaches 5, but the result is NaN.
        if (std::isnan(x)) nan = true;
        else if (Max ? x > best : x < best) best = x;
    }
    Builtin_SetReal(result, nan ? std::numeric_limits<double>::quiet_NaN() : best);
}

// The C library's generator (seeded at start-up for the script model), taken
// as a 15-bit draw so that the answer runs from 0 to 1, both included.
BUILTIN_DEFINITION(JS_Math_random) { Builtin_SetReal(result, (std::rand() & 0x7FFF) / 32767.0); }

}  // namespace

// More lenient than the plain call: a value that cannot be converted gives an object holding NaN
// instead of a TypeError. Only an exception already thrown by the conversion stops it, before any
// object is made.
void JS_Number_Construct(TypedValue& result, CInstance*, CInstance*, int argc, TypedValue* args) {
    double number = 0;
    if (argc > 0) {
        TypedValue converted = JS_Unset();
        const int status = JS_ToNumber(converted, args[0]);
        if (status == JS_THROWN) return;
        number = status == JS_DONE ? converted.real : std::numeric_limits<double>::quiet_NaN();
    }
    QBObjectBase* object = JS_NewObject();
    object->AddString("[[Class]]", "Number", JS_ATTR_FIXED);
    // JS_NewObject links to Object.prototype; this replaces the link so that toFixed and the
    // others are found. Without a Number prototype the default link stays.
    if (g_JSNumberPrototype != nullptr) object->AddObject("[[Prototype]]", g_JSNumberPrototype, JS_ATTR_FIXED);
    object->AddBool("[[Extensible]]", true, JS_ATTR_FIXED);
    object->AddDouble("[[PrimitiveValue]]", number, JS_ATTR_FIXED);
    TypedValue_Release(result);
    result = JS_ObjectValue(object);
}

// The class and "[[PrimitiveValue]]" set here are what toString and valueOf of Boolean look for.
// No argument gives false.
void JS_Boolean_Construct(TypedValue& result, CInstance*, CInstance*, int argc, TypedValue* args) {
    QBObjectBase* object = JS_NewObject();
    if (g_JSBooleanPrototype != nullptr) object->AddObject("[[Prototype]]", g_JSBooleanPrototype, JS_ATTR_FIXED);
    object->AddString("[[Class]]", "Boolean", JS_ATTR_FIXED);
    object->AddBool("[[Extensible]]", true, JS_ATTR_FIXED);
    object->AddBool("[[PrimitiveValue]]", argc > 0 && JS_ToBoolean(args[0]), JS_ATTR_FIXED);
    JS_GiveOwnPrototype(object, JS_ATTR_METHOD);
    TypedValue_Release(result);
    result = JS_ObjectValue(object);
}

// The prototype is built and published in g_JSNumberPrototype first, then the constructor, and
// finally the two are linked to each other. JS_Number_Construct reads the global variable at each
// call, so script changes to the constructor's prototype property do not reach it.
void JS_SetupNumber(QBObjectBase* global) {
    QBObjectBase* proto = JS_NewObject();
    proto->AddString("[[Class]]", "Number", JS_ATTR_FIXED);
    proto->AddObject("[[Prototype]]", g_JSObjectPrototype, JS_ATTR_FIXED);
    proto->AddBool("[[Extensible]]", true, JS_ATTR_FIXED);
    JS_AddMethod(proto, "toString", F_JS_Number_toString, 0);
    JS_AddMethod(proto, "toLocaleString", F_JS_Number_toLocaleString, 0);
    JS_AddMethod(proto, "valueOf", F_JS_Number_valueOf, 0);
    JS_AddMethod(proto, "toFixed", F_JS_Number_toFixed, 1);
    JS_AddMethod(proto, "toExponential", F_JS_Number_toExponential, 1);
    JS_AddMethod(proto, "toPrecision", F_JS_Number_toPrecision, 1);
    // Makes the prototype a Number holding 0, so its own methods work on it directly:
    // Number.prototype.toString() answers "0".
    proto->AddDouble("[[PrimitiveValue]]", 0.0, JS_ATTR_FIXED);
    g_JSNumberPrototype = proto;

    QBObjectBase* ctor = JS_CreateNativeFunction(F_JS_Number_Call, 0, false);
    ctor->AddFunction("[[Construct]]", reinterpret_cast<void*>(JS_Number_Construct), JS_ATTR_FIXED);
    ctor->AddDouble("MAX_VALUE", DBL_MAX, JS_ATTR_FIXED);
    // The smallest positive denormal, about 4.94e-324, and not DBL_MIN, which is the smallest
    // normal double.
    ctor->AddDouble("MIN_VALUE", std::numeric_limits<double>::denorm_min(), JS_ATTR_FIXED);
    ctor->AddDouble("NaN", JS_NaN(), JS_ATTR_FIXED);
    ctor->AddDouble("NEGATIVE_INFINITY", -std::numeric_limits<double>::infinity(), JS_ATTR_FIXED);
    ctor->AddDouble("POSITIVE_INFINITY", std::numeric_limits<double>::infinity(), JS_ATTR_FIXED);
    // Its own [[Prototype]] is Object.prototype: call and apply are not found on it.
    ctor->AddObject("[[Prototype]]", g_JSObjectPrototype, JS_ATTR_FIXED);
    JS_SetPrototypeSlot(ctor, proto, JS_ATTR_METHOD);
    proto->AddObject("constructor", ctor, JS_ATTR_FIXED);
    global->AddObject("Number", ctor, JS_ATTR_FIXED);
}

void JS_SetupBoolean(QBObjectBase* global) {
    QBObjectBase* proto = JS_NewObject();
    proto->AddString("[[Class]]", "Boolean", JS_ATTR_FIXED);
    proto->AddObject("[[Prototype]]", g_JSObjectPrototype, JS_ATTR_FIXED);
    proto->AddBool("[[Extensible]]", true, JS_ATTR_FIXED);
    proto->AddBool("[[PrimitiveValue]]", false, JS_ATTR_FIXED);
    // Unlike the Number methods, which take the default attributes, these are added with fixed
    // ones.
    JS_AddMethod(proto, "toString", F_JS_Boolean_toString, 0, JS_ATTR_FIXED);
    JS_AddMethod(proto, "valueOf", F_JS_Boolean_valueOf, 0, JS_ATTR_FIXED);
    g_JSBooleanPrototype = proto;

    QBObjectBase* ctor = JS_CreateNativeFunction(F_JS_Boolean_Call, 0, false);
    ctor->AddFunction("[[Construct]]", reinterpret_cast<void*>(JS_Boolean_Construct), JS_ATTR_FIXED);
    JS_SetPrototypeSlot(ctor, proto, JS_ATTR_METHOD);
    proto->AddObject("constructor", ctor, JS_ATTR_FIXED);
    global->AddObject("Boolean", ctor, JS_ATTR_FIXED);
}

// Math is a plain object with neither a constructor nor a "[[Construct]]" hook, so nothing is
// published besides the global property.
void JS_SetupMath(QBObjectBase* global) {
    QBObjectBase* math = JS_NewObject();
    math->AddString("[[Class]]", "Math", JS_ATTR_FIXED);
    math->AddObject("[[Prototype]]", g_JSObjectPrototype, JS_ATTR_FIXED);
    struct Constant { const char* name; double value; };
    const Constant constants[] = {
        {"E", 2.718281828459045}, {"LN10", 2.302585092994046}, {"LN2", 0.6931471805599453},
        {"LOG2E", 1.4426950408889634}, {"LOG10E", 0.4342944819032518}, {"PI", 3.141592653589793},
        {"SQRT1_2", 0.7071067811865476}, {"SQRT2", 1.4142135623730951},
    };
    for (const Constant& c : constants) math->AddDouble(c.name, c.value, JS_ATTR_FIXED);
    struct Function { const char* name; JSNative native; };
    const Function functions[] = {
        {"abs", MathLib_Unary<MathLib_Abs>}, {"acos", MathLib_Unary<MathLib_Acos>},
        {"asin", MathLib_Unary<MathLib_Asin>}, {"atan", MathLib_Unary<MathLib_Atan>}, {"atan2", F_JS_Math_atan2},
        {"ceil", MathLib_Unary<MathLib_Ceil>}, {"cos", MathLib_Unary<MathLib_Cos>},
        {"exp", MathLib_Unary<MathLib_Exp>}, {"floor", MathLib_Unary<MathLib_Floor>},
        {"log", MathLib_Unary<MathLib_Log>}, {"max", MathLib_Extreme<true>}, {"min", MathLib_Extreme<false>},
        {"pow", F_JS_Math_pow}, {"random", F_JS_Math_random}, {"round", F_JS_Math_round},
        {"sin", MathLib_Unary<MathLib_Sin>}, {"sqrt", MathLib_Unary<MathLib_Sqrt>},
        {"tan", MathLib_Unary<MathLib_Tan>},
    };
    // Every function is added with the same count of 0, even pow, atan2, max and min; the natives
    // check argc themselves.
    for (const Function& f : functions) JS_AddMethod(math, f.name, f.native, 0, JS_ATTR_FIXED);
    global->AddObject("Math", math, JS_ATTR_FIXED);
}
