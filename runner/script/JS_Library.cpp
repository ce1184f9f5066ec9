// The library's set-up, the global object with its values and functions, the
// "ks" object of every built-in function, constant and global built-in
// variable, and the global scope's variable hooks.
#include "script/JS_Library.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "core/Code_Constant.h"
#include "core/Code_Variable.h"
#include "core/Function.h"
#include "core/TypedValue_Convert.h"
#include "world/Instance_Accessors.h"
#include "vm/JS_Convert.h"
#include "vm/JS_Error.h"
#include "script/JS_Main.h"
#include "vm/JS_Operators.h"
#include "vm/ObjectGC.h"
#include "world/Instance_Base.h"

namespace {

// Decides where a built-in variable lives: MakeKsObject puts the names listed here on the "ks"
// object, and the rest become instance accessors. A new global variable that is not listed here
// would be treated as belonging to each instance.
constexpr const char* kGlobalBuiltIns[] = {
    "application_surface", "argument", "argument0", "argument1", "argument2", "argument3", "argument4",
    "argument5", "argument6", "argument7", "argument8", "argument9", "argument10", "argument11", "argument12",
    "argument13", "argument14", "argument15", "argument_count", "argument_relative", "async_load",
    "background_alpha", "background_blend", "background_color", "background_colour", "background_foreground",
    "background_height", "background_hspeed", "background_htiled", "background_index", "background_showcolor",
    "background_showcolour", "background_visible", "background_vspeed", "background_vtiled", "background_width",
    "background_x", "background_xscale", "background_y", "background_yscale", "browser_height", "browser_width",
    "caption_health", "caption_lives", "caption_score", "current_day", "current_hour", "current_minute",
    "current_month", "current_second", "current_time", "current_weekday", "current_year", "cursor_sprite",
    "debug_mode", "delta_time", "display_aa", "error_last", "error_occurred", "event_action", "event_number",
    "event_object", "event_type", "fps", "fps_real", "game_display_name", "game_id", "game_project_name",
    "game_save_id", "kestrelan_version", "health", "iap_data", "instance_count", "instance_id", "keyboard_key",
    "keyboard_lastchar", "keyboard_lastkey", "keyboard_string", "lives", "mouse_button", "mouse_lastbutton",
    "mouse_x", "mouse_y", "os_browser", "os_device", "os_type", "os_version", "pointer_invalid", "pointer_null",
    "program_directory", "room", "room_caption", "room_first", "room_height", "room_last", "room_persistent",
    "room_speed", "room_width", "score", "secure_mode", "show_health", "show_lives", "show_score",
    "temp_directory", "transition_color", "transition_kind", "transition_steps", "undefined", "view_angle",
    "view_current", "view_enabled", "view_hborder", "view_hport", "view_hspeed", "view_hview", "view_object",
    "view_surface_id", "view_camera", "view_vborder", "view_visible", "view_vspeed", "view_wport", "view_wview",
    "view_xport", "view_xview", "view_yport", "view_yview"};

// The old content of result is released before it is overwritten, so result has to hold a valid
// value on entry.
void AnswerReal(TypedValue& result, double d) {
    TypedValue_Release(result);
    result = TypedValue_FromReal(d);
}

void AnswerBool(TypedValue& result, bool b) {
    TypedValue_Release(result);
    result = TypedValue_FromBool(b);
}

// The first argument as a number (a missing one reads undefined); false when an exception is pending.
bool NumberArgument(int argc, TypedValue* args, double& out) {
    // Starts as a real, so out gets a defined number even if the conversion stores nothing;
    // callers use it only when true is returned.
    TypedValue number = TypedValue_FromReal(0);
    const TypedValue undefined = TypedValue_Undefined();
    JS_ToNumber(number, argc > 0 ? args[0] : undefined);
    out = number.real;
    return !JS_ExceptionPending();
}

// Tab, line feed, form feed, carriage return and space. Another leading character ends the
// skipping and has to begin the number itself, otherwise the parsers answer NaN.
bool ParseSpace(char c) { return c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// Builds the "ks" object from the function, constant and variable tables and links it behind the
// global object as its scope. Each call makes new function objects and accessor records, so it
// belongs to a full set-up and not to a later refresh.
void MakeKsObject(QBObjectBase* global) {
    QBObjectBase* ks = JS_NewObject();
    const int32_t functions = Function_Count();
    for (int32_t i = 0; i < functions; ++i) {
        const BuiltinFunctionEntry& row = g_BuiltinFunctions[i];
        // Rows without a name or without a function are skipped; they have nothing to call or to
        // be found by.
        if (row.name[0] == '\0' || row.function == nullptr) continue;
        ks->AddObject(row.name, JS_CreateBuiltinRowFunction(row), JS_ENUMERABLE);
    }
    for (int32_t i = 0; i < g_ConstantCount; ++i) {
        // The name "global" is kept for the global object itself, which is added below as its own
        // property.
        if (g_ConstantNames[i] == nullptr || std::strcmp(g_ConstantNames[i], "global") == 0) continue;
        ks->AddValue(g_ConstantNames[i], g_ConstantValues[i], JS_ENUMERABLE);
    }
    // Global built-in variables are accessors of this object; every other one
    // is an accessor of each instance, whose records are made here once.
    g_InstanceAccessors.clear();
    for (int32_t i = 0; i < g_BuiltinVariableCount; ++i) {
        const BuiltinVariableEntry& row = g_BuiltinVariables[i];
        if (row.name == nullptr) continue;
        // One record per variable serves all instances: the list pairs it with its name, and no
        // per-instance copy is made here. Clearing the list above keeps a repeated set-up from
        // entering each name twice.
        QBObjectBase* record = JS_CreateAccessorProperty(row.getter, row.setter);
        if (Variable_IsGlobalBuiltIn(row.name)) ks->AddObject(row.name, record, JS_ENUMERABLE);
        else g_InstanceAccessors.push_back({row.name, record});
    }
    g_JSKsObject = ks;
    global->AddObject("ks", ks, JS_ENUMERABLE);
    global->AddObject("global", global, JS_ENUMERABLE);
    // ks is the last link of the scope chain, so its own scope is null.
    global->scope = ks;
    ks->scope = nullptr;
}

}  // namespace

bool Variable_IsGlobalBuiltIn(const char* name) {
    if (name == nullptr) return false;
    // A linear, case-sensitive search of the whole table; MakeKsObject runs it once for each named
    // variable.
    for (const char* entry : kGlobalBuiltIns)
        if (std::strcmp(entry, name) == 0) return true;
    return false;
}

void JS_IsNaN(TypedValue& result, CInstance*, CInstance*, int argc, TypedValue* args) {
    double d = 0;
    // When the conversion throws, result is left as it was and the pending exception is the
    // outcome.
    if (NumberArgument(argc, args, d)) AnswerBool(result, std::isnan(d));
}

void JS_IsFinite(TypedValue& result, CInstance*, CInstance*, int argc, TypedValue* args) {
    double d = 0;
    if (NumberArgument(argc, args, d)) AnswerBool(result, std::isfinite(d));
}

void JS_ParseInt(TypedValue& result, CInstance*, CInstance*, int argc, TypedValue* args) {
    if (argc < 1) return AnswerReal(result, JS_NaN());
    std::string text;
    // JS_THROWN means an exception is already pending, so it must not be replaced by another;
    // other failures get the TypeError here.
    const int status = JS_ToStdString(text, args[0]);
    if (status == JS_THROWN) return;
    if (status != JS_DONE) return JS_ThrowTypeError("parseInt expects a string as the first argument");
    const char* p = text.c_str();
    while (ParseSpace(*p)) ++p;
    int sign = 1;
    if (*p == '-') {
        sign = -1;
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    int radix = 0;
    if (argc > 1) {
        TypedValue r = TypedValue_FromReal(0);
        // Converted only after the text, so when both conversions would throw, the error of the
        // text is the one reported.
        if (JS_ToInt32(r, args[1]) == JS_THROWN) return;
        radix = static_cast<int>(r.real);
    }
    // Tested after the sign has been passed, so "-0x1F" gives -31. With an explicit radix of 10
    // the prefix stays in place and "0x1F" gives 0, because the x ends the digits.
    const bool hexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    // A radix of 0 counts as not given: 10, or 16 after a hexadecimal prefix.
    if (radix == 0) {
        radix = 10;
        if (hexPrefix) {
            radix = 16;
            p += 2;
        }
    } else if (radix < 2 || radix > 36) {
        return AnswerReal(result, JS_NaN());
    } else if (radix == 16 && hexPrefix) {
        p += 2;
    }
    // At least one digit is required, also after a prefix: "0x" alone gives NaN, not 0. Text after
    // the last digit is ignored, so "12px" gives 12.
    if (!JS_IsRadixDigit(static_cast<unsigned char>(*p), radix)) return AnswerReal(result, JS_NaN());
    // Accumulated in 32 bits that wrap: the digits 4294967297 give 1.
    uint32_t accumulator = 0;
    // Unsigned arithmetic keeps the wrap defined. The sum is then read as a signed 32-bit number,
    // so the digits 4294967295 give -1.
    for (int d; (d = JS_DigitValue(static_cast<unsigned char>(*p), radix)) >= 0; ++p)
        accumulator = accumulator * static_cast<uint32_t>(radix) + static_cast<uint32_t>(d);
    // The sign is applied as a double, where negating the lowest 32-bit value cannot overflow.
    AnswerReal(result, static_cast<double>(static_cast<int32_t>(accumulator)) * sign);
}

void JS_ParseFloat(TypedValue& result, CInstance*, CInstance*, int argc, TypedValue* args) {
    if (argc < 1) return AnswerReal(result, JS_NaN());
    std::string text;
    const int status = JS_ToStdString(text, args[0]);
    if (status == JS_THROWN) return;
    if (status != JS_DONE) return JS_ThrowTypeError("parseFloat expects a string as the first argument");
    const char* p = text.c_str();
    while (ParseSpace(*p)) ++p;
    // Only a decimal form: sign, digits, fraction, exponent (no hexadecimal, no "inf" or "nan").
    const char* q = p;
    if (*q == '+' || *q == '-') ++q;
    const char* digits = q;
    while (*q >= '0' && *q <= '9') ++q;
    // Digits on either side of the point are enough: "5." and ".5" are numbers, while ".", "+" and
    // "Infinity" end as NaN.
    bool any = q > digits;
    if (*q == '.') {
        const char* fraction = ++q;
        while (*q >= '0' && *q <= '9') ++q;
        any = any || q > fraction;
    }
    if (!any) return AnswerReal(result, JS_NaN());
    // The exponent is taken only when it has a digit of its own; for "1e+" q stays before the e
    // and the value is 1.
    if (*q == 'e' || *q == 'E') {
        const char* e = q + 1;
        if (*e == '+' || *e == '-') ++e;
        if (*e >= '0' && *e <= '9') {
            while (*e >= '0' && *e <= '9') ++e;
            q = e;
        }
    }
    // strtod sees only the checked characters. Given the whole text it would take "0x10" as
    // hexadecimal 16, where this function answers 0.
    const std::string literal(p, q);
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // be mistaken for one.
    errno = 0;
    const double value = std::strtod(literal.c_str(), nullptr);
    // Overflow gives NaN ("1e400"), while a result too small to hold also sets ERANGE but is
    // finite and is returned as it is.
    if (errno == ERANGE && std::isinf(value)) return AnswerReal(result, JS_NaN());
    AnswerReal(result, value);
}

// Stands in for functions the runner does not offer, so that the name exists and fails only when
// called. The URI functions here and all of RegExp use it.
void JS_Unimplemented(TypedValue&, CInstance*, CInstance*, int, TypedValue*) {
    JS_ThrowReferenceError("unimplemented function");
}

void JS_SetupGlobalObject(QBObjectBase* global) {
    global->AddValue("undefined", TypedValue_Undefined(), JS_ATTR_FIXED);
    global->AddDouble("NaN", JS_NaN(), JS_ATTR_FIXED);
    global->AddDouble("Infinity", std::numeric_limits<double>::infinity(), JS_ATTR_FIXED);
    JS_AddMethod(global, "isNaN", JS_IsNaN, 0);
    JS_AddMethod(global, "isFinite", JS_IsFinite, 0);
    JS_AddMethod(global, "parseInt", JS_ParseInt, 0);
    JS_AddMethod(global, "parseFloat", JS_ParseFloat, 0);
    for (const char* name : {"decodeURI", "decodeURIComponent", "encodeURI", "encodeURIComponent"})
        JS_AddMethod(global, name, JS_Unimplemented, 0);
    // The global object is fetched and not made here, so its internal properties and hooks are
    // added one by one. It gets a null prototype and thus does not inherit from the object
    // prototype.
    global->AddNull("[[Prototype]]", JS_ATTR_FIXED);
    global->AddString("[[Class]]", "Object", JS_ATTR_FIXED);
    global->AddBool("[[Extensible]]", true, JS_ATTR_FIXED);
    global->AddFunction("[[GetOwnProperty]]", reinterpret_cast<void*>(JS_Object_GetOwnProperty), JS_ATTR_FIXED);
    global->AddFunction("[[Delete]]", reinterpret_cast<void*>(JS_Object_Delete), JS_ATTR_FIXED);
    global->AddFunction("[[DefineOwnProperty]]", reinterpret_cast<void*>(JS_Object_DefineOwnProperty), JS_ATTR_FIXED);
    MakeKsObject(global);
}

// Returns the number of objects still alive after the collection, or -1 when script objects are
// not in use and nothing was done.
int32_t JS_FreeBuiltinObjects() {
    if (!g_ScriptObjectMode) return -1;
    ObjectGC_Collect(nullptr);
    // Cleared after the collection, so that no later code reaches a built-in object through a
    // pointer that may no longer be valid.
    g_JSObjectPrototype = g_JSFunctionPrototype = g_JSArrayPrototype = g_JSStringPrototype = nullptr;
    g_JSBooleanPrototype = g_JSNumberPrototype = g_JSDatePrototype = g_JSRegExpPrototype = g_JSKsObject = nullptr;
    for (QBObjectBase*& prototype : g_JSErrorPrototypes) prototype = nullptr;
    g_ArrayLengthAccessor = nullptr;
    return g_LiveObjects.count;
}

void JS_InitBuiltinObjects() {
    QBObjectBase* global = JS_GlobalObject();
    if (global == nullptr) return;
    // Cleared again here because a set-up may follow another one; a step that reads a prototype
    // before it is made then finds null and not an old object.
    g_JSObjectPrototype = g_JSFunctionPrototype = g_JSArrayPrototype = g_JSStringPrototype = nullptr;
    g_JSBooleanPrototype = g_JSNumberPrototype = g_JSDatePrototype = g_JSRegExpPrototype = g_JSKsObject = nullptr;
    for (QBObjectBase*& prototype : g_JSErrorPrototypes) prototype = nullptr;
    // The order matters: JS_SetupErrors and JS_SetupRegExp read g_JSObjectPrototype, which was
    // just cleared, so the step that sets it has to come before them. With null there, Error's
    // prototype would be made without a [[Prototype]].
    JS_SetupFunction(global);
    JS_SetupGlobalObject(global);
    JS_SetupObject(global);
    JS_SetupArray(global);
    JS_SetupString(global);
    JS_SetupMath(global);
    JS_SetupBoolean(global);
    JS_SetupErrors(global);
    JS_SetupNumber(global);
    JS_SetupDate(global);
    JS_SetupRegExp(global);
    JS_SetupJSON(global);
}
