// The platform-services built-ins of the "Quib.." group, registered family by family in their fixed
// order after the module's own preparation: the services' families, then the build configuration, the
// clock, platform and device queries (the graphics adapters' facts, the network state), the GUI size,
// the mouse devices in raw and GUI coordinates, the pause event and focus, the release-mode switch and
// the application-surface switches.
#include "services/Function_Quib.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "core/Function.h"
#include "core/Game_Header.h"
#include "core/Run_Clock.h"
#include "data/DS_Map.h"
#include "data/Function_Data_Structures.h"
#include "draw/Draw_Room.h"
#include "gfx/Surface_Main.h"
#include "gfx/Function_Vertex.h"
#include "gfx/Graphics_Device.h"
#include "gfx/Graphics_Window.h"
#include "input/IO_Main.h"
#include "platform/net/Platform_NetworkState.h"
#include "platform/system/Platform_Language.h"
#include "platform/window/Platform_Window.h"
#include "services/Achievement_Queue.h"
#include "services/Function_Achievement.h"
#include "services/Function_Digest.h"
#include "services/Function_IAP.h"
#include "services/Function_Stubs.h"
#include "services/Function_Url.h"
#include "services/Services_Main.h"
#include "world/Graphics_WindowView.h"

namespace {

constexpr int32_t kMouseDevices = 10;
constexpr float kNoOffset = 2147483648.0f;

bool MouseDevice(int32_t device) { return device >= 0 && device < kMouseDevices; }

// While the GUI layer is being drawn, a change of its size applies at once.
void ApplyGuiIfDrawing() {
    if (GUI_Drawing()) GUI_SetTransform();
}

// A device's position in GUI coordinates: its raw position less the letterbox's edge, scaled by the
// GUI size over the part of the back buffer that shows the picture (1 when the GUI follows the
// window).
double MouseToGui(int32_t raw, int32_t guiSize, int32_t backBuffer, int32_t edge) {
    const float scale = guiSize < 0 ? 1.0f : float(guiSize) / float(backBuffer - 2 * edge);
    return std::floor(double(float(raw) * scale - float(edge) * scale));
}

}  // namespace

BUILTIN_DEFINITION(os_get_config) {
    const char* name = g_GameHeader.configName;
    TypedValue_MakeString(result, name != nullptr ? name : "");
}

BUILTIN_DEFINITION(get_timer) { Builtin_SetReal(result, double(g_RunClock.now())); }
BUILTIN_DEFINITION(Quib_GetPlatform) { Builtin_SetReal(result, 0); }
BUILTIN_DEFINITION(Quib_GetDevice) { Builtin_SetReal(result, -1); }
BUILTIN_DEFINITION(Quib_GetCPUDetails) { Builtin_SetReal(result, 0); }
BUILTIN_DEFINITION(code_is_compiled) { Builtin_SetReal(result, 1); }

// A new map of the graphics adapters' facts, five keys per adapter in the
// adapter table's order.
BUILTIN_DEFINITION(os_get_info) {
    const int32_t index = CreateDsMap(0);
    CDS_Map* map = GetDsMapFromIndex(index);
    for (size_t i = 0; map != nullptr && i < g_Display.adapters.size(); ++i) {
        const DisplayAdapter& adapter = g_Display.adapters[i];
        gpu::AdapterIdentifier id{};
        if (g_Display.d3d == nullptr || !g_Display.d3d->GetAdapterIdentifier(adapter.adapterIndex, &id)) id = {};
        const int n = static_cast<int>(i);
        char key[64];
        std::snprintf(key, sizeof key, "video_adapter_%d_name", n);
        map->AddKeyValue(key, 0, adapter.description);
        std::snprintf(key, sizeof key, "video_adapter_%d_device_name", n);
        map->AddKeyValue(key, 0, adapter.deviceName);
        std::snprintf(key, sizeof key, "video_adapter_%d_driver_version_high", n);
        map->AddKeyValue(key, double(static_cast<int32_t>(id.driverVersion >> 32)), nullptr);
        std::snprintf(key, sizeof key, "video_adapter_%d_driver_version_low", n);
        map->AddKeyValue(key, double(static_cast<uint32_t>(id.driverVersion)), nullptr);
        // Laid out as a GUID: one 32-bit and two 16-bit fields, then eight bytes.
        const uint8_t* g = id.deviceIdentifier;
        const uint32_t data1 = uint32_t(g[0]) | uint32_t(g[1]) << 8 | uint32_t(g[2]) << 16 | uint32_t(g[3]) << 24;
        const unsigned data2 = unsigned(g[4]) | unsigned(g[5]) << 8, data3 = unsigned(g[6]) | unsigned(g[7]) << 8;
        char guid[40];
        std::snprintf(guid, sizeof guid, "{%08" PRIX32 "-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1, data2,
                      data3, g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
        std::snprintf(key, sizeof key, "video_adapter_%d_device_identifier", n);
        map->AddKeyValue(key, 0, guid);
    }
    Builtin_SetReal(result, index);
}

BUILTIN_DEFINITION(os_is_network_connected) { Builtin_SetReal(result, Platform_IsNetworkConnected() ? 1 : 0); }

// Release mode swaps the checked grid accessors and vertex writers for the
// ones that trust their arguments: 0 keeps the checks, 1 drops them.
BUILTIN_DEFINITION(ksl_release_mode) { SetReleaseMode(QBGetReal(args, 0) < 0.5); }

BUILTIN_DEFINITION(os_get_region) { TypedValue_SetString(result, Platform_GetRegion().c_str()); }

namespace {
// 96 when the screen cannot be asked.
double DisplayDpi(bool vertical) {
    float x = 0, y = 0;
    if (!PlatformWindow_GetDisplayDpi(&x, &y)) return 96;
    return vertical ? y : x;
}
}  // namespace
BUILTIN_DEFINITION(display_get_dpi_x) { Builtin_SetReal(result, DisplayDpi(false)); }
BUILTIN_DEFINITION(display_get_dpi_y) { Builtin_SetReal(result, DisplayDpi(true)); }

// A desktop window turns with nothing: there is no orientation to lock here.
BUILTIN_DEFINITION(os_lock_orientation) { Builtin_SetReal(result, 0); }

BUILTIN_DEFINITION(display_set_gui_size) {
    GUISettings& g = g_GUISettings;
    g.width = QBGetInt32(args, 0);
    g.height = QBGetInt32(args, 1);
    g.maximise = false;
    g.maximiseOffsetX = g.maximiseOffsetY = kNoOffset;
    g.maximiseScaleX = g.maximiseScaleY = 1.0f;
    ApplyGuiIfDrawing();
    Builtin_SetReal(result, 0);
}

BUILTIN_DEFINITION(display_get_gui_width) {
    Builtin_SetReal(result, g_GUISettings.width >= 0 ? g_GUISettings.width : g_BackBufferWidth);
}
BUILTIN_DEFINITION(display_get_gui_height) {
    Builtin_SetReal(result, g_GUISettings.height >= 0 ? g_GUISettings.height : g_BackBufferHeight);
}

// Optional scales and offsets after the two it is registered with.
BUILTIN_DEFINITION(display_set_gui_maximise) {
    GUISettings& g = g_GUISettings;
    g.maximise = true;
    g.width = g.height = -1;
    g.maximiseScaleX = g.maximiseScaleY = 1.0f;
    g.maximiseOffsetX = g.maximiseOffsetY = kNoOffset;
    if (argc > 0) g.maximiseScaleX = float(QBGetReal(args, 0));
    if (argc > 1) g.maximiseScaleY = float(QBGetReal(args, 1));
    if (argc > 2) g.maximiseOffsetX = float(QBGetReal(args, 2));
    if (argc > 3) g.maximiseOffsetY = float(QBGetReal(args, 3));
    ApplyGuiIfDrawing();
}

BUILTIN_DEFINITION(device_mouse_raw_x) {
    const int32_t device = QBGetInt32(args, 0);
    Builtin_SetReal(result, MouseDevice(device) ? g_PointerCurrent[device].x : 0);
}
BUILTIN_DEFINITION(device_mouse_raw_y) {
    const int32_t device = QBGetInt32(args, 0);
    Builtin_SetReal(result, MouseDevice(device) ? g_PointerCurrent[device].y : 0);
}

BUILTIN_DEFINITION(device_mouse_x_to_gui) {
    const int32_t device = QBGetInt32(args, 0);
    if (!MouseDevice(device)) return;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    Window_GetLetterboxRect(&left, &top, &right, &bottom);
    Builtin_SetReal(result, MouseToGui(g_PointerCurrent[device].x, g_GUISettings.width, g_BackBufferWidth, left));
}
BUILTIN_DEFINITION(device_mouse_y_to_gui) {
    const int32_t device = QBGetInt32(args, 0);
    if (!MouseDevice(device)) return;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    Window_GetLetterboxRect(&left, &top, &right, &bottom);
    Builtin_SetReal(result, MouseToGui(g_PointerCurrent[device].y, g_GUISettings.height, g_BackBufferHeight, top));
}

// No tilt sensor and no on-screen keypad on this platform.
BUILTIN_DEFINITION(device_get_tilt) { Builtin_SetReal(result, 0); }
BUILTIN_DEFINITION(device_is_keypad_open) { Builtin_SetReal(result, 0); }

BUILTIN_DEFINITION(os_is_paused) { Builtin_SetReal(result, Services_PauseEventActive() ? 1 : 0); }
BUILTIN_DEFINITION(window_has_focus) { Builtin_SetReal(result, Window_HasFocus() ? 1 : 0); }

BUILTIN_DEFINITION(application_surface_draw_enable) { g_AppSurface.drawEnabled = QBGetReal(args, 0) > 0.5; }

BUILTIN_DEFINITION(application_surface_enable) {
    AppSurfaceState& a = g_AppSurface;
    if (a.enabled) {
        a.rememberedWidth = a.width;
        a.rememberedHeight = a.height;
    }
    a.enabled = QBGetReal(args, 0) > 0.5;
}

BUILTIN_DEFINITION(application_surface_is_enabled) { Builtin_SetReal(result, g_AppSurface.enabled ? 1 : 0); }

BUILTIN_DEFINITION(application_get_position) {
    int32_t edges[4] = {0, 0, 0, 0};
    Window_GetLetterboxRect(&edges[0], &edges[1], &edges[2], &edges[3]);
    result.kind = VALUE_ARRAY;
    result.flags = 0;
    result.arr = RefArray_Create(&result);
    for (int32_t i = 0; i < 4; ++i) TypedValue_SetArrayElement(result, TypedValue_FromReal(edges[i]), i);
}

void SetReleaseMode(bool checked) {
    InitDSAccessorFunctions(checked);
    SelectVertexWriterVariants(checked);
}

void InitQuibFunctions() {
    Achievement_Init();
    Achievement_LoadCache();
    InitIAPFunctions();
    // This platform has no achievement service.
    Achievement_SetAvailable(false);
    Services_AddVirtualKeyFunctions();
    Services_AddAchievementFunctions();
    Services_AddCloudFunctions();
    Services_AddUrlFunctions();
    Services_AddAdvertisingFunctions();
    static constexpr BuiltinRow kRows[] = {
        {"Quib_GetConfig", F_os_get_config, 0, 0},
        {"os_get_config", F_os_get_config, 0, 0},
    };
    Function_AddTable(kRows);
    Services_AddOnlineServiceFunctions();
    Services_AddSocialFunctions();
    InitDigestFunctions();
    Services_AddAnalyticsFunctions();
    Services_AddPhoneTileFunctions();
    Services_AddOtherServiceFunctions();
    Services_AddPlayerFunctions();
    Services_AddExtensionStubFunctions();
    Services_AddConsoleFunctions();
    // Platform queries and the GUI size.
    static constexpr BuiltinRow kPlatformRows[] = {
        {"Quib_GetTimer", F_get_timer, 0, 0, READS_ONLY},
        {"get_timer", F_get_timer, 0, 0, READS_ONLY},
        {"Quib_GetPlatform", F_Quib_GetPlatform, 0, 0},
        {"Quib_GetDevice", F_Quib_GetDevice, 0, 0},
        {"Quib_GetCPUDetails", F_Quib_GetCPUDetails, 0, 0},
        {"os_get_info", F_os_get_info, 0, 0},
        {"os_get_region", F_os_get_region, 0, 0},
        {"code_is_compiled", F_code_is_compiled, 0, 0, READS_ONLY},
        {"display_get_dpi_x", F_display_get_dpi_x, 0, 0},
        {"display_get_dpi_y", F_display_get_dpi_y, 0, 0},
        {"display_set_gui_size", F_display_set_gui_size, 2, 0},
        {"display_get_gui_width", F_display_get_gui_width, 0, 0},
        {"display_get_gui_height", F_display_get_gui_height, 0, 0},
        TakesArguments(0, 4, {"display_set_gui_maximise", F_display_set_gui_maximise, 2, 0}),
        // Device input (the button and position checks are registered with the rest of the mouse).
        {"Quib_MouseXRaw", F_device_mouse_raw_x, 1, 0},
        {"device_mouse_raw_x", F_device_mouse_raw_x, 1, 0},
        {"Quib_MouseYRaw", F_device_mouse_raw_y, 1, 0},
        {"device_mouse_raw_y", F_device_mouse_raw_y, 1, 0},
        {"device_mouse_x_to_gui", F_device_mouse_x_to_gui, 1, 0},
        {"device_mouse_y_to_gui", F_device_mouse_y_to_gui, 1, 0},
        {"Quib_GetTiltX", F_device_get_tilt, 0, 0},
        {"device_get_tilt_x", F_device_get_tilt, 0, 0},
        {"Quib_GetTiltY", F_device_get_tilt, 0, 0},
        {"device_get_tilt_y", F_device_get_tilt, 0, 0},
        {"Quib_GetTiltZ", F_device_get_tilt, 0, 0},
        {"device_get_tilt_z", F_device_get_tilt, 0, 0},
        {"Quib_IsKeypadOpen", F_device_is_keypad_open, 0, 0},
        {"device_is_keypad_open", F_device_is_keypad_open, 0, 0},
        // The pause event and focus.
        {"Quib_OSPauseEvent", F_os_is_paused, 0, 0},
        {"os_is_paused", F_os_is_paused, 0, 0},
        {"window_has_focus", F_window_has_focus, 0, 0},
        {"os_is_network_connected", F_os_is_network_connected, 0, 0},
        {"os_lock_orientation", F_os_lock_orientation, 1, 0},
        {"ksl_release_mode", F_ksl_release_mode, 1, 1},
        // The application surface.
        {"application_surface_draw_enable", F_application_surface_draw_enable, 1, 1},
        {"application_get_position", F_application_get_position, 0, 0},
        {"application_surface_enable", F_application_surface_enable, 1, 1},
        {"application_surface_is_enabled", F_application_surface_is_enabled, 0, 1, READS_ONLY},
    };
    Function_AddTable(kPlatformRows);
}
