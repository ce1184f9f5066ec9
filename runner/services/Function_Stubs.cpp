#include "services/Function_Stubs.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/Console.h"
#include "core/Error_Report.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "data/Async_Request.h"
#include "data/DS_Map.h"
#include "data/File_Area.h"

namespace {

struct StubName {
    const char* name;
    int32_t argumentCount;  // -1: any number
};

bool StubIsString(const TypedValue& v) { return v.Kind() == VALUE_STRING; }
bool StubIsReal(const TypedValue& v) { return v.Kind() == VALUE_REAL; }

void StubText(TypedValue& result, const char* text) { TypedValue_SetString(result, text); }

// ---- Cloud files: the request goes to the platform's cloud, which this
// platform lacks; the answer is the id the next request would get.

bool CloudArgumentsFit(int argc, TypedValue* args) {
    if (argc != 2) {
        Error_Report("Illegal argument count", false);
        return false;
    }
    if (!StubIsString(args[0]) && !StubIsString(args[1])) {
        Error_Report("Illegal argument type", false);
        return false;
    }
    return true;
}

BUILTIN_DEFINITION(cloud_file_save) {
    Builtin_SetReal(result, 0);
    if (!CloudArgumentsFit(argc, args)) return;
    const char* name = QBGetString(args, 0);
    if (name == nullptr) name = "";
    char path[1024];
    bool mapped = false;
    if (SaveFile_Exists(name)) mapped = SaveFile_MapPath(path, sizeof path, name);
    else if (BundleFile_Exists(name)) mapped = BundleFile_MapPath(path, sizeof path, name);
    else {
        dbg_csol->Output("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    int32_t size = 0;
    uint8_t* contents = mapped ? LoadSave_ReadFile(path, &size) : nullptr;
    if (contents == nullptr) {
        dbg_csol->Output("ERROR!!! :: Failed to open file: %s\n", mapped ? path : name);
        return;
    }
    QBGetString(args, 1);  // the description, for a cloud that keeps one
    Builtin_SetReal(result, AsyncRequest_NextId());
    MemoryManager::Free(contents);
}

BUILTIN_DEFINITION(cloud_string_save) {
    Builtin_SetReal(result, 0);
    if (!CloudArgumentsFit(argc, args)) return;
    QBGetString(args, 0);
    QBGetString(args, 1);
    Builtin_SetReal(result, AsyncRequest_NextId());
}

BUILTIN_DEFINITION(cloud_synchronise) { Builtin_SetReal(result, AsyncRequest_NextId()); }

// ---- Advertising, clickable areas and rating.

bool AdSlotFits(int32_t slot) {
    if (slot >= 0 && slot <= 4) return true;
    Error_Report("Illegal advertising slot number", false);
    return false;
}

BUILTIN_DEFINITION(Quib_EnableAds) {
    QBGetInt32(args, 0);
    QBGetInt32(args, 1);
}
BUILTIN_DEFINITION(ads_disable) { AdSlotFits(argc > 0 ? QBGetInt32(args, 0) : 0); }
BUILTIN_DEFINITION(shop_leave_rating) {
    for (int i = 0; i < 4 && i < argc; ++i) QBGetString(args, i);
}
BUILTIN_DEFINITION(ads_enable) {
    QBGetInt32(args, 0);
    QBGetInt32(args, 1);
    AdSlotFits(QBGetInt32(args, 2));
}
BUILTIN_DEFINITION(ads_read_string) { QBGetString(args, 0); }
BUILTIN_DEFINITION(ads_get_display_size) {
    if (AdSlotFits(QBGetInt32(args, 0))) Builtin_SetReal(result, 0);
}
BUILTIN_DEFINITION(ads_move) {
    QBGetInt32(args, 0);
    QBGetInt32(args, 1);
    AdSlotFits(QBGetInt32(args, 2));
}
BUILTIN_DEFINITION(stub_real_zero) { Builtin_SetReal(result, 0); }
BUILTIN_DEFINITION(stub_nothing) {}

// ---- The online game service: each pair shares one routine.

BUILTIN_DEFINITION(of_two_strings) {
    QBGetString(args, 0);
    QBGetString(args, 1);
}
BUILTIN_DEFINITION(of_add_leaderboard) {
    QBGetString(args, 0);
    QBGetString(args, 1);
    if (argc == 3) QBGetInt32(args, 2);
}
BUILTIN_DEFINITION(of_three_strings) {
    for (int i = 0; i < 3; ++i) QBGetString(args, i);
}
BUILTIN_DEFINITION(of_one_string) { QBGetString(args, 0); }
BUILTIN_DEFINITION(of_accept_challenge) { StubText(result, ""); }
BUILTIN_DEFINITION(of_send_result) {
    QBGetInt32(args, 0);
    QBGetString(args, 1);
}

// ---- The social network.

BUILTIN_DEFINITION(facebook_login) {
    QBGetInt32(args, 0);
    QBGetInt32(args, 1);
    Builtin_SetReal(result, 0);
}
BUILTIN_DEFINITION(facebook_status) { StubText(result, "IDLE"); }
BUILTIN_DEFINITION(facebook_graph_request) {
    QBGetString(args, 0);
    QBGetString(args, 1);
    QBGetInt32(args, 2);
    QBGetInt32(args, 3);
    Builtin_SetReal(result, 0);
}
BUILTIN_DEFINITION(facebook_dialog) {
    QBGetString(args, 0);
    QBGetInt32(args, 1);
    QBGetInt32(args, 2);
    Builtin_SetReal(result, 0);
}
BUILTIN_DEFINITION(stub_empty_text) { StubText(result, ""); }
BUILTIN_DEFINITION(facebook_post_message) {
    for (int i = 0; i < 7; ++i) QBGetString(args, i);
    Builtin_SetReal(result, 0);
}
BUILTIN_DEFINITION(facebook_send_invite) {
    for (int i = 0; i < 4; ++i) QBGetString(args, i);
    QBGetInt32(args, 4);
    Builtin_SetReal(result, 0);
}

// ---- Analytics.

BUILTIN_DEFINITION(analytics_event) { QBGetString(args, 0); }

BUILTIN_DEFINITION(analytics_event_ext) {
    QBGetString(args, 0);
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!StubIsString(args[i]) || !StubIsReal(args[i + 1])) {
            Error_Show("malformed analytics parameter must be string, number pair", false);
            return;
        }
    }
}

// ---- Phone tiles.

const char kPhoneNotSupported[] = "Windows Phone functionality not supported on this platform\n";

struct PhoneTile {
    const char* name;
    const char* argument;
};
const PhoneTile kPhoneTiles[] = {
    {"winphone_tile_title", "title"},
    {"winphone_tile_back_title", "title"},
    {"winphone_tile_back_content", "content"},
    {"winphone_tile_back_content_wide", "content"},
    {"winphone_tile_front_image", "filename"},
    {"winphone_tile_front_image_small", "filename"},
    {"winphone_tile_front_image_wide", "filename"},
    {"winphone_tile_back_image", "filename"},
    {"winphone_tile_back_image_wide", "filename"},
    {"winphone_tile_icon_image", "filename"},
    {"winphone_tile_small_icon_image", "filename"},
    {"winphone_tile_small_background_image", "filename"},
};

template <int Index>
void F_phone_tile(TypedValue& result, CInstance*, CInstance*, int argc, TypedValue* args) {
    Builtin_SetReal(result, 0);
    if (argc == 1 && StubIsString(args[0])) dbg_csol->Output("%s", kPhoneNotSupported);
    else dbg_csol->Output("incorrect arguments to %s( %s )\n", kPhoneTiles[Index].name, kPhoneTiles[Index].argument);
}

BUILTIN_DEFINITION(phone_not_supported) { dbg_csol->Output("%s", kPhoneNotSupported); }
BUILTIN_DEFINITION(winphone_tile_wide_content) {
    Builtin_SetReal(result, 0);
    dbg_csol->Output("%s", kPhoneNotSupported);
}
BUILTIN_DEFINITION(winphone_tile_cycle_images) {
    Builtin_SetReal(result, 0);
    if (argc >= 1 && argc <= 9 && StubIsString(args[0])) {
        dbg_csol->Output("%s", kPhoneNotSupported);
        return;
    }
    dbg_csol->Output("incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n");
    Error_Report("Illegal argument count", false);
}

// ---- Haptics and extension stand-ins.

BUILTIN_DEFINITION(immersion_play_effect) { QBGetInt32(args, 0); }

// ---- Consoles, stores and video, tablet tiles and push notifications.

BUILTIN_DEFINITION(unsupported_platform) { Builtin_SetReal(result, -1); }
BUILTIN_DEFINITION(win8_not_supported) {
    Builtin_SetReal(result, 0);
    dbg_csol->Output("Windows8 functionality not supported\n");
}
BUILTIN_DEFINITION(push_local_notification) {
    Builtin_SetReal(result, 0);
    dbg_csol->Output("Push notification functionality not supported on this platform\n");
}

const StubName kConsoleStubs[] = {
    {"ps4_share_screenshot_enable", 1},
    {"ps4_share_video_enable", 1},
    {"xboxone_get_user_count", 0},
    {"xboxone_get_user", 1},
    {"xboxone_get_activating_user", 1},
    {"xboxone_user_is_active", 1},
    {"xboxone_user_is_guest", 1},
    {"xboxone_user_is_signed_in", 1},
    {"xboxone_user_is_remote", 1},
    {"xboxone_gamedisplayname_for_user", 1},
    {"xboxone_appdisplayname_for_user", 1},
    {"xboxone_user_id_for_user", 1},
    {"xboxone_agegroup_for_user", 1},
    {"xboxone_gamerscore_for_user", 1},
    {"xboxone_reputation_for_user", 1},
    {"xboxone_user_for_pad", 1},
    {"xboxone_pad_count_for_user", 1},
    {"xboxone_pad_for_user", 2},
    {"xboxone_sponsor_for_user", 2},
    {"xboxone_show_account_picker", 2},
    {"xboxone_sprite_add_from_gamerpicture", 4},
    {"xboxone_show_profile_card_for_user", 2},
    {"xboxone_generate_player_session_id", 0},
    {"xboxone_set_savedata_user", 1},
    {"xboxone_get_savedata_user", 0},
    {"xboxone_get_file_error", 0},
    {"xboxone_was_terminated", 0},
    {"xboxone_is_suspending", 0},
    {"xboxone_is_constrained", 0},
    {"xboxone_suspend", 0},
    {"xboxone_show_help", 1},
    {"xboxone_check_privilege", 3},
    {"xboxone_fire_event", -1},
    {"xboxone_get_stats_for_user", -1},
    {"xboxone_stats_setup", 2},
    {"xboxone_set_rich_presence", 3},
    {"xboxone_matchmaking_create", 4},
    {"xboxone_matchmaking_find", 3},
    {"xboxone_matchmaking_start", 1},
    {"xboxone_matchmaking_stop", 1},
    {"xboxone_matchmaking_session_get_users", 1},
    {"xboxone_matchmaking_session_leave", 1},
    {"xboxone_matchmaking_send_invites", 3},
    {"xboxone_matchmaking_set_joinable_session", 2},
    {"xboxone_matchmaking_join_invite", 4},
    {"xboxone_chat_add_user_to_channel", 2},
    {"xboxone_chat_remove_user_from_channel", 2},
    {"xboxone_chat_set_muted", 1},
    {"xboxone_set_service_configuration_id", 1},
    {"xboxone_read_player_leaderboard", 4},
    {"xboxlive_get_user_count", 0},
    {"xboxlive_get_user", 1},
    {"xboxlive_get_activating_user", 1},
    {"xboxlive_user_is_active", 1},
    {"xboxlive_user_is_guest", 1},
    {"xboxlive_user_is_signed_in", 1},
    {"xboxlive_user_is_remote", 1},
    {"xboxlive_gamedisplayname_for_user", 1},
    {"xboxlive_appdisplayname_for_user", 1},
    {"xboxlive_user_id_for_user", 1},
    {"xboxlive_agegroup_for_user", 1},
    {"xboxlive_gamerscore_for_user", 1},
    {"xboxlive_reputation_for_user", 1},
    {"xboxlive_user_for_pad", 1},
    {"xboxlive_pad_count_for_user", 1},
    {"xboxlive_pad_for_user", 2},
    {"xboxlive_sponsor_for_user", 2},
    {"xboxlive_show_account_picker", 2},
    {"xboxlive_sprite_add_from_gamerpicture", 4},
    {"xboxlive_show_profile_card_for_user", 2},
    {"xboxlive_generate_player_session_id", 0},
    {"xboxlive_read_player_leaderboard", 4},
    {"xboxlive_set_savedata_user", 1},
    {"xboxlive_get_savedata_user", 0},
    {"xboxlive_get_file_error", 0},
    {"uwp_was_terminated", 0},
    {"uwp_is_suspending", 0},
    {"uwp_is_constrained", 0},
    {"uwp_suspend", 0},
    {"uwp_show_help", 1},
    {"uwp_check_privilege", 3},
    {"xboxlive_fire_event", -1},
    {"xboxlive_get_stats_for_user", -1},
    {"xboxlive_stats_setup", 2},
    {"xboxlive_set_rich_presence", 3},
    {"xboxlive_matchmaking_create", 4},
    {"xboxlive_matchmaking_find", 3},
    {"xboxlive_matchmaking_start", 1},
    {"xboxlive_matchmaking_stop", 1},
    {"xboxlive_matchmaking_session_get_users", 1},
    {"xboxlive_matchmaking_session_leave", 1},
    {"xboxlive_matchmaking_send_invites", 3},
    {"xboxlive_matchmaking_set_joinable_session", 2},
    {"xboxlive_matchmaking_join_invite", 4},
    {"xboxlive_chat_add_user_to_channel", 2},
    {"xboxlive_chat_remove_user_from_channel", 2},
    {"xboxlive_chat_set_muted", 2},
    {"xboxlive_set_service_configuration_id", 1},
    {"psn_get_leaderboard_score_range", 4},
    {"psn_default_user_name", 0},
    {"psn_name_for_pad", 1},
    {"psn_unlock_trophy", 2},
    {"psn_init_np_libs", 3},
    {"psn_exit_np_libs", 0},
    {"psn_get_leaderboard_score", 2},
    {"psn_post_leaderboard_score", 3},
    {"psn_post_leaderboard_score_comment", 4},
    {"psn_check_np_availability", 2},
    {"psn_tick_error_dialog", 0},
    {"psn_get_friends_scores", 4},
    {"psn_name_for_user", 1},
    {"psn_default_user", 0},
    {"psn_user_for_pad", 1},
    {"matchmaking_reset_create_params", 0},
    {"matchmaking_add_create_param", 2},
    {"matchmaking_session_create", 2},
    {"matchmaking_session_get_users", 1},
    {"matchmaking_session_get_owner", 1},
    {"matchmaking_session_set_closed", 1},
    {"matchmaking_session_set_open", 1},
    {"matchmaking_reset_find_params", 0},
    {"matchmaking_add_find_param", 3},
    {"matchmaking_session_find", 0},
    {"matchmaking_session_join", 1},
    {"matchmaking_session_leave", 1},
    {"matchmaking_session_update", 1},
    {"matchmaking_start", 2},
    {"matchmaking_stop", 0},
    {"matchmaking_send_invites", 3},
    {"matchmaking_tick_invites", 0},
    {"matchmaking_join_invite", 1},
    {"psn_np_commerce_dialog_open", 3},
    {"psn_np_commerce_dialog_tick", 0},
    {"psn_np_notify_plus_feature", 3},
    {"psn_set_content_restriction", 1},
    {"psn_load_modules", 0},
    {"psn_get_avatar_url", 1},
    {"psn_get_tus_data", 2},
    {"psn_set_tus_data", 4},
    {"psn_get_tus_variable", 2},
    {"psn_set_tus_variable", 3},
    {"psn_delete_tus_data", 2},
    {"psn_content_restriction_add", 2},
    {"psn_net_check", 1},
    {"psn_setup_trophies", 0},
    {"psn_tick", 0},
    {"psn_init_trophy", 1},
    {"psn_np_status", 1},
    {"psn_show_error_dialog", 1},
    {"psn_check_free_space", 2},
    {"video_open", 1},
    {"video_close", 0},
    {"video_draw", 0},
    {"video_set_volume", 1}
};

const StubName kWin8Stubs[] = {
    {"win8_livetile_tile_notification", 4},
    {"win8_livetile_tile_clear", 0},
    {"win8_livetile_badge_notification", 1},
    {"win8_livetile_badge_clear", 0},
    {"win8_livetile_queue_enable", 1},
    {"win8_appbar_enable", 1},
    {"win8_appbar_add_element", 6},
    {"win8_appbar_remove_element", 1},
    {"win8_share_image", 3},
    {"win8_share_screenshot", 2},
    {"win8_share_file", 3},
    {"win8_share_url", 3},
    {"win8_share_text", 3},
    {"win8_settingscharm_add_entry", 2},
    {"win8_settingscharm_add_html_entry", 3},
    {"win8_settingscharm_add_xaml_entry", 4},
    {"win8_settingscharm_set_xaml_property", 4},
    {"win8_settingscharm_get_xaml_property", 3},
    {"win8_settingscharm_remove_entry", 1},
    {"win8_search_enable", 1},
    {"win8_search_disable", 0},
    {"win8_search_add_suggestions", 1},
    {"win8_device_touchscreen_available", 0},
    {"win8_secondarytile_pin", 8},
    {"win8_secondarytile_delete", 1},
    {"win8_secondarytile_badge_notification", 2},
    {"win8_livetile_notification_begin", 1},
    {"win8_livetile_notification_secondary_begin", 2},
    {"win8_livetile_notification_expiry", 1},
    {"win8_livetile_notification_tag", 1},
    {"win8_livetile_notification_text_add", 1},
    {"win8_livetile_notification_image_add", 1},
    {"win8_livetile_notification_end", 0}
};

template <size_t N>
void AddTable(const StubName (&table)[N], TBuiltinFunction function, uint8_t flag) {
    for (const StubName& entry : table) Function_Add(entry.name, function, entry.argumentCount, flag);
}

template <size_t... I>
void AddPhoneTiles(std::index_sequence<I...>) {
    (Function_Add(kPhoneTiles[I].name, F_phone_tile<int(I)>, 1, 0), ...);
}

}  // namespace

void Services_AddCloudFunctions() {
    static constexpr BuiltinRow kRows[] = {
        {"cloud_file_save", F_cloud_file_save, 2, 1},
        {"cloud_string_save", F_cloud_string_save, 2, 1},
        {"cloud_synchronise", F_cloud_synchronise, 0, 1},
    };
    Function_AddTable(kRows);
}

void Services_AddAdvertisingFunctions() {
    static constexpr BuiltinRow kRows[] = {
        {"Quib_EnableAds", F_Quib_EnableAds, 5, 0},
        {"Quib_DisableAds", F_ads_disable, 0, 0},
        {"Quib_LeaveRating", F_shop_leave_rating, 4, 0},
        {"ads_enable", F_ads_enable, 3, 0},
        {"ads_disable", F_ads_disable, 1, 0},
        {"ads_event", F_ads_read_string, 1, 0},
        {"ads_event_preload", F_ads_read_string, 1, 0},
        {"ads_get_display_width", F_ads_get_display_size, 1, 0},
        {"ads_get_display_height", F_ads_get_display_size, 1, 0},
        {"ads_move", F_ads_move, 3, 0},
        {"ads_interstitial_available", F_stub_real_zero, 0, 0},
        {"ads_interstitial_display", F_stub_real_zero, 0, 0},
        {"ads_engagement_available", F_stub_real_zero, 1, 0},
        {"ads_engagement_active", F_stub_real_zero, 1, 0},
        {"ads_engagement_launch", F_stub_nothing, 1, 0},
        {"ads_set_reward_callback", F_stub_nothing, 1, 0},
        {"ads_setup", F_ads_read_string, 2, 0},
    };
    Function_AddTable(kRows);
    const StubName clickables[] = {{"clickable_add", 6},     {"clickable_add_ext", 8}, {"clickable_change", 4},
                                   {"clickable_change_ext", 5}, {"clickable_delete", 1}, {"clickable_exists", 1},
                                   {"clickable_set_style", 2}};
    AddTable(clickables, F_stub_nothing, 0);
    static constexpr BuiltinRow kRows2[] = {
        {"shop_leave_rating", F_shop_leave_rating, 4, 0},
    };
    Function_AddTable(kRows2);
}

void Services_AddOnlineServiceFunctions() {
    struct Pair {
        const char* quib;
        const char* name;
        TBuiltinFunction function;
        int32_t argumentCount;
    };
    const Pair pairs[] = {
        {"Quib_OF_StartDashboard", "openfeint_start", F_stub_nothing, 0},
        {"Quib_OF_AddAchievement", "achievement_map_achievement", F_of_two_strings, 2},
        {"Quib_OF_AddLeaderboard", "achievement_map_leaderboard", F_of_add_leaderboard, 3},
        {"Quib_OF_SendChallenge", "openfeint_send_challenge", F_of_three_strings, 3},
        {"Quib_OF_SendInvite", "openfeint_send_invite", F_of_one_string, 1},
        {"Quib_OF_SendSocial", "openfeint_send_social", F_of_three_strings, 3},
        {"Quib_OF_SetURL", "openfeint_set_url", F_of_one_string, 1},
        {"Quib_OF_AcceptChallenge", "openfeint_accept_challenge", F_of_accept_challenge, 0},
        {"Quib_OF_IsOnline", "achievement_login_status", F_stub_real_zero, 0},
        {"Quib_OF_SendChallengeResult", "openfeint_send_result", F_of_send_result, 2},
    };
    for (const Pair& p : pairs) Function_Add(p.quib, p.function, p.argumentCount, 0);
    for (const Pair& p : pairs) Function_Add(p.name, p.function, p.argumentCount, 0);
}

void Services_AddSocialFunctions() {
    static constexpr BuiltinRow kRows[] = {
        {"facebook_init", F_stub_real_zero, 0, 0},
        {"facebook_login", F_facebook_login, 2, 0},
        {"facebook_status", F_facebook_status, 0, 0},
        {"facebook_graph_request", F_facebook_graph_request, 4, 0},
        {"facebook_dialog", F_facebook_dialog, 3, 0},
        {"facebook_logout", F_stub_real_zero, 0, 0},
        {"facebook_launch_offerwall", F_stub_real_zero, 1, 0},
        {"facebook_post_message", F_facebook_post_message, 7, 0},
        {"facebook_send_invite", F_facebook_send_invite, 5, 0},
        {"facebook_user_id", F_stub_empty_text, 0, 0},
        {"facebook_accesstoken", F_stub_empty_text, 0, 0},
        {"facebook_check_permission", F_stub_real_zero, 1, 0},
        {"facebook_request_read_permissions", F_stub_real_zero, 1, 0},
        {"facebook_request_publish_permissions", F_stub_real_zero, 1, 0},
    };
    Function_AddTable(kRows);
}

void Services_AddAnalyticsFunctions() {
    static constexpr BuiltinRow kRows[] = {
        {"analytics_event", F_analytics_event, 1, 0},
        {"analytics_event_ext", F_analytics_event_ext, -1, 0},
    };
    Function_AddTable(kRows);
}

void Services_AddPhoneTileFunctions() {
    AddPhoneTiles(std::make_index_sequence<std::size(kPhoneTiles)>());
    static constexpr BuiltinRow kRows[] = {
        {"winphone_tile_count", F_phone_not_supported, 1, 0},
        {"winphone_tile_background_color", F_phone_not_supported, 1, 0},
        {"winphone_tile_background_colour", F_phone_not_supported, 1, 0},
        {"winphone_tile_wide_content", F_winphone_tile_wide_content, 2, 0},
        {"winphone_tile_cycle_images", F_winphone_tile_cycle_images, -1, 0},
    };
    Function_AddTable(kRows);
}

void Services_AddOtherServiceFunctions() {
    const StubName gravemaker[] = {{"gravemakerLogin", 2}, {"gravemakerSave", 2}, {"gravemakerLoad", 1},
                                   {"gravemakerIsLoggedIn", 0}, {"gravemakerIsLoaded", 0}};
    AddTable(gravemaker, F_stub_empty_text, 0);
    static constexpr BuiltinRow kRows[] = {
        {"immersion_play_effect", F_immersion_play_effect, 1, 0},
        {"immersion_stop", F_stub_nothing, 0, 0},
    };
    Function_AddTable(kRows);
}

void Services_AddExtensionStubFunctions() {
    static constexpr BuiltinRow kRows[] = {
        {"extension_stubfunc_real", F_stub_real_zero, 0, 0},
        {"extension_stubfunc_string", F_stub_empty_text, 0, 0},
    };
    Function_AddTable(kRows);
}

void Services_AddConsoleFunctions() { AddTable(kConsoleStubs, F_unsupported_platform, 1); }

void InitWin8Functions() { AddTable(kWin8Stubs, F_win8_not_supported, 0); }

void InitPushFunctions() {
    dbg_csol->Output("InitPushFunctions...");
    static constexpr BuiltinRow kRows[] = {
        {"push_local_notification", F_push_local_notification, 4, 0},
        {"push_get_first_local_notification", F_unsupported_platform, 1, 0},
        {"push_get_next_local_notification", F_unsupported_platform, 1, 0},
        {"push_cancel_local_notification", F_unsupported_platform, 1, 0},
    };
    Function_AddTable(kRows);
}

void Push_ProcessAsync() {}

int32_t Cloud_ResultToMap(HTTP_REQ_CONTEXT* request, void*, int32_t* mapIndex) {
    // A copy ending in two zero bytes holds one or two texts, whatever the
    // data held; the length is checked against the block.
    const int32_t length = request->data != nullptr ? std::max(0, std::min(request->dataLength, request->dataSize)) : 0;
    std::vector<char> copy(static_cast<size_t>(length) + 2, '\0');
    if (length > 0) std::memcpy(copy.data(), request->data, static_cast<size_t>(length));
    const char* first = copy.data();
    const char* second = first + std::strlen(first) + 1;
    // The record's own state drives its delivery; the cloud's answer (below
    // 0 an error, 0 done, above 0 a result) is its result code.
    const int32_t status = request->resultCode;
    const char* error = status < 0 ? first : nullptr;
    const char* description = status == 0 ? first : nullptr;
    const char* resultText = status == 0 ? second : status > 0 ? first : nullptr;
    *mapIndex = CreateDsMap(5, "id", double(request->id), nullptr, "errorString", 0.0, error, "resultString", 0.0,
                            resultText, "status", double(status), nullptr, "description", 0.0, description);
    return 67;
}
