#include "services/Services_Variables.h"

#include "core/Code_Variable.h"
#include "platform/system/Platform_OSVersion.h"
#include "gfx/Graphics_Window.h"

namespace {

bool Answer(TypedValue* result, double d) {
    TypedValue_SetReal(result, d);
    return true;
}

// This build reports itself as os_windows (0): the game's desktop paths
// (mouse cursor, black bars) key on it.
bool GetOsType(CInstance*, int32_t, TypedValue* result) { return Answer(result, 0); }
bool GetOsDevice(CInstance*, int32_t, TypedValue* result) { return Answer(result, -1); }
bool GetOsVersion(CInstance*, int32_t, TypedValue* result) { return Answer(result, Platform_GetOSVersion()); }
bool GetOsBrowser(CInstance*, int32_t, TypedValue* result) { return Answer(result, -1); }  // not a browser
bool GetBrowserWidth(CInstance*, int32_t, TypedValue* result) { return Answer(result, g_BackBufferWidth); }
bool GetBrowserHeight(CInstance*, int32_t, TypedValue* result) { return Answer(result, g_BackBufferHeight); }

}  // namespace

void Services_AddVariables() {
    BuiltinVariable_Add("os_type", GetOsType, nullptr);
    BuiltinVariable_Add("os_device", GetOsDevice, nullptr);
    BuiltinVariable_Add("os_version", GetOsVersion, nullptr);
    BuiltinVariable_Add("os_browser", GetOsBrowser, nullptr);
    BuiltinVariable_Add("browser_width", GetBrowserWidth, nullptr);
    BuiltinVariable_Add("browser_height", GetBrowserHeight, nullptr);
}
