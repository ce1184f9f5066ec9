// What the Steam services share inside the layer: the interfaces the client
// gave, the handler binding, and the on-answers of the built-ins.
#pragma once

#include <cstdint>
#include <string>

#include "core/Function.h"
#include "services/Steam_Api.h"

// The interface of a slot, or null when the client did not give it. A
// service asks for its interface on every use and never calls a null one.
void* Steam_Interface(int32_t slot);
template <class Api>
const Api* Steam_Api(int32_t slot) { return static_cast<const Api*>(Steam_Interface(slot)); }

// A handler made for one request: it frees itself once its result has run,
// and the ones still waiting at shut-down are unbound and freed there.
struct SteamRequest : SteamHandler {
    SteamRequest();
    virtual ~SteamRequest();
    SteamRequest(const SteamRequest&) = delete;
    SteamRequest& operator=(const SteamRequest&) = delete;
    uint64_t call = 0;  // the call it is bound to, 0 before
};

// Registers a handler for a callback kind, or binds it to one call's result
// (a zero call is not bound); unregistering forgets it.
void Steam_RegisterCallback(SteamHandler* handler, SteamReport kind);
void Steam_UnregisterCallback(SteamHandler* handler);
bool Steam_BindCallResult(SteamHandler* handler, uint64_t call);
bool Steam_BindRequest(SteamRequest* request, uint64_t call);
void Steam_UnbindCallResult(SteamHandler* handler, uint64_t call);

// This app's id from the utilities interface (0 without one), and whether a
// report's game id names it (the id in the low 32 bits, the high ones 0).
uint32_t Steam_AppId();
bool Steam_IsThisGame(uint64_t gameId);
bool Steam_LoggedOn();

// The other event the Steam services' results arrive as.
constexpr int32_t kSteamAsyncEvent = 69;

// Takes a new id from the shared counter of asynchronous requests.
int32_t Steam_NextRequestId();

// A Workshop or cloud name made safe: split into whole components at "/" and
// "\\", "." and empty components dropped; refused (false) when empty, absolute
// or holding a ".." component, wherever it would lead, as the save-area
// mapping refuses them.
bool Steam_NormaliseName(const char* name, std::string& out);

// Backslash before every double quote and backslash, and control characters
// written as \u escapes, so that outside text keeps the JSON valid.
std::string SteamJsonEscape(const char* text);

// Services, started by the start-up in this order and stopped in it too.
void Steam_UserStats_Init();
void Steam_UserStats_Shutdown();
void Steam_UserStats_Store();
void Steam_RemoteStorage_Init();
void Steam_RemoteStorage_Shutdown();
void Steam_Screenshots_Init();
void Steam_Screenshots_Shutdown();
void Steam_Friends_Init();
void Steam_Friends_Shutdown();
void Steam_UGC_Init();
void Steam_UGC_Shutdown();

// The built-ins' answers once Steam is on.
#define STEAM_ON(name) \
    void F_on_##name([[maybe_unused]] TypedValue& result, CInstance*, CInstance*, int, [[maybe_unused]] TypedValue* args)
STEAM_ON(steam_set_achievement);
STEAM_ON(steam_get_achievement);
STEAM_ON(steam_clear_achievement);
STEAM_ON(steam_set_stat_int);
STEAM_ON(steam_set_stat_float);
STEAM_ON(steam_set_stat_avg_rate);
STEAM_ON(steam_get_stat_int);
STEAM_ON(steam_get_stat_float);
STEAM_ON(steam_get_stat_avg_rate);
STEAM_ON(steam_reset_all_stats);
STEAM_ON(steam_reset_all_stats_achievements);
STEAM_ON(steam_stats_ready);
STEAM_ON(steam_create_leaderboard);
STEAM_ON(steam_upload_score);
STEAM_ON(steam_upload_score_ext);
STEAM_ON(steam_upload_score_buffer);
STEAM_ON(steam_upload_score_buffer_ext);
STEAM_ON(steam_download_scores);
STEAM_ON(steam_download_scores_around_user);
STEAM_ON(steam_download_friends_scores);
STEAM_ON(steam_is_cloud_enabled_for_app);
STEAM_ON(steam_is_cloud_enabled_for_account);
STEAM_ON(steam_get_quota_total);
STEAM_ON(steam_get_quota_free);
STEAM_ON(steam_file_write);
STEAM_ON(steam_file_write_file);
STEAM_ON(steam_file_read);
STEAM_ON(steam_file_delete);
STEAM_ON(steam_file_exists);
STEAM_ON(steam_file_persisted);
STEAM_ON(steam_file_size);
STEAM_ON(steam_file_share);
STEAM_ON(steam_publish_workshop_file);
STEAM_ON(steam_ugc_download);
STEAM_ON(steam_ugc_create_item);
STEAM_ON(steam_ugc_start_item_update);
STEAM_ON(steam_ugc_set_item_title);
STEAM_ON(steam_ugc_set_item_description);
STEAM_ON(steam_ugc_set_item_visibility);
STEAM_ON(steam_ugc_submit_item_update);
STEAM_ON(steam_ugc_subscribe_item);
STEAM_ON(steam_ugc_unsubscribe_item);
STEAM_ON(steam_ugc_num_subscribed_items);
STEAM_ON(steam_ugc_get_subscribed_items);
STEAM_ON(steam_ugc_set_item_tags);
STEAM_ON(steam_ugc_set_item_content);
STEAM_ON(steam_ugc_set_item_preview);
STEAM_ON(steam_ugc_get_item_update_progress);
STEAM_ON(steam_ugc_get_item_install_info);
STEAM_ON(steam_ugc_get_item_update_info);
STEAM_ON(steam_get_persona_name);
STEAM_ON(steam_is_user_logged_on);
STEAM_ON(steam_get_user_steam_id);
STEAM_ON(steam_get_user_account_id);
STEAM_ON(steam_get_app_id);
STEAM_ON(steam_ugc_create_query_user);
STEAM_ON(steam_ugc_create_query_user_ex);
STEAM_ON(steam_ugc_create_query_all);
STEAM_ON(steam_ugc_create_query_all_ex);
STEAM_ON(steam_ugc_query_set_cloud_filename_filter);
STEAM_ON(steam_ugc_query_set_match_any_tag);
STEAM_ON(steam_ugc_query_set_search_text);
STEAM_ON(steam_ugc_query_set_ranked_by_trend_days);
STEAM_ON(steam_ugc_query_add_required_tag);
STEAM_ON(steam_ugc_query_add_excluded_tag);
STEAM_ON(steam_ugc_query_set_return_long_description);
STEAM_ON(steam_ugc_query_set_return_total_only);
STEAM_ON(steam_ugc_query_set_allow_cached_response);
STEAM_ON(steam_ugc_send_query);
STEAM_ON(steam_ugc_request_item_details);
STEAM_ON(steam_activate_overlay);
STEAM_ON(steam_is_overlay_enabled);
STEAM_ON(steam_is_overlay_activated);
STEAM_ON(steam_activate_overlay_browser);
STEAM_ON(steam_activate_overlay_user);
STEAM_ON(steam_activate_overlay_store);
STEAM_ON(steam_get_user_persona_name);
STEAM_ON(steam_is_screenshot_requested);
STEAM_ON(steam_send_screenshot);
STEAM_ON(steam_current_game_language);
STEAM_ON(steam_available_languages);
