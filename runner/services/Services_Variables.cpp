/*
 * Supplies the platform, browser and window-size variables that scripts can read, and the named
 * numbers scripts compare them with. Each getter ends in Answer, which stores one real and reports
 * success, so a read here cannot fail. Services_AddVariables ties every name to its getter, and
 * Services_AddConstants walks one static table. Nothing is cached between reads: a getter either
 * gives a fixed number or asks the platform or graphics code again.
 */
#include "services/Services_Variables.h"

#include "core/Code_Constant.h"
#include "core/Code_Variable.h"
#include "platform/system/Platform_OSVersion.h"
#include "gfx/Graphics_Window.h"

namespace {

// Returning true from here lets each getter be a single expression. All answers are stored as
// reals, whatever number type the getter passes.
bool Answer(TypedValue* result, double d) {
    TypedValue_SetReal(result, d);
    return true;
}

// This build reports itself as os_windows (0): the game's desktop paths
// (mouse cursor, black bars) key on it.
bool GetOsType(CInstance*, int32_t, TypedValue* result) { return Answer(result, 0); }
// The same number as device_ios_unknown in the table below, so a script that tests for a
// particular device finds none.
bool GetOsDevice(CInstance*, int32_t, TypedValue* result) { return Answer(result, -1); }
bool GetOsVersion(CInstance*, int32_t, TypedValue* result) { return Answer(result, Platform_GetOSVersion()); }
bool GetOsBrowser(CInstance*, int32_t, TypedValue* result) { return Answer(result, -1); }  // not a browser
// Answered even though os_browser is -1: the size is that of the back buffer, read at each call,
// so a changed buffer shows in the next read.
bool GetBrowserWidth(CInstance*, int32_t, TypedValue* result) { return Answer(result, g_BackBufferWidth); }
bool GetBrowserHeight(CInstance*, int32_t, TypedValue* result) { return Answer(result, g_BackBufferHeight); }

}  // namespace

// The null in the last place goes with the variables being read-only: no function for writing is
// supplied.
void Services_AddVariables() {
    BuiltinVariable_Add("os_type", GetOsType, nullptr);
    BuiltinVariable_Add("os_device", GetOsDevice, nullptr);
    BuiltinVariable_Add("os_version", GetOsVersion, nullptr);
    BuiltinVariable_Add("os_browser", GetOsBrowser, nullptr);
    BuiltinVariable_Add("browser_width", GetBrowserWidth, nullptr);
    BuiltinVariable_Add("browser_height", GetBrowserHeight, nullptr);
}

// Several names may share a number, so a value cannot be turned back into one name: os_win32 and
// os_windows are both 0. The os_llvm_ values are 65536 plus the plain number, as in os_llvm_linux,
// 65536 + 6 = 65542.
void Services_AddConstants() {
    static const struct {
        const char* name;
        double value;
    } kConstants[] = {
        {"os_unknown", -1}, {"os_win32", 0}, {"os_windows", 0}, {"os_macosx", 1}, {"os_psp", 2}, {"os_ios", 3},
        {"os_android", 4}, {"os_symbian", 5}, {"os_linux", 6}, {"os_winphone", 7}, {"os_tizen", 8},
        {"os_win8native", 9}, {"os_wiiu", 10}, {"os_3ds", 11}, {"os_psvita", 12}, {"os_bb10", 13}, {"os_ps4", 14},
        {"os_xboxone", 15}, {"os_ps3", 16}, {"os_xbox360", 17}, {"os_uwp", 18}, {"os_amazon", 19},
        {"os_llvm_win32", 65536}, {"os_llvm_macosx", 65537}, {"os_llvm_psp", 65538}, {"os_llvm_ios", 65539},
        {"os_llvm_android", 65540}, {"os_llvm_symbian", 65541}, {"os_llvm_linux", 65542},
        {"os_llvm_winphone", 65543},
        {"device_ios_unknown", -1}, {"device_ios_iphone", 0}, {"device_ios_iphone_retina", 1},
        {"device_ios_ipad", 2}, {"device_ios_ipad_retina", 3}, {"device_ios_iphone5", 4}, {"device_emulator", 256},
        {"device_tablet", 2},
        {"browser_not_a_browser", -1}, {"browser_unknown", 0}, {"browser_ie", 1}, {"browser_firefox", 2},
        {"browser_chrome", 3}, {"browser_safari", 4}, {"browser_safari_mobile", 5}, {"browser_opera", 6},
        {"browser_android_default", 7}, {"browser_windows_store", 8}, {"browser_tizen", 9},
        {"browser_ie_mobile", 10},
        {"of_challenge_win", 0}, {"of_challenge_lose", 1}, {"of_challenge_tie", 2},
        {"achievement_our_info", 1002}, {"achievement_friends_info", 1003}, {"achievement_leaderboard_info", 1004},
        {"achievement_achievement_info", 1005}, {"achievement_pic_loaded", 1006},
        {"achievement_challenge_completed", 1007}, {"achievement_challenge_completed_by_remote", 1008},
        {"achievement_challenge_received", 1009}, {"achievement_challenge_list_received", 1010},
        {"achievement_challenge_launched", 1011},
        {"achievement_filter_all_players", 0}, {"achievement_filter_friends_only", 1},
        {"achievement_filter_favorites_only", 2}, {"achievement_filter_friends_alt", 3},
        {"achievement_type_achievement_challenge", 0}, {"achievement_type_achievement_score", 1},
        {"leaderboard_type_number", 0}, {"leaderboard_type_time_mins_secs", 1},
        {"asset_unknown", -1}, {"asset_object", 0}, {"asset_sprite", 1}, {"asset_sound", 2}, {"asset_room", 3},
        {"asset_background", 4}, {"asset_path", 5}, {"asset_script", 6}, {"asset_font", 7}, {"asset_timeline", 8},
        {"ds_type_map", 1}, {"ds_type_list", 2}, {"ds_type_stack", 3}, {"ds_type_queue", 4}, {"ds_type_grid", 5},
        {"ds_type_priority", 6},
        {"fb_login_default", 0}, {"fb_login_fallback_to_webview", 1}, {"fb_login_no_fallback_to_webview", 2},
        {"fb_login_forcing_webview", 3}, {"fb_login_use_system_account", 4}, {"fb_login_forcing_safari", 5},
    };
    // Table order is registration order, which the header promises; a row put in the middle moves
    // all later ones.
    for (const auto& c : kConstants) Constant_AddReal(c.name, c.value);
}
