// What the runner asks of the Steam client library, in the runner's own
// terms: the client object hands out one table of entry points per service,
// results come back through handler records the library calls during its
// callback pump. Only the calls the runner makes are declared here; the test
// stand-in library implements the same tables.
#pragma once

#include <cstdint>

// The kinds of report a handler is registered for (callbacks) or receives
// (results of an asynchronous call).
enum SteamReport : int32_t {
    STEAM_USER_STATS_RECEIVED = 1,
    STEAM_USER_STATS_STORED,
    STEAM_ACHIEVEMENT_STORED,
    STEAM_LEADERBOARD_FOUND,
    STEAM_LEADERBOARD_UPLOADED,
    STEAM_LEADERBOARD_DOWNLOADED,
    STEAM_ITEM_SUBSCRIBED,
    STEAM_ITEM_UNSUBSCRIBED,
    STEAM_ITEM_INSTALLED,
    STEAM_UGC_DOWNLOADED,
    STEAM_ITEM_CREATED,
    STEAM_ITEM_UPDATE_SUBMITTED,
    STEAM_SUBSCRIBE_RESULT,
    STEAM_UNSUBSCRIBE_RESULT,
    STEAM_FILE_SHARED,
    STEAM_FILE_PUBLISHED,
    STEAM_OVERLAY_ACTIVATED,
    STEAM_SCREENSHOT_REQUESTED,
    STEAM_QUERY_COMPLETED,
    STEAM_ITEM_DETAILS,
};

// A handler record: the library calls run with the report's data while it
// pumps callbacks. A call-result handler is forgotten by the library before
// run is called, so run may free the record.
struct SteamHandler {
    void (*run)(SteamHandler* self, const void* data, bool ioFailure) = nullptr;
};

// ---- Report data ----------------------------------------------------------

struct SteamStatsReport {  // received, stored, achievement stored
    uint64_t gameId;
    int32_t result;
};
struct SteamLeaderboardFound {
    uint64_t board;
    uint8_t found;
};
struct SteamScoreUploaded {
    uint8_t success;
    uint64_t board;
    int32_t score;
    uint8_t scoreChanged;
};
struct SteamScoresDownloaded {
    uint64_t board;
    uint64_t entries;
    int32_t entryCount;
};
struct SteamLeaderboardEntry {
    uint64_t user;
    int32_t globalRank;
    int32_t score;
    int32_t detailCount;
    uint64_t content;
};
struct SteamItemReport {  // subscribed, unsubscribed, installed
    uint64_t item;
    uint32_t appId;
};
struct SteamItemResult {  // created, update submitted, (un)subscribe results
    int32_t result;
    uint8_t legalAgreementRequired;
    uint64_t item;
};
struct SteamUgcDownloaded {
    int32_t result;
    uint64_t content;
    char fileName[260];
};
// An item's details; the texts are zero-terminated within their room.
struct SteamItemDetails {
    uint64_t item;
    int32_t result;
    int32_t fileType;
    uint32_t creatorApp;
    uint32_t consumerApp;
    char title[129];
    char description[8000];
    uint64_t owner;
    uint32_t timeCreated;
    uint32_t timeUpdated;
    uint32_t timeAddedToUserList;
    int32_t visibility;
    uint8_t banned;
    uint8_t acceptedForUse;
    uint8_t tagsTruncated;
    char tags[1025];
    uint64_t file;
    uint64_t previewFile;
    char fileName[260];
    int32_t fileSize;
    int32_t previewFileSize;
    char url[256];
    uint32_t votesUp;
    uint32_t votesDown;
    float score;
    uint32_t numChildren;
};
struct SteamQueryCompleted {
    uint64_t query;
    int32_t result;
    uint32_t numResults;
    uint32_t totalMatching;
    uint8_t cached;
};
struct SteamDetailsResult {
    SteamItemDetails details;
    uint8_t cached;
};
struct SteamOverlayReport {
    uint8_t active;
};
struct SteamShareResult {  // file shared, file published
    int32_t result;
    uint64_t handle;
};

// ---- Entry point tables -------------------------------------------------

// The layout of the tables below. A library answers the version of the layout
// it hands out from its entry point "SteamAPI_RunnerTablesVersion"; one that
// has no such entry point (the Steam client's own library, whose objects have
// a layout of their own) or answers another version is never read through
// these tables, and the Steam services stay off.
constexpr int32_t STEAM_TABLES_VERSION = 1;

struct SteamClientApi {
    // Null when the client has no interface of that version.
    void* (*getInterface)(int32_t user, int32_t pipe, const char* version);
    void (*setWarningHook)(void (*hook)(int32_t severity, const char* text));
};

struct SteamUserApi {
    bool (*loggedOn)();
    uint64_t (*steamId)();
};

struct SteamFriendsApi {
    const char* (*personaName)();
    const char* (*friendPersonaName)(uint64_t user);
    // True when the name has to be fetched first (it arrives later).
    bool (*requestUserInformation)(uint64_t user, bool namesOnly);
    void (*activateOverlay)(const char* page);
    void (*activateOverlayToWebPage)(const char* url);
    void (*activateOverlayToUser)(const char* dialog, uint64_t user);
    void (*activateOverlayToStore)(uint32_t appId, int32_t flag);
};

struct SteamUtilsApi {
    uint32_t (*appId)();
    bool (*overlayEnabled)();
};

struct SteamAppsApi {
    const char* (*currentGameLanguage)();
    const char* (*availableGameLanguages)();
};

struct SteamScreenshotsApi {
    void (*hookScreenshots)(bool hook);
    uint32_t (*addScreenshotToLibrary)(const char* file, const char* thumbnail, int32_t width, int32_t height);
};

struct SteamUserStatsApi {
    bool (*requestCurrentStats)();
    bool (*getAchievement)(const char* name, bool* unlocked);
    bool (*setAchievement)(const char* name);
    bool (*clearAchievement)(const char* name);
    bool (*getStatInt)(const char* name, int32_t* value);
    bool (*getStatFloat)(const char* name, float* value);
    bool (*setStatInt)(const char* name, int32_t value);
    bool (*setStatFloat)(const char* name, float value);
    bool (*updateAvgRateStat)(const char* name, float count, double duration);
    bool (*storeStats)();
    bool (*resetAllStats)(bool achievementsToo);
    uint64_t (*findLeaderboard)(const char* name);
    uint64_t (*findOrCreateLeaderboard)(const char* name, int32_t sort, int32_t display);
    const char* (*leaderboardName)(uint64_t board);
    uint64_t (*uploadScore)(uint64_t board, int32_t method, int32_t score, const int32_t* details, int32_t count);
    uint64_t (*downloadEntries)(uint64_t board, int32_t kind, int32_t start, int32_t end);
    bool (*downloadedEntry)(uint64_t entries, int32_t index, SteamLeaderboardEntry* entry, int32_t* details,
                            int32_t maxDetails);
};

struct SteamRemoteStorageApi {
    bool (*fileWrite)(const char* name, const void* data, int32_t size);
    int32_t (*fileRead)(const char* name, void* data, int32_t size);
    bool (*fileForget)(const char* name);
    bool (*fileDelete)(const char* name);
    uint64_t (*fileShare)(const char* name);
    bool (*setSyncPlatforms)(const char* name, uint32_t platforms);
    bool (*fileExists)(const char* name);
    bool (*filePersisted)(const char* name);
    int32_t (*fileSize)(const char* name);
    bool (*quota)(int32_t* total, int32_t* available);
    bool (*cloudEnabledForAccount)();
    bool (*cloudEnabledForApp)();
    uint64_t (*ugcDownloadToLocation)(uint64_t content, const char* path, uint32_t priority);
    uint64_t (*publishWorkshopFile)(const char* file, const char* preview, uint32_t appId, const char* title,
                                    const char* description, int32_t visibility, int32_t fileType);
};

struct SteamUgcApi {
    uint64_t (*createItem)(uint32_t appId, int32_t fileType);
    uint64_t (*startItemUpdate)(uint32_t appId, uint64_t item);
    bool (*setItemTitle)(uint64_t update, const char* title);
    bool (*setItemDescription)(uint64_t update, const char* description);
    bool (*setItemVisibility)(uint64_t update, int32_t visibility);
    uint64_t (*submitItemUpdate)(uint64_t update, const char* note);
    uint64_t (*subscribeItem)(uint64_t item);
    uint64_t (*unsubscribeItem)(uint64_t item);
    uint32_t (*numSubscribedItems)();
    uint32_t (*subscribedItems)(uint64_t* items, uint32_t max);
    uint64_t (*createQueryUser)(uint32_t account, int32_t list, int32_t match, int32_t sort, uint32_t creatorApp,
                                uint32_t consumerApp, uint32_t page);
    uint64_t (*createQueryAll)(int32_t query, int32_t match, uint32_t creatorApp, uint32_t consumerApp, uint32_t page);
    bool (*setCloudFileNameFilter)(uint64_t query, const char* name);
    bool (*setMatchAnyTag)(uint64_t query, bool any);
    bool (*setSearchText)(uint64_t query, const char* text);
    bool (*setRankedByTrendDays)(uint64_t query, uint32_t days);
    bool (*addRequiredTag)(uint64_t query, const char* tag);
    bool (*addExcludedTag)(uint64_t query, const char* tag);
    bool (*setReturnLongDescription)(uint64_t query, bool on);
    bool (*setReturnTotalOnly)(uint64_t query, bool on);
    bool (*setAllowCachedResponse)(uint64_t query, uint32_t maxAgeSeconds);
    uint64_t (*sendQuery)(uint64_t query);
    bool (*queryResult)(uint64_t query, uint32_t index, SteamItemDetails* details);
    bool (*releaseQuery)(uint64_t query);
    uint64_t (*requestItemDetails)(uint64_t item, uint32_t maxAgeSeconds);
    bool (*setItemTags)(uint64_t update, const char* const* tags, int32_t count);
    bool (*setItemContent)(uint64_t update, const char* folder);
    bool (*setItemPreview)(uint64_t update, const char* file);
    int32_t (*itemUpdateProgress)(uint64_t update, uint64_t* processed, uint64_t* total);
    uint32_t (*itemState)(uint64_t item);
    bool (*itemInstallInfo)(uint64_t item, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                            uint32_t* timeStamp);
    bool (*itemDownloadInfo)(uint64_t item, uint64_t* downloaded, uint64_t* total);
};

// The interface versions the client is asked for, in order; the runner's
// services use the ones named by the constants below.
constexpr int32_t STEAM_INTERFACE_COUNT = 20;
enum SteamInterfaceSlot : int32_t {
    STEAM_USER = 0,
    STEAM_FRIENDS = 1,
    STEAM_UTILS = 2,
    STEAM_USER_STATS = 4,
    STEAM_APPS = 5,
    STEAM_REMOTE_STORAGE = 8,
    STEAM_SCREENSHOTS = 9,
    STEAM_UGC = 13,
};
