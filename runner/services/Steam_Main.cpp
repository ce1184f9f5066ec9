#include "services/Steam_Main.h"

#include <cstdint>
#include <iterator>
#include <utility>

#include <cstdio>
#include <string>

#include "core/Console.h"
#include "core/Function.h"
#include "core/Game_Header.h"
#include "platform/dylib/Platform_Dylib.h"
#include "platform/system/Platform_Executable.h"

namespace {

bool g_bSteamInitialised = false;

// The Steam client library of this platform, loaded from beside the program.
constexpr const char* STEAM_LIBRARY_NAME = "libsteam_api.so";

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

void F_steam_initialised(TypedValue& result, CInstance*, CInstance*, int, TypedValue*);

template <size_t Index>
constexpr TBuiltinFunction SteamFunction() {
    if constexpr (Index == 4) return F_steam_initialised;  // "steam_initialised"
    else return F_steam_builtin<Index>;
}

template <size_t... I>
void AddSteamBuiltins(std::index_sequence<I...>) {
    (Function_Add(kSteamBuiltins[I].name, SteamFunction<I>(), kSteamBuiltins[I].argumentCount, 0), ...);
}

// steam_initialised answers for itself once Steam is on; the other services
// answer their off values until their handlers exist.
void F_steam_initialised(TypedValue& result, CInstance*, CInstance*, int, TypedValue*) {
    Builtin_SetReal(result, g_bSteamInitialised ? 1 : 0);
}

bool g_SteamStartFailed = false;
bool g_SteamEnabled = false;
const char* g_SteamFailure = nullptr;
void* g_SteamLibrary = nullptr;

// The library's entry points, resolved by name; the client object is kept
// for the services' interfaces.
struct SteamExports {
    bool (*init)() = nullptr;
    bool (*initSafe)() = nullptr;
    void* (*client)() = nullptr;
    void (*runCallbacks)() = nullptr;
    void (*shutdown)() = nullptr;
    int32_t (*getHSteamUser)() = nullptr;
    int32_t (*getHSteamPipe)() = nullptr;
    void (*registerCallback)(void* handler, int32_t kind) = nullptr;
    void (*unregisterCallback)(void* handler) = nullptr;
    void (*registerCallResult)(void* handler, uint64_t call) = nullptr;
    void (*unregisterCallResult)(void* handler, uint64_t call) = nullptr;
};
SteamExports g_Steam;
bool g_SteamExportFailed = false;
void* g_SteamClient = nullptr;

template <class Fn>
void SteamResolve(Fn& slot, const char* name) {
    slot = reinterpret_cast<Fn>(Dylib_Symbol(g_SteamLibrary, name));
    if (slot == nullptr) {
        dbg_csol->Output("ERROR: Failed to find function %s error %d\n", name, 0);
        g_SteamExportFailed = true;
    }
}

std::string SteamFolder() {
    if (!g_SteamLibraryFolder.empty()) return g_SteamLibraryFolder;
    const std::string program = GetExecutablePath() != nullptr ? GetExecutablePath() : "";
    const size_t slash = program.find_last_of('/');
    return slash == std::string::npos ? "." : program.substr(0, slash);
}

bool SteamResolveExports() {
    SteamResolve(g_Steam.init, "SteamAPI_Init");
    SteamResolve(g_Steam.initSafe, "SteamAPI_InitSafe");
    SteamResolve(g_Steam.client, "SteamClient");
    SteamResolve(g_Steam.runCallbacks, "SteamAPI_RunCallbacks");
    SteamResolve(g_Steam.shutdown, "SteamAPI_Shutdown");
    SteamResolve(g_Steam.getHSteamUser, "SteamAPI_GetHSteamUser");
    SteamResolve(g_Steam.getHSteamPipe, "SteamAPI_GetHSteamPipe");
    SteamResolve(g_Steam.registerCallback, "SteamAPI_RegisterCallback");
    SteamResolve(g_Steam.unregisterCallback, "SteamAPI_UnregisterCallback");
    SteamResolve(g_Steam.registerCallResult, "SteamAPI_RegisterCallResult");
    SteamResolve(g_Steam.unregisterCallResult, "SteamAPI_UnregisterCallResult");
    return !g_SteamExportFailed;
}

bool LoadSteamLib() {
    const std::string path = SteamFolder() + "/" + STEAM_LIBRARY_NAME;
    char why[256] = "";
    g_SteamLibrary = Dylib_Load(path.c_str(), why, sizeof why);
    if (g_SteamLibrary == nullptr) {
        dbg_csol->Output("ERROR: Failed to load steam_api.dll error %d\n", 0);
        g_SteamFailure = "Error loading steam_api.dll";
        return false;
    }
    const bool resolved = SteamResolveExports();
    if (!resolved) g_SteamFailure = "Failed to find steam api functions";
    return resolved;
}

void SteamUnloadLib() {
    if (g_SteamLibrary != nullptr) Dylib_Free(g_SteamLibrary);
    g_SteamLibrary = nullptr;
    g_Steam = {};
    g_SteamClient = nullptr;
}

bool SteamStartUp() {
    dbg_csol->Output("Steam - SteamAPI_InitSafe\n");
    if (!g_Steam.initSafe()) {
        dbg_csol->Output("SteamAPI_InitSafe() failed\n");
        g_SteamFailure = "Steam must be running to play this game (SteamAPI_InitSafe() failed)";
        return false;
    }
    g_SteamClient = g_Steam.client();
    g_bSteamInitialised = true;
    dbg_csol->Output("g_bSteamInitialised being set to true");
    return true;
}

}  // namespace

std::string g_SteamLibraryFolder;

bool SteamIsInitialised() { return g_bSteamInitialised; }

void Steam_Init() {
    if (g_bSteamInitialised || g_SteamStartFailed) {
        dbg_csol->Output("Steam already initialised\n");
        return;
    }
    const int32_t appId = g_GameHeader.steamAppId;
    if (appId == 0) return;
    g_SteamEnabled = true;
    if (appId < 0) {
        // The absolute value of the most negative id does not fit: it is logged as it is.
        dbg_csol->Output("Steam being initialised with appId %d\n", appId == INT32_MIN ? appId : -appId);
    } else {
        const std::string file = SteamFolder() + "/steam_appid.txt";
        dbg_csol->Output("steamfile:%s\n", file.c_str());
        FILE* out = std::fopen(file.c_str(), "wb");
        if (out == nullptr) {
            dbg_csol->Output("Failed to open %s\n", file.c_str());
        } else {
            std::fprintf(out, "%d", appId);
            std::fclose(out);
        }
    }
    dbg_csol->Output("Steam_Init\n");
    if (LoadSteamLib()) {
        const bool started = SteamStartUp();
        dbg_csol->Output("Steam_Init\n");
        if (started) {
            dbg_csol->Output("LoadSteamLib and _steamInit both ok\n");
            return;
        }
    } else {
        dbg_csol->Output("Failed LoadSteamLib() call: %s\n", g_SteamFailure != nullptr ? g_SteamFailure : "");
    }
    g_SteamStartFailed = true;
    if (g_SteamFailure != nullptr) dbg_csol->Output("SteamInit failed: %s\n", g_SteamFailure);
    else dbg_csol->Output("SteamInit failed with no msg\n");
    SteamUnloadLib();
}

void Steam_Poll() {
    if (!g_bSteamInitialised) return;
    g_Steam.runCallbacks();
}

void Steam_Shutdown() {
    if (!g_bSteamInitialised) return;
    dbg_csol->Output("Steam_Shutdown\n");
    g_Steam.shutdown();
    g_bSteamInitialised = false;
    SteamUnloadLib();
}

void Steam_ResetForTests() {
    Steam_Shutdown();
    g_SteamStartFailed = false;
    g_SteamEnabled = false;
    g_SteamFailure = nullptr;
    g_SteamExportFailed = false;
}

void InitSteamFunctions() {
    Steam_Init();
    AddSteamBuiltins(std::make_index_sequence<std::size(kSteamBuiltins)>());
}
