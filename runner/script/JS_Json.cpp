// The Error-family constructors and prototypes with Error.prototype.toString,
// RegExp (every use of which throws: the runner has no pattern engine), and
// the JSON object with parse (our reader of json-c's grammar) and stringify.
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Text_Make.h"
#include "data/Json_Build.h"
#include "data/Json_Convert.h"
#include "data/Json_Read.h"
#include "vm/JS_Convert.h"
#include "vm/JS_Error.h"
#include "script/JS_Library.h"
#include "vm/JS_Operators.h"

namespace {

// ---- Error prototypes --------------------------------------------------------

// The text of this[name] for Error.prototype.toString, held in `text` (a
// text value shares its bytes: nothing is copied before the size is known);
// false when an exception is pending.
bool JsonLib_FieldText(QBObjectBase* object, const char* name, TypedValue& text) {
    TypedValue value = JS_Unset();
    JS_Get(object, value, name);
    int status = JS_ExceptionPending() ? JS_THROWN : JS_ToString(text, value);
    TypedValue_Free(value);
    if (status == JS_FAILED) {
        JS_ThrowTypeError("NoMessage");
        status = JS_THROWN;
    }
    return status == JS_DONE;
}

// The bytes of a text held by JsonLib_FieldText, up to its first 0.
std::string_view JsonLib_View(const TypedValue& text) {
    const char* bytes = TypedValue_StringText(text);
    return bytes != nullptr ? std::string_view(bytes) : std::string_view();
}

BUILTIN_DEFINITION(JS_Error_toString) {
    QBObjectBase* error = JS_This(self);
    if (error == nullptr || !JS_ClassIs(error, "Error")) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    TypedValue nameText = JS_Unset(), messageText = JS_Unset();
    if (JsonLib_FieldText(error, "name", nameText) && JsonLib_FieldText(error, "message", messageText)) {
        // Both texts may be long: their sum is asked of the bound before the text is made.
        constexpr const char* kMaker = "Error.prototype.toString";
        const std::string_view name = JsonLib_View(nameText), message = JsonLib_View(messageText);
        if (name.empty()) Text_MakeFromBytes(result, message.data(), message.size(), kMaker);
        else if (message.empty()) Text_MakeFromBytes(result, name.data(), name.size(), kMaker);
        else Text_MakeFromPieces(result, {name, ": ", message}, kMaker);
    }
    TypedValue_Free(nameText);
    TypedValue_Free(messageText);
}

void JsonLib_SetupErrorConstructor(QBObjectBase* global, JSErrorClass errorClass, JSNative construct,
                                   QBObjectBase* parent) {
    const char* name = JS_ErrorClassName(errorClass);
    QBObjectBase* proto = JS_NewObject();
    proto->AddString("[[Class]]", "Error", JS_ATTR_FIXED);
    if (parent != nullptr) proto->AddObject("[[Prototype]]", parent, JS_ATTR_FIXED);
    proto->AddBool("[[Extensible]]", true, JS_ATTR_FIXED);
    proto->AddString("name", name, JS_ATTR_FIXED);
    proto->AddString("message", "", JS_ATTR_FIXED);
    JS_AddMethod(proto, "toString", F_JS_Error_toString, 0, JS_ATTR_FIXED);
    // Calling and constructing do the same.
    QBObjectBase* ctor = JS_CreateNativeFunction(construct, 0, false);
    ctor->AddFunction("[[Construct]]", reinterpret_cast<void*>(construct), JS_ATTR_FIXED);
    proto->AddObject("constructor", ctor, JS_ATTR_FIXED);
    JS_SetPrototypeSlot(ctor, proto, JS_ATTR_METHOD);
    g_JSErrorPrototypes[static_cast<int>(errorClass)] = proto;
    global->AddObject(name, ctor, JS_ATTR_FIXED);
}

// ---- JSON --------------------------------------------------------------------

bool JsonLib_IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Makes script objects as the reader reads the text: an object's members in
// the order their names first came, each the last value given under its name,
// null members left out, an array the number 0 (what it holds is not kept).
class JsonLib_ObjectBuild final : public JsonSink {
public:
    ~JsonLib_ObjectBuild() override {
        for (Level& level : open_)
            for (Member& member : level.members) TypedValue_Free(member.value);
        TypedValue_Free(top_);
    }
    // The text's value (null for a null text); the caller's to release.
    TypedValue Take() {
        const TypedValue value = top_;
        top_ = JS_Null();
        return value;
    }

    void OpenObject() override {
        if (skipping_ > 0) ++skipping_;
        else open_.emplace_back();
    }
    void OpenArray() override { ++skipping_; }
    void Name(const char* name) override {
        if (skipping_ == 0) open_.back().name = name;
    }
    void Null() override { Give(JS_Null(), true); }
    void Real(double value) override { Give(TypedValue_FromReal(value), false); }
    void Text(const char* text) override {
        if (skipping_ > 0) return;
        TypedValue value = TypedValue_Undefined();
        TypedValue_MakeString(value, text);
        Give(value, false);
    }
    void Close() override {
        if (skipping_ > 0) {
            if (--skipping_ == 0) Give(TypedValue_FromReal(0.0), false);  // an array: the number 0
            return;
        }
        QBObjectBase* object = JS_NewObject();
        TypedValue value = JS_ObjectValue(object);
        Level& level = open_.back();
        for (Member& member : level.members) {
            if (!member.null) Store(object, member);
            TypedValue_Free(member.value);
        }
        level.members.clear();
        open_.pop_back();
        Give(value, false);
    }

private:
    struct Member {
        std::string name;
        TypedValue value;
        bool null;
    };
    struct Level {
        std::vector<Member> members;
        std::unordered_map<std::string, size_t> places;  // name -> member, once the object has many
        std::string name;  // the name of the member whose value is being read
    };

    // A member is a property of its name with a script property's attributes.
    // One named like the object's internal state ("[[Class]]", "[[Prototype]]",
    // "[[Extensible]]", a hook) is defined through the object's own
    // [[DefineOwnProperty]], as game code's write by key is: the object's fixed
    // internal properties refuse it, so the text never chooses the object's
    // class, prototype or extensibility, and any other such name is an
    // ordinary property (never a hook: only the runner installs those).
    static void Store(QBObjectBase* object, const Member& member) {
        const char* name = member.name.c_str();
        if (name[0] != '[' || name[1] != '[') return object->AddValue(name, member.value, JS_ATTR_SCRIPT);
        TypedValue descriptor = member.value;
        descriptor.flags = JS_ATTR_SCRIPT;
        JS_DefineOwnProperty(object, name, descriptor, false);
    }

    void Give(TypedValue value, bool null) {
        if (skipping_ > 0) return TypedValue_Free(value);
        if (open_.empty()) {
            TypedValue_Free(top_);
            top_ = value;
            return;
        }
        Level& level = open_.back();
        Member* same = nullptr;
        if (!level.places.empty()) {
            const auto found = level.places.find(level.name);
            if (found != level.places.end()) same = &level.members[found->second];
        } else {
            for (Member& member : level.members)
                if (member.name == level.name) same = &member;
        }
        if (same != nullptr) {
            TypedValue_Free(same->value);
            same->value = value;
            same->null = null;
            return;
        }
        try {
            level.members.push_back(Member{level.name, value, null});
        } catch (...) {
            TypedValue_Free(value);
            throw;
        }
        constexpr size_t kScanned = 16;
        if (level.members.size() > kScanned) {
            if (level.places.empty())
                for (size_t k = 0; k < level.members.size(); ++k) level.places.emplace(level.members[k].name, k);
            else level.places.emplace(level.name, level.members.size() - 1);
        }
    }

    std::vector<Level> open_;  // the objects open, none inside an array
    size_t skipping_ = 0;      // containers open from the outermost array in
    TypedValue top_ = JS_Null();
};

// The text's value into result, or its SyntaxError. The text is a C text: it
// ends at a zero byte the value may hold, so the reader never meets one (a
// byte json-c would read as an end of its own kind).
void JsonLib_Parse(TypedValue& result, std::string_view text) {
    // Read once to learn where the value ends, then again to make it.
    JsonReadResult read;
    try {
        JsonBuild_AllocationsThrow([&] { read = Json_Read(text.data(), text.size(), nullptr); });
    } catch (const std::bad_alloc&) {
        JS_ThrowSyntaxError("JSON.parse - error parsing input data");
        return;
    }
    size_t end = read.end;
    // White space after the value is no further text.
    if (read.done)
        while (end < text.size() && JsonLib_IsSpace(text[end])) ++end;
    if (end < text.size()) {
        char message[128];
        std::snprintf(message, sizeof message, "JSON.parse - unexpected non-whitespace character at pos %d of input",
                      static_cast<int>(read.end));
        JS_ThrowSyntaxError(message);
        return;
    }
    if (!read.done || read.top == JsonReadResult::kNull) {
        JS_ThrowSyntaxError("JSON.parse - error parsing input data");
        return;
    }
    TypedValue value = JS_Null();
    bool made = false;
    try {
        JsonBuild_AllocationsThrow([&] {
            JsonLib_ObjectBuild build;
            Json_Read(text.data(), text.size(), &build);
            value = build.Take();
        });
        made = true;
    } catch (const std::bad_alloc&) {
    }
    if (!made) {
        JS_ThrowSyntaxError("JSON.parse - error parsing input data");
        return;
    }
    TypedValue_Release(result);
    result = value;
}

BUILTIN_DEFINITION(JS_JSON_parse) {
    // The argument's text is read where it lies: a copy of a long text would
    // be a block of the parse outside its failure.
    TypedValue text = JS_Unset();
    const int status = JS_ToString(text, argc > 0 ? args[0] : TypedValue_Undefined());
    if (status == JS_FAILED) JS_ThrowTypeError("Could not convert JSON.parse argument to string before parsing");
    if (status == JS_DONE) {
        const char* bytes = TypedValue_StringText(text);
        JsonLib_Parse(result, bytes != nullptr ? std::string_view(bytes) : std::string_view());
    }
    TypedValue_Release(text);
}

BUILTIN_DEFINITION(JS_JSON_stringify) {
    // The text is made straight into the result, the empty text after the
    // runtime error of a text too long.
    if (argc > 0 && JS_IsObject(args[0])) {
        QBObjectBase* object = args[0].obj;
        // The members' values are read first (no getter runs), then written.
        std::vector<std::pair<std::string, TypedValue>> read;
        JSPropertyIterator iterator;
        JS_PropertyIterator_Init(iterator, object, JS_ENUMERABLE);
        TypedValue name = JS_Unset();
        bool failed = false;
        while (!failed && JS_PropertyIterator_Next(iterator, name)) {
            const char* key = TypedValue_StringText(name);
            TypedValue value = JS_Unset();
            if (key != nullptr) JS_GetProperty(object, value, key);
            failed = JS_ExceptionPending();
            if (key != nullptr && !failed) read.emplace_back(key, value);
            else TypedValue_Free(value);
            TypedValue_Free(name);
        }
        if (!failed) {
            std::vector<std::pair<std::string, const TypedValue*>> members;  // an object's names are unique
            members.reserve(read.size());
            for (const auto& [key, value] : read) members.emplace_back(key, &value);
            JsonMembersMake(members, result);
        }
        for (auto& [key, value] : read) TypedValue_Free(value);
        if (failed) return;
    } else if (argc > 0) {
        JsonValueMake(args[0], result);
    } else {
        TypedValue_Free(result);
    }
}

}  // namespace

void JS_SetupErrors(QBObjectBase* global) {
    JsonLib_SetupErrorConstructor(global, JSErrorClass::Error, JS_Error_Construct, g_JSObjectPrototype);
    QBObjectBase* error = g_JSErrorPrototypes[static_cast<int>(JSErrorClass::Error)];
    JsonLib_SetupErrorConstructor(global, JSErrorClass::EvalError, JS_EvalError_Construct, error);
    JsonLib_SetupErrorConstructor(global, JSErrorClass::RangeError, JS_RangeError_Construct, error);
    JsonLib_SetupErrorConstructor(global, JSErrorClass::ReferenceError, JS_ReferenceError_Construct, error);
    JsonLib_SetupErrorConstructor(global, JSErrorClass::SyntaxError, JS_SyntaxError_Construct, error);
    JsonLib_SetupErrorConstructor(global, JSErrorClass::TypeError, JS_TypeError_Construct, error);
    JsonLib_SetupErrorConstructor(global, JSErrorClass::URIError, JS_URIError_Construct, error);
}

void JS_SetupRegExp(QBObjectBase* global) {
    QBObjectBase* proto = JS_NewObject();
    proto->AddString("[[Class]]", "RegExp", JS_ATTR_FIXED);
    proto->AddObject("[[Prototype]]", g_JSObjectPrototype, JS_ATTR_FIXED);
    proto->AddBool("[[Extensible]]", true, JS_ATTR_FIXED);
    for (const char* name : {"toString", "exec", "test"}) JS_AddMethod(proto, name, JS_Unimplemented, 0);
    g_JSRegExpPrototype = proto;
    QBObjectBase* ctor = JS_CreateNativeFunction(JS_Unimplemented, 0, false);
    ctor->AddFunction("[[Construct]]", reinterpret_cast<void*>(JS_Unimplemented), JS_ATTR_FIXED);
    JS_SetPrototypeSlot(ctor, proto, JS_ATTR_METHOD);
    proto->AddObject("constructor", ctor, JS_ATTR_FIXED);
    global->AddObject("RegExp", ctor, JS_ATTR_FIXED);
}

void JS_SetupJSON(QBObjectBase* global) {
    QBObjectBase* json = JS_NewObject();
    JS_AddMethod(json, "parse", F_JS_JSON_parse, 0);
    JS_AddMethod(json, "stringify", F_JS_JSON_stringify, 0);
    global->AddObject("JSON", json, JS_ATTR_FIXED);
}
