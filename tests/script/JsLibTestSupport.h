// The library tests' fixture: the script fixture with paths that step
// through a constructor's prototype property ("Array.prototype.join"),
// which lives in the constructor's slot 0, not under a name.
#pragma once

#include <sstream>

#include "ScriptTestSupport.h"

namespace jstest {

class JsLibFixture : public ScriptFixture {
protected:
    QBObjectBase* Lookup(const char* path) {
        QBObjectBase* at = JS_GlobalObject();
        std::stringstream parts(path);
        std::string part;
        while (at != nullptr && std::getline(parts, part, '.')) {
            if (part == "prototype") {
                TypedValue* slot = at->FindOrAllocSlot(0);
                at = JS_IsObject(*slot) ? slot->obj : nullptr;
                continue;
            }
            TypedValue value = Get(at, part.c_str());
            at = JS_IsObject(value) ? value.obj : nullptr;
            TypedValue_Free(value);
        }
        return at;
    }
    // Calls the function object at `path` with `self` as this (the global object when null); frees the arguments.
    TypedValue Call(const char* path, std::vector<TypedValue> args, QBObjectBase* self = nullptr) {
        TypedValue result = JS_Unset();
        QBObjectBase* function = Lookup(path);
        EXPECT_NE(function, nullptr) << path;
        if (function != nullptr)
            JS_CallFunctionObject(self != nullptr ? self : JS_GlobalObject(), result, function,
                                  static_cast<int>(args.size()), args.data());
        for (TypedValue& arg : args) TypedValue_Free(arg);
        return result;
    }
};

}  // namespace jstest
