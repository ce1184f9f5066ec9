// The conversion built-ins of the "Math.." group: a value to a real, a text,
// a 64-bit integer or a pointer, through the value conversions.
#include <cstring>

#include "core/Function_Math.h"
#include "core/MemoryManager.h"
#include "core/TypedValue_Convert.h"

#define BUILTIN(name) BUILTIN_DEFINITION(name)

namespace {

constexpr int32_t kFirstCapacity = 256;

}  // namespace

char* TypedValue_ToNewText(const TypedValue& value) {
    TextBuffer buffer;
    TextBuffer_Init(buffer, kFirstCapacity);
    TypedValue_ToText(buffer, value);
    size_t length = static_cast<size_t>(buffer.cursor - buffer.start);
    // Sized exactly for the caller, who keeps it.
    return static_cast<char*>(MEMORY_REALLOC(buffer.start, length + 1));
}

BUILTIN(real) {
    double d = TypedValue_ToReal(args[0]);
    result.kind = VALUE_REAL;
    result.real = d;
}

BUILTIN(string) {
    TextBuffer buffer;
    TextBuffer_Init(buffer, kFirstCapacity);
    TypedValue_ToText(buffer, args[0]);
    TypedValue_MakeString(result, buffer.start);
    TextBuffer_Free(buffer);
}

BUILTIN(int64) {
    int64_t i = TypedValue_ToInt64(args[0]);
    result = TypedValue_FromInt64(i);
}

BUILTIN(ptr) {
    void* p = TypedValue_ToPtr(args[0]);
    result = TypedValue_FromPtr(p);
}
