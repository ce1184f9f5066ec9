// String objects answer for each of their code units without holding a
// property per unit: what scripts see of them (enumeration, own-property
// tests, writes, deletes and definitions of an index name) is what an object
// that holds an undefined placeholder per unit answers, and wrapping a long
// text for a method call takes memory near the text's own.
#include "ScriptTestSupport.h"

#include <cstdio>

#include "core/Memory_Peak.h"
#include "script/JS_Utf16.h"

void JS_String_Construct(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args);
void JS_String_GetOwnProperty(QBObjectBase* object, TypedValue& result, const char* name);

using namespace jstest;

namespace {

class JsStringObject : public ScriptFixture {
protected:
    QBObjectBase* NewString(const std::string& text) {
        TypedValue made = JS_Unset();
        TypedValue arg = Str(text.c_str());
        JS_String_Construct(made, nullptr, nullptr, 1, &arg);
        TypedValue_Free(arg);
        return made.obj;
    }
    // The model: a String object with one real undefined placeholder per unit,
    // linked where the constructor links them (after the internal properties,
    // before "length").
    QBObjectBase* ModelString(const std::string& text) {
        QBObjectBase* object = JS_NewObject();
        object->AddString("[[Class]]", "String", JS_ATTR_FIXED);
        object->AddObject("[[Prototype]]", Lookup("String.prototype"), JS_ATTR_FIXED);
        object->AddBool("[[Extensible]]", true, JS_ATTR_FIXED);
        object->AddFunction("[[GetOwnProperty]]", reinterpret_cast<void*>(JS_String_GetOwnProperty), JS_ATTR_FIXED);
        object->AddString("[[PrimitiveValue]]", text.c_str(), JS_ATTR_FIXED);
        auto* units = new C_UTF16String(text);
        const int32_t count = units->Count();
        object->AddFunction("[[PrimitiveValue_UTF16]]", static_cast<IOwnedObject*>(units), VALUE_FLAG_OWNS_POINTER);
        for (int32_t i = 0; i < count; ++i) object->AddValue(std::to_string(i).c_str(), TypedValue_Undefined(), JS_ATTR_SCRIPT);
        object->AddDouble("length", count, JS_ATTR_FIXED);
        return object;
    }
    std::string Joined(const TypedValue& value) {
        if (!JS_IsObject(value)) return "(not an object)";
        TypedValue r = Call("Array.prototype.join", {Str(" ")}, value.obj);
        std::string t = Text(r);
        TypedValue_Free(r);
        return t;
    }
    std::string Own(QBObjectBase* object, const char* name) {
        TypedValue own = JS_Unset();
        JS_GetOwnProperty(object, own, name);
        std::string t = own.Kind() == VALUE_STRING ? Text(own) : "(kind " + std::to_string(own.Kind()) + ")";
        t += "/" + std::to_string(own.flags);
        TypedValue_Free(own);
        return t;
    }
    // One step on the object and what it answered.
    std::string Step(QBObjectBase* object, const std::string& step) {
        const char op = step[0];
        const std::string name = step.substr(2, step.find(' ', 2) - 2);
        const std::string rest = step.find(' ', 2) == std::string::npos ? "" : step.substr(step.find(' ', 2) + 1);
        if (op == 'p') {
            TypedValue value = Str(rest.c_str());
            JS_Put(object, value, name.c_str(), false);
            TypedValue_Free(value);
            return "put";
        }
        if (op == 'd') {
            TypedValue r = JS_Unset();
            JS_Delete(object, r, name.c_str(), false);
            return r.Kind() == VALUE_BOOL && r.real > 0.5 ? "deleted" : "kept";
        }
        // "a name flags": attributes alone; "v name flags text": a value with attributes.
        TypedValue descriptor = TypedValue_Undefined();
        const uint32_t flags = static_cast<uint32_t>(rest[0] - '0');
        if (op == 'v') descriptor = Str(rest.substr(2).c_str());
        descriptor.flags = flags;
        const int defined = JS_DefineOwnProperty(object, name.c_str(), descriptor, false);
        TypedValue_Free(descriptor);
        return "defined " + std::to_string(defined);
    }
    // Everything a script can read of the object's own properties.
    std::string Fingerprint(QBObjectBase* object) {
        std::string f = "enumerable: " + Walk(object, JS_ENUMERABLE) + "\nall: " + Walk(object, 0) +
                        "\nfor-in: " + Walk(object, JS_ENUMERABLE, true);
        TypedValue keys = Call("Object.keys", {JS_ObjectValue(object)});
        f += "\nkeys: " + Joined(keys);
        TypedValue names = Call("Object.getOwnPropertyNames", {JS_ObjectValue(object)});
        f += "\nnames: " + Joined(names);
        TypedValue json = Call("JSON.stringify", {JS_ObjectValue(object)});
        f += "\njson: " + (json.Kind() == VALUE_STRING ? Text(json) : "(kind " + std::to_string(json.Kind()) + ")");
        TypedValue_Free(json);
        for (const char* name : {"0", "3", "5", "129", "130", "00", "x", "length"}) {
            TypedValue has = Call("Object.prototype.hasOwnProperty", {Str(name)}, object);
            TypedValue enumerable = Call("Object.prototype.propertyIsEnumerable", {Str(name)}, object);
            f += std::string("\n") + name + ": " + Own(object, name) + " own " + std::to_string(has.real) + " enum " +
                 std::to_string(enumerable.real) + " get " + GetText(object, name);
            TypedValue_Free(has);
            TypedValue_Free(enumerable);
        }
        return f;
    }
};

// Each series of steps on a String object of 130 units (more than the
// property list keeps without an index, and indices in every bucket of its
// walk, so that the names added later share buckets with them) answers as on
// the model, step by step, and leaves the same properties in the same order.
TEST_F(JsStringObject, AnswersAsAnObjectWithAPlaceholderPerUnit) {
    std::string text;
    while (text.size() < 130) text += "The quick brown fox jumps over a lazy dog. ";
    text.resize(130);
    const std::vector<std::vector<std::string>> series = {
        {},
        {"p x 1"},
        {"p x 1", "p 3 Q", "p y 2", "p 130 past", "p length 9"},
        {"d 3"},
        {"p x 1", "d 3", "d 0", "p 3 again", "p y 2", "d 129", "d 130"},
        {"a 5 0", "a 7 1", "v 9 1 w", "v 11 0 Q", "a 12 7", "p z 3"},
        {"p 00 zero", "d x", "p x 1", "d x", "p x 2", "d 00"},
        {"v 135 7 far", "d 2", "a 2 7", "p 2 back"},
    };
    for (const auto& steps : series) {
        QBObjectBase* object = NewString(text);
        QBObjectBase* model = ModelString(text);
        std::string label;
        for (const std::string& step : steps) {
            label += step + "; ";
            EXPECT_EQ(Step(object, step), Step(model, step)) << label;
        }
        EXPECT_EQ(Fingerprint(object), Fingerprint(model)) << label;
    }
    // A few facts the model holds, read plainly.
    QBObjectBase* object = NewString("абв");
    EXPECT_EQ(GetNumber(object, "length"), 3);
    EXPECT_EQ(Own(object, "1"), "б/1");
    EXPECT_EQ(Walk(object, JS_ENUMERABLE).size(), std::string("0 1 2").size());
    EXPECT_EQ(Walk(NewString(""), 0), "length");
}

// A method called on a text of 1 MiB wraps it in a String object: that takes
// memory near the text's size (a property per unit took some 145 bytes each),
// and the method answers as before, a replacement past the bound refused as
// well (counted before it is made).
TEST_F(JsStringObject, WrappingALongTextTakesNearItsSize) {
    const size_t size = size_t(1) << 20;
    std::string dollars;
    for (int i = 0; i < 100; ++i) dollars += "$`";
    struct Case {
        const char* path;
        std::vector<TypedValue> args;
        const char* answer;
        bool failed;
    };
    const std::vector<Case> cases = {
        {"String.prototype.charAt", {Num(double(size - 1))}, "b", false},
        {"String.prototype.replace", {Str("b"), Str(dollars.c_str())}, "", true},
    };
    for (const Case& c : cases) {
        const TypedValue text = Str((std::string(size - 1, 'a') + "b").c_str());
        g_ErrorEvaluationFailed = false;
        Memory_PeakReset();
        TypedValue wrapper = JS_Unset();
        ASSERT_EQ(F_JS_ToObject(wrapper, text), JS_DONE);
        ASSERT_TRUE(JS_IsObject(wrapper));
        EXPECT_EQ(CallText(c.path, c.args, wrapper.obj), c.answer) << c.path;
        EXPECT_EQ(g_ErrorEvaluationFailed, c.failed) << c.path;
        g_ErrorEvaluationFailed = false;
        EXPECT_EQ(GetNumber(wrapper.obj, "length"), double(size));
        EXPECT_EQ(Own(wrapper.obj, "1048575"), "b/1");
        EXPECT_LT(Memory_PeakAbove(), int64_t(8 * size)) << c.path << ": bytes held at the busiest";
        TypedValue_Free(wrapper);
        TypedValue_Free(const_cast<TypedValue&>(text));
    }
}

}  // namespace
