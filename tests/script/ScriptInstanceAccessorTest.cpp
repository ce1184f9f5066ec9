// Instances in script-object mode: each carries accessor properties for the
// built-in variables that are not global, read and written through the
// object API, the property scope of bytecode and property iteration.
#include "ScriptTestSupport.h"
#include "core/Code_Variable.h"
#include "vm/ObjectGC.h"
#include "world/Instance_Class.h"
#include "world/Variable_BuiltIn.h"

namespace {

using namespace jstest;

class InstanceAccessors : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        if (BuiltinVariable_Find("x") < 0) BuiltInVariables_Init();
        JS_InitBuiltinObjects();  // again, now with the built-in variable table filled
    }
    void TearDown() override {
        for (CInstance* instance : made) delete instance;
        ScriptFixture::TearDown();
    }
    QBObjectBase* Make(float x, float y) {
        made.push_back(new CInstance(x, y, 100001 + static_cast<int32_t>(made.size()), -1, false));
        return made.back();
    }
    // The instance's own accessor of a name (null when it has none).
    static const TypedValue* Accessor(QBObjectBase* instance, const char* name) {
        const TypedValue* raw = JS_RawOwnProperty(instance, name);
        return raw != nullptr && JS_IsAccessorRecord(*raw) ? raw : nullptr;
    }
    // What the accessor's getter answers on the instance (NaN without an accessor).
    static double Read(QBObjectBase* instance, const char* name) {
        const TypedValue* accessor = Accessor(instance, name);
        if (accessor == nullptr) return std::nan("");
        TypedValue value = JS_Unset();
        JS_CallGetter(instance, value, *accessor);
        const double number = value.Kind() == VALUE_REAL ? value.real : std::nan("");
        TypedValue_Free(value);
        return number;
    }
    static void Write(QBObjectBase* instance, const char* name, double value) {
        const TypedValue* accessor = Accessor(instance, name);
        ASSERT_NE(accessor, nullptr) << name;
        JS_CallSetter(instance, Num(value), *accessor);
    }
    std::vector<CInstance*> made;
};

TEST_F(InstanceAccessors, BuiltInVariablesAreOwnAccessorsOfEachInstance) {
    QBObjectBase* a = Make(12, 34);
    QBObjectBase* b = Make(7, 8);
    struct Case {
        QBObjectBase* instance;
        const char* name;
        double value;
    };
    for (const Case& c : {Case{a, "x", 12}, Case{a, "y", 34}, Case{b, "x", 7}, Case{a, "xstart", 12},
                          Case{a, "image_xscale", 1}, Case{a, "id", 100001}, Case{b, "id", 100002}}) {
        EXPECT_EQ(Read(c.instance, c.name), c.value) << c.name;
        // Enumerable only: neither writable nor configurable (writes reach the setter all the same).
        ASSERT_NE(Accessor(c.instance, c.name), nullptr) << c.name;
        EXPECT_EQ(Accessor(c.instance, c.name)->flags, JS_ENUMERABLE) << c.name;
    }
    // Writes go through the setter to the instance's own field.
    Write(a, "x", 50);
    EXPECT_EQ(static_cast<CInstance*>(a)->x, 50);
    EXPECT_EQ(Read(b, "x"), 7);
    // A variable without a setter keeps its value.
    Write(a, "id", 5);
    EXPECT_EQ(Read(a, "id"), 100001);
    // Global built-in variables are the global scope's, not an instance's.
    for (const char* global : {"room_speed", "score", "mouse_x", "argument0"})
        EXPECT_EQ(JS_RawOwnProperty(a, global), nullptr) << global;
    // They are enumerated as the instance's own properties.
    const std::string names = " " + Walk(a, JS_ENUMERABLE) + " ";
    for (const char* name : {" x ", " y ", " image_index ", " direction "}) EXPECT_NE(names.find(name), std::string::npos) << name;
    EXPECT_EQ(names.find(" score "), std::string::npos);
}

TEST_F(InstanceAccessors, BytecodeReadsAndWritesThemAsPropertiesAlsoThroughAPrototype) {
    QBObjectBase* instance = Make(12, 34);
    // An object whose prototype is the instance: its x is the instance's.
    QBObjectBase* child = JS_NewObject();
    child->AddObject("[[Prototype]]", instance, JS_ATTR_FIXED);
    TypedValue args[] = {vmtest::ObjectValue(instance), vmtest::ObjectValue(child)};
    // argument 0 .x = 40; answers argument 0 .y * 1000 + argument 1 .x
    ASSERT_TRUE(RunWith("push.i 40\nconv.i.v\npush.v -13 id:0\npop.v.v object b:x\n"
                        "push.v -13 id:0\npush.v object b:y\npush.d 1000\nconv.d.v\nmul.v.v\n"
                        "push.v -13 id:1\npush.v object b:x\nadd.v.v\nret.v",
                        2, args))
        << error;
    EXPECT_EQ(static_cast<CInstance*>(instance)->x, 40);
    EXPECT_EQ(result.real, 34040);
}

TEST_F(InstanceAccessors, TheSharedAccessorsOutliveACollectionWithoutInstances) {
    ObjectGC_Collect(nullptr);  // no instance holds them now
    QBObjectBase* later = Make(3, 4);
    EXPECT_EQ(Read(later, "y"), 4);
    Write(later, "y", 9);
    EXPECT_EQ(static_cast<CInstance*>(later)->y, 9);
}

}  // namespace
