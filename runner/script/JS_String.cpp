// String objects, the String constructor with fromCharCode, and
// String.prototype. Positions and lengths count UTF-16 code units; replace
// and split find their texts byte by byte in the UTF-8 text, where a match of
// well-formed text always starts on a character.
#include <cmath>
#include <cstdio>
#include <string>

#include "script/JS_Array.h"
#include "vm/JS_Convert.h"
#include "vm/JS_Error.h"
#include "script/JS_Library.h"
#include "vm/JS_Operators.h"
#include "script/JS_Utf16.h"

void JS_String_Construct(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void JS_String_GetOwnProperty(QBObjectBase* object, TypedValue& result, const char* name);

namespace {

void StringLib_SetText(TypedValue& result, const std::string& text) { TypedValue_SetString(result, text.c_str()); }

// The text of this (JS_ToString of the this object); false, with the
// TypeError "NoMessage" thrown (or an exception pending), when it has none.
bool StringLib_ThisText(CInstance* self, std::string& text) {
    QBObjectBase* object = JS_This(self);
    if (object == nullptr) {
        JS_ThrowTypeError("NoMessage");
        return false;
    }
    const int status = JS_ToStdString(text, JS_ObjectValue(object));
    if (status == JS_FAILED) JS_ThrowTypeError("NoMessage");
    return status == JS_DONE;
}

// JS_ToString of an argument (missing: "undefined"); false when it failed (TypeError "NoMessage" thrown).
bool StringLib_ArgText(int argc, TypedValue* args, int index, std::string& text) {
    if (index >= argc) {
        text = "undefined";
        return true;
    }
    const int status = JS_ToStdString(text, args[index]);
    if (status == JS_FAILED) JS_ThrowTypeError("NoMessage");
    return status == JS_DONE;
}

double StringLib_Position(int argc, TypedValue* args, int index) {
    return index < argc ? JS_ToInteger(args[index]) : 0.0;
}

int32_t StringLib_Clamp(double position, int32_t length) {
    if (!(position > 0)) return 0;
    return position > length ? length : static_cast<int32_t>(position);
}

// A position of slice: negative counts from the length.
int32_t StringLib_Relative(double position, int32_t length) {
    if (position < 0) position += length;
    return StringLib_Clamp(position, length);
}

// A name that is the canonical text of an element index ("0", "12", not "012").
bool StringLib_CanonicalIndex(const char* name, int64_t* index) {
    if (name[0] == '\0' || (name[0] == '0' && name[1] != '\0')) return false;
    int64_t value = 0;
    for (const char* p = name; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        if (value < 4294967296LL) value = value * 10 + (*p - '0');
    }
    *index = value;
    return true;
}

C_UTF16String* StringLib_Units(QBObjectBase* object) {
    TypedValue* units = JS_OwnNode(object, "[[PrimitiveValue_UTF16]]");
    return units != nullptr && units->Kind() == VALUE_PTR ? static_cast<C_UTF16String*>(static_cast<IOwnedObject*>(units->ptr)) : nullptr;
}

// ---- the constructor ----------------------------------------------------------

BUILTIN_DEFINITION(JS_String_Call) {
    std::string text;
    if (argc > 0 && args[0].Kind() != VALUE_UNSET) {
        const int status = JS_ToStdString(text, args[0]);
        if (status == JS_FAILED) JS_ThrowTypeError("NoMessage");
        if (status != JS_DONE) return;
    }
    StringLib_SetText(result, text);
}

BUILTIN_DEFINITION(JS_String_fromCharCode) {
    std::vector<uint16_t> units;
    units.reserve(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        TypedValue number = JS_Unset();
        const int status = JS_ToNumber(number, args[i]);
        if (status == JS_THROWN) return;
        units.push_back(status == JS_DONE ? JS_ToUint16(number.real) : 0);
    }
    StringLib_SetText(result, JS_FromCharCodes(units.data(), units.size()));
}

// ---- String.prototype ------------------------------------------------------

BUILTIN_DEFINITION(JS_String_valueOf) {
    QBObjectBase* object = JS_This(self);
    TypedValue* text = object != nullptr && JS_ClassIs(object, "String") ? JS_OwnNode(object, "[[PrimitiveValue]]") : nullptr;
    if (text == nullptr || text->Kind() != VALUE_STRING) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    TypedValue_Release(result);
    result = JS_Unset();
    result.Assign(*text);
    result.flags = 0;
}

BUILTIN_DEFINITION(JS_String_charAt) {
    std::string text;
    if (!StringLib_ThisText(self, text)) return;
    const uint16_t unit = JS_CodeUnitAt(C_UTF16String(text), StringLib_Position(argc, args, 0));
    StringLib_SetText(result, JS_FromCharCodes(&unit, 1));
}

BUILTIN_DEFINITION(JS_String_charCodeAt) {
    std::string text;
    if (!StringLib_ThisText(self, text)) return;
    // Outside the text the answer is 0 (the standard gives NaN).
    Builtin_SetReal(result, JS_CodeUnitAt(C_UTF16String(text), StringLib_Position(argc, args, 0)));
}

BUILTIN_DEFINITION(JS_String_concat) {
    std::string text;
    if (!StringLib_ThisText(self, text)) return;
    for (int i = 0; i < argc; ++i) {
        std::string part;
        if (!StringLib_ArgText(argc, args, i, part)) return;
        text += part;
    }
    StringLib_SetText(result, text);
}

BUILTIN_DEFINITION(JS_String_indexOf) {
    std::string text, search;
    if (!StringLib_ThisText(self, text) || !StringLib_ArgText(argc, args, 0, search)) return;
    const C_UTF16String units(text);
    const int32_t start = StringLib_Clamp(StringLib_Position(argc, args, 1), units.Count());
    Builtin_SetReal(result, JS_IndexOf16(units, C_UTF16String(search), start));
}

BUILTIN_DEFINITION(JS_String_lastIndexOf) {
    std::string text, search;
    if (!StringLib_ThisText(self, text) || !StringLib_ArgText(argc, args, 0, search)) return;
    const C_UTF16String units(text);
    double position = argc > 1 ? JS_ToInteger(args[1]) : units.Count();
    if (position > units.Count()) position = units.Count();
    const int32_t start = position < 0 ? -1 : static_cast<int32_t>(position);
    Builtin_SetReal(result, start < 0 ? -1 : JS_LastIndexOf16(units, C_UTF16String(search), start));
}

BUILTIN_DEFINITION(JS_String_localeCompare) {
    std::string text, that;
    if (!StringLib_ThisText(self, text) || !StringLib_ArgText(argc, args, 0, that)) return;
    Builtin_SetReal(result, JS_TextCompareBytes(text, that));
}

// The end argument of slice and substring: the length when missing or undefined.
double StringLib_End(int argc, TypedValue* args, int32_t length) {
    if (argc < 2 || args[1].Kind() == VALUE_UNDEFINED) return length;
    return JS_ToInteger(args[1]);
}

BUILTIN_DEFINITION(JS_String_slice) {
    std::string text;
    if (!StringLib_ThisText(self, text)) return;
    const C_UTF16String units(text);
    const int32_t start = StringLib_Relative(StringLib_Position(argc, args, 0), units.Count());
    const int32_t end = StringLib_Relative(StringLib_End(argc, args, units.Count()), units.Count());
    StringLib_SetText(result, JS_Substring16(units, start, end));
}

BUILTIN_DEFINITION(JS_String_substring) {
    std::string text;
    if (!StringLib_ThisText(self, text)) return;
    const C_UTF16String units(text);
    int32_t start = StringLib_Clamp(StringLib_Position(argc, args, 0), units.Count());
    int32_t end = StringLib_Clamp(StringLib_End(argc, args, units.Count()), units.Count());
    if (end < start) std::swap(start, end);
    StringLib_SetText(result, JS_Substring16(units, start, end));
}

BUILTIN_DEFINITION(JS_String_toLowerCase) {
    std::string text;
    if (StringLib_ThisText(self, text)) StringLib_SetText(result, JS_TextToLower(text));
}

BUILTIN_DEFINITION(JS_String_toUpperCase) {
    std::string text;
    if (StringLib_ThisText(self, text)) StringLib_SetText(result, JS_TextToUpper(text));
}

BUILTIN_DEFINITION(JS_String_trim) {
    std::string text;
    if (StringLib_ThisText(self, text)) StringLib_SetText(result, JS_TextTrim(text));
}

BUILTIN_DEFINITION(JS_String_replace) {
    std::string text, search;
    if (!StringLib_ThisText(self, text) || !StringLib_ArgText(argc, args, 0, search)) return;
    const size_t at = text.find(search);
    if (at == std::string::npos) {
        StringLib_SetText(result, text);  // nothing to replace
        return;
    }
    std::string inserted;
    if (argc > 1 && JS_IsCallable(args[1])) {
        TypedValue call[3] = {JS_Unset(), TypedValue_FromReal(static_cast<double>(at)), JS_Unset()};
        TypedValue_SetString(call[0], search.c_str());
        TypedValue_SetString(call[2], text.c_str());
        TypedValue answer = JS_Unset();
        int status = JS_CallFunctionObject(JS_This(self), answer, args[1].obj, 3, call);
        if (status == JS_DONE && !JS_ExceptionPending()) {
            status = JS_ToStdString(inserted, answer);
            if (status == JS_FAILED) JS_ThrowTypeError("NoMessage");
        }
        TypedValue_Free(answer);
        TypedValue_Free(call[0]);
        TypedValue_Free(call[2]);
        if (status != JS_DONE || JS_ExceptionPending()) return;
    } else {
        std::string replacement;
        if (!StringLib_ArgText(argc, args, 1, replacement)) return;
        inserted = JS_ExpandReplacement(replacement, text, at, search.size());
    }
    StringLib_SetText(result, text.substr(0, at) + inserted + text.substr(at + search.size()));
}

BUILTIN_DEFINITION(JS_String_split) {
    std::string text;
    if (!StringLib_ThisText(self, text)) return;
    QBObjectBase* array = JS_ArrayCreate(0);
    if (argc == 0) {
        TypedValue whole = JS_Unset();
        TypedValue_SetString(whole, text.c_str());
        JS_Array_Put(array, whole, "0");
        TypedValue_Free(whole);
    } else {
        uint32_t limit = 0xFFFFFFFFu;
        if (argc > 1) {
            TypedValue number = JS_Unset();
            const int status = JS_ToUint32(number, args[1]);
            if (status == JS_THROWN) return;
            if (status == JS_DONE) limit = static_cast<uint32_t>(number.real);
        }
        std::string separator;
        if (!StringLib_ArgText(argc, args, 0, separator)) return;
        QBObjectBase* store = JS_ElementStore(array);
        uint32_t index = 0;
        for (const std::string& piece : JS_SplitText(text, separator, limit)) {
            TypedValue value = JS_Unset();
            TypedValue_SetString(value, piece.c_str());
            const bool stored = JS_ElementStore_Set(store, index++, value);
            TypedValue_Free(value);
            if (!stored) return;
        }
    }
    TypedValue_Release(result);
    result = JS_ObjectValue(array);
}

}  // namespace

void JS_String_GetOwnProperty(QBObjectBase* object, TypedValue& result, const char* name) {
    TypedValue own = JS_Unset();
    JS_Object_GetOwnProperty(object, own, name);
    if (own.Kind() != VALUE_UNSET && own.Kind() != VALUE_UNDEFINED) {
        TypedValue_Release(result);
        result = own;
        return;
    }
    TypedValue_Free(own);
    TypedValue_Release(result);
    result = JS_Unset();
    int64_t index = 0;
    if (!StringLib_CanonicalIndex(name, &index)) return;
    const C_UTF16String* units = StringLib_Units(object);
    if (units != nullptr && index < units->Count()) {
        const uint16_t unit = units->units[static_cast<size_t>(index)];
        TypedValue_SetString(result, JS_FromCharCodes(&unit, 1).c_str());
        result.flags = JS_ENUMERABLE;
    } else {
        result = TypedValue_Undefined();
    }
}

void JS_String_Construct(TypedValue& result, CInstance*, CInstance*, int argc, TypedValue* args) {
    std::string text;
    if (argc > 0) {
        const int status = JS_ToStdString(text, args[0]);
        if (status == JS_FAILED) JS_ThrowTypeError("Could not convert argument to a string in new String");
        if (status != JS_DONE) return;
    }
    QBObjectBase* object = JS_NewObject();
    object->AddString("[[Class]]", "String", JS_ATTR_FIXED);
    if (g_JSStringPrototype != nullptr) object->AddObject("[[Prototype]]", g_JSStringPrototype, JS_ATTR_FIXED);
    object->AddBool("[[Extensible]]", true, JS_ATTR_FIXED);
    object->AddFunction("[[GetOwnProperty]]", reinterpret_cast<void*>(JS_String_GetOwnProperty), JS_ATTR_FIXED);
    object->AddString("[[PrimitiveValue]]", text.c_str(), JS_ATTR_FIXED);
    auto* units = new C_UTF16String(text);
    const int32_t count = units->Count();
    // The property owns the copy (flag 8): releasing it deletes the copy.
    object->AddFunction("[[PrimitiveValue_UTF16]]", static_cast<IOwnedObject*>(units), VALUE_FLAG_OWNS_POINTER);
    if (JS_OwnNode(object, "[[PrimitiveValue_UTF16]]") == nullptr) delete units;
    // One placeholder per code unit, so that enumeration yields the indices.
    for (int32_t i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%d", i);
        object->AddValue(name, TypedValue_Undefined(), JS_ATTR_SCRIPT);
    }
    object->AddDouble("length", count, JS_ATTR_FIXED);
    TypedValue_Release(result);
    result = JS_ObjectValue(object);
}

void JS_SetupString(QBObjectBase* global) {
    QBObjectBase* proto = JS_NewObject();
    proto->AddString("[[Class]]", "[[String]]", JS_ATTR_FIXED);
    proto->AddObject("[[Prototype]]", g_JSObjectPrototype, JS_ATTR_FIXED);
    proto->AddBool("[[Extensible]]", true, JS_ATTR_FIXED);
    struct Method { const char* name; JSNative native; int32_t length; };
    const Method methods[] = {
        {"toString", F_JS_String_valueOf, 0}, {"valueOf", F_JS_String_valueOf, 0},
        {"charAt", F_JS_String_charAt, 1}, {"charCodeAt", F_JS_String_charCodeAt, 1},
        {"concat", F_JS_String_concat, 1}, {"indexOf", F_JS_String_indexOf, 1},
        {"lastIndexOf", F_JS_String_lastIndexOf, 1}, {"localeCompare", F_JS_String_localeCompare, 1},
        {"match", JS_Unimplemented, 1}, {"replace", F_JS_String_replace, 1}, {"search", JS_Unimplemented, 1},
        {"slice", F_JS_String_slice, 2}, {"split", F_JS_String_split, 2}, {"substring", F_JS_String_substring, 2},
        {"toLowerCase", F_JS_String_toLowerCase, 0}, {"toLocaleLowerCase", JS_Unimplemented, 0},
        {"toUpperCase", F_JS_String_toUpperCase, 0}, {"toLocaleUpperCase", JS_Unimplemented, 0},
        {"trim", F_JS_String_trim, 0},
    };
    for (const Method& m : methods) JS_AddMethod(proto, m.name, m.native, m.length);
    proto->AddDouble("length", 0, JS_ATTR_FIXED);
    proto->AddString("[[PrimitiveValue]]", "", JS_ATTR_FIXED);
    g_JSStringPrototype = proto;

    QBObjectBase* ctor = JS_CreateNativeFunction(F_JS_String_Call, 1, false);
    JS_AddMethod(ctor, "fromCharCode", F_JS_String_fromCharCode, 1, JS_ATTR_FIXED);
    ctor->AddFunction("[[Construct]]", reinterpret_cast<void*>(JS_String_Construct), JS_ATTR_FIXED);
    JS_SetPrototypeSlot(ctor, proto, JS_ATTR_FIXED);
    proto->AddObject("constructor", ctor, JS_ATTR_FIXED);
    global->AddObject("String", ctor, JS_ATTR_FIXED);
}
