// A stand-in for the Steam client library with the same exported entry
// points: it records every call in a text the test reads back, answers as the
// test's state says, and delivers the reports the test posted when the runner
// pumps callbacks. Built without the exports named in STANDIN_WITHOUT_*;
// STANDIN_FOREIGN builds a library of another interface: it does not say
// which tables it offers and its client is an object with a layout of its
// own (a virtual table), which the runner must never read as its tables;
// STANDIN_TABLES_VERSION sets the version of the tables it says it offers.
#include "SteamStandIn.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

// C linkage keeps the names unmangled, so they can be looked up by plain name, and default
// visibility exports them even when the build hides symbols.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The one state behind every entry point. The tables below hold plain function pointers made from
// lambdas without captures, so a lambda can reach the state only through a global.
StandInState g_State;

// Each entry ends in a semicolon, so an init followed by one pump reads "Init;RunCallbacks;".
void Note(const std::string& call) { g_State.calls += call + ";"; }

// Starts an asynchronous call. It is recorded even when refused, and a refusal uses up no handle
// and leaves lastCall alone. After a reset the first two accepted calls get 100 and 101. No report
// is queued here: the test answers the handle itself.
uint64_t NewCall(const std::string& call) {
    Note(call);
    if (g_State.refuseCalls) return 0;
    g_State.lastCall = g_State.nextCall++;
    return g_State.lastCall;
}

// Building a std::string from a null pointer is undefined, so null becomes a visible word in the
// record. In the map lookups it simply serves as a key.
std::string Text(const char* text) { return text != nullptr ? text : "<null>"; }

// ---- Interfaces ---------------------------------------------------------------

const SteamUserApi kUser = {
    [] { return g_State.loggedOn; },
    [] { return g_State.steamId; },
};

const SteamFriendsApi kFriends = {
    [] { return "Me"; },
    [](uint64_t user) -> const char* {
        const auto it = g_State.personas.find(user);
        // The pointer leads into the map's own string, so it lasts only until that persona is
        // changed or erased or the state is reset.
        return it != g_State.personas.end() ? it->second.c_str() : "";
    },
    [](uint64_t user, bool namesOnly) {
        Note("RequestUserInformation " + std::to_string(user) + (namesOnly ? " names" : ""));
        // True means the name is not known yet and the caller should wait for a report; false
        // means it can be read at once. The test has to post that report.
        return g_State.personas.count(user) == 0;
    },
    [](const char* page) { Note("ActivateOverlay " + Text(page)); },
    [](const char* url) { Note("ActivateOverlayToWebPage " + Text(url)); },
    [](const char* dialog, uint64_t user) { Note("ActivateOverlayToUser " + Text(dialog) + " " + std::to_string(user)); },
    [](uint32_t appId, int32_t flag) { Note("ActivateOverlayToStore " + std::to_string(appId) + " " + std::to_string(flag)); },
};

const SteamUtilsApi kUtils = {[] { return g_State.appId; }, [] { return true; }};

const SteamAppsApi kApps = {[] { return "english"; }, [] { return "english,german"; }};

const SteamScreenshotsApi kScreenshots = {
    [](bool hook) { Note(hook ? "HookScreenshots" : "UnhookScreenshots"); },
    [](const char* file, const char* thumbnail, int32_t width, int32_t height) {
        Note("AddScreenshotToLibrary " + Text(file) + " " + Text(thumbnail) + " " + std::to_string(width) + " " +
             std::to_string(height));
        // Too large for a signed 32-bit integer: kept in an int32_t, this handle would turn into
        // -16.
        return uint32_t(0xFFFFFFF0u);
    },
};

// Records a change and gives the test's verdict on it. Lambdas that also store a value must return
// before storing when this is false, so that a refused change leaves the state as it was.
bool Change(const std::string& call) {
    Note(call);
    return g_State.acceptChanges;
}

// The entries are matched to the fields of the struct by position alone. Several neighbours share
// a signature, such as setting and clearing an achievement, so swapping them would still compile.
const SteamUserStatsApi kUserStats = {
    [] {
        Note("RequestCurrentStats");
        return true;
    },
    [](const char* name, bool* unlocked) {
        const auto it = g_State.achievements.find(Text(name));
        // An unknown name fails and leaves the caller's variable untouched. Reads like this one
        // are not recorded.
        if (it == g_State.achievements.end()) return false;
        *unlocked = it->second;
        return true;
    },
    [](const char* name) {
        if (!Change("SetAchievement " + Text(name))) return false;
        g_State.achievements[name] = true;
        return true;
    },
    [](const char* name) {
        if (!Change("ClearAchievement " + Text(name))) return false;
        // Clearing stores false instead of erasing, so a later read succeeds and says locked
        // rather than failing as unknown.
        g_State.achievements[name] = false;
        return true;
    },
    [](const char* name, int32_t* value) {
        // Whole and fractional statistics live in separate maps: a name set only as an integer is
        // not found by the float read below.
        const auto it = g_State.statInts.find(Text(name));
        if (it == g_State.statInts.end()) return false;
        *value = it->second;
        return true;
    },
    [](const char* name, float* value) {
        const auto it = g_State.statFloats.find(Text(name));
        if (it == g_State.statFloats.end()) return false;
        *value = it->second;
        return true;
    },
    [](const char* name, int32_t value) {
        if (!Change("SetStatInt " + Text(name) + " " + std::to_string(value))) return false;
        g_State.statInts[name] = value;
        return true;
    },
    [](const char* name, float value) {
        // The value is left out of the record; a test checks it in statFloats.
        if (!Change("SetStatFloat " + Text(name))) return false;
        g_State.statFloats[name] = value;
        return true;
    },
    [](const char* name, float count, double duration) {
        // Only recorded, with no average worked out and statFloats unchanged. std::to_string
        // prints six decimals, so a count of 1.5 appears as 1.500000.
        return Change("UpdateAvgRateStat " + Text(name) + " " + std::to_string(count) + " " + std::to_string(duration));
    },
    [] {
        Note("StoreStats");
        // Has its own switch, apart from acceptChanges, so a test can let the values be set and
        // still have the store fail.
        return g_State.storeAnswer;
    },
    [](bool achievementsToo) {
        // Recorded only: the statistics and achievements in the state keep their values.
        Note(achievementsToo ? "ResetAllStats achievements" : "ResetAllStats");
        return true;
    },
    [](const char* name) { return NewCall("FindLeaderboard " + Text(name)); },
    [](const char* name, int32_t sort, int32_t display) {
        return NewCall("FindOrCreateLeaderboard " + Text(name) + " " + std::to_string(sort) + " " +
                       std::to_string(display));
    },
    [](uint64_t board) -> const char* {
        // Searches by handle, the reverse of the map's order. If two names share a handle, the
        // alphabetically first one wins; an unknown handle gives an empty name.
        for (const auto& [name, handle] : g_State.boards)
            if (handle == board) return name.c_str();
        return "";
    },
    [](uint64_t board, int32_t method, int32_t score, const int32_t* details, int32_t count) {
        // Board 7, method 1, score 50 and details 3 and 4 are recorded as "UploadScore 7 1 50 [3
        // 4]". With a count of zero the brackets stay empty and the details pointer is not read.
        std::string call = "UploadScore " + std::to_string(board) + " " + std::to_string(method) + " " +
                           std::to_string(score) + " [";
        for (int32_t i = 0; i < count; ++i) call += (i > 0 ? " " : "") + std::to_string(details[i]);
        return NewCall(call + "]");
    },
    [](uint64_t board, int32_t kind, int32_t start, int32_t end) {
        return NewCall("DownloadEntries " + std::to_string(board) + " " + std::to_string(kind) + " " +
                       std::to_string(start) + " " + std::to_string(end));
    },
    [](uint64_t, int32_t index, SteamLeaderboardEntry* entry, int32_t* details, int32_t maxDetails) {
        // The sign is tested before the cast, which would turn a negative index into a huge size.
        // The download handle is ignored, so the entries are the same for each one.
        if (index < 0 || size_t(index) >= g_State.entries.size()) return false;
        const StandInEntry& e = g_State.entries[size_t(index)];
        *entry = e.entry;
        // Copies whichever is fewer, the stored details or the room given: three details with room
        // for two yield the first two. Slots beyond the stored details are not written.
        for (size_t i = 0; i < e.details.size() && int32_t(i) < maxDetails; ++i) details[i] = e.details[i];
        return true;
    },
};

const SteamRemoteStorageApi kRemoteStorage = {
    [](const char* name, const void* data, int32_t size) {
        Note("FileWrite " + Text(name) + " " + std::to_string(size));
        if (!g_State.acceptChanges) return false;
        // Built from pointer and length, so zero bytes inside the data survive.
        g_State.cloud[name] = std::string(static_cast<const char*>(data), size_t(size));
        return true;
    },
    [](const char* name, void* data, int32_t size) {
        Note("FileRead " + Text(name) + " " + std::to_string(size));
        const auto it = g_State.cloud.find(Text(name));
        // A missing file reads as 0 bytes, the same answer as an empty one; the existence entries
        // below tell them apart.
        if (it == g_State.cloud.end()) return 0;
        // A 10-byte file read with room for 4 gives 4 bytes, and with room for 64 gives 10.
        const size_t n = std::min(size_t(size), it->second.size());
        std::memcpy(data, it->second.data(), n);
        return int32_t(n);
    },
    [](const char* name) {
        // The file stays in the cloud map, so it still exists and can be read afterwards, unlike
        // after a delete.
        Note("FileForget " + Text(name));
        return true;
    },
    [](const char* name) {
        Note("FileDelete " + Text(name));
        // erase returns how many entries went, so deleting a file that is not there is recorded
        // but answers false.
        return g_State.cloud.erase(Text(name)) > 0;
    },
    [](const char* name) { return NewCall("FileShare " + Text(name)); },
    [](const char* name, uint32_t platforms) {
        Note("SetSyncPlatforms " + Text(name) + " " + std::to_string(platforms));
        return true;
    },
    [](const char* name) { return g_State.cloud.count(Text(name)) > 0; },
    [](const char* name) { return g_State.cloud.count(Text(name)) > 0; },
    [](const char* name) {
        const auto it = g_State.cloud.find(Text(name));
        return it != g_State.cloud.end() ? int32_t(it->second.size()) : 0;
    },
    [](int32_t* total, int32_t* available) {
        *total = 1000;
        *available = 400;
        return true;
    },
    [] { return true; },
    [] { return false; },
    [](uint64_t content, const char* path, uint32_t priority) {
        return NewCall("UGCDownloadToLocation " + std::to_string(content) + " " + Text(path) + " " +
                       std::to_string(priority));
    },
    [](const char* file, const char* preview, uint32_t appId, const char* title, const char* description,
       int32_t visibility, int32_t fileType) {
        return NewCall("PublishWorkshopFile " + Text(file) + " " + Text(preview) + " " + std::to_string(appId) + " " +
                       Text(title) + " " + Text(description) + " " + std::to_string(visibility) + " " +
                       std::to_string(fileType));
    },
};

const SteamUgcApi kUgc = {
    [](uint32_t appId, int32_t fileType) {
        return NewCall("CreateItem " + std::to_string(appId) + " " + std::to_string(fileType));
    },
    [](uint32_t appId, uint64_t item) {
        Note("StartItemUpdate " + std::to_string(appId) + " " + std::to_string(item));
        // Needs 63 bits, so a handle cut to 32 bits or passed through a double would come back
        // changed. SubmitItemUpdate records the handle it receives, 5764607523034234881 when
        // intact.
        return uint64_t(0x5000000000000001ull);
    },
    [](uint64_t, const char* title) { return Change("SetItemTitle " + Text(title)); },
    [](uint64_t, const char* description) { return Change("SetItemDescription " + Text(description)); },
    [](uint64_t, int32_t visibility) { return Change("SetItemVisibility " + std::to_string(visibility)); },
    [](uint64_t update, const char* note) { return NewCall("SubmitItemUpdate " + std::to_string(update) + " " + Text(note)); },
    [](uint64_t item) { return NewCall("SubscribeItem " + std::to_string(item)); },
    [](uint64_t item) { return NewCall("UnsubscribeItem " + std::to_string(item)); },
    [] { return uint32_t(g_State.subscribed.size()); },
    [](uint64_t* items, uint32_t max) {
        uint32_t n = 0;
        // Stops at the smaller of the caller's room and the list; the answer is the number of
        // items actually written.
        for (; n < max && n < g_State.subscribed.size(); ++n) items[n] = g_State.subscribed[n];
        return n;
    },
    [](uint32_t account, int32_t list, int32_t match, int32_t sort, uint32_t creatorApp, uint32_t consumerApp,
       uint32_t page) {
        Note("CreateQueryUser " + std::to_string(account) + " " + std::to_string(list) + " " + std::to_string(match) +
             " " + std::to_string(sort) + " " + std::to_string(creatorApp) + " " + std::to_string(consumerApp) + " " +
             std::to_string(page));
        // Differs from the handle of CreateQueryAll in the last digit only, so the SendQuery and
        // ReleaseQuery records show which query was meant and whether its low bits survived.
        return uint64_t(0x7000000000000007ull);
    },
    [](int32_t query, int32_t match, uint32_t creatorApp, uint32_t consumerApp, uint32_t page) {
        Note("CreateQueryAll " + std::to_string(query) + " " + std::to_string(match) + " " +
             std::to_string(creatorApp) + " " + std::to_string(consumerApp) + " " + std::to_string(page));
        return uint64_t(0x7000000000000008ull);
    },
    [](uint64_t, const char* name) { return Change("SetCloudFileNameFilter " + Text(name)); },
    [](uint64_t, bool any) { return Change(std::string("SetMatchAnyTag ") + (any ? "1" : "0")); },
    [](uint64_t, const char* text) { return Change("SetSearchText " + Text(text)); },
    [](uint64_t, uint32_t days) { return Change("SetRankedByTrendDays " + std::to_string(days)); },
    [](uint64_t, const char* tag) { return Change("AddRequiredTag " + Text(tag)); },
    [](uint64_t, const char* tag) { return Change("AddExcludedTag " + Text(tag)); },
    [](uint64_t, bool on) { return Change(std::string("SetReturnLongDescription ") + (on ? "1" : "0")); },
    [](uint64_t, bool on) { return Change(std::string("SetReturnTotalOnly ") + (on ? "1" : "0")); },
    [](uint64_t, uint32_t age) { return Change("SetAllowCachedResponse " + std::to_string(age)); },
    [](uint64_t query) { return NewCall("SendQuery " + std::to_string(query)); },
    [](uint64_t, uint32_t index, SteamItemDetails* details) {
        // Fails past the end or for an index the test refuses. With three results and index 1
        // refused, 0 and 2 can still be read, which gives a gap in the middle. The query handle
        // plays no part.
        if (index >= g_State.queryResults.size() || g_State.refusedResults.count(index) > 0) return false;
        *details = g_State.queryResults[index];
        return true;
    },
    [](uint64_t query) {
        Note("ReleaseQuery " + std::to_string(query));
        return true;
    },
    [](uint64_t item, uint32_t age) {
        return NewCall("RequestItemDetails " + std::to_string(item) + " " + std::to_string(age));
    },
    [](uint64_t, const char* const* tags, int32_t count) {
        // Tags a and b become "SetItemTags a b"; a count of zero records the bare name and reads
        // no tags.
        std::string call = "SetItemTags";
        for (int32_t i = 0; i < count; ++i) call += " " + Text(tags[i]);
        return Change(call);
    },
    [](uint64_t, const char* folder) { return Change("SetItemContent " + Text(folder)); },
    [](uint64_t, const char* file) { return Change("SetItemPreview " + Text(file)); },
    [](uint64_t, uint64_t* processed, uint64_t* total) {
        *processed = 5;
        *total = 10;
        return int32_t(3);
    },
    [](uint64_t item) {
        const auto it = g_State.installed.find(item);
        // An item that is not in the map has state 0.
        return it != g_State.installed.end() ? it->second.state : 0u;
    },
    [](uint64_t item, uint64_t* size, char* folder, uint32_t folderSize, uint32_t* stamp) {
        const auto it = g_State.installed.find(item);
        if (it == g_State.installed.end()) return false;
        *size = 1234;
        *stamp = 1;
        // snprintf cuts the path to fit and still ends it with a zero: "maps" with a folderSize of
        // 4 arrives as "map".
        std::snprintf(folder, folderSize, "%s", it->second.folder.c_str());
        return true;
    },
    [](uint64_t item, uint64_t* downloaded, uint64_t* total) {
        if (g_State.installed.count(item) == 0) return false;
        *downloaded = 7;
        *total = 9;
        return true;
    },
};

int g_Other = 0;  // the interfaces the runner keeps but never calls

const SteamClientApi kClient = {
    [](int32_t, int32_t, const char* version) -> void* {
        const std::string v = Text(version);
        // Checked before any name is matched, so a test can withhold every interface, including
        // those that would otherwise get the placeholder at the end.
        if (g_State.missingInterfaces.count(v) > 0) return nullptr;
        if (v == "SteamUser018") return const_cast<SteamUserApi*>(&kUser);
        if (v == "SteamFriends015") return const_cast<SteamFriendsApi*>(&kFriends);
        if (v == "SteamUtils007") return const_cast<SteamUtilsApi*>(&kUtils);
        if (v == "STEAMUSERSTATS_INTERFACE_VERSION011") {
            // Static because the caller keeps the pointer after this call returns. The hole is
            // decided when the table is requested, so a test must set statsTableHole before then;
            // the full table, once handed out, stays full.
            static SteamUserStatsApi holed;
            if (!g_State.statsTableHole) return const_cast<SteamUserStatsApi*>(&kUserStats);
            holed = kUserStats;
            holed.storeStats = nullptr;
            return &holed;
        }
        if (v == "STEAMREMOTESTORAGE_INTERFACE_VERSION013") return const_cast<SteamRemoteStorageApi*>(&kRemoteStorage);
        if (v == "STEAMUGC_INTERFACE_VERSION007") return const_cast<SteamUgcApi*>(&kUgc);
        if (v == "STEAMAPPS_INTERFACE_VERSION007") return const_cast<SteamAppsApi*>(&kApps);
        if (v == "STEAMSCREENSHOTS_INTERFACE_VERSION002") return const_cast<SteamScreenshotsApi*>(&kScreenshots);
        // Any other version string gets a non-null address, so it counts as present. It points at
        // a plain int, not a table, so an interface whose functions are to be called needs its own
        // line above.
        return &g_Other;
    },
    [](void (*)(int32_t, const char*)) {},
};

}  // namespace

// Test controls.
EXPORT const char* StandIn_Calls() { return g_State.calls.c_str(); }
// Gives the live state, not a copy. A reset assigns over the same object, so the pointer stays
// good, while pointers to strings and elements inside it do not.
EXPORT StandInState* StandIn_State() { return &g_State; }
EXPORT void StandIn_Reset(bool initResult) {
    // Drops the record, queued reports and registered handlers, and starts call handles at 100
    // again. The answer for init is set afterwards because the fresh state defaults to true.
    g_State = StandInState{};
    g_State.initResult = initResult;
}

EXPORT bool SteamAPI_Init() {
    Note("Init");
    return g_State.initResult;
}
// Answers just as SteamAPI_Init does, but under its own name, so the record shows which of the two
// was called.
EXPORT bool SteamAPI_InitSafe() {
    Note("InitSafe");
    return g_State.initResult;
}
#ifdef STANDIN_FOREIGN
// A client of another layout: read as the runner's table, its first word (the
// virtual table) would be called as a function.
struct ForeignClient {
    virtual ~ForeignClient() = default;
    virtual void* Interface(const char*) { return nullptr; }
};
ForeignClient g_ForeignClient;
EXPORT void* SteamClient() {
    Note("SteamClient");
    return &g_ForeignClient;
}
#else
#ifndef STANDIN_TABLES_VERSION
// Applies only when the build has not set a number of its own, so the ordinary library offers the
// version its included header declares.
#define STANDIN_TABLES_VERSION STEAM_TABLES_VERSION
#endif
EXPORT int32_t SteamAPI_RunnerTablesVersion() { return STANDIN_TABLES_VERSION; }
EXPORT void* SteamClient() {
    Note("SteamClient");
    return const_cast<SteamClientApi*>(&kClient);
}
#endif
// Delivers the reports posted so far; ones posted while delivering wait for the next pump.
EXPORT void SteamAPI_RunCallbacks() {
    Note("RunCallbacks");
    std::vector<StandInReport> reports;
    // Swapping leaves an empty queue behind, so a handler may post reports while the loop runs
    // without disturbing the vector being walked.
    reports.swap(g_State.reports);
    for (const StandInReport& r : reports) {
        if (r.callResult) {
            const auto it = g_State.callResults.find(r.call);
            // A result nobody is registered for is dropped, not kept for a later pump, so the
            // handler has to be registered before the pump that delivers it.
            if (it == g_State.callResults.end()) continue;
            SteamHandler* handler = it->second;
            g_State.callResults.erase(it);  // forgotten first: the handler may free itself
            handler->run(handler, r.data.data(), r.ioFailure);
        } else {
            // Copied before any handler runs, since handlers may register or unregister and so
            // change the multimap. One registered meanwhile first hears the next report of its
            // kind, and those in the copy must stay alive until the loop ends.
            std::vector<SteamHandler*> handlers;
            for (auto [it, end] = g_State.callbacks.equal_range(r.kind); it != end; ++it) handlers.push_back(it->second);
            for (SteamHandler* h : handlers) h->run(h, r.data.data(), r.ioFailure);
        }
    }
}
EXPORT void SteamAPI_Shutdown() { Note("Shutdown"); }
EXPORT int32_t SteamAPI_GetHSteamUser() { return 1; }
EXPORT int32_t SteamAPI_GetHSteamPipe() { return 2; }
EXPORT void SteamAPI_RegisterCallback(SteamHandler* handler, int32_t kind) {
    Note("RegisterCallback " + std::to_string(kind));
    // A multimap keeps every registration: several handlers can share a kind and run in the order
    // registered, and one registered twice for a kind runs twice.
    g_State.callbacks.emplace(kind, handler);
}
EXPORT void SteamAPI_UnregisterCallback(SteamHandler* handler) {
    Note("UnregisterCallback");
    // Only the handler is given, so all kinds are searched and each of its registrations goes.
    // erase returns the next valid iterator, as the erased one can no longer be advanced.
    for (auto it = g_State.callbacks.begin(); it != g_State.callbacks.end();)
        it = it->second == handler ? g_State.callbacks.erase(it) : std::next(it);
}
// One handler per call: registering again for the same handle replaces the earlier one. Unlike
// callbacks, this is not recorded.
EXPORT void SteamAPI_RegisterCallResult(SteamHandler* handler, uint64_t call) { g_State.callResults[call] = handler; }
#ifndef STANDIN_WITHOUT_UNREGISTER_CALL_RESULT
// The call handle alone decides what is removed, and a handle that is unknown or already delivered
// changes nothing but the record.
EXPORT void SteamAPI_UnregisterCallResult(SteamHandler*, uint64_t call) {
    Note("UnregisterCallResult");
    g_State.callResults.erase(call);
}
#endif
