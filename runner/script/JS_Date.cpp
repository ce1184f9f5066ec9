// Date objects, the Date constructor with now, UTC and parse, and
// Date.prototype, of which only toISOString is provided.
#include <chrono>
#include <cmath>
#include <string>

#include "vm/JS_Convert.h"
#include "script/JS_DateMath.h"
#include "vm/JS_Error.h"
#include "script/JS_Library.h"
#include "vm/JS_Operators.h"

// JS_SetupDate installs both: JS_Date_Call as the function itself, JS_Date_Construct under
// "[[Construct]]".
void JS_Date_Construct(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void JS_Date_Call(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);

namespace {

// The system clock in whole seconds since 1970, as milliseconds.
double DateLib_Now() {
    // The cast drops the fraction before the scaling, so the result is a multiple of 1000: 1234567
    // ms since 1970 gives 1234000.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return static_cast<double>(seconds.count()) * 1000.0;
}

// Keeps t unchecked in "[[PrimitiveValue]]", where toISOString reads it back; NaN or a huge number
// is therefore accepted here and refused only when the text is asked for.
QBObjectBase* DateLib_Make(double t) {
    QBObjectBase* date = JS_NewObject();
    if (g_JSDatePrototype != nullptr) date->AddObject("[[Prototype]]", g_JSDatePrototype, JS_ATTR_FIXED);
    date->AddString("[[Class]]", "Date", JS_ATTR_FIXED);
    date->AddBool("[[Extensible]]", true, JS_ATTR_FIXED);
    date->AddDouble("[[PrimitiveValue]]", t, JS_ATTR_FIXED);
    return date;
}

// The time value of new Date(...) and Date(...).
double DateLib_TimeOf(int argc, TypedValue* args) {
    if (argc == 0) return DateLib_Now();
    if (argc == 1) {
        // Only a lone string is parsed as a date text; with two or more arguments a string is
        // converted to a number like any other field.
        if (args[0].Kind() == VALUE_STRING) return JS_Date_ParseText(TypedValue_StringText(args[0]));
        return QBGetReal(args, 0);  // taken as it stands: no clipping
    }
    double fields[7];
    const int count = argc < 7 ? argc : 7;
    // At least two arguments reach this point, and those past the seventh are never converted.
    // Entries from count on stay unset, which is why count goes along with the array.
    for (int i = 0; i < count; ++i) fields[i] = QBGetReal(args, i);
    if (JS_ExceptionActive()) return 0;
    return JS_DateFromFields(fields, count);
}

BUILTIN_DEFINITION(JS_Date_now) { Builtin_SetReal(result, DateLib_Now()); }

// Collects fields as DateLib_TimeOf does, but a lone argument is a field here, not a time value,
// and the answer is a plain number instead of an object.
BUILTIN_DEFINITION(JS_Date_UTC) {
    double fields[7];
    const int count = argc < 7 ? argc : 7;
    for (int i = 0; i < count; ++i) fields[i] = QBGetReal(args, i);
    Builtin_SetReal(result, JS_DateFromFields(fields, count));
}

BUILTIN_DEFINITION(JS_Date_parse) {
    // Without an argument the parser gets a null pointer, so JS_Date_ParseText has to cope with
    // one.
    const char* text = argc > 0 ? QBGetString(args, 0) : nullptr;
    Builtin_SetReal(result, JS_Date_ParseText(text));
}

BUILTIN_DEFINITION(JS_Date_toISOString) {
    QBObjectBase* date = JS_This(self);
    // Date.prototype carries no "[[PrimitiveValue]]" of its own, so calling the method on it ends
    // in the RangeError below. The bound is inclusive: 8.64e15 ms, which is 100,000,000 days of
    // 86,400,000 ms, still gets a text.
    const TypedValue* value = date != nullptr ? JS_OwnNode(date, "[[PrimitiveValue]]") : nullptr;
    // A time value that names no day of the calendar (NaN, or beyond the
    // clip range that a number given to new Date may exceed) has no text.
    if (value == nullptr || value->Kind() != VALUE_REAL || !std::isfinite(value->real) ||
        std::fabs(value->real) > 8.64e15) {
        JS_ThrowRangeError("NoMessage");
        return;
    }
    TypedValue_SetString(result, JS_Date_ISOText(value->real).c_str());
}

}  // namespace

void JS_Date_Construct(TypedValue& result, CInstance*, CInstance*, int argc, TypedValue* args) {
    const double t = DateLib_TimeOf(argc, args);
    TypedValue_Release(result);
    result = JS_ObjectValue(DateLib_Make(t));
}

void JS_Date_Call(TypedValue& result, CInstance*, CInstance*, int argc, TypedValue* args) {
    // The arguments count just as for new Date; the object serves only to be turned into text.
    const TypedValue date = JS_ObjectValue(DateLib_Make(DateLib_TimeOf(argc, args)));
    JS_ToString(result, date);
}

// g_JSObjectPrototype must be set before this runs, because the new prototype links to it.
void JS_SetupDate(QBObjectBase* global) {
    QBObjectBase* proto = JS_NewObject();
    proto->AddString("[[Class]]", "Date", JS_ATTR_FIXED);
    proto->AddObject("[[Prototype]]", g_JSObjectPrototype, JS_ATTR_FIXED);
    proto->AddBool("[[Extensible]]", true, JS_ATTR_FIXED);
    static const char* const kMethods[] = {
        "toString", "toDateString", "toTimeString", "toLocaleString", "toLocaleDateString", "toLocaleTimeString",
        "valueOf", "getTime", "getFullYear", "getUTCFullYear", "getMonth", "getUTCMonth", "getDate", "getUTCDate",
        "getDay", "getUTCDay", "getHours", "getUTCHours", "getMinutes", "getUTCMinutes", "getSeconds",
        "getUTCSeconds", "getMilliseconds", "getUTCMilliseconds", "getTimezoneOffset", "setTime",
        "setMilliseconds", "setUTCMilliseconds", "setSeconds", "setUTCSeconds", "setMinutes", "setUTCMinutes",
        "setHours", "setUTCHours", "setDate", "setUTCDate", "setMonth", "setUTCMonth", "setFullYear",
        "setUTCFullYear", "toUTCString", "toISOString", "toJSON",
    };
    for (const char* name : kMethods) {
        // The std::string makes this compare characters; == on two char pointers would compare
        // addresses. Every other name is still added, bound to JS_Unimplemented.
        const bool iso = std::string(name) == "toISOString";
        JS_AddMethod(proto, name, iso ? F_JS_Date_toISOString : JS_Unimplemented, 0);
    }
    // DateLib_Make links dates to this prototype only from here on; a date made earlier would have
    // no "[[Prototype]]".
    g_JSDatePrototype = proto;

    QBObjectBase* ctor = JS_CreateNativeFunction(JS_Date_Call, 7, false);
    ctor->AddFunction("[[Construct]]", reinterpret_cast<void*>(JS_Date_Construct), JS_ATTR_FIXED);
    JS_AddMethod(ctor, "now", F_JS_Date_now, 0, JS_ATTR_FIXED);
    JS_AddMethod(ctor, "UTC", F_JS_Date_UTC, 7, JS_ATTR_FIXED);
    JS_AddMethod(ctor, "parse", F_JS_Date_parse, 0, JS_ATTR_FIXED);
    // Constructor and prototype refer to each other, so both must exist before these two links are
    // made.
    JS_SetPrototypeSlot(ctor, proto, JS_ATTR_METHOD);
    proto->AddObject("constructor", ctor, JS_ATTR_FIXED);
    global->AddObject("Date", ctor, JS_ATTR_FIXED);
}
