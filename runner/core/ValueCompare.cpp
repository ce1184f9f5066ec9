// Comparisons of compiled game code: the containers' three-way comparison
// with the math epsilon.
#include "core/ValueCompare.h"

#include <cmath>
#include <cstring>

#include "core/MathEpsilon.h"
#include "data/DS_Value.h"

int TypedValue_Compare(const TypedValue& a, const TypedValue& b) { return CompareValues(a, b, g_MathEpsilon); }

int TypedValue_CompareReal(const TypedValue& a, double b) {
    return CompareValues(a, TypedValue_FromReal(b), g_MathEpsilon);
}

int Real_Compare(double a, double b) {
    const double d = a - b;
    if (g_MathEpsilon >= std::fabs(d)) return 0;
    return d < 0 ? -1 : 1;
}

bool TypedValue_EqualsText(const TypedValue& value, const char* text) {
    if (value.Kind() != VALUE_STRING) return false;
    const char* own = value.str && value.str->text ? value.str->text : "";
    return std::strcmp(own, text ? text : "") == 0;
}
