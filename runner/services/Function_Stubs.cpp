/*
 * Answers the built-ins of services this platform lacks: cloud saves, advertising, social and game
 * networks, analytics, phone and tablet tiles, consoles and push messages. Most bodies read their
 * arguments, drop them and give a fixed answer such as 0, -1 or an empty text; a few check a
 * count, a type or a slot and report an error. Small shared routines stand behind many script
 * names, and the tables in the registration functions tie each name to its routine and argument
 * count. InitQuibFunctions calls the Services_Add functions; Cloud_ResultToMap stands apart and
 * turns a finished cloud request into an event map.
 */
#include "services/Function_Stubs.h"

#include <algorithm>
#include <array>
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

bool StubIsString(const TypedValue& v) { return v.Kind() == VALUE_STRING; }
// Passes exactly VALUE_REAL, with no conversion: a text that spells a number fails here.
bool StubIsReal(const TypedValue& v) { return v.Kind() == VALUE_REAL; }

// The one place the fixed text answers of this group go through, so they are all set as string
// values in the same way.
void StubText(TypedValue& result, const char* text) { TypedValue_SetString(result, text); }

// ---- Cloud files: the request goes to the platform's cloud, which this
// platform lacks; the answer is the id the next request would get.

bool CloudArgumentsFit(int argc, TypedValue* args) {
    // Both callers read args[0] and args[1] afterwards, so the count has to be settled before
    // either element is touched. With one argument the test below would already reach past the
    // end.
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

// Looks the file up, reads it whole and drops the contents again: the read only decides between
// failure (0) and success (a request id). A file that is missing or unreadable is therefore
// noticed by the script although nothing is sent.
BUILTIN_DEFINITION(cloud_file_save) {
    // Set first so that each early return below answers 0; only a file that was really read
    // replaces it.
    Builtin_SetReal(result, 0);
    if (!CloudArgumentsFit(argc, args)) return;
    const char* name = QBGetString(args, 0);
    // From here on the name goes to the file lookups and to a %s in the console output, so a null
    // is turned into an empty name, which then takes the ordinary path of a file that may not
    // exist.
    if (name == nullptr) name = "";
    char path[1024];
    bool mapped = false;
    // The save area is asked before the bundle, so a file the game has written hides a bundled one
    // of the same name. Only one of the two is mapped: if the save copy exists but its path cannot
    // be mapped, the bundle is not tried and the call fails below.
    if (SaveFile_Exists(name)) mapped = SaveFile_MapPath(path, sizeof path, name);
    else if (BundleFile_Exists(name)) mapped = BundleFile_MapPath(path, sizeof path, name);
    else {
        dbg_csol->Output("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    int32_t size = 0;
    // The path is read only when mapping succeeded, as the buffer is not initialised otherwise. An
    // unmapped path and a failed read both end up as a null pointer and share the one error exit.
    uint8_t* contents = mapped ? LoadSave_ReadFile(path, &size) : nullptr;
    if (contents == nullptr) {
        // The message shows the full path when there is one and falls back to the script's own
        // name, since the buffer holds nothing printable if mapping failed.
        dbg_csol->Output("ERROR!!! :: Failed to open file: %s\n", mapped ? path : name);
        return;
    }
    QBGetString(args, 1);  // the description, for a cloud that keeps one
    Builtin_SetReal(result, AsyncRequest_NextId());
    // The contents belong to this function once read and are released through MemoryManager. A new
    // return placed between the read and this line has to free them too.
    MemoryManager::Free(contents);
}

// Unlike cloud_file_save nothing can fail after the argument check: the two values are read and
// dropped, and the answer is an id whatever they hold. The 0 set first is what a refused call
// answers.
BUILTIN_DEFINITION(cloud_string_save) {
    Builtin_SetReal(result, 0);
    if (!CloudArgumentsFit(argc, args)) return;
    QBGetString(args, 0);
    QBGetString(args, 1);
    Builtin_SetReal(result, AsyncRequest_NextId());
}

// Takes no arguments and makes no check, so it answers an id on each call, in the same form the
// two saves use on success.
BUILTIN_DEFINITION(cloud_synchronise) { Builtin_SetReal(result, AsyncRequest_NextId()); }

// ---- Advertising, clickable areas and rating.

bool AdSlotFits(int32_t slot) {
    // Slots run from 0 to 4, both ends included: 4 passes, 5 and -1 report the error. Of the
    // callers only ads_get_display_size acts on the answer; the others call this just for the
    // report.
    if (slot >= 0 && slot <= 4) return true;
    Error_Report("Illegal advertising slot number", false);
    return false;
}

// Registered with five arguments but only the first two are read; no slot is checked here, unlike
// in ads_enable.
BUILTIN_DEFINITION(Quib_EnableAds) {
    QBGetInt32(args, 0);
    QBGetInt32(args, 1);
}
// Serves two names with different counts: Quib_DisableAds passes nothing and stands for slot 0,
// which always fits, while ads_disable passes a slot that is checked. Without the argc test the
// first name would read an argument that was not given.
BUILTIN_DEFINITION(ads_disable) { AdSlotFits(argc > 0 ? QBGetInt32(args, 0) : 0); }
BUILTIN_DEFINITION(shop_leave_rating) {
    // Bounded by argc as well as by 4, so a shorter argument list is read only as far as it goes.
    for (int i = 0; i < 4 && i < argc; ++i) QBGetString(args, i);
}
BUILTIN_DEFINITION(ads_enable) {
    QBGetInt32(args, 0);
    QBGetInt32(args, 1);
    AdSlotFits(QBGetInt32(args, 2));
}
// Shared by ads_event, ads_event_preload and ads_setup. The last is registered with two arguments,
// of which only the first is read. No result is set.
BUILTIN_DEFINITION(ads_read_string) { QBGetString(args, 0); }
// Answers both the width and the height query. A slot outside 0 to 4 leaves the result as the
// caller prepared it, after the error has been reported; a valid slot gives 0.
BUILTIN_DEFINITION(ads_get_display_size) {
    if (AdSlotFits(QBGetInt32(args, 0))) Builtin_SetReal(result, 0);
}
BUILTIN_DEFINITION(ads_move) {
    QBGetInt32(args, 0);
    QBGetInt32(args, 1);
    AdSlotFits(QBGetInt32(args, 2));
}
// The shared answer for queries and actions that report a number, used by the advertising, game
// service, social and extension tables. It ignores its arguments, so rows with any count can point
// at it.
BUILTIN_DEFINITION(stub_real_zero) { Builtin_SetReal(result, 0); }
// Does not touch the result either: a script that uses the value gets whatever the caller of the
// built-in had put there. A row that must answer 0 belongs to stub_real_zero instead.
BUILTIN_DEFINITION(stub_nothing) {}

// ---- The online game service: each pair shares one routine.

BUILTIN_DEFINITION(of_two_strings) {
    QBGetString(args, 0);
    QBGetString(args, 1);
}
BUILTIN_DEFINITION(of_add_leaderboard) {
    QBGetString(args, 0);
    QBGetString(args, 1);
    // The third argument is optional, matching TakesArguments(2, 3, ...) in both rows that use
    // this routine; with two arguments there is no args[2] to read.
    if (argc == 3) QBGetInt32(args, 2);
}
BUILTIN_DEFINITION(of_three_strings) {
    for (int i = 0; i < 3; ++i) QBGetString(args, i);
}
BUILTIN_DEFINITION(of_one_string) { QBGetString(args, 0); }
// Differs from the other routines of this service in giving a result, an empty text, where they
// leave it alone.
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
// A constant, not a state: no other built-in here changes it, so a script that polls for another
// status after a login keeps waiting.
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
    // The loop does not look at argc, so its bound of 7 and the count in the row of
    // Services_AddSocialFunctions have to change together.
    for (int i = 0; i < 7; ++i) QBGetString(args, i);
    Builtin_SetReal(result, 0);
}
BUILTIN_DEFINITION(facebook_send_invite) {
    // Four texts at 0 to 3 and a number at 4 make up the five arguments the row is registered
    // with; argc is not consulted.
    for (int i = 0; i < 4; ++i) QBGetString(args, i);
    QBGetInt32(args, 4);
    Builtin_SetReal(result, 0);
}

// ---- Analytics.

BUILTIN_DEFINITION(analytics_event) { QBGetString(args, 0); }

// Takes an event name and then string and number pairs, and checks their kinds without keeping
// them. A name alone is accepted, as the loop then has nothing to visit.
BUILTIN_DEFINITION(analytics_event_ext) {
    QBGetString(args, 0);
    // Starts after the name and steps by pairs; i + 1 < argc keeps args[i + 1] inside the list.
    // With argc 5 it tests (1, 2) and (3, 4) and stops at i = 5.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!StubIsString(args[i]) || !StubIsReal(args[i + 1])) {
            // The first bad pair ends the call, so one malformed list shows one error and not one
            // per pair.
            Error_Show("malformed analytics parameter must be string, number pair", false);
            return;
        }
    }
}

// ---- Phone tiles.

const char kPhoneNotSupported[] = "Windows Phone functionality not supported on this platform\n";

// One tile built-in: the script name it is registered under, and the word its error message prints
// between the brackets for the expected argument.
struct PhoneTile {
    const char* name;
    const char* argument;
};
// The position in this table is the template index of F_phone_tile, and the registration rows are
// generated from it too. A new tile needs only a line here: it gets its routine and its row with
// one argument.
constexpr PhoneTile kPhoneTiles[] = {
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

// Built-ins are plain functions and are not told the name they were called by, so each tile gets
// its own instance and finds its name through Index. For Index 0 a wrong call prints "incorrect
// arguments to winphone_tile_title( title )".
template <int Index>
void F_phone_tile(TypedValue& result, CInstance*, CInstance*, int argc, TypedValue* args) {
    Builtin_SetReal(result, 0);
    // One string is the correct call and still only prints that the tile is not supported.
    // Anything else prints the usage line; neither case raises an error, and both answer 0.
    if (argc == 1 && StubIsString(args[0])) dbg_csol->Output("%s", kPhoneNotSupported);
    else dbg_csol->Output("incorrect arguments to %s( %s )\n", kPhoneTiles[Index].name, kPhoneTiles[Index].argument);
}

// Prints the notice but sets no result, unlike the tile routines around it, which answer 0 first.
BUILTIN_DEFINITION(phone_not_supported) { dbg_csol->Output("%s", kPhoneNotSupported); }
BUILTIN_DEFINITION(winphone_tile_wide_content) {
    Builtin_SetReal(result, 0);
    dbg_csol->Output("%s", kPhoneNotSupported);
}
BUILTIN_DEFINITION(winphone_tile_cycle_images) {
    Builtin_SetReal(result, 0);
    // Only the count and the first argument's kind are tested: 1 to 9 arguments beginning with a
    // string count as correct, and later ones are not looked at. The row is registered with -1, so
    // the range has to be checked here.
    if (argc >= 1 && argc <= 9 && StubIsString(args[0])) {
        dbg_csol->Output("%s", kPhoneNotSupported);
        return;
    }
    dbg_csol->Output("incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n");
    // The same report is given for a wrong kind as for a wrong count. This is the one tile routine
    // that goes beyond a console line and reports an error.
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

// Every row leads to the same routine, so the rows differ only in name and argument count. The
// rows with -1, such as xboxone_fire_event, are those without a fixed count.
constexpr BuiltinRow kConsoleRows[] = {
    {"ps4_share_screenshot_enable", F_unsupported_platform, 1, 1},
    {"ps4_share_video_enable", F_unsupported_platform, 1, 1},
    {"xboxone_get_user_count", F_unsupported_platform, 0, 1},
    {"xboxone_get_user", F_unsupported_platform, 1, 1},
    {"xboxone_get_activating_user", F_unsupported_platform, 1, 1},
    {"xboxone_user_is_active", F_unsupported_platform, 1, 1},
    {"xboxone_user_is_guest", F_unsupported_platform, 1, 1},
    {"xboxone_user_is_signed_in", F_unsupported_platform, 1, 1},
    {"xboxone_user_is_remote", F_unsupported_platform, 1, 1},
    {"xboxone_gamedisplayname_for_user", F_unsupported_platform, 1, 1},
    {"xboxone_appdisplayname_for_user", F_unsupported_platform, 1, 1},
    {"xboxone_user_id_for_user", F_unsupported_platform, 1, 1},
    {"xboxone_agegroup_for_user", F_unsupported_platform, 1, 1},
    {"xboxone_gamerscore_for_user", F_unsupported_platform, 1, 1},
    {"xboxone_reputation_for_user", F_unsupported_platform, 1, 1},
    {"xboxone_user_for_pad", F_unsupported_platform, 1, 1},
    {"xboxone_pad_count_for_user", F_unsupported_platform, 1, 1},
    {"xboxone_pad_for_user", F_unsupported_platform, 2, 1},
    {"xboxone_sponsor_for_user", F_unsupported_platform, 2, 1},
    {"xboxone_show_account_picker", F_unsupported_platform, 2, 1},
    {"xboxone_sprite_add_from_gamerpicture", F_unsupported_platform, 4, 1},
    {"xboxone_show_profile_card_for_user", F_unsupported_platform, 2, 1},
    {"xboxone_generate_player_session_id", F_unsupported_platform, 0, 1},
    {"xboxone_set_savedata_user", F_unsupported_platform, 1, 1},
    {"xboxone_get_savedata_user", F_unsupported_platform, 0, 1},
    {"xboxone_get_file_error", F_unsupported_platform, 0, 1},
    {"xboxone_was_terminated", F_unsupported_platform, 0, 1},
    {"xboxone_is_suspending", F_unsupported_platform, 0, 1},
    {"xboxone_is_constrained", F_unsupported_platform, 0, 1},
    {"xboxone_suspend", F_unsupported_platform, 0, 1},
    {"xboxone_show_help", F_unsupported_platform, 1, 1},
    {"xboxone_check_privilege", F_unsupported_platform, 3, 1},
    {"xboxone_fire_event", F_unsupported_platform, -1, 1},
    {"xboxone_get_stats_for_user", F_unsupported_platform, -1, 1},
    {"xboxone_stats_setup", F_unsupported_platform, 2, 1},
    {"xboxone_set_rich_presence", F_unsupported_platform, 3, 1},
    {"xboxone_matchmaking_create", F_unsupported_platform, 4, 1},
    {"xboxone_matchmaking_find", F_unsupported_platform, 3, 1},
    {"xboxone_matchmaking_start", F_unsupported_platform, 1, 1},
    {"xboxone_matchmaking_stop", F_unsupported_platform, 1, 1},
    {"xboxone_matchmaking_session_get_users", F_unsupported_platform, 1, 1},
    {"xboxone_matchmaking_session_leave", F_unsupported_platform, 1, 1},
    {"xboxone_matchmaking_send_invites", F_unsupported_platform, 3, 1},
    {"xboxone_matchmaking_set_joinable_session", F_unsupported_platform, 2, 1},
    {"xboxone_matchmaking_join_invite", F_unsupported_platform, 4, 1},
    {"xboxone_chat_add_user_to_channel", F_unsupported_platform, 2, 1},
    {"xboxone_chat_remove_user_from_channel", F_unsupported_platform, 2, 1},
    {"xboxone_chat_set_muted", F_unsupported_platform, 1, 1},
    {"xboxone_set_service_configuration_id", F_unsupported_platform, 1, 1},
    {"xboxone_read_player_leaderboard", F_unsupported_platform, 4, 1},
    {"xboxlive_get_user_count", F_unsupported_platform, 0, 1},
    {"xboxlive_get_user", F_unsupported_platform, 1, 1},
    {"xboxlive_get_activating_user", F_unsupported_platform, 1, 1},
    {"xboxlive_user_is_active", F_unsupported_platform, 1, 1},
    {"xboxlive_user_is_guest", F_unsupported_platform, 1, 1},
    {"xboxlive_user_is_signed_in", F_unsupported_platform, 1, 1},
    {"xboxlive_user_is_remote", F_unsupported_platform, 1, 1},
    {"xboxlive_gamedisplayname_for_user", F_unsupported_platform, 1, 1},
    {"xboxlive_appdisplayname_for_user", F_unsupported_platform, 1, 1},
    {"xboxlive_user_id_for_user", F_unsupported_platform, 1, 1},
    {"xboxlive_agegroup_for_user", F_unsupported_platform, 1, 1},
    {"xboxlive_gamerscore_for_user", F_unsupported_platform, 1, 1},
    {"xboxlive_reputation_for_user", F_unsupported_platform, 1, 1},
    {"xboxlive_user_for_pad", F_unsupported_platform, 1, 1},
    {"xboxlive_pad_count_for_user", F_unsupported_platform, 1, 1},
    {"xboxlive_pad_for_user", F_unsupported_platform, 2, 1},
    {"xboxlive_sponsor_for_user", F_unsupported_platform, 2, 1},
    {"xboxlive_show_account_picker", F_unsupported_platform, 2, 1},
    {"xboxlive_sprite_add_from_gamerpicture", F_unsupported_platform, 4, 1},
    {"xboxlive_show_profile_card_for_user", F_unsupported_platform, 2, 1},
    {"xboxlive_generate_player_session_id", F_unsupported_platform, 0, 1},
    {"xboxlive_read_player_leaderboard", F_unsupported_platform, 4, 1},
    {"xboxlive_set_savedata_user", F_unsupported_platform, 1, 1},
    {"xboxlive_get_savedata_user", F_unsupported_platform, 0, 1},
    {"xboxlive_get_file_error", F_unsupported_platform, 0, 1},
    {"uwp_was_terminated", F_unsupported_platform, 0, 1},
    {"uwp_is_suspending", F_unsupported_platform, 0, 1},
    {"uwp_is_constrained", F_unsupported_platform, 0, 1},
    {"uwp_suspend", F_unsupported_platform, 0, 1},
    {"uwp_show_help", F_unsupported_platform, 1, 1},
    {"uwp_check_privilege", F_unsupported_platform, 3, 1},
    {"xboxlive_fire_event", F_unsupported_platform, -1, 1},
    {"xboxlive_get_stats_for_user", F_unsupported_platform, -1, 1},
    {"xboxlive_stats_setup", F_unsupported_platform, 2, 1},
    {"xboxlive_set_rich_presence", F_unsupported_platform, 3, 1},
    {"xboxlive_matchmaking_create", F_unsupported_platform, 4, 1},
    {"xboxlive_matchmaking_find", F_unsupported_platform, 3, 1},
    {"xboxlive_matchmaking_start", F_unsupported_platform, 1, 1},
    {"xboxlive_matchmaking_stop", F_unsupported_platform, 1, 1},
    {"xboxlive_matchmaking_session_get_users", F_unsupported_platform, 1, 1},
    {"xboxlive_matchmaking_session_leave", F_unsupported_platform, 1, 1},
    {"xboxlive_matchmaking_send_invites", F_unsupported_platform, 3, 1},
    {"xboxlive_matchmaking_set_joinable_session", F_unsupported_platform, 2, 1},
    {"xboxlive_matchmaking_join_invite", F_unsupported_platform, 4, 1},
    {"xboxlive_chat_add_user_to_channel", F_unsupported_platform, 2, 1},
    {"xboxlive_chat_remove_user_from_channel", F_unsupported_platform, 2, 1},
    {"xboxlive_chat_set_muted", F_unsupported_platform, 2, 1},
    {"xboxlive_set_service_configuration_id", F_unsupported_platform, 1, 1},
    {"psn_get_leaderboard_score_range", F_unsupported_platform, 4, 1},
    {"psn_default_user_name", F_unsupported_platform, 0, 1},
    {"psn_name_for_pad", F_unsupported_platform, 1, 1},
    {"psn_unlock_trophy", F_unsupported_platform, 2, 1},
    {"psn_init_np_libs", F_unsupported_platform, 3, 1},
    {"psn_exit_np_libs", F_unsupported_platform, 0, 1},
    {"psn_get_leaderboard_score", F_unsupported_platform, 2, 1},
    {"psn_post_leaderboard_score", F_unsupported_platform, 3, 1},
    {"psn_post_leaderboard_score_comment", F_unsupported_platform, 4, 1},
    {"psn_check_np_availability", F_unsupported_platform, 2, 1},
    {"psn_tick_error_dialog", F_unsupported_platform, 0, 1},
    {"psn_get_friends_scores", F_unsupported_platform, 4, 1},
    {"psn_name_for_user", F_unsupported_platform, 1, 1},
    {"psn_default_user", F_unsupported_platform, 0, 1},
    {"psn_user_for_pad", F_unsupported_platform, 1, 1},
    {"matchmaking_reset_create_params", F_unsupported_platform, 0, 1},
    {"matchmaking_add_create_param", F_unsupported_platform, 2, 1},
    {"matchmaking_session_create", F_unsupported_platform, 2, 1},
    {"matchmaking_session_get_users", F_unsupported_platform, 1, 1},
    {"matchmaking_session_get_owner", F_unsupported_platform, 1, 1},
    {"matchmaking_session_set_closed", F_unsupported_platform, 1, 1},
    {"matchmaking_session_set_open", F_unsupported_platform, 1, 1},
    {"matchmaking_reset_find_params", F_unsupported_platform, 0, 1},
    {"matchmaking_add_find_param", F_unsupported_platform, 3, 1},
    {"matchmaking_session_find", F_unsupported_platform, 0, 1},
    {"matchmaking_session_join", F_unsupported_platform, 1, 1},
    {"matchmaking_session_leave", F_unsupported_platform, 1, 1},
    {"matchmaking_session_update", F_unsupported_platform, 1, 1},
    {"matchmaking_start", F_unsupported_platform, 2, 1},
    {"matchmaking_stop", F_unsupported_platform, 0, 1},
    {"matchmaking_send_invites", F_unsupported_platform, 3, 1},
    {"matchmaking_tick_invites", F_unsupported_platform, 0, 1},
    {"matchmaking_join_invite", F_unsupported_platform, 1, 1},
    {"psn_np_commerce_dialog_open", F_unsupported_platform, 3, 1},
    {"psn_np_commerce_dialog_tick", F_unsupported_platform, 0, 1},
    {"psn_np_notify_plus_feature", F_unsupported_platform, 3, 1},
    {"psn_set_content_restriction", F_unsupported_platform, 1, 1},
    {"psn_load_modules", F_unsupported_platform, 0, 1},
    {"psn_get_avatar_url", F_unsupported_platform, 1, 1},
    {"psn_get_tus_data", F_unsupported_platform, 2, 1},
    {"psn_set_tus_data", F_unsupported_platform, 4, 1},
    {"psn_get_tus_variable", F_unsupported_platform, 2, 1},
    {"psn_set_tus_variable", F_unsupported_platform, 3, 1},
    {"psn_delete_tus_data", F_unsupported_platform, 2, 1},
    {"psn_content_restriction_add", F_unsupported_platform, 2, 1},
    {"psn_net_check", F_unsupported_platform, 1, 1},
    {"psn_setup_trophies", F_unsupported_platform, 0, 1},
    {"psn_tick", F_unsupported_platform, 0, 1},
    {"psn_init_trophy", F_unsupported_platform, 1, 1},
    {"psn_np_status", F_unsupported_platform, 1, 1},
    {"psn_show_error_dialog", F_unsupported_platform, 1, 1},
    {"psn_check_free_space", F_unsupported_platform, 2, 1},
    {"video_open", F_unsupported_platform, 1, 1},
    {"video_close", F_unsupported_platform, 0, 1},
    {"video_draw", F_unsupported_platform, 0, 1},
    {"video_set_volume", F_unsupported_platform, 1, 1},
};

// All rows print one console line and answer 0, including those that read like queries, such as
// win8_device_touchscreen_available.
constexpr BuiltinRow kWin8Rows[] = {
    {"win8_livetile_tile_notification", F_win8_not_supported, 4, 0},
    {"win8_livetile_tile_clear", F_win8_not_supported, 0, 0},
    {"win8_livetile_badge_notification", F_win8_not_supported, 1, 0},
    {"win8_livetile_badge_clear", F_win8_not_supported, 0, 0},
    {"win8_livetile_queue_enable", F_win8_not_supported, 1, 0},
    {"win8_appbar_enable", F_win8_not_supported, 1, 0},
    {"win8_appbar_add_element", F_win8_not_supported, 6, 0},
    {"win8_appbar_remove_element", F_win8_not_supported, 1, 0},
    {"win8_share_image", F_win8_not_supported, 3, 0},
    {"win8_share_screenshot", F_win8_not_supported, 2, 0},
    {"win8_share_file", F_win8_not_supported, 3, 0},
    {"win8_share_url", F_win8_not_supported, 3, 0},
    {"win8_share_text", F_win8_not_supported, 3, 0},
    {"win8_settingscharm_add_entry", F_win8_not_supported, 2, 0},
    {"win8_settingscharm_add_html_entry", F_win8_not_supported, 3, 0},
    {"win8_settingscharm_add_xaml_entry", F_win8_not_supported, 4, 0},
    {"win8_settingscharm_set_xaml_property", F_win8_not_supported, 4, 0},
    {"win8_settingscharm_get_xaml_property", F_win8_not_supported, 3, 0},
    {"win8_settingscharm_remove_entry", F_win8_not_supported, 1, 0},
    {"win8_search_enable", F_win8_not_supported, 1, 0},
    {"win8_search_disable", F_win8_not_supported, 0, 0},
    {"win8_search_add_suggestions", F_win8_not_supported, 1, 0},
    {"win8_device_touchscreen_available", F_win8_not_supported, 0, 0},
    {"win8_secondarytile_pin", F_win8_not_supported, 8, 0},
    {"win8_secondarytile_delete", F_win8_not_supported, 1, 0},
    {"win8_secondarytile_badge_notification", F_win8_not_supported, 2, 0},
    {"win8_livetile_notification_begin", F_win8_not_supported, 1, 0},
    {"win8_livetile_notification_secondary_begin", F_win8_not_supported, 2, 0},
    {"win8_livetile_notification_expiry", F_win8_not_supported, 1, 0},
    {"win8_livetile_notification_tag", F_win8_not_supported, 1, 0},
    {"win8_livetile_notification_text_add", F_win8_not_supported, 1, 0},
    {"win8_livetile_notification_image_add", F_win8_not_supported, 1, 0},
    {"win8_livetile_notification_end", F_win8_not_supported, 0, 0},
};

// The registration rows of the phone tiles, one per entry of kPhoneTiles in its order.
template <size_t... I>
constexpr std::array<BuiltinRow, sizeof...(I)> PhoneTileRows(std::index_sequence<I...>) {
    // The pack expands to one row per index at compile time: I = 0 gives {"winphone_tile_title",
    // F_phone_tile<0>, 1, 0}, and so on for all twelve. Name and routine come from the same I, so
    // they cannot drift apart.
    return {BuiltinRow{kPhoneTiles[I].name, F_phone_tile<int(I)>, 1, 0}...};
}

}  // namespace

void Services_AddCloudFunctions() {
    // The two saves are marked CHECKS_ITS_COUNT and test for two arguments themselves in
    // CloudArgumentsFit; the mark and that test belong together. cloud_synchronise has no test of
    // its own and goes without the mark.
    static constexpr BuiltinRow kRows[] = {
        {"cloud_file_save", F_cloud_file_save, 2, 1, false, false, CHECKS_ITS_COUNT},
        {"cloud_string_save", F_cloud_string_save, 2, 1, false, false, CHECKS_ITS_COUNT},
        {"cloud_synchronise", F_cloud_synchronise, 0, 1},
    };
    Function_AddTable(kRows);
}

void Services_AddAdvertisingFunctions() {
    // Old and new names may share a routine and yet differ in count, as Quib_DisableAds (0) and
    // ads_disable (1) do. Check every row of a routine before it is made to read more arguments.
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
        {"clickable_add", F_stub_nothing, 6, 0},
        {"clickable_add_ext", F_stub_nothing, 8, 0},
        {"clickable_change", F_stub_nothing, 4, 0},
        {"clickable_change_ext", F_stub_nothing, 5, 0},
        {"clickable_delete", F_stub_nothing, 1, 0},
        {"clickable_exists", F_stub_nothing, 1, 0},
        {"clickable_set_style", F_stub_nothing, 2, 0},
        {"shop_leave_rating", F_shop_leave_rating, 4, 0},
    };
    Function_AddTable(kRows);
}

void Services_AddOnlineServiceFunctions() {
    // The table is two runs of ten in the same order: each Quib_OF name has its newer name ten
    // rows further down, with the same routine and count. A change to one row should be made to
    // its partner as well.
    static constexpr BuiltinRow kRows[] = {
        {"Quib_OF_StartDashboard", F_stub_nothing, 0, 0},
        {"Quib_OF_AddAchievement", F_of_two_strings, 2, 0},
        TakesArguments(2, 3, {"Quib_OF_AddLeaderboard", F_of_add_leaderboard, 3, 0}),
        {"Quib_OF_SendChallenge", F_of_three_strings, 3, 0},
        {"Quib_OF_SendInvite", F_of_one_string, 1, 0},
        {"Quib_OF_SendSocial", F_of_three_strings, 3, 0},
        {"Quib_OF_SetURL", F_of_one_string, 1, 0},
        {"Quib_OF_AcceptChallenge", F_of_accept_challenge, 0, 0},
        {"Quib_OF_IsOnline", F_stub_real_zero, 0, 0},
        {"Quib_OF_SendChallengeResult", F_of_send_result, 2, 0},
        {"openfeint_start", F_stub_nothing, 0, 0},
        {"achievement_map_achievement", F_of_two_strings, 2, 0},
        TakesArguments(2, 3, {"achievement_map_leaderboard", F_of_add_leaderboard, 3, 0}),
        {"openfeint_send_challenge", F_of_three_strings, 3, 0},
        {"openfeint_send_invite", F_of_one_string, 1, 0},
        {"openfeint_send_social", F_of_three_strings, 3, 0},
        {"openfeint_set_url", F_of_one_string, 1, 0},
        {"openfeint_accept_challenge", F_of_accept_challenge, 0, 0},
        {"achievement_login_status", F_stub_real_zero, 0, 0},
        {"openfeint_send_result", F_of_send_result, 2, 0},
    };
    Function_AddTable(kRows);
}

void Services_AddSocialFunctions() {
    // Requests and permission checks alike answer 0 here, while the user id and the access token
    // are empty texts, so scripts get the kind of value they expect to handle.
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
    // The -1 leaves the count of analytics_event_ext open, which its name and pairs layout needs;
    // the plain event takes the name only.
    static constexpr BuiltinRow kRows[] = {
        {"analytics_event", F_analytics_event, 1, 0},
        {"analytics_event_ext", F_analytics_event_ext, -1, 0},
    };
    Function_AddTable(kRows);
}

void Services_AddPhoneTileFunctions() {
    // The index sequence is as long as kPhoneTiles, so the generated rows follow the table's size
    // by themselves. They are added before the hand-written rows, which keeps the registration
    // order fixed.
    static constexpr auto kTileRows = PhoneTileRows(std::make_index_sequence<std::size(kPhoneTiles)>());
    Function_AddTable(kTileRows);
    // These tiles do not fit the one-string pattern of kPhoneTiles. Both spellings of the
    // background colour name are registered and share one routine.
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
    // All five gravemaker names answer an empty text, also the two that ask a yes or no question,
    // so a script gets a string there and not a 0.
    static constexpr BuiltinRow kRows[] = {
        {"gravemakerLogin", F_stub_empty_text, 2, 0},
        {"gravemakerSave", F_stub_empty_text, 2, 0},
        {"gravemakerLoad", F_stub_empty_text, 1, 0},
        {"gravemakerIsLoggedIn", F_stub_empty_text, 0, 0},
        {"gravemakerIsLoaded", F_stub_empty_text, 0, 0},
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

void Services_AddConsoleFunctions() { Function_AddTable(kConsoleRows); }

// Not part of the run in InitQuibFunctions: the tablet names are registered only when this is
// called on its own.
void InitWin8Functions() { Function_AddTable(kWin8Rows); }

void InitPushFunctions() {
    dbg_csol->Output("InitPushFunctions...");
    // Sending prints a notice and answers 0, whereas the other three answer -1 in silence through
    // unsupported_platform.
    static constexpr BuiltinRow kRows[] = {
        {"push_local_notification", F_push_local_notification, 4, 0},
        {"push_get_first_local_notification", F_unsupported_platform, 1, 0},
        {"push_get_next_local_notification", F_unsupported_platform, 1, 0},
        {"push_cancel_local_notification", F_unsupported_platform, 1, 0},
    };
    Function_AddTable(kRows);
}

// Empty because the push built-ins above queue nothing: there is never an event of theirs to
// deliver.
void Push_ProcessAsync() {}

// Builds the event map for a finished cloud request, stores its index in mapIndex and returns the
// event number. Both pointers are used without a test and must not be null. The data may hold two
// texts one after the other, each ended by a zero byte; the result code decides which map keys
// they go to.
int32_t Cloud_ResultToMap(HTTP_REQ_CONTEXT* request, void*, int32_t* mapIndex) {
    // A copy ending in two zero bytes holds one or two texts, whatever the
    // data held; the length is checked against the block.
    const int32_t length = request->data != nullptr ? std::max(0, std::min(request->dataLength, request->dataSize)) : 0;
    // Two spare zeros, not one: the first ends an unterminated text and the second is an empty
    // second text. For 3 bytes "abc" the copy has 5, first ends at index 3 and second points at
    // index 4, still inside.
    std::vector<char> copy(static_cast<size_t>(length) + 2, '\0');
    // Skipped for an empty answer, where data may be null; both texts are then empty strings
    // inside the zeroed copy.
    if (length > 0) std::memcpy(copy.data(), request->data, static_cast<size_t>(length));
    const char* first = copy.data();
    // The second text begins just after the first one's zero byte: for "ok", a zero and "data" (7
    // bytes) it starts at index 3. These pointers lead into the local copy and end with this
    // function.
    const char* second = first + std::strlen(first) + 1;
    // The record's own state drives its delivery; the cloud's answer (below
    // 0 an error, 0 done, above 0 a result) is its result code.
    const int32_t status = request->resultCode;
    // Below 0 the first text is the error, and description and result stay null.
    const char* error = status < 0 ? first : nullptr;
    const char* description = status == 0 ? first : nullptr;
    // At 0 the data is a description followed by the result, so the result is the second text.
    // Above 0 there is no description and the first text is the result itself; below 0 there is
    // none.
    const char* resultText = status == 0 ? second : status > 0 ? first : nullptr;
    *mapIndex = CreateDsMap(5, "id", double(request->id), nullptr, "errorString", 0.0, error, "resultString", 0.0,
                            resultText, "status", double(status), nullptr, "description", 0.0, description);
    return 67;
}
