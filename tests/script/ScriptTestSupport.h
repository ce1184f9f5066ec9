// The script object model in script-object mode over a fresh global object
// with the library built, and a way to run a native inside a try statement
// of an interpreted program so that what it throws can be looked at.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "../vm/VmTestSupport.h"
#include "core/Code_Variable.h"
#include "core/Core_Settings.h"
#include "vm/JS_Convert.h"
#include "vm/JS_Error.h"
#include "script/JS_Library.h"
#include "script/JS_Main.h"
#include "vm/JS_Object.h"
#include "vm/JS_Operators.h"
#include "vm/VM_Throw.h"

namespace jstest {

inline TypedValue Str(const char* text) {
    TypedValue v;
    TypedValue_Reset(v);
    TypedValue_SetString(v, text);
    return v;
}
inline TypedValue Num(double d) { return TypedValue_FromReal(d); }
inline std::string Text(const TypedValue& v) {
    const char* t = TypedValue_StringText(v);
    return t != nullptr ? t : "(not a string)";
}

class ScriptFixture : public vmtest::VmFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A property read with JS_Get (a copy the caller frees).
    TypedValue Get(QBObjectBase* object, const char* name);
    double GetNumber(QBObjectBase* object, const char* name);
    // The text of a property, and of a call's answer (both freed after).
    std::string GetText(QBObjectBase* object, const char* name);
    std::string CallText(const char* path, std::vector<TypedValue> args, QBObjectBase* self = nullptr);
    // Calls a function object of the library by path ("Object.keys") with these arguments.
    TypedValue Call(const char* path, std::vector<TypedValue> args, QBObjectBase* self = nullptr);
    QBObjectBase* Lookup(const char* path);
    // Runs `body` inside a try statement of a program: true when it threw; `thrown` gets the value.
    bool Throws(const std::function<void()>& body, TypedValue& thrown);
    // The "message" of what `body` threw ("" when it did not throw).
    std::string ThrownMessage(const std::function<void()>& body);
    // Names an iterator reports, joined by spaces.
    std::string Walk(QBObjectBase* object, uint32_t mask, bool prototypes = false);

    bool savedMode = false;
    int32_t savedInstanceSlots = 0;
};

}  // namespace jstest
