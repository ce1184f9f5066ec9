// The platform-services built-ins of the "Quib.." group, registered family by
// family in their fixed order after the module's own preparation.
#include "services/Function_Quib.h"

#include "core/Function.h"
#include "core/Game_Header.h"
#include "services/Achievement_Queue.h"
#include "services/Function_Achievement.h"
#include "services/Function_Digest.h"
#include "services/Function_IAP.h"
#include "services/Function_Stubs.h"
#include "services/Function_Url.h"
#include "services/Services_Main.h"
#include "world/Async_Stage.h"

BUILTIN_DEFINITION(os_get_config) {
    const char* name = g_GameHeader.configName;
    TypedValue_MakeString(result, name != nullptr ? name : "");
}

void InitQuibFunctions() {
    Achievement_Init();
    Achievement_LoadCache();
    InitIAPFunctions();
    // The asynchronous stage runs the store events first, then the push
    // notifications, then the queued script calls.
    Async_AddSource(Push_ProcessAsync);
    Async_AddSource(Services_RunQueuedCallbacks);
    // This platform has no achievement service.
    Achievement_SetAvailable(false);
    Services_AddVirtualKeyFunctions();
    Services_AddAchievementFunctions();
    Services_AddCloudFunctions();
    Services_AddUrlFunctions();
    Services_AddAdvertisingFunctions();
    Function_Add("Quib_GetConfig", F_os_get_config, 0, 0);
    Function_Add("os_get_config", F_os_get_config, 0, 0);
    Services_AddOnlineServiceFunctions();
    Services_AddSocialFunctions();
    InitDigestFunctions();
    Services_AddAnalyticsFunctions();
    Services_AddPhoneTileFunctions();
    Services_AddOtherServiceFunctions();
    Services_AddPlayerFunctions();
    Services_AddExtensionStubFunctions();
    Services_AddConsoleFunctions();
}
