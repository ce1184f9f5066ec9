// String objects, the String constructor with fromCharCode, and
// String.prototype. Positions and lengths count UTF-16 code units; replace
// and split find their texts byte by byte in the UTF-8 text, where a match of
// well-formed text always starts on a character.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/Text_Limit.h"
#include "core/Text_Make.h"
#include "core/Text_Search.h"

#include "script/JS_Array.h"
#include "world/Variable_List.h"
#include "vm/JS_Convert.h"
#include "vm/JS_Error.h"
#include "script/JS_Library.h"
#include "vm/JS_Operators.h"
#include "script/JS_Utf16.h"

void JS_String_Construct(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void JS_String_GetOwnProperty(QBObjectBase* object, TypedValue& result, const char* name);

namespace {

void StringLib_SetText(TypedValue& result, const std::string& text) { TypedValue_SetString(result, text.c_str()); }

// A text of the script (this, or an argument) as JS_ToString gives it, held
// rather than copied (a string value's own text): its bytes up to the first 0.
class StringLib_Text {
public:
    StringLib_Text() = default;
    StringLib_Text(const StringLib_Text&) = delete;
    StringLib_Text& operator=(const StringLib_Text&) = delete;
    ~StringLib_Text() { TypedValue_Free(value_); }

    // Status as JS_ToString.
    int Convert(const TypedValue& value) {
        const int status = JS_ToString(value_, value);
        const char* text = status == JS_DONE ? TypedValue_StringText(value_) : nullptr;
        view_ = text != nullptr ? std::string_view(text) : std::string_view();
        return status;
    }
    void SetLiteral(std::string_view text) { view_ = text; }
    std::string_view View() const { return view_; }
    // The converted value itself (a string), to hand on without a copy.
    const TypedValue& Value() const { return value_; }

private:
    TypedValue value_ = TypedValue_Undefined();
    std::string_view view_;
};

// The text of this (JS_ToString of the this object); false, with the
// TypeError "NoMessage" thrown (or an exception pending), when it has none.
bool StringLib_ThisText(CInstance* self, StringLib_Text& text) {
    QBObjectBase* object = JS_This(self);
    if (object == nullptr) {
        JS_ThrowTypeError("NoMessage");
        return false;
    }
    const int status = text.Convert(JS_ObjectValue(object));
    if (status == JS_FAILED) JS_ThrowTypeError("NoMessage");
    return status == JS_DONE;
}

// JS_ToString of an argument (missing: "undefined"); false when it failed (TypeError "NoMessage" thrown).
bool StringLib_ArgText(int argc, TypedValue* args, int index, StringLib_Text& text) {
    if (index >= argc) {
        text.SetLiteral("undefined");
        return true;
    }
    const int status = text.Convert(args[index]);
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
    const TypedValue* units = JS_OwnHook(object, "[[PrimitiveValue_UTF16]]");
    return units != nullptr ? static_cast<C_UTF16String*>(static_cast<IOwnedObject*>(units->ptr)) : nullptr;
}

// ---- the constructor ----------------------------------------------------------

BUILTIN_DEFINITION(JS_String_Call) {
    StringLib_Text text;
    if (argc > 0 && args[0].Kind() != VALUE_UNSET) {
        const int status = text.Convert(args[0]);
        if (status == JS_FAILED) JS_ThrowTypeError("NoMessage");
        if (status != JS_DONE) return;
    }
    Text_MakeFromBytes(result, text.View().data(), text.View().size(), "String");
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
    JS_MakeFromCharCodes(result, units.data(), units.size(), "String.fromCharCode");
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
    StringLib_Text text;
    if (!StringLib_ThisText(self, text)) return;
    const uint16_t unit = JS_CodeUnitAt(C_UTF16String(text.View()), StringLib_Position(argc, args, 0));
    StringLib_SetText(result, JS_FromCharCodes(&unit, 1));
}

BUILTIN_DEFINITION(JS_String_charCodeAt) {
    StringLib_Text text;
    if (!StringLib_ThisText(self, text)) return;
    // Outside the text the answer is 0 (the standard gives NaN).
    Builtin_SetReal(result, JS_CodeUnitAt(C_UTF16String(text.View()), StringLib_Position(argc, args, 0)));
}

// The texts are held, not copied, and the sum of their sizes is asked of the
// bound before the text is made.
BUILTIN_DEFINITION(JS_String_concat) {
    std::vector<StringLib_Text> parts(static_cast<size_t>(argc) + 1);
    if (!StringLib_ThisText(self, parts[0])) return;
    for (int i = 0; i < argc; ++i)
        if (!StringLib_ArgText(argc, args, i, parts[static_cast<size_t>(i) + 1])) return;
    std::vector<std::string_view> pieces;
    pieces.reserve(parts.size());
    for (const StringLib_Text& part : parts) pieces.push_back(part.View());
    Text_MakeFromPieces(result, pieces.data(), pieces.size(), "String.prototype.concat");
}

BUILTIN_DEFINITION(JS_String_indexOf) {
    StringLib_Text text, search;
    if (!StringLib_ThisText(self, text) || !StringLib_ArgText(argc, args, 0, search)) return;
    const C_UTF16String units(text.View());
    const int32_t start = StringLib_Clamp(StringLib_Position(argc, args, 1), units.Count());
    Builtin_SetReal(result, JS_IndexOf16(units, C_UTF16String(search.View()), start));
}

BUILTIN_DEFINITION(JS_String_lastIndexOf) {
    StringLib_Text text, search;
    if (!StringLib_ThisText(self, text) || !StringLib_ArgText(argc, args, 0, search)) return;
    const C_UTF16String units(text.View());
    double position = argc > 1 ? JS_ToInteger(args[1]) : units.Count();
    if (position > units.Count()) position = units.Count();
    const int32_t start = position < 0 ? -1 : static_cast<int32_t>(position);
    Builtin_SetReal(result, start < 0 ? -1 : JS_LastIndexOf16(units, C_UTF16String(search.View()), start));
}

BUILTIN_DEFINITION(JS_String_localeCompare) {
    StringLib_Text text, that;
    if (!StringLib_ThisText(self, text) || !StringLib_ArgText(argc, args, 0, that)) return;
    Builtin_SetReal(result, JS_TextCompareBytes(text.View(), that.View()));
}

// The end argument of slice and substring: the length when missing or undefined.
double StringLib_End(int argc, TypedValue* args, int32_t length) {
    if (argc < 2 || args[1].Kind() == VALUE_UNDEFINED) return length;
    return JS_ToInteger(args[1]);
}

BUILTIN_DEFINITION(JS_String_slice) {
    StringLib_Text text;
    if (!StringLib_ThisText(self, text)) return;
    const C_UTF16String units(text.View());
    const int32_t start = StringLib_Relative(StringLib_Position(argc, args, 0), units.Count());
    const int32_t end = StringLib_Relative(StringLib_End(argc, args, units.Count()), units.Count());
    JS_MakeSubstring16(result, units, start, end, "String.prototype.slice");
}

BUILTIN_DEFINITION(JS_String_substring) {
    StringLib_Text text;
    if (!StringLib_ThisText(self, text)) return;
    const C_UTF16String units(text.View());
    int32_t start = StringLib_Clamp(StringLib_Position(argc, args, 0), units.Count());
    int32_t end = StringLib_Clamp(StringLib_End(argc, args, units.Count()), units.Count());
    if (end < start) std::swap(start, end);
    JS_MakeSubstring16(result, units, start, end, "String.prototype.substring");
}

BUILTIN_DEFINITION(JS_String_toLowerCase) {
    StringLib_Text text;
    if (StringLib_ThisText(self, text)) JS_MakeCaseMapped(result, text.View(), false, "String.prototype.toLowerCase");
}

BUILTIN_DEFINITION(JS_String_toUpperCase) {
    StringLib_Text text;
    if (StringLib_ThisText(self, text)) JS_MakeCaseMapped(result, text.View(), true, "String.prototype.toUpperCase");
}

BUILTIN_DEFINITION(JS_String_trim) {
    StringLib_Text text;
    if (!StringLib_ThisText(self, text)) return;
    const std::string_view trimmed = JS_TextTrimmed(text.View());
    Text_MakeFromBytes(result, trimmed.data(), trimmed.size(), "String.prototype.trim");
}

// The text with the first occurrence of the search text replaced: S before
// the match, what is inserted, S after it. What the "$" pairs insert may be
// far longer than S ("$`" a hundred times): the pieces' sizes are summed and
// asked of the bound before the text is made, and each piece is copied once
// into a block of the text's size.
BUILTIN_DEFINITION(JS_String_replace) {
    StringLib_Text text, search;
    if (!StringLib_ThisText(self, text) || !StringLib_ArgText(argc, args, 0, search)) return;
    const std::string_view s = text.View(), searched = search.View();
    const size_t at = Text_FindBytes(s.data(), s.size(), searched.data(), searched.size());
    if (at == TEXT_NOT_FOUND) {
        // Nothing to replace: the text itself.
        Text_MakeFromBytes(result, s.data(), s.size(), "String.prototype.replace");
        return;
    }
    const std::string_view before = s.substr(0, at), after = s.substr(at + searched.size());
    constexpr const char* kMaker = "String.prototype.replace";
    if (argc > 1 && JS_IsCallable(args[1])) {
        TypedValue call[3] = {JS_Unset(), TypedValue_FromReal(static_cast<double>(at)), JS_Unset()};
        if (search.Value().Kind() == VALUE_STRING)
            call[0].Assign(search.Value());
        else
            Text_MakeFromBytes(call[0], searched.data(), searched.size(), kMaker);
        call[2].Assign(text.Value());
        TypedValue answer = JS_Unset();
        StringLib_Text inserted;
        int status = JS_CallFunctionObject(JS_This(self), answer, args[1].obj, 3, call);
        if (status == JS_DONE && !JS_ExceptionPending()) {
            status = inserted.Convert(answer);
            if (status == JS_FAILED) JS_ThrowTypeError("NoMessage");
        }
        TypedValue_Free(answer);
        TypedValue_Free(call[0]);
        TypedValue_Free(call[2]);
        if (status != JS_DONE || JS_ExceptionPending()) return;
        Text_MakeFromPieces(result, {before, inserted.View(), after}, kMaker);
        return;
    }
    StringLib_Text replacement;
    if (!StringLib_ArgText(argc, args, 1, replacement)) return;
    size_t total = Text_AddBytes(before.size(), after.size());
    JS_ReplacementPieces(replacement.View(), s, at, searched.size(),
                         [&total](std::string_view piece) { total = Text_AddBytes(total, piece.size()); });
    TypedValue made = TypedValue_Undefined();
    char* out = Text_MakeBlock(made, total, kMaker);
    if (out != nullptr) {
        auto put = [&out](std::string_view piece) {
            if (!piece.empty()) std::memcpy(out, piece.data(), piece.size());
            out += piece.size();
        };
        put(before);
        JS_ReplacementPieces(replacement.View(), s, at, searched.size(), put);
        put(after);
    }
    TypedValue_Release(result);
    result = made;
}

BUILTIN_DEFINITION(JS_String_split) {
    StringLib_Text text;
    if (!StringLib_ThisText(self, text)) return;
    QBObjectBase* array = JS_ArrayCreate(0);
    if (argc == 0) {
        JS_Array_Put(array, text.Value(), "0");
    } else {
        uint32_t limit = 0xFFFFFFFFu;
        if (argc > 1) {
            TypedValue number = JS_Unset();
            const int status = JS_ToUint32(number, args[1]);
            if (status == JS_THROWN) return;
            if (status == JS_DONE) limit = static_cast<uint32_t>(number.real);
        }
        StringLib_Text separator;
        if (!StringLib_ArgText(argc, args, 0, separator)) return;
        QBObjectBase* store = JS_ElementStore(array);
        uint32_t index = 0;
        bool stored = true;
        // Each piece is made straight into its element (no piece is longer than the text).
        JS_SplitPieces(text.View(), separator.View(), limit, [&](std::string_view piece) {
            TypedValue value = JS_Unset();
            Text_MakeFromBytes(value, piece.data(), piece.size(), "String.prototype.split");
            stored = JS_ElementStore_Set(store, index++, value);
            TypedValue_Free(value);
            return stored;
        });
        if (!stored) return;
    }
    TypedValue_Release(result);
    result = JS_ObjectValue(array);
}

}  // namespace

void JS_String_GetOwnProperty(QBObjectBase* object, TypedValue& result, const char* name) {
    // A unit's placeholder not made yet holds undefined, as a made one that
    // nothing has written: the unit answers. Looking it up would make them all.
    if (object->properties == nullptr || !object->properties->IsDeferredName(name)) {
        TypedValue own = JS_Unset();
        JS_Object_GetOwnProperty(object, own, name);
        if (own.Kind() != VALUE_UNSET && own.Kind() != VALUE_UNDEFINED) {
            TypedValue_Release(result);
            result = own;
            return;
        }
        TypedValue_Free(own);
    }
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
    // Not stored (an object that is not extensible): nothing owns the copy.
    if (const TypedValue* kept = JS_OwnHook(object, "[[PrimitiveValue_UTF16]]"); kept == nullptr || kept->ptr != units)
        delete units;
    // One placeholder per code unit, so that enumeration yields the indices.
    // They are made only when something needs them as properties (a walk, or
    // a write, delete or definition of an index): a method called on a long
    // text wraps it without a property per unit.
    object->properties->DeferIndexNames(count, JS_ATTR_SCRIPT);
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
