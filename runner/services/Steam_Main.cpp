#include "services/Steam_Main.h"

#include <cstdint>
#include <iterator>
#include <utility>

#include "core/Function.h"

namespace {

bool g_bSteamInitialised = false;

// What a Steam built-in answers while Steam is off.
enum class SteamOff { Zero, MinusOne, EmptyText, Int64MinusOne, Nothing };

struct SteamBuiltin {
    const char* name;
    int32_t argumentCount;
    SteamOff off;
};

const SteamBuiltin kSteamBuiltins[] = {
    {"steam_activate_overlay", 1, SteamOff::MinusOne},
    {"steam_is_overlay_enabled", 0, SteamOff::MinusOne},
    {"steam_is_overlay_activated", 0, SteamOff::MinusOne},
    {"steam_get_persona_name", 0, SteamOff::EmptyText},
    {"steam_initialised", 0, SteamOff::Zero},
    {"steam_is_cloud_enabled_for_app", 0, SteamOff::MinusOne},
    {"steam_is_cloud_enabled_for_account", 0, SteamOff::MinusOne},
    {"steam_file_persisted", 1, SteamOff::MinusOne},
    {"steam_get_quota_total", 0, SteamOff::MinusOne},
    {"steam_get_quota_free", 0, SteamOff::MinusOne},
    {"steam_file_write", 3, SteamOff::MinusOne},
    {"steam_file_write_file", 2, SteamOff::MinusOne},
    {"steam_file_read", 1, SteamOff::EmptyText},
    {"steam_file_delete", 1, SteamOff::MinusOne},
    {"steam_file_exists", 1, SteamOff::MinusOne},
    {"steam_file_size", 1, SteamOff::MinusOne},
    {"steam_file_share", 1, SteamOff::MinusOne},
    {"steam_publish_workshop_file", 4, SteamOff::MinusOne},
    {"steam_is_screenshot_requested", 0, SteamOff::MinusOne},
    {"steam_send_screenshot", 3, SteamOff::MinusOne},
    {"steam_is_user_logged_on", 0, SteamOff::MinusOne},
    {"steam_get_user_steam_id", 0, SteamOff::Int64MinusOne},
    {"steam_current_game_language", 1, SteamOff::EmptyText},
    {"steam_available_languages", 1, SteamOff::EmptyText},
    {"steam_activate_overlay_browser", 1, SteamOff::Zero},
    {"steam_activate_overlay_user", 2, SteamOff::Zero},
    {"steam_activate_overlay_store", 1, SteamOff::Zero},
    {"steam_get_user_persona_name", 1, SteamOff::Zero},
    {"steam_set_achievement", 1, SteamOff::MinusOne},
    {"steam_get_achievement", 1, SteamOff::MinusOne},
    {"steam_clear_achievement", 1, SteamOff::MinusOne},
    {"steam_set_stat_int", 2, SteamOff::MinusOne},
    {"steam_set_stat_float", 2, SteamOff::MinusOne},
    {"steam_set_stat_avg_rate", 3, SteamOff::MinusOne},
    {"steam_get_stat_int", 1, SteamOff::MinusOne},
    {"steam_get_stat_float", 1, SteamOff::MinusOne},
    {"steam_get_stat_avg_rate", 1, SteamOff::MinusOne},
    {"steam_reset_all_stats", 0, SteamOff::Nothing},
    {"steam_reset_all_stats_achievements", 0, SteamOff::Nothing},
    {"steam_stats_ready", 0, SteamOff::MinusOne},
    {"steam_create_leaderboard", 3, SteamOff::MinusOne},
    {"steam_upload_score", 2, SteamOff::MinusOne},
    {"steam_download_scores_around_user", 3, SteamOff::MinusOne},
    {"steam_download_scores", 3, SteamOff::MinusOne},
    {"steam_download_friends_scores", 1, SteamOff::MinusOne},
    {"steam_upload_score_buffer", 3, SteamOff::MinusOne},
    {"steam_upload_score_ext", 3, SteamOff::MinusOne},
    {"steam_upload_score_buffer_ext", 4, SteamOff::MinusOne},
    {"steam_get_app_id", 0, SteamOff::MinusOne},
    {"steam_get_user_account_id", 0, SteamOff::MinusOne},
    {"steam_ugc_download", 2, SteamOff::MinusOne},
    {"steam_ugc_create_item", 2, SteamOff::MinusOne},
    {"steam_ugc_start_item_update", 2, SteamOff::Nothing},
    {"steam_ugc_set_item_title", 2, SteamOff::MinusOne},
    {"steam_ugc_set_item_description", 2, SteamOff::MinusOne},
    {"steam_ugc_set_item_visibility", 2, SteamOff::MinusOne},
    {"steam_ugc_set_item_tags", 2, SteamOff::MinusOne},
    {"steam_ugc_set_item_content", 2, SteamOff::MinusOne},
    {"steam_ugc_set_item_preview", 2, SteamOff::MinusOne},
    {"steam_ugc_submit_item_update", 2, SteamOff::MinusOne},
    {"steam_ugc_get_item_update_progress", 2, SteamOff::MinusOne},
    {"steam_ugc_subscribe_item", 1, SteamOff::MinusOne},
    {"steam_ugc_unsubscribe_item", 1, SteamOff::MinusOne},
    {"steam_ugc_num_subscribed_items", 0, SteamOff::MinusOne},
    {"steam_ugc_get_subscribed_items", 1, SteamOff::MinusOne},
    {"steam_ugc_get_item_install_info", 2, SteamOff::MinusOne},
    {"steam_ugc_get_item_update_info", 2, SteamOff::MinusOne},
    {"steam_ugc_request_item_details", 2, SteamOff::MinusOne},
    {"steam_ugc_create_query_user", 4, SteamOff::Int64MinusOne},
    {"steam_ugc_create_query_user_ex", 7, SteamOff::Int64MinusOne},
    {"steam_ugc_create_query_all", 3, SteamOff::Int64MinusOne},
    {"steam_ugc_create_query_all_ex", 5, SteamOff::Int64MinusOne},
    {"steam_ugc_query_set_cloud_filename_filter", 2, SteamOff::MinusOne},
    {"steam_ugc_query_set_match_any_tag", 2, SteamOff::MinusOne},
    {"steam_ugc_query_set_search_text", 2, SteamOff::MinusOne},
    {"steam_ugc_query_set_ranked_by_trend_days", 2, SteamOff::MinusOne},
    {"steam_ugc_query_add_required_tag", 2, SteamOff::MinusOne},
    {"steam_ugc_query_add_excluded_tag", 2, SteamOff::MinusOne},
    {"steam_ugc_query_set_return_long_description", 2, SteamOff::MinusOne},
    {"steam_ugc_query_set_return_total_only", 2, SteamOff::MinusOne},
    {"steam_ugc_query_set_allow_cached_response", 2, SteamOff::MinusOne},
    {"steam_ugc_send_query", 1, SteamOff::MinusOne},
};

void SteamAnswerOff(TypedValue& result, SteamOff off) {
    switch (off) {
        case SteamOff::Zero: Builtin_SetReal(result, 0); break;
        case SteamOff::MinusOne: Builtin_SetReal(result, -1); break;
        case SteamOff::EmptyText: TypedValue_SetString(result, ""); break;
        case SteamOff::Int64MinusOne: result = TypedValue_FromInt64(-1); break;
        case SteamOff::Nothing: break;
    }
}

template <size_t Index>
void F_steam_builtin(TypedValue& result, CInstance*, CInstance*, int, TypedValue*) {
    SteamAnswerOff(result, kSteamBuiltins[Index].off);
}

template <size_t... I>
void AddSteamBuiltins(std::index_sequence<I...>) {
    (Function_Add(kSteamBuiltins[I].name, F_steam_builtin<I>, kSteamBuiltins[I].argumentCount, 0), ...);
}

}  // namespace

bool SteamIsInitialised() { return g_bSteamInitialised; }

void Steam_Init() {}

void Steam_Poll() {
    if (!g_bSteamInitialised) return;
}

void Steam_Shutdown() {
    if (!g_bSteamInitialised) return;
    g_bSteamInitialised = false;
}

void InitSteamFunctions() {
    Steam_Init();
    AddSteamBuiltins(std::make_index_sequence<std::size(kSteamBuiltins)>());
}
