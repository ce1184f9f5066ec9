/*
 * Loads the Steam client library at run time, hands its interface tables to the other Steam
 * services and routes the steam_ built-ins. Steam_Init resolves the entry points, checks the
 * tables' version and completeness, then starts the services; a failure unloads the library and
 * blocks further attempts until Steam_ResetForTests. Steam_Poll pumps the callbacks while Steam
 * runs, and Steam_Shutdown takes down services, waiting requests and library in that order. The
 * built-ins are registered in either case, and g_bSteamInitialised decides at each call between
 * the live handler and a fixed off answer.
 */
#include "services/Steam_Main.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <utility>

#include <cstdio>
#include <cstring>
#include <string>
#include <set>
#include <string_view>

#include "core/Console.h"
#include "core/Function.h"
#include "core/Game_Header.h"
#include "platform/dylib/Platform_Dylib.h"
#include "platform/system/Platform_Executable.h"
#include "data/Async_Request.h"
#include "services/Steam_Services.h"

namespace {

// Set as the last step of a successful start and cleared in Steam_Shutdown. It gates the
// built-ins, the poll and the shut-down, so it must not be true while the services are half
// started.
bool g_bSteamInitialised = false;

// The Steam client library of this platform, loaded from beside the program.
constexpr const char* STEAM_LIBRARY_NAME = "libsteam_api.so";

// What a Steam built-in answers while Steam is off.
enum class SteamOff { Zero, MinusOne, EmptyText, Int64MinusOne, Nothing };

// One row per script function. A row without a live function keeps giving its off answer even
// while Steam runs.
struct SteamBuiltin {
    const char* name;
    int32_t argumentCount;
    SteamOff off;
    TBuiltinFunction on = nullptr;  // the answer once Steam is on
};

// Positions matter: SteamFunction picks out index 4 by number for steam_initialised, so a row
// added or removed above that one needs the number there changed too. New rows are simplest at the
// end.
constexpr SteamBuiltin kSteamBuiltins[] = {
    {"steam_activate_overlay", 1, SteamOff::MinusOne, F_on_steam_activate_overlay},
    {"steam_is_overlay_enabled", 0, SteamOff::MinusOne, F_on_steam_is_overlay_enabled},
    {"steam_is_overlay_activated", 0, SteamOff::MinusOne, F_on_steam_is_overlay_activated},
    {"steam_get_persona_name", 0, SteamOff::EmptyText, F_on_steam_get_persona_name},
    {"steam_initialised", 0, SteamOff::Zero},
    {"steam_is_cloud_enabled_for_app", 0, SteamOff::MinusOne, F_on_steam_is_cloud_enabled_for_app},
    {"steam_is_cloud_enabled_for_account", 0, SteamOff::MinusOne, F_on_steam_is_cloud_enabled_for_account},
    {"steam_file_persisted", 1, SteamOff::MinusOne, F_on_steam_file_persisted},
    {"steam_get_quota_total", 0, SteamOff::MinusOne, F_on_steam_get_quota_total},
    {"steam_get_quota_free", 0, SteamOff::MinusOne, F_on_steam_get_quota_free},
    {"steam_file_write", 3, SteamOff::MinusOne, F_on_steam_file_write},
    {"steam_file_write_file", 2, SteamOff::MinusOne, F_on_steam_file_write_file},
    {"steam_file_read", 1, SteamOff::EmptyText, F_on_steam_file_read},
    {"steam_file_delete", 1, SteamOff::MinusOne, F_on_steam_file_delete},
    {"steam_file_exists", 1, SteamOff::MinusOne, F_on_steam_file_exists},
    {"steam_file_size", 1, SteamOff::MinusOne, F_on_steam_file_size},
    {"steam_file_share", 1, SteamOff::MinusOne, F_on_steam_file_share},
    {"steam_publish_workshop_file", 4, SteamOff::MinusOne, F_on_steam_publish_workshop_file},
    {"steam_is_screenshot_requested", 0, SteamOff::MinusOne, F_on_steam_is_screenshot_requested},
    {"steam_send_screenshot", 3, SteamOff::MinusOne, F_on_steam_send_screenshot},
    {"steam_is_user_logged_on", 0, SteamOff::MinusOne, F_on_steam_is_user_logged_on},
    {"steam_get_user_steam_id", 0, SteamOff::Int64MinusOne, F_on_steam_get_user_steam_id},
    {"steam_current_game_language", 1, SteamOff::EmptyText, F_on_steam_current_game_language},
    {"steam_available_languages", 1, SteamOff::EmptyText, F_on_steam_available_languages},
    {"steam_activate_overlay_browser", 1, SteamOff::Zero, F_on_steam_activate_overlay_browser},
    {"steam_activate_overlay_user", 2, SteamOff::Zero, F_on_steam_activate_overlay_user},
    {"steam_activate_overlay_store", 1, SteamOff::Zero, F_on_steam_activate_overlay_store},
    {"steam_get_user_persona_name", 1, SteamOff::Zero, F_on_steam_get_user_persona_name},
    {"steam_set_achievement", 1, SteamOff::MinusOne, F_on_steam_set_achievement},
    {"steam_get_achievement", 1, SteamOff::MinusOne, F_on_steam_get_achievement},
    {"steam_clear_achievement", 1, SteamOff::MinusOne, F_on_steam_clear_achievement},
    {"steam_set_stat_int", 2, SteamOff::MinusOne, F_on_steam_set_stat_int},
    {"steam_set_stat_float", 2, SteamOff::MinusOne, F_on_steam_set_stat_float},
    {"steam_set_stat_avg_rate", 3, SteamOff::MinusOne, F_on_steam_set_stat_avg_rate},
    {"steam_get_stat_int", 1, SteamOff::MinusOne, F_on_steam_get_stat_int},
    {"steam_get_stat_float", 1, SteamOff::MinusOne, F_on_steam_get_stat_float},
    {"steam_get_stat_avg_rate", 1, SteamOff::MinusOne, F_on_steam_get_stat_avg_rate},
    {"steam_reset_all_stats", 0, SteamOff::Nothing, F_on_steam_reset_all_stats},
    {"steam_reset_all_stats_achievements", 0, SteamOff::Nothing, F_on_steam_reset_all_stats_achievements},
    {"steam_stats_ready", 0, SteamOff::MinusOne, F_on_steam_stats_ready},
    {"steam_create_leaderboard", 3, SteamOff::MinusOne, F_on_steam_create_leaderboard},
    {"steam_upload_score", 2, SteamOff::MinusOne, F_on_steam_upload_score},
    {"steam_download_scores_around_user", 3, SteamOff::MinusOne, F_on_steam_download_scores_around_user},
    {"steam_download_scores", 3, SteamOff::MinusOne, F_on_steam_download_scores},
    {"steam_download_friends_scores", 1, SteamOff::MinusOne, F_on_steam_download_friends_scores},
    {"steam_upload_score_buffer", 3, SteamOff::MinusOne, F_on_steam_upload_score_buffer},
    {"steam_upload_score_ext", 3, SteamOff::MinusOne, F_on_steam_upload_score_ext},
    {"steam_upload_score_buffer_ext", 4, SteamOff::MinusOne, F_on_steam_upload_score_buffer_ext},
    {"steam_get_app_id", 0, SteamOff::MinusOne, F_on_steam_get_app_id},
    {"steam_get_user_account_id", 0, SteamOff::MinusOne, F_on_steam_get_user_account_id},
    {"steam_ugc_download", 2, SteamOff::MinusOne, F_on_steam_ugc_download},
    {"steam_ugc_create_item", 2, SteamOff::MinusOne, F_on_steam_ugc_create_item},
    {"steam_ugc_start_item_update", 2, SteamOff::Nothing, F_on_steam_ugc_start_item_update},
    {"steam_ugc_set_item_title", 2, SteamOff::MinusOne, F_on_steam_ugc_set_item_title},
    {"steam_ugc_set_item_description", 2, SteamOff::MinusOne, F_on_steam_ugc_set_item_description},
    {"steam_ugc_set_item_visibility", 2, SteamOff::MinusOne, F_on_steam_ugc_set_item_visibility},
    {"steam_ugc_set_item_tags", 2, SteamOff::MinusOne, F_on_steam_ugc_set_item_tags},
    {"steam_ugc_set_item_content", 2, SteamOff::MinusOne, F_on_steam_ugc_set_item_content},
    {"steam_ugc_set_item_preview", 2, SteamOff::MinusOne, F_on_steam_ugc_set_item_preview},
    {"steam_ugc_submit_item_update", 2, SteamOff::MinusOne, F_on_steam_ugc_submit_item_update},
    {"steam_ugc_get_item_update_progress", 2, SteamOff::MinusOne, F_on_steam_ugc_get_item_update_progress},
    {"steam_ugc_subscribe_item", 1, SteamOff::MinusOne, F_on_steam_ugc_subscribe_item},
    {"steam_ugc_unsubscribe_item", 1, SteamOff::MinusOne, F_on_steam_ugc_unsubscribe_item},
    {"steam_ugc_num_subscribed_items", 0, SteamOff::MinusOne, F_on_steam_ugc_num_subscribed_items},
    {"steam_ugc_get_subscribed_items", 1, SteamOff::MinusOne, F_on_steam_ugc_get_subscribed_items},
    {"steam_ugc_get_item_install_info", 2, SteamOff::MinusOne, F_on_steam_ugc_get_item_install_info},
    {"steam_ugc_get_item_update_info", 2, SteamOff::MinusOne, F_on_steam_ugc_get_item_update_info},
    {"steam_ugc_request_item_details", 2, SteamOff::MinusOne, F_on_steam_ugc_request_item_details},
    {"steam_ugc_create_query_user", 4, SteamOff::Int64MinusOne, F_on_steam_ugc_create_query_user},
    {"steam_ugc_create_query_user_ex", 7, SteamOff::Int64MinusOne, F_on_steam_ugc_create_query_user_ex},
    {"steam_ugc_create_query_all", 3, SteamOff::Int64MinusOne, F_on_steam_ugc_create_query_all},
    {"steam_ugc_create_query_all_ex", 5, SteamOff::Int64MinusOne, F_on_steam_ugc_create_query_all_ex},
    {"steam_ugc_query_set_cloud_filename_filter", 2, SteamOff::MinusOne, F_on_steam_ugc_query_set_cloud_filename_filter},
    {"steam_ugc_query_set_match_any_tag", 2, SteamOff::MinusOne, F_on_steam_ugc_query_set_match_any_tag},
    {"steam_ugc_query_set_search_text", 2, SteamOff::MinusOne, F_on_steam_ugc_query_set_search_text},
    {"steam_ugc_query_set_ranked_by_trend_days", 2, SteamOff::MinusOne, F_on_steam_ugc_query_set_ranked_by_trend_days},
    {"steam_ugc_query_add_required_tag", 2, SteamOff::MinusOne, F_on_steam_ugc_query_add_required_tag},
    {"steam_ugc_query_add_excluded_tag", 2, SteamOff::MinusOne, F_on_steam_ugc_query_add_excluded_tag},
    {"steam_ugc_query_set_return_long_description", 2, SteamOff::MinusOne, F_on_steam_ugc_query_set_return_long_description},
    {"steam_ugc_query_set_return_total_only", 2, SteamOff::MinusOne, F_on_steam_ugc_query_set_return_total_only},
    {"steam_ugc_query_set_allow_cached_response", 2, SteamOff::MinusOne, F_on_steam_ugc_query_set_allow_cached_response},
    {"steam_ugc_send_query", 1, SteamOff::MinusOne, F_on_steam_ugc_send_query},
};

// The off answer keeps the kind of value the script would get from a live call, such as a 64-bit
// integer for ids. Nothing leaves the result as the caller set it up.
void SteamAnswerOff(TypedValue& result, SteamOff off) {
    switch (off) {
        case SteamOff::Zero: Builtin_SetReal(result, 0); break;
        case SteamOff::MinusOne: Builtin_SetReal(result, -1); break;
        case SteamOff::EmptyText: TypedValue_SetString(result, ""); break;
        case SteamOff::Int64MinusOne: result = TypedValue_FromInt64(-1); break;
        case SteamOff::Nothing: break;
    }
}

// No argument is read while Steam is off, so arguments of a wrong kind raise nothing. A row
// without a function of its own answers as if Steam were off.
void SteamCallRow(const SteamBuiltin& row, TypedValue& result, CInstance* self, CInstance* other, int argc,
                  TypedValue* args) {
    // Tested at each call and not at registration, so one registered function serves before the
    // start, during the run and after the shut-down.
    if (g_bSteamInitialised && row.on != nullptr) return row.on(result, self, other, argc, args);
    SteamAnswerOff(result, row.off);
}

// A built-in is a plain function pointer with no room for extra data, so the row number is baked
// in as a template argument and every row gets a function of its own.
template <size_t Index>
void F_steam_builtin(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args) {
    SteamCallRow(kSteamBuiltins[Index], result, self, other, argc, args);
}

// Declared ahead because SteamFunction below needs its address.
void F_steam_initialised(TypedValue& result, CInstance*, CInstance*, int, TypedValue*);

template <size_t Index>
constexpr TBuiltinFunction SteamFunction() {
    // The index is that of the row in kSteamBuiltins, counted from 0; the name beside it is not
    // checked by the compiler.
    if constexpr (Index == 4) return F_steam_initialised;  // "steam_initialised"
    else return F_steam_builtin<Index>;
}

// The family's registration rows, one per entry of kSteamBuiltins in its order.
template <size_t... I>
constexpr std::array<BuiltinRow, sizeof...(I)> SteamRows(std::index_sequence<I...>) {
    // The pack expands to one row per index: index 0 gives steam_activate_overlay with 1 argument,
    // index 1 steam_is_overlay_enabled with 0, and so on.
    return {BuiltinRow{kSteamBuiltins[I].name, SteamFunction<I>(), kSteamBuiltins[I].argumentCount, 0}...};
}

// steam_initialised answers for itself once Steam is on; the other services
// answer their off values until their handlers exist.
void F_steam_initialised(TypedValue& result, CInstance*, CInstance*, int, TypedValue*) {
    // Reads the flag itself, so the off value and the null function in its table row are not
    // consulted.
    Builtin_SetReal(result, g_bSteamInitialised ? 1 : 0);
}

// Makes a failed start final: Steam_Init returns at once while this is set, and only
// Steam_ResetForTests clears it.
bool g_SteamStartFailed = false;
bool g_SteamEnabled = false;
// Points at string literals only, so nothing has to free it and it stays valid after the library
// is unloaded.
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
// Emptied by SteamUnloadLib, so no pointer into an unloaded library is left to call. The
// registration helpers test their entry for null for this reason.
SteamExports g_Steam;
// Set by the first entry point not found and not cleared by a later success; Steam_ResetForTests
// clears it.
bool g_SteamExportFailed = false;
void* g_SteamClient = nullptr;

// The function type is deduced from the slot, so each entry point is cast to exactly the type it
// is later called with. A miss is logged without stopping, so one start lists every missing name.
template <class Fn>
void SteamResolve(Fn& slot, const char* name) {
    slot = reinterpret_cast<Fn>(Dylib_Symbol(g_SteamLibrary, name));
    if (slot == nullptr) {
        dbg_csol->Output("ERROR: Failed to find function %s error %d\n", name, 0);
        g_SteamExportFailed = true;
    }
}

// The folder set from outside wins; otherwise it is the program's own. "/opt/game/runner" has its
// last slash at 9 and gives "/opt/game", "runner" alone gives ".", and "/runner" gives an empty
// text, which still forms a right path once "/" and the file name follow.
std::string SteamFolder() {
    if (!g_SteamLibraryFolder.empty()) return g_SteamLibraryFolder;
    // A null path becomes an empty text first, since a std::string must not be built from null.
    const std::string program = GetExecutablePath() != nullptr ? GetExecutablePath() : "";
    const size_t slash = program.find_last_of('/');
    return slash == std::string::npos ? "." : program.substr(0, slash);
}

// All eleven names are required: one missing fails the load, even if the others were found.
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

// Shared by the two refusals, a wrong table version and a table with a null entry; the log line
// before it tells which one happened.
constexpr const char* kSteamMismatch = "Steam library interface does not match this runner";

// Whether the library hands out the tables this runner reads; otherwise one
// line says why the services stay off.
bool SteamTablesMatch(const std::string& path) {
    // Looked up directly and not through SteamResolve, so that a library without this name gets
    // its own message and does not count as a failed export.
    const auto version =
        reinterpret_cast<int32_t (*)()>(Dylib_Symbol(g_SteamLibrary, "SteamAPI_RunnerTablesVersion"));
    if (version == nullptr) {
        dbg_csol->Output("Steam services off: %s does not say which interface tables it offers "
                         "(no SteamAPI_RunnerTablesVersion)\n",
                         path.c_str());
        return false;
    }
    const int32_t offered = version();
    // Only the exact version passes. A higher number is refused like a lower one, because the
    // tables are read by their layout in memory.
    if (offered != STEAM_TABLES_VERSION) {
        dbg_csol->Output("Steam services off: %s offers interface tables version %d, this runner reads version %d\n",
                         path.c_str(), offered, STEAM_TABLES_VERSION);
        return false;
    }
    return true;
}

// Each failing step leaves its reason in g_SteamFailure. The library may still be loaded on a
// false return; Steam_Init unloads it.
bool LoadSteamLib() {
    const std::string path = SteamFolder() + "/" + STEAM_LIBRARY_NAME;
    char why[256] = "";
    g_SteamLibrary = Dylib_Load(path.c_str(), why, sizeof why);
    if (g_SteamLibrary == nullptr) {
        dbg_csol->Output("ERROR: Failed to load steam_api.dll error %d\n", 0);
        g_SteamFailure = "Error loading steam_api.dll";
        return false;
    }
    // Resolved before the version is asked, so a library that fails both tests is reported for its
    // missing functions.
    const bool resolved = SteamResolveExports();
    if (!resolved) {
        g_SteamFailure = "Failed to find steam api functions";
        return false;
    }
    if (!SteamTablesMatch(path)) {
        g_SteamFailure = kSteamMismatch;
        return false;
    }
    return true;
}

// Whether every entry of a table the library handed out is there: the
// services call them without asking.
template <class Table>
bool SteamTableComplete(const void* table) {
    // Stops the build if a field is added to a table that makes its size no multiple of a
    // pointer's, since the copy below reads the table as pointers alone.
    static_assert(sizeof(Table) % sizeof(void*) == 0, "a table holds entry points only");
    // The table is copied byte by byte into plain pointers, which avoids reading function pointers
    // through another type. SteamUserApi, with its two functions, yields two entries to test.
    void* entries[sizeof(Table) / sizeof(void*)];
    std::memcpy(entries, table, sizeof(Table));
    for (void* entry : entries)
        if (entry == nullptr) return false;
    return true;
}

// Indexed by SteamInterfaceSlot. The tables belong to the library, so the pointers are dropped,
// not freed.
void* g_SteamInterfaces[STEAM_INTERFACE_COUNT] = {};

// Also fits a load that failed, when the handle is null. Everything that pointed into the library
// is cleared with it, so Steam_Interface answers null from here on.
void SteamUnloadLib() {
    if (g_SteamLibrary != nullptr) Dylib_Free(g_SteamLibrary);
    g_SteamLibrary = nullptr;
    g_Steam = {};
    g_SteamClient = nullptr;
    for (void*& api : g_SteamInterfaces) api = nullptr;
}

// The text goes in as an argument and not as the format, so a percent sign in a Steam message is
// printed as it is.
void SteamWarningHook(int32_t, const char* text) { dbg_csol->Output("%s", text != nullptr ? text : ""); }

// Asks the client for every interface in its order; the ones after the first
// missing one stay null, and the services never call a null one.
bool Steam_AcquireInterfaces() {
    const auto* client = static_cast<const SteamClientApi*>(g_SteamClient);
    if (client == nullptr || client->getInterface == nullptr) return false;
    // User and pipe exist only after the library has started, so this must follow a successful
    // initSafe.
    const int32_t user = g_Steam.getHSteamUser();
    const int32_t pipe = g_Steam.getHSteamPipe();
    static const struct {
        const char* version;
        // The place in g_SteamInterfaces, which is not the row's position: the fifth row asks for
        // the matchmaking servers and fills slot 6.
        int32_t slot;
    } kAsked[] = {
        {"SteamUser018", 0}, {"SteamFriends015", 1}, {"SteamUtils007", 2}, {"SteamMatchMaking009", 3},
        {"SteamMatchMakingServers002", 6}, {"STEAMUSERSTATS_INTERFACE_VERSION011", 4},
        {"STEAMAPPS_INTERFACE_VERSION007", 5}, {"SteamNetworking005", 7},
        {"STEAMREMOTESTORAGE_INTERFACE_VERSION013", 8}, {"STEAMSCREENSHOTS_INTERFACE_VERSION002", 9},
        {"STEAMHTTP_INTERFACE_VERSION002", 10}, {"STEAMUNIFIEDMESSAGES_INTERFACE_VERSION001", 11},
        {"SteamController003", 12}, {"STEAMUGC_INTERFACE_VERSION007", 13}, {"STEAMAPPLIST_INTERFACE_VERSION001", 14},
        {"STEAMMUSIC_INTERFACE_VERSION001", 15}, {"STEAMMUSICREMOTE_INTERFACE_VERSION001", 16},
        {"STEAMHTMLSURFACE_INTERFACE_VERSION_003", 17}, {"STEAMINVENTORY_INTERFACE_V001", 18},
        {"STEAMVIDEO_INTERFACE_V001", 19},
    };
    for (const auto& a : kAsked) {
        // The utilities belong to the pipe, not to a user.
        void* api = client->getInterface(a.slot == STEAM_UTILS ? 0 : user, pipe, a.version);
        g_SteamInterfaces[a.slot] = api;
        // Order decides what is lost. If SteamNetworking005 is missing, slots 0 to 6 are already
        // filled, but remote storage (8), screenshots (9) and user content (13) stay null.
        if (api == nullptr) return false;
    }
    return true;
}

// The first interface the services use whose table has a hole, or null.
const char* SteamIncompleteInterface() {
    // Lists just the interfaces that have a table type here; the other slots are filled but not
    // examined. The function pointer hides each table's type, so one loop can test them all.
    static const struct {
        int32_t slot;
        const char* name;
        bool (*complete)(const void*);
    } kUsed[] = {
        {STEAM_USER, "user", SteamTableComplete<SteamUserApi>},
        {STEAM_FRIENDS, "friends", SteamTableComplete<SteamFriendsApi>},
        {STEAM_UTILS, "utilities", SteamTableComplete<SteamUtilsApi>},
        {STEAM_USER_STATS, "user statistics", SteamTableComplete<SteamUserStatsApi>},
        {STEAM_APPS, "apps", SteamTableComplete<SteamAppsApi>},
        {STEAM_REMOTE_STORAGE, "remote storage", SteamTableComplete<SteamRemoteStorageApi>},
        {STEAM_SCREENSHOTS, "screenshots", SteamTableComplete<SteamScreenshotsApi>},
        {STEAM_UGC, "user content", SteamTableComplete<SteamUgcApi>},
    };
    // A null slot passes, since callers test for a missing interface. A table with a hole does
    // not, since its entries are called untested.
    for (const auto& used : kUsed)
        if (g_SteamInterfaces[used.slot] != nullptr && !used.complete(g_SteamInterfaces[used.slot])) return used.name;
    return nullptr;
}

// A library that started but hands out tables the services cannot use: it is
// shut down again and start-up fails.
bool SteamStartUpRefused() {
    // Called only after initSafe succeeded, so the library needs its own shutdown. The file itself
    // stays loaded until Steam_Init unloads it.
    g_Steam.shutdown();
    g_SteamClient = nullptr;
    for (void*& api : g_SteamInterfaces) api = nullptr;
    g_SteamFailure = kSteamMismatch;
    return false;
}

// The order is fixed: start the library, get the client, check the client's table before calling
// through it, collect and check the interfaces, then start the services that use them.
bool SteamStartUp() {
    dbg_csol->Output("Steam - SteamAPI_InitSafe\n");
    if (!g_Steam.initSafe()) {
        dbg_csol->Output("SteamAPI_InitSafe() failed\n");
        g_SteamFailure = "Steam must be running to play this game (SteamAPI_InitSafe() failed)";
        return false;
    }
    g_SteamClient = g_Steam.client();
    for (void*& api : g_SteamInterfaces) api = nullptr;
    // A null client is let through: no interface can then be acquired, and all slots stay null.
    if (g_SteamClient != nullptr && !SteamTableComplete<SteamClientApi>(g_SteamClient)) {
        dbg_csol->Output("Steam services off: the library's client table lacks an entry point\n");
        return SteamStartUpRefused();
    }
    // The result is ignored on purpose of the null slots: a partial set of interfaces is accepted,
    // and a service whose table is missing gives its fallback answers.
    Steam_AcquireInterfaces();
    if (const char* lacking = SteamIncompleteInterface()) {
        dbg_csol->Output("Steam services off: the library's %s table lacks an entry point\n", lacking);
        return SteamStartUpRefused();
    }
    dbg_csol->Output("Steam - SteamClient()->SetWarningMessageHook()\n");
    const auto* client = static_cast<const SteamClientApi*>(g_SteamClient);
    if (client != nullptr && client->setWarningHook != nullptr) client->setWarningHook(SteamWarningHook);
    dbg_csol->Output("Steam - Steam_UserStats_Init()\n");
    // The services start after the tables are in place, because their start-up looks up interfaces
    // and registers callbacks.
    Steam_UserStats_Init();
    dbg_csol->Output("Steam - Steam_RemoteStorage_Init()\n");
    Steam_RemoteStorage_Init();
    dbg_csol->Output("Steam - Steam_Screenshots_Init()\n");
    Steam_Screenshots_Init();
    dbg_csol->Output("Steam - Steam_Friends_Init()\n");
    Steam_Friends_Init();
    dbg_csol->Output("Steam - Steam_UGC_Init()\n");
    Steam_UGC_Init();
    // Last, so that no built-in reaches a live handler and no poll pumps callbacks before all
    // services are ready.
    g_bSteamInitialised = true;
    dbg_csol->Output("g_bSteamInitialised being set to true");
    return true;
}

}  // namespace

// Empty means the program's own folder. It has to be set before Steam_Init and also decides where
// steam_appid.txt is written.
std::string g_SteamLibraryFolder;

bool SteamIsInitialised() { return g_bSteamInitialised; }

// A slot out of range answers null just like an interface that was not acquired, so callers need
// one test.
void* Steam_Interface(int32_t slot) {
    return slot >= 0 && slot < STEAM_INTERFACE_COUNT ? g_SteamInterfaces[slot] : nullptr;
}

// Does nothing without a loaded library. The library keeps the pointer, so the record must live
// until Steam_UnregisterCallback.
void Steam_RegisterCallback(SteamHandler* handler, SteamReport kind) {
    if (g_Steam.registerCallback != nullptr) g_Steam.registerCallback(handler, kind);
}

void Steam_UnregisterCallback(SteamHandler* handler) {
    if (g_Steam.unregisterCallback != nullptr) g_Steam.unregisterCallback(handler);
}

// A call handle of 0 means that no call was started. False tells the caller that run will not come
// for this handler.
bool Steam_BindCallResult(SteamHandler* handler, uint64_t call) {
    if (call == 0 || g_Steam.registerCallResult == nullptr) return false;
    g_Steam.registerCallResult(handler, call);
    return true;
}

void Steam_UnbindCallResult(SteamHandler* handler, uint64_t call) {
    if (call != 0 && g_Steam.unregisterCallResult != nullptr) g_Steam.unregisterCallResult(handler, call);
}

namespace {
// Built at first use, so it exists even for a request made while other static objects are still
// being set up.
std::set<SteamRequest*>& WaitingRequests() {
    static std::set<SteamRequest*> waiting;
    return waiting;
}
}  // namespace

// Each request enters the waiting set by itself. Steam_Shutdown deletes what is left there, so
// requests must be made with new.
SteamRequest::SteamRequest() { WaitingRequests().insert(this); }
// Leaving the set here keeps shut-down from deleting a request twice, and is also what makes the
// loop there end.
SteamRequest::~SteamRequest() { WaitingRequests().erase(this); }

// The handle is stored before binding because Steam_Shutdown needs it to unbind. On false the
// request is neither freed nor taken out of the waiting set.
bool Steam_BindRequest(SteamRequest* request, uint64_t call) {
    request->call = call;
    return Steam_BindCallResult(request, call);
}

uint32_t Steam_AppId() {
    const auto* utils = Steam_Api<SteamUtilsApi>(STEAM_UTILS);
    return utils != nullptr ? utils->appId() : 0;
}

// Compares all 64 bits, so a game id with anything in its upper half does not match.
bool Steam_IsThisGame(uint64_t gameId) { return gameId == uint64_t(Steam_AppId()); }

bool Steam_LoggedOn() {
    const auto* user = Steam_Api<SteamUserApi>(STEAM_USER);
    return user != nullptr && user->loggedOn();
}

// Ids come from the general asynchronous request counter and not from one kept for Steam.
int32_t Steam_NextRequestId() { return AsyncRequest_TakeId(); }

// Brings a script's file name to one form, with single forward slashes and no "." parts:
// "saves\.//slot1/a.txt" becomes "saves/slot1/a.txt". Null, empty and rooted names are refused,
// and so is a name with nothing left, such as "./". After a false return out may hold a part of
// the name ("a/../b" leaves "a") and must not be used.
bool Steam_NormaliseName(const char* name, std::string& out) {
    out.clear();
    if (name == nullptr || name[0] == '\0' || name[0] == '/' || name[0] == '\\') return false;
    std::string_view rest(name);
    while (!rest.empty()) {
        const size_t cut = rest.find_first_of("/\\");
        const std::string_view part = rest.substr(0, cut);
        // The last part needs its own case: npos + 1 wraps to 0, so the rest would stay the whole
        // text and the loop would not end.
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        if (part.empty() || part == ".") continue;
        // A climbing component is refused wherever it stands: a name names a
        // file inside the area or nothing.
        if (part == "..") return false;
        // The slash goes in only between parts, so the result neither starts nor ends with one.
        if (!out.empty()) out += '/';
        out += part;
    }
    return !out.empty();
}

std::string SteamJsonEscape(const char* text) {
    std::string out;
    for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and fall under the
        // control-character test; the unsigned copy prevents that.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            // Six characters and the terminator take 7 of the 8 bytes.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += char(c);
        }
    }
    return out;
}

void Steam_Init() {
    // Covers a running Steam as well as an earlier failed start, so a failure is not tried again.
    if (g_bSteamInitialised || g_SteamStartFailed) {
        dbg_csol->Output("Steam already initialised\n");
        return;
    }
    // The sign chooses the path: 0 leaves Steam off without a message, a positive id is written to
    // the file, and a negative one is not. With -1234 the log shows 1234 and no file is touched.
    const int32_t appId = g_GameHeader.steamAppId;
    if (appId == 0) return;
    g_SteamEnabled = true;
    if (appId < 0) {
        // The absolute value of the most negative id does not fit: it is logged as it is.
        dbg_csol->Output("Steam being initialised with appId %d\n", appId == INT32_MIN ? appId : -appId);
    } else {
        // Written before the library starts, because Steam's start-up looks for the app id in a
        // file of this name.
        const std::string file = SteamFolder() + "/steam_appid.txt";
        dbg_csol->Output("steamfile:%s\n", file.c_str());
        FILE* out = std::fopen(file.c_str(), "wb");
        // A file that cannot be opened is only logged; the start goes on without it.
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
    // Reached by a failed load and a failed start alike, since success has returned above.
    g_SteamStartFailed = true;
    if (g_SteamFailure != nullptr) dbg_csol->Output("SteamInit failed: %s\n", g_SteamFailure);
    else dbg_csol->Output("SteamInit failed with no msg\n");
    // Drops whatever the failed attempt left behind, so the registration helpers and
    // Steam_Interface act as if no library had ever been loaded.
    SteamUnloadLib();
}

// Handlers run inside runCallbacks, on this call's stack. The statistics step comes after the
// pump, so it sees what the handlers have just changed.
void Steam_Poll() {
    if (!g_bSteamInitialised) return;
    g_Steam.runCallbacks();
    Steam_UserStats_Store();
}

// Does nothing when Steam is not running, so calling it twice is harmless; a failed start was
// already cleaned up by Steam_Init.
void Steam_Shutdown() {
    if (!g_bSteamInitialised) return;
    dbg_csol->Output("Steam_Shutdown\n");
    // The services go first, while the entry points they need to unregister their callbacks still
    // exist.
    Steam_UserStats_Shutdown();
    Steam_RemoteStorage_Shutdown();
    Steam_Screenshots_Shutdown();
    Steam_Friends_Shutdown();
    Steam_UGC_Shutdown();
    // Requests whose results never came.
    while (!WaitingRequests().empty()) {
        // The first element is fetched anew each round, because the delete below removes it from
        // the set.
        SteamRequest* request = *WaitingRequests().begin();
        // Unbound before it is deleted, or the library would keep a pointer to freed memory.
        Steam_UnbindCallResult(request, request->call);
        delete request;
    }
    g_Steam.shutdown();
    g_bSteamInitialised = false;
    // Has to be last: the shutdown function called above lies in the library that is freed here.
    SteamUnloadLib();
}

// Clears what Steam_Shutdown leaves standing. With g_SteamExportFailed still set, the next load
// would fail even if every name was found. The library folder is kept.
void Steam_ResetForTests() {
    Steam_Shutdown();
    g_SteamStartFailed = false;
    g_SteamEnabled = false;
    g_SteamFailure = nullptr;
    g_SteamExportFailed = false;
}

// The functions are registered whether or not the start succeeded, so scripts can call them and
// get off answers.
void InitSteamFunctions() {
    Steam_Init();
    // Built at compile time and kept for the whole run, so the table outlives this call.
    static constexpr auto kRows = SteamRows(std::make_index_sequence<std::size(kSteamBuiltins)>());
    Function_AddTable(kRows);
}
