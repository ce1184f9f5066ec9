#include "services/Function_Services.h"

#include "core/Function.h"
#include "platform/system/Platform_Language.h"

namespace {

BUILTIN_DEFINITION(os_get_language) { TypedValue_SetString(result, Platform_GetLanguage().c_str()); }

// Power saving is the system's own business on this platform: the switch changes nothing.
BUILTIN_DEFINITION(os_powersave_enable) {}

}  // namespace

void InitServicesFunctions() {
    static constexpr BuiltinRow kRows[] = {
        {"os_get_language", F_os_get_language, 0, 0},
        {"os_powersave_enable", F_os_powersave_enable, 1, 0},
    };
    Function_AddTable(kRows);
}
