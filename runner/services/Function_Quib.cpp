// The platform-services built-ins of the "Quib.." group that this build has:
// the build configuration named in the game header.
#include "services/Function_Quib.h"

#include "core/Function.h"
#include "core/Game_Header.h"

BUILTIN_DEFINITION(os_get_config) {
    const char* name = g_GameHeader.configName;
    TypedValue_MakeString(result, name != nullptr ? name : "");
}

void InitQuibFunctions() {
    Function_Add("Quib_GetConfig", F_os_get_config, 0, 0);
    Function_Add("os_get_config", F_os_get_config, 0, 0);
}
