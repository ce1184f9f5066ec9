// Reading and writing items on the interpreter stack (inside the vm layer).
// The stack grows toward lower addresses; every item starts 8-byte aligned.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/TypedValue.h"

namespace vm {

inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline int32_t LoadI32(const uint8_t* p) { return static_cast<int32_t>(Load32(p)); }

inline TypedValue* AsValue(uint8_t* p) { return reinterpret_cast<TypedValue*>(p); }

inline uint8_t* PushValue(uint8_t* sp, const TypedValue& v) {
    sp -= 16;
    std::memcpy(sp, &v, 16);
    return sp;
}

inline uint8_t* PushInt32(uint8_t* sp, int32_t v) {
    sp -= 8;
    std::memcpy(sp, &v, 4);
    std::memset(sp + 4, 0, 4);
    return sp;
}

inline TypedValue UnsetValue() {
    TypedValue v;
    v.i64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNSET;
    return v;
}

}  // namespace vm
