// Every built-in of a service this platform lacks is registered with its
// argument count and flag and answers its fixed value; with the app id 0 every
// Steam built-in answers its value for Steam being off and reads no argument.
#include <fstream>
#include <iterator>

#include "ServicesFixture.h"
#include "data/Async_Request.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include <cstring>

namespace {

// A row holds no expected answer, because the rows of one table share a single answer that the
// first test's loop checks; only the count differs from row to row.
struct Registered {
    const char* name;
    // Compared exactly with the count that Function_GetInfo hands back. The -1 of rows such as
    // xboxone_fire_event is therefore an expected value like the others: the built-in must be
    // registered with -1, and the row does not accept other counts.
    int32_t argumentCount;
};

// Names registered with flag 1 that answer the real -1 and print nothing. A new row also needs the
// size check in the first test raised. Near twins may differ in count, so check a row before
// copying it across prefixes: xboxone_chat_set_muted takes 1 argument, xboxlive_chat_set_muted
// takes 2.
const Registered kConsole[] = {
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

// Unlike the names in kConsole these are registered with flag 0, answer the real 0 and print one
// line per call, which is why they need a table of their own.
const Registered kWin8[] = {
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

// The answers a Steam built-in can give while Steam is off. MinusOne and Int64MinusOne are the
// same number but not the same kind: the first must be a VALUE_REAL, the second a VALUE_INT64.
// Nothing means the result is left VALUE_UNDEFINED.
enum class Off { Zero, MinusOne, EmptyText, Int64MinusOne, Nothing };
struct SteamRow {
    const char* name;
    int32_t argumentCount;
    // Picks the branch of the switch in the Steam test. A new enumerator needs a branch there as
    // well, or its rows would have their registration checked but not their answer.
    Off off;
};
// The off value follows no pattern in the names, so it has to be listed row by row:
// steam_get_persona_name answers an empty text but steam_get_user_persona_name a real 0, and
// steam_activate_overlay answers -1 but steam_activate_overlay_user 0. The row count is repeated
// in the Steam test.
const SteamRow kSteam[] = {
    {"steam_activate_overlay", 1, Off::MinusOne},
    {"steam_is_overlay_enabled", 0, Off::MinusOne},
    {"steam_is_overlay_activated", 0, Off::MinusOne},
    {"steam_get_persona_name", 0, Off::EmptyText},
    {"steam_initialised", 0, Off::Zero},
    {"steam_is_cloud_enabled_for_app", 0, Off::MinusOne},
    {"steam_is_cloud_enabled_for_account", 0, Off::MinusOne},
    {"steam_file_persisted", 1, Off::MinusOne},
    {"steam_get_quota_total", 0, Off::MinusOne},
    {"steam_get_quota_free", 0, Off::MinusOne},
    {"steam_file_write", 3, Off::MinusOne},
    {"steam_file_write_file", 2, Off::MinusOne},
    {"steam_file_read", 1, Off::EmptyText},
    {"steam_file_delete", 1, Off::MinusOne},
    {"steam_file_exists", 1, Off::MinusOne},
    {"steam_file_size", 1, Off::MinusOne},
    {"steam_file_share", 1, Off::MinusOne},
    {"steam_publish_workshop_file", 4, Off::MinusOne},
    {"steam_is_screenshot_requested", 0, Off::MinusOne},
    {"steam_send_screenshot", 3, Off::MinusOne},
    {"steam_is_user_logged_on", 0, Off::MinusOne},
    {"steam_get_user_steam_id", 0, Off::Int64MinusOne},
    {"steam_current_game_language", 1, Off::EmptyText},
    {"steam_available_languages", 1, Off::EmptyText},
    {"steam_activate_overlay_browser", 1, Off::Zero},
    {"steam_activate_overlay_user", 2, Off::Zero},
    {"steam_activate_overlay_store", 1, Off::Zero},
    {"steam_get_user_persona_name", 1, Off::Zero},
    {"steam_set_achievement", 1, Off::MinusOne},
    {"steam_get_achievement", 1, Off::MinusOne},
    {"steam_clear_achievement", 1, Off::MinusOne},
    {"steam_set_stat_int", 2, Off::MinusOne},
    {"steam_set_stat_float", 2, Off::MinusOne},
    {"steam_set_stat_avg_rate", 3, Off::MinusOne},
    {"steam_get_stat_int", 1, Off::MinusOne},
    {"steam_get_stat_float", 1, Off::MinusOne},
    {"steam_get_stat_avg_rate", 1, Off::MinusOne},
    {"steam_reset_all_stats", 0, Off::Nothing},
    {"steam_reset_all_stats_achievements", 0, Off::Nothing},
    {"steam_stats_ready", 0, Off::MinusOne},
    {"steam_create_leaderboard", 3, Off::MinusOne},
    {"steam_upload_score", 2, Off::MinusOne},
    {"steam_download_scores_around_user", 3, Off::MinusOne},
    {"steam_download_scores", 3, Off::MinusOne},
    {"steam_download_friends_scores", 1, Off::MinusOne},
    {"steam_upload_score_buffer", 3, Off::MinusOne},
    {"steam_upload_score_ext", 3, Off::MinusOne},
    {"steam_upload_score_buffer_ext", 4, Off::MinusOne},
    {"steam_get_app_id", 0, Off::MinusOne},
    {"steam_get_user_account_id", 0, Off::MinusOne},
    {"steam_ugc_download", 2, Off::MinusOne},
    {"steam_ugc_create_item", 2, Off::MinusOne},
    {"steam_ugc_start_item_update", 2, Off::Nothing},
    {"steam_ugc_set_item_title", 2, Off::MinusOne},
    {"steam_ugc_set_item_description", 2, Off::MinusOne},
    {"steam_ugc_set_item_visibility", 2, Off::MinusOne},
    {"steam_ugc_set_item_tags", 2, Off::MinusOne},
    {"steam_ugc_set_item_content", 2, Off::MinusOne},
    {"steam_ugc_set_item_preview", 2, Off::MinusOne},
    {"steam_ugc_submit_item_update", 2, Off::MinusOne},
    {"steam_ugc_get_item_update_progress", 2, Off::MinusOne},
    {"steam_ugc_subscribe_item", 1, Off::MinusOne},
    {"steam_ugc_unsubscribe_item", 1, Off::MinusOne},
    {"steam_ugc_num_subscribed_items", 0, Off::MinusOne},
    {"steam_ugc_get_subscribed_items", 1, Off::MinusOne},
    {"steam_ugc_get_item_install_info", 2, Off::MinusOne},
    {"steam_ugc_get_item_update_info", 2, Off::MinusOne},
    {"steam_ugc_request_item_details", 2, Off::MinusOne},
    {"steam_ugc_create_query_user", 4, Off::Int64MinusOne},
    {"steam_ugc_create_query_user_ex", 7, Off::Int64MinusOne},
    {"steam_ugc_create_query_all", 3, Off::Int64MinusOne},
    {"steam_ugc_create_query_all_ex", 5, Off::Int64MinusOne},
    {"steam_ugc_query_set_cloud_filename_filter", 2, Off::MinusOne},
    {"steam_ugc_query_set_match_any_tag", 2, Off::MinusOne},
    {"steam_ugc_query_set_search_text", 2, Off::MinusOne},
    {"steam_ugc_query_set_ranked_by_trend_days", 2, Off::MinusOne},
    {"steam_ugc_query_add_required_tag", 2, Off::MinusOne},
    {"steam_ugc_query_add_excluded_tag", 2, Off::MinusOne},
    {"steam_ugc_query_set_return_long_description", 2, Off::MinusOne},
    {"steam_ugc_query_set_return_total_only", 2, Off::MinusOne},
    {"steam_ugc_query_set_allow_cached_response", 2, Off::MinusOne},
    {"steam_ugc_send_query", 1, Off::MinusOne},
};

// Registers the built-ins before each test and adds a check of one registration. The tests rely on
// two habits of the inherited helpers: Console() gives the text printed since it was last read,
// while Reports() keeps its entries until a test clears them.
class StubTable : public ServicesTest {
protected:
    void SetUp() override {
        // The base fixture is set up before Register() runs, so that registration and the calls in
        // the tests work on a prepared state.
        ServicesTest::SetUp();
        Register();
    }
    // Looks the name up, then asks for the details by the id found, so both directions of the
    // function table are checked. A failed ASSERT leaves only this helper, not the test calling
    // it, so the loops go on to the next row; the name in the message tells which row failed.
    static void ExpectRegistered(const char* name, int32_t count, uint8_t flag) {
        int32_t id = -1;
        ASSERT_TRUE(Function_Find(name, &id)) << name;
        const char* found = nullptr;
        TBuiltinFunction function = nullptr;
        // The starting values match no row: counts in the tables run from -1 to 8 and flags are 0
        // or 1, so -2 and 9 make the comparisons below fail if Function_GetInfo leaves an output
        // untouched.
        int32_t argumentCount = -2;
        uint8_t registeredFlag = 9;
        Function_GetInfo(id, &found, &function, &argumentCount, &registeredFlag);
        // Shows that the id leads back to the same name. EXPECT_STREQ compares the characters, not
        // the pointers, and a null pointer fails the check instead of being read.
        EXPECT_STREQ(found, name);
        EXPECT_EQ(argumentCount, count) << name;
        EXPECT_EQ(registeredFlag, flag) << name;
    }
};

TEST_F(StubTable, ConsoleStoreAndVideoNamesAnswerMinusOneAndTabletNamesZeroWithTheirLine) {
    // The loop can only check rows that are there, so the fixed size catches a row dropped or
    // doubled by an edit. Change it together with the table.
    EXPECT_EQ(std::size(kConsole), 154u);
    for (const Registered& r : kConsole) {
        ExpectRegistered(r.name, r.argumentCount, 1);
        // The same text and number go to each row whatever its count, even to
        // xboxone_get_user_count with its 0, so the answer may not depend on the arguments.
        SvcValue v = Call(r.name, {SvcStr("x"), SvcNum(3)});
        // The kind is compared as well as the number, since a -1 of another kind would be a
        // different answer to a game.
        EXPECT_EQ(v.v.Kind(), VALUE_REAL) << r.name;
        EXPECT_EQ(v.v.real, -1) << r.name;
    }
    // Read once after the whole loop: an empty text here means that none of the calls above
    // printed anything. It also has to come before the next loop, whose first read expects a
    // single line.
    EXPECT_EQ(Console(), "");
    EXPECT_EQ(std::size(kWin8), 33u);
    for (const Registered& r : kWin8) {
        ExpectRegistered(r.name, r.argumentCount, 0);
        SvcValue v = Call(r.name);
        EXPECT_EQ(v.v.Kind(), VALUE_REAL) << r.name;
        EXPECT_EQ(v.v.real, 0) << r.name;
        // Read inside the loop, because each read takes the text away. The exact match shows that
        // one call prints the line once; read after the loop, the lines would have piled up.
        EXPECT_EQ(Console(), "Windows8 functionality not supported\n") << r.name;
    }
    // Covers both loops: a platform that lacks these services is not an error, so neither family
    // may leave a report.
    EXPECT_TRUE(Reports().empty());
}

TEST_F(StubTable, WithAppIdZeroEverySteamBuiltinAnswersItsOffValueWithoutReadingArguments) {
    EXPECT_EQ(std::size(kSteam), 82u);
    // The call below passes seven arguments, as many as the longest row takes
    // (steam_ugc_create_query_user_ex), alternating number and text. For steam_file_write, which
    // is registered with 3, the first three are 1, "a" and 2.
    for (const SteamRow& r : kSteam) {
        ExpectRegistered(r.name, r.argumentCount, 0);
        // Arguments of every wrong kind: none is read while Steam is off.
        SvcValue v = Call(r.name, {SvcNum(1), SvcStr("a"), SvcNum(2), SvcStr("b"), SvcNum(3), SvcStr("c"), SvcNum(4)});
        // There is no default branch, so an enumerator without a case runs no check on the answer.
        switch (r.off) {
            case Off::Zero: EXPECT_EQ(v.v.Kind(), VALUE_REAL) << r.name; EXPECT_EQ(v.v.real, 0) << r.name; break;
            case Off::MinusOne: EXPECT_EQ(v.v.Kind(), VALUE_REAL) << r.name; EXPECT_EQ(v.v.real, -1) << r.name; break;
            case Off::EmptyText: EXPECT_EQ(v.Text(), "") << r.name; break;
            // An int64 is read through i64, not real, so the kind decides which field the
            // comparison may use.
            case Off::Int64MinusOne: EXPECT_EQ(v.v.Kind(), VALUE_INT64) << r.name; EXPECT_EQ(v.v.i64, -1) << r.name; break;
            // Only the kind is compared, as an undefined result carries no number or text to look
            // at.
            case Off::Nothing: EXPECT_EQ(v.v.Kind(), VALUE_UNDEFINED) << r.name; break;
        }
    }
    // This is what backs the claim that arguments go unread: a built-in that checked their kinds,
    // as cloud_string_save does in a later test, would have left "Illegal argument type" here.
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(Console(), "");
}

// Works through the families in turn and settles the console and the reports after each group, so
// that a stray line or report shows up near the call that made it.
TEST_F(StubTable, ServiceFamiliesAnswerTheirFixedValuesAndReportMisuse) {
    EXPECT_EQ(Text("facebook_status"), "IDLE");
    EXPECT_EQ(Text("facebook_user_id"), "");
    EXPECT_EQ(Text("gravemakerLogin", {SvcNum(1), SvcNum(2)}), "");
    EXPECT_EQ(Text("extension_stubfunc_string"), "");
    EXPECT_EQ(Call("extension_stubfunc_real").v.real, 0);
    // Answers -1 where push_local_notification below answers 0, and prints nothing: the console
    // text compared after both calls holds only one line.
    EXPECT_EQ(Call("push_get_first_local_notification", {SvcNum(0)}).v.real, -1);
    EXPECT_EQ(Call("push_local_notification", {SvcNum(0), SvcNum(0), SvcStr("t"), SvcStr("d")}).v.real, 0);
    EXPECT_EQ(Console(), "Push notification functionality not supported on this platform\n");
    EXPECT_EQ(Text("Quib_OF_AcceptChallenge"), "");

    // Advertising slots run from 0 to 4.
    EXPECT_EQ(Call("ads_get_display_width", {SvcNum(4)}).v.real, 0);
    // Slot 4, the last valid one, has just been asked for. Checking for no reports here, before
    // slot 5 is tried, pins the limit between the two.
    EXPECT_TRUE(Reports().empty());
    // An illegal slot gives no number at all: the result stays undefined, unlike the 0 of a valid
    // slot, and the reason goes to the reports.
    EXPECT_EQ(Call("ads_get_display_height", {SvcNum(5)}).v.Kind(), VALUE_UNDEFINED);
    // An ASSERT, because the next line reads element 0, which an empty list does not have.
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0], "Illegal advertising slot number");
    // Without this the report about the slot would still be there at the next size check, which
    // would then find 2 instead of 1.
    Reports().clear();

    // Phone tiles: one string is the not-supported line, anything else the argument line.
    EXPECT_EQ(Call("winphone_tile_title", {SvcStr("t")}).v.real, 0);
    EXPECT_EQ(Console(), "Windows Phone functionality not supported on this platform\n");
    // A number instead of a text still answers 0 and only prints its line. It adds no report, as
    // the later check for a single report shows.
    EXPECT_EQ(Call("winphone_tile_title", {SvcNum(1)}).v.real, 0);
    EXPECT_EQ(Console(), "incorrect arguments to winphone_tile_title( title )\n");
    // The argument line is specific to the built-in: it names the function and its own parameter,
    // here filename where the title call has title.
    EXPECT_EQ(Call("winphone_tile_small_background_image", {SvcNum(1)}).v.real, 0);
    EXPECT_EQ(Console(), "incorrect arguments to winphone_tile_small_background_image( filename )\n");
    // Ten texts are one more than the nine file names the built-in takes, so the kinds are right
    // and only the number of arguments is wrong.
    std::vector<TypedValue> ten;
    for (int i = 0; i < 10; ++i) ten.push_back(SvcStr("f"));
    EXPECT_EQ(Call("winphone_tile_cycle_images", ten).v.real, 0);
    EXPECT_EQ(Console(), "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n");
    // Too many arguments give both a console line and a report, whereas a wrong kind in the calls
    // above gave the line alone.
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0], "Illegal argument count");
    Reports().clear();

    // Analytics pairs are a string and a number; an odd last argument is ignored.
    Call("analytics_event_ext", {SvcStr("e"), SvcStr("k"), SvcNum(1), SvcStr("odd")});
    // The call had the event name, the pair "k" and 1, and then "odd" with no partner. The
    // leftover text is dropped without a report.
    EXPECT_TRUE(Reports().empty());
    // Here the pair is "k" and "v": the second half is a text where a number is needed, so the
    // pair is malformed instead of merely incomplete.
    Call("analytics_event_ext", {SvcStr("e"), SvcStr("k"), SvcStr("v")});
    // The message is looked for in errors->text, not in Reports(), which the calls above are
    // checked against.
    EXPECT_STREQ(errors->text, "ERROR!!! :: malformed analytics parameter must be string, number pair\n");
}

TEST_F(StubTable, CloudSavesAnswerTheNextRequestIdWithoutTakingItAndRefuseMissingFiles) {
    // Asking for the next id does not use it up, so it can be read before the calls and compared
    // with their answers.
    const int32_t next = AsyncRequest_NextId();
    EXPECT_EQ(Call("cloud_string_save", {SvcStr("data"), SvcStr("d")}).v.real, next);
    EXPECT_EQ(Call("cloud_synchronise").v.real, next);
    // Still the same id after two calls that answered it, so neither of them created a request. A
    // game gets an id to wait for, but the counter has not moved.
    EXPECT_EQ(AsyncRequest_NextId(), next);
    { std::ofstream(program / "c.txt") << "abc"; }
    // The file was written inside braces, so its stream is closed and the bytes are on disk before
    // this call opens it. The bare name is found in the program folder.
    EXPECT_EQ(Call("cloud_file_save", {SvcStr("c.txt"), SvcStr("d")}).v.real, next);
    // A missing file answers 0 instead of the request id, and its error goes to the console only;
    // the list of reports at the end has no entry for it.
    EXPECT_EQ(Call("cloud_file_save", {SvcStr("none.txt"), SvcStr("d")}).v.real, 0);
    // Compared with all the text since the test began, so this also shows that the successful
    // saves before it printed nothing.
    EXPECT_EQ(Console(), "ERROR!!! :: Failed to open file: none.txt\n");
    EXPECT_EQ(Call("cloud_string_save", {SvcStr("only one")}).v.real, 0);
    EXPECT_EQ(Call("cloud_string_save", {SvcNum(1), SvcNum(2)}).v.real, 0);
    // The order is that of the two calls above: one argument instead of two is a wrong count, two
    // numbers are a wrong type. Both answered 0.
    EXPECT_EQ(Reports(), (std::vector<std::string>{"Illegal argument count", "Illegal argument type"}));
}

// Feeds Cloud_ResultToMap with requests built by hand, so no service or network is involved. A
// status of -1 makes the data the error, 0 splits it at the zero byte into description and result,
// and 2 makes all of it the result.
TEST_F(StubTable, CloudResultsBecomeMapsByTheirStatusAndReadNoFurtherThanTheirData) {
    struct Case {
        int32_t status;
        // A std::string with an explicit length, since a zero byte is part of the data.
        // "desc\0res" is 8 bytes: 4 for the description, the zero byte, and 3 for the result, with
        // no zero byte behind them.
        std::string data;
        // In this and the next two fields nullptr means that the key must hold the real 0. An
        // empty text is a different expectation: status 0 with no data gives "" for both result
        // and description, but 0 for the error.
        const char* error;
        const char* result;
        const char* description;
    } cases[] = {{-1, std::string("failed\0", 7), "failed", nullptr, nullptr},
                 {0, std::string("desc\0res", 8), nullptr, "res", "desc"},
                 {2, "abc", nullptr, "abc", nullptr},  // no zero byte in the data at all
                 {0, "", nullptr, "", ""}};
    for (const Case& c : cases) {
        // The size passed is one more than the data, so the case with empty data still asks for 1
        // and not 0.
        HTTP_REQ_CONTEXT request("cloud", int32_t(c.data.size()) + 1, Cloud_ResultToMap, nullptr, nullptr, false);
        // The request is a local of the loop body, so it is taken off the list of requests at
        // once; otherwise the list could go on pointing at it after the turn ends.
        AsyncRequest_Unlink(&request);
        // Copied by length, because a string copy would stop at the zero byte and lose "res".
        std::memcpy(request.data, c.data.data(), c.data.size());
        // The exact number of bytes, without the spare one. For "abc" it is 3, and the converter
        // has to end the text there by this length, as the data holds no zero byte.
        request.dataLength = int32_t(c.data.size());
        request.resultCode = c.status;
        // Starts as no valid map index, so a converter that fails to store its map is caught by
        // the null check below.
        int32_t map = -1;
        EXPECT_EQ(Cloud_ResultToMap(&request, nullptr, &map), 67);
        CDS_Map* m = DS_GetMap(map);
        ASSERT_NE(m, nullptr);
        auto text = [&](const char* key) -> std::string {
            TypedValue k = TypedValue_Undefined();
            TypedValue_SetString(k, key);
            CDS_MapEntry* e = m->Find(k);
            // The key is needed only for the lookup. Freeing it here, before the first return,
            // covers the early returns as well.
            TypedValue_Free(k);
            if (e == nullptr) return "<none>";
            if (e->value.Kind() == VALUE_REAL) return e->value.real == 0 ? "<zero>" : "<number>";
            return TypedValue_GetText(e->value) ? TypedValue_GetText(e->value) : "";
        };
        // A null expectation is turned into <zero>, the marker the lambda gives for a real 0, so a
        // missing key fails the check instead of passing as empty.
        EXPECT_EQ(text("errorString"), c.error ? c.error : "<zero>");
        EXPECT_EQ(text("resultString"), c.result ? c.result : "<zero>");
        EXPECT_EQ(text("description"), c.description ? c.description : "<zero>");
        // The three keys above are in the map whatever the status, with 0 where they do not apply,
        // so the size is the same in each case. It also counts two entries that are not looked at
        // here.
        EXPECT_EQ(m->Size(), 5);
        // The converter makes a new map for each case and leaves it to the caller, so it is
        // destroyed here to keep it from staying in the shared table for later tests.
        DS_DestroyMap(map);
    }
}

}  // namespace
