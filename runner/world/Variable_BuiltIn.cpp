// Filling the built-in variable table at start-up, and the answer and
// conversion rules that every row shares.
#include "world/Variable_BuiltIn.h"

#include <cmath>

#include "core/Code_Variable.h"
#include "world/Variable_BuiltIn_Value.h"

namespace builtinvar {

bool AnswerText(TypedValue* result, const char* text) {
    TypedValue_SetString(*result, text != nullptr ? text : "");
    return true;
}

bool AnswerHolder(TypedValue* result, RefString* holder) {
    if (holder == nullptr || holder->text == nullptr) return AnswerText(result, "");
    TypedValue_SetRefString(*result, holder);
    return true;
}

double Payload(const TypedValue* value) {
    const uint32_t kind = value->Kind();
    return (kind == VALUE_REAL || kind == VALUE_BOOL) ? value->real : TypedValue_ToReal(*value);
}

int32_t Rounded(double d) {
    // nearbyint follows the default rounding mode: to nearest, ties to even.
    const double r = std::nearbyint(d);
    if (r >= -2147483648.0 && r <= 2147483647.0) return static_cast<int32_t>(r);
    return INT32_MIN;
}

}  // namespace builtinvar

void BuiltInVariables_Init() {
    BuiltinVariable_Clear();
    Variables_RegisterInstance();
    Variables_RegisterGlobal();
}
