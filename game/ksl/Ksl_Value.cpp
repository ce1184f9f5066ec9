/*
 * Builds, copies, compares and converts the runtime's typed values. Value owns one TypedValue and
 * exposes it as v, while the free functions work on slots held elsewhere. Equal against a number
 * tests the kind first; Greater and Less hand any kind to the runtime's comparison.
 */
#include "game/ksl/Ksl_Value.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/TypedValue_Convert.h"
#include "core/ValueCompare.h"

namespace ksl {

Value::Value(const char* text) {
    TypedValue_Reset(v);
    TypedValue_SetString(v, text != nullptr ? text : "");
}

Value Value::Of(const TypedValue& source) {
    Value value;
    value.v.Assign(source);
    return value;
}

Value::Value(const Value& other) {
    // Assign replaces what its target holds, so v has to be a valid empty value first.
    TypedValue_Reset(v);
    v.Assign(other.v);
}

Value& Value::operator=(const Value& other) {
    if (this != &other) v.Assign(other.v);
    return *this;
}

double Value::Real() const { return ksl::Real(v); }

std::string Value::Text() const {
    const char* text = TypedValue_StringText(v);
    return text != nullptr ? text : "";
}

void Set(TypedValue& slot, double d) { TypedValue_SetReal(slot, d); }

void Set(TypedValue& slot, const char* text) {
    // The old content goes before text is read, so text must not point into this slot's own
    // string.
    TypedValue_Free(slot);
    TypedValue_SetString(slot, text != nullptr ? text : "");
}

void Set(TypedValue& slot, const Value& value) { slot.Assign(value.v); }
void Set(TypedValue& slot, const TypedValue& value) { slot.Assign(value); }

bool Equal(const TypedValue& a, double b) {
    const uint32_t kind = a.Kind();
    // Undefined therefore never equals 0, although Real reads it as 0.
    if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_BOOL) return false;
    return TypedValue_CompareReal(a, b) == 0;
}

bool Equal(const TypedValue& a, const char* text) {
    const char* own = TypedValue_StringText(a);
    return own != nullptr && text != nullptr && std::string_view(own) == text;
}

bool Greater(const TypedValue& a, double b) { return TypedValue_CompareReal(a, b) > 0; }
bool Less(const TypedValue& a, double b) { return TypedValue_CompareReal(a, b) < 0; }

double Real(const TypedValue& value) {
    switch (value.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: return value.real;
        case VALUE_UNDEFINED: return 0.0;
        default: return TypedValue_ToReal(value);
    }
}

double MakeColourRgb(double red, double green, double blue) {
    // The cast truncates before the clamp, so each input must fit an int32: (300, 127.9, 0) gives
    // 255 + 256 x 127 = 32767.
    auto channel = [](double c) { return std::clamp(static_cast<int32_t>(c), 0, 255); };
    return channel(red) + 256.0 * channel(green) + 65536.0 * channel(blue);
}

}  // namespace ksl
