// Steam statistics, achievements and leaderboards. Nothing is sent before
// Steam has reported the user's statistics; changes are stored once per step.
// Leaderboards are addressed by a handle only a find yields, so uploads and
// downloads for a board still being found wait in a queue.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "core/Console.h"
#include "data/Async_Request.h"
#include "data/Base64.h"
#include "data/Buffer_Manager.h"
#include "data/Function_Data_Structures.h"
#include "data/IBuffer.h"
#include "services/Steam_Services.h"

namespace {

constexpr size_t kBoardNameBytes = 127;  // names are compared over their first 128 bytes
// The most entries DownloadResult copies from one answer, however wide a range the game asked for.
constexpr int32_t kMaxEntries = 100;
constexpr int32_t kMaxDetails = 64;
// The same limit as kMaxDetails, in bytes: 64 values of 4 bytes make 256. The two have to change
// together.
constexpr int32_t kMaxDetailBytes = 256;

const SteamUserStatsApi* Stats() { return Steam_Api<SteamUserStatsApi>(STEAM_USER_STATS); }

// Set by a successful report for this game and by nothing else. Until then the statistic built-ins
// answer 0 and Steam_UserStats_Store does nothing.
bool g_StatsReceived = false;
// Raised by each accepted change and lowered when the client accepts a store, so many changes in
// one step cost one store.
bool g_StatsChanged = false;

struct StatsHandler : SteamHandler {
    SteamReport kind;
};
StatsHandler g_StatsHandlers[3];

// One function for three reports, told apart by the kind in the handler. Reports for another game
// are dropped first, so they cannot mark this game's statistics as received.
void StatsReport(SteamHandler* self, const void* data, bool) {
    const auto* report = static_cast<const SteamStatsReport*>(data);
    if (!Steam_IsThisGame(report->gameId)) return;
    switch (static_cast<StatsHandler*>(self)->kind) {
        case STEAM_USER_STATS_RECEIVED:
            // A failed request leaves the flag as it was, so the statistic built-ins stay shut if
            // nothing has arrived before.
            if (report->result == 1) {
                dbg_csol->Output("Received stats and achievements from Steam\n");
                g_StatsReceived = true;
            } else {
                dbg_csol->Output("RequestStats - failed: %d\n", report->result);
            }
            break;
        case STEAM_USER_STATS_STORED:
            if (report->result == 1) dbg_csol->Output("StoreStats - success\n");
            else if (report->result == 8) dbg_csol->Output("StoreStats - some failed to validate\n");
            else dbg_csol->Output("Error storing stats\n");
            break;
        // Of the three registered kinds only the achievement report is left for this branch; its
        // result is not looked at.
        default: dbg_csol->Output("achievement store SUCCESS\n"); break;
    }
}

// ---- Leaderboards --------------------------------------------------------

std::string BoardName(const char* name) {
    // A null name becomes an empty one, as building a string from null is undefined.
    std::string text = name != nullptr ? name : "";
    // Uploads, downloads and creates all cut their names here before FindBoard compares them. Two
    // names that differ only after byte 127 are thus one board.
    if (text.size() > kBoardNameBytes) text.resize(kBoardNameBytes);
    return text;
}

// An entry with found false means a find is under way; with found true its handle can be used. A
// find that fails removes the entry, so the next request for that name starts afresh.
struct Board {
    std::string name;
    // Meaningful only once found is true; 0 until then.
    uint64_t handle = 0;
    bool found = false;
    // Stops a second create for the same name. An ordinary find does not set it, so a create that
    // follows a pending find is still sent.
    bool createRequested = false;
};
std::vector<Board> g_Boards;

// The pointer leads into the vector and holds only until a board is added or removed.
Board* FindBoard(const std::string& name) {
    for (Board& b : g_Boards)
        if (b.name == name) return &b;
    return nullptr;
}

// A download's record, kept in its asynchronous request until the event.
struct Scores {
    // True from the start, so a download completed on any failing path is reported as failed
    // without further work; only DownloadResult clears it.
    bool failed = true;
    std::string boardName;
    struct Entry {
        SteamLeaderboardEntry entry;
        std::string name;
        std::vector<int32_t> details;
    };
    std::vector<Entry> entries;
};

// One record for both kinds of waiting work. Uploads use score, method, details and postId;
// downloads use kind, the range and request.
struct QueuedRequest {
    std::string name;
    bool isUpload = false;
    int32_t kind = 0;
    int32_t score = 0;
    int32_t rangeStart = 0, rangeEnd = 0;
    // Null for uploads. For downloads it is a borrowed pointer, as the request list owns the
    // object.
    HTTP_REQ_CONTEXT* request = nullptr;
    int32_t postId = 0;
    int32_t method = 1;
    std::vector<int32_t> details;
};
std::list<QueuedRequest> g_Queue;  // newest first
// Counts uploads only; it is separate from the ids of download requests, so the two can hold equal
// numbers.
int32_t g_NextPostId = 1;

// Keeps everything the call needs, so that SendFind can send the same find again after a transport
// failure.
struct FindHandler : SteamRequest {
    std::string name;
    bool create = false;
    int32_t sort = 0, display = 0;
};
struct UploadHandler : SteamRequest {
    int32_t postId = 0;
};
// Holds the request's id and not its address, because the request may be gone by the time the
// client answers; PendingRequest looks it up again.
struct DownloadHandler : SteamRequest {
    int32_t downloadId = 0;
};

void FindResult(SteamHandler* self, const void* data, bool ioFailure);

// Takes over the handler: it is either bound to the call or deleted here, so callers must not
// touch it afterwards.
void SendFind(FindHandler* handler) {
    handler->run = FindResult;
    const SteamUserStatsApi* stats = Stats();
    // A missing interface gives a call of 0, which takes the same path as a refusal.
    const uint64_t call = stats == nullptr ? 0
                          : handler->create
                              ? stats->findOrCreateLeaderboard(handler->name.c_str(), handler->sort, handler->display)
                              : stats->findLeaderboard(handler->name.c_str());
    // A call the client refused never answers: the handler would wait for ever.
    if (!Steam_BindRequest(handler, call)) delete handler;
}

void UploadResult(SteamHandler* self, const void* data, bool ioFailure);
void DownloadResult(SteamHandler* self, const void* data, bool ioFailure);

// Used both directly and from the queue. The post id travels in the handler so that the event
// matches the number the game received, even if the upload waited. A refused call posts no event.
void SendUpload(uint64_t board, const QueuedRequest& r) {
    auto* handler = new UploadHandler;
    handler->run = UploadResult;
    handler->postId = r.postId;
    const uint64_t call =
        Stats()->uploadScore(board, r.method, r.score, r.details.data(), int32_t(r.details.size()));
    if (!Steam_BindRequest(handler, call)) delete handler;
}

// Only a request still pending matches, so an answer that arrives late cannot complete the same
// request twice.
HTTP_REQ_CONTEXT* PendingRequest(int32_t id) {
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->next)
        if (r->id == id && r->Status() == ASYNC_STATUS_PENDING) return r;
    return nullptr;
}

// Marks the request and says nothing about the outcome, which DownloadEvent reads from
// Scores::failed. The scores must therefore be filled in before this is called.
void CompleteDownload(HTTP_REQ_CONTEXT* request) { request->SetStatus(ASYNC_STATUS_COMPLETE); }

void SendDownload(uint64_t board, HTTP_REQ_CONTEXT* request, int32_t kind, int32_t start, int32_t end) {
    auto* handler = new DownloadHandler;
    handler->run = DownloadResult;
    handler->downloadId = request->id;
    const uint64_t call = Stats()->downloadEntries(board, kind, start, end);
    if (!Steam_BindRequest(handler, call)) {
        delete handler;
        CompleteDownload(request);  // failed: the game still hears of it
    }
}

// Goes through the whole queue, not just the board that was found, and starts at the front, so the
// newest request is sent first. Entries whose board is still unknown stay where they are.
void SendQueued() {
    for (auto it = g_Queue.begin(); it != g_Queue.end();) {
        const Board* board = FindBoard(it->name);
        if (board == nullptr || !board->found) {
            ++it;
            continue;
        }
        const char* reported = Stats()->leaderboardName(board->handle);
        if (it->isUpload) {
            dbg_csol->Output("Sending queued LB post: %s, %d \n", reported != nullptr ? reported : "", it->score);
            SendUpload(board->handle, *it);
        } else {
            dbg_csol->Output("Sending queued LB get: %s, %d, %d, %d, %d \n", it->name.c_str(), it->request->id,
                             it->kind, it->rangeStart, it->rangeEnd);
            SendDownload(board->handle, it->request, it->kind, it->rangeStart, it->rangeEnd);
        }
        // Erased only after sending, since SendUpload reads the entry by reference; erase returns
        // the next one, so the loop does not step by itself here.
        it = g_Queue.erase(it);
    }
}

// Empties the queue of one board that could not be found. Waiting uploads go without an event,
// while downloads are completed so that the game hears of the failure.
void DropQueued(const std::string& name) {
    for (auto it = g_Queue.begin(); it != g_Queue.end();) {
        if (it->name != name) {
            ++it;
            continue;
        }
        if (!it->isUpload) CompleteDownload(it->request);  // failed, so "status" -1
        it = g_Queue.erase(it);
    }
}

// Ends a find in one of three ways: a transport failure sends it again, success stores the handle
// and releases the queue, and a missing board drops its waiting requests and its entry.
void FindResult(SteamHandler* self, const void* data, bool ioFailure) {
    auto* handler = static_cast<FindHandler*>(self);
    const auto* result = static_cast<const SteamLeaderboardFound*>(data);
    Board* board = FindBoard(handler->name);
    // The entry can be gone, for example after a shutdown cleared the boards, so it is looked up
    // by name and not remembered by address.
    if (board == nullptr) {
        dbg_csol->Output("ERROR: failed to find entry for leaderboard: %s\n", handler->name.c_str());
        delete handler;
        return;
    }
    if (ioFailure) {
        dbg_csol->Output("IO Error finding leaderboard \"%s\" - retrying\n", handler->name.c_str());
        // The handler is passed on and not deleted. The board entry and the queue stay, so
        // requests made in the meantime keep waiting for this retry.
        SendFind(handler);
        return;
    }
    // The name is still needed after the handler is freed on the next line.
    const std::string name = handler->name;
    delete handler;
    if (result->found != 0) {
        dbg_csol->Output("found leaderboard: %s\n", name.c_str());
        // Handle and flag are set before the queue is run, because SendQueued skips boards that
        // are not marked as found.
        board->handle = result->board;
        board->found = true;
        SendQueued();
    } else {
        dbg_csol->Output("Failed to find leaderboard \"%s\"\n", name.c_str());
        DropQueued(name);
        *board = std::move(g_Boards.back());
        // The last board takes the place of the removed one, which is cheap because the order of
        // boards has no meaning. With the entry gone, a later request can look for the name again.
        g_Boards.pop_back();
    }
}

// The board's handle when found; otherwise starts a find unless one is under way.
bool FindLeaderboard(const std::string& name, uint64_t* handle) {
    if (const Board* board = FindBoard(name)) {
        *handle = board->handle;
        // On false the handle is still 0 and the caller has to queue its request.
        return board->found;
    }
    // The entry goes in before the find is sent: FindResult needs it to store the handle, and it
    // keeps a second request from starting another find.
    g_Boards.push_back(Board{name});
    auto* handler = new FindHandler;
    handler->name = name;
    SendFind(handler);
    // The first request for a name ends here even if the board exists, as the answer comes only
    // later.
    return false;
}

void UploadResult(SteamHandler* self, const void* data, bool ioFailure) {
    auto* handler = static_cast<UploadHandler*>(self);
    const auto* result = static_cast<const SteamScoreUploaded*>(data);
    // The handler knows just the post id, so the board's name is asked from the client by handle.
    const char* reported = Stats() != nullptr ? Stats()->leaderboardName(result->board) : nullptr;
    const char* name = reported != nullptr ? reported : "";
    // Success and update are separate: a score that was accepted but did not beat the stored one
    // gives success 1 and updated 0.
    const bool success = !ioFailure && result->success != 0;
    const bool updated = success && result->scoreChanged != 0;
    if (ioFailure) dbg_csol->Output("IO Error uploading score %d to \"%s\"\n", result->score, name);
    else if (!success) dbg_csol->Output("Failed to upload score %d to \"%s\"\n", result->score, name);
    else if (updated) dbg_csol->Output("uploaded score %d to lb %s - score was updated\n", result->score, name);
    else dbg_csol->Output("uploaded score %d to lb %s - score was not updated\n", result->score, name);
    const int32_t map = DsMapCreateDirect();
    DsMapAddStringDirect(map, "event_type", "leaderboard_upload");
    // This is the number the upload built-in returned, by which the game recognises its upload.
    DsMapAddRealDirect(map, "post_id", handler->postId);
    DsMapAddStringDirect(map, "lb_name", name);
    DsMapAddRealDirect(map, "success", success ? 1 : 0);
    DsMapAddRealDirect(map, "updated", updated ? 1 : 0);
    DsMapAddRealDirect(map, "score", result->score);
    PostAsyncMapEvent(map, kSteamAsyncEvent);
    delete handler;
}

// Fills the Scores record of the waiting request and marks the request complete. The event itself
// is built afterwards by DownloadEvent from that record.
void DownloadResult(SteamHandler* self, const void* data, bool ioFailure) {
    auto* handler = static_cast<DownloadHandler*>(self);
    const auto* result = static_cast<const SteamScoresDownloaded*>(data);
    HTTP_REQ_CONTEXT* request = PendingRequest(handler->downloadId);
    // The id was its only content, so it can go before the paths split.
    delete handler;
    if (request == nullptr) {
        dbg_csol->Output("ERROR: failed to identify context for leaderboard download result\n");
        return;
    }
    auto* scores = static_cast<Scores*>(request->userData);
    const SteamUserStatsApi* stats = Stats();
    // On this path the record is left as it was made, with failed still true, and the completion
    // below reports it.
    if (ioFailure || stats == nullptr) {
        dbg_csol->Output("Download leaderboard scores: IO Failure\n");
    } else {
        // Holds the reported count within 0 and 100: -1 gives 0 and 250 gives 100.
        const int32_t count = std::min(std::max(result->entryCount, 0), kMaxEntries);
        const char* reported = stats->leaderboardName(result->board);
        scores->boardName = reported != nullptr ? reported : "";
        dbg_csol->Output("got scores for lb:%s %d entries\n", scores->boardName.c_str(), count);
        const auto* friends = Steam_Api<SteamFriendsApi>(STEAM_FRIENDS);
        for (int32_t i = 0; i < count; ++i) {
            Scores::Entry e{};
            // Zeroed for each entry, so values of the previous player cannot carry over.
            int32_t details[kMaxDetails] = {};
            // An entry the client does not deliver is skipped, so "num_entries" counts the ones
            // kept and may be below the reported count.
            if (!stats->downloadedEntry(result->entries, i, &e.entry, details, kMaxDetails)) continue;
            // The count the client reports is trusted only as far as the room it was given.
            const int32_t detailCount = std::min(std::max(e.entry.detailCount, 0), kMaxDetails);
            e.details.assign(details, details + detailCount);
            const char* persona = friends != nullptr ? friends->friendPersonaName(e.entry.user) : nullptr;
            e.name = persona != nullptr ? persona : "";
            scores->entries.push_back(std::move(e));
        }
        // Cleared only when the entries are in place, and before the request is completed.
        scores->failed = false;
    }
    // Both branches come here, so a failure also ends the wait.
    CompleteDownload(request);
}

// Builds the event for a completed download. The map goes back through mapIndex and the return
// value names the kind of event.
int32_t DownloadEvent(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapIndex) {
    const auto* scores = static_cast<const Scores*>(userData);
    const int32_t map = DsMapCreateDirect();
    DsMapAddStringDirect(map, "event_type", "leaderboard_download");
    DsMapAddRealDirect(map, "id", request->id);
    // A failed download has the same keys as a good one, but with status -1 and plain zeros, even
    // for the keys that otherwise hold text.
    if (scores == nullptr || scores->failed) {
        DsMapAddRealDirect(map, "status", -1);
        DsMapAddRealDirect(map, "lb_name", 0);
        DsMapAddRealDirect(map, "num_entries", 0);
        DsMapAddRealDirect(map, "entries", 0);
    } else {
        // The entries are handed over as one JSON text under "entries", in the order the client
        // listed them.
        std::string json = "{\n\"entries\": [\n";
        for (size_t i = 0; i < scores->entries.size(); ++i) {
            const Scores::Entry& e = scores->entries[i];
            char numbers[64];
            // Names are chosen by players, so quotes and the like are escaped to keep the text
            // valid.
            json += "{ \"name\":\"" + SteamJsonEscape(e.name.c_str()) + "\" , \"score\":";
            // Two 32-bit numbers take at most 11 characters each; with 10 fixed characters and the
            // terminator that is 33 of the 64 bytes.
            std::snprintf(numbers, sizeof numbers, "%d , \"rank\":%d", e.entry.score, e.entry.globalRank);
            json += numbers;
            // A player without details has no "data" key at all, instead of an empty one.
            if (!e.details.empty()) {
                // Each detail is 4 bytes before encoding: two details are 8 bytes and become 12
                // Base64 characters.
                std::vector<char> text(Base64_EncodedSize(e.details.size() * 4));
                Base64_Encode(e.details.data(), e.details.size() * 4, text.data());  // little-endian values
                json += ", \"data\":\"";
                json += text.data();
                json += '"';
            }
            json += " }";
            // A comma goes between entries but not after the last, where JSON does not allow one.
            json += i + 1 < scores->entries.size() ? ",\n" : "\n";
        }
        json += "]}";
        DsMapAddRealDirect(map, "status", 0);
        DsMapAddStringDirect(map, "lb_name", scores->boardName.c_str());
        DsMapAddRealDirect(map, "num_entries", double(scores->entries.size()));
        DsMapAddStringDirect(map, "entries", json.c_str());
    }
    *mapIndex = map;
    return kSteamAsyncEvent;
}

// Frees the record that Download created for this request; clearing the pointer makes a repeated
// call harmless.
void DownloadCleanup(HTTP_REQ_CONTEXT* request) {
    delete static_cast<Scores*>(request->userData);
    request->userData = nullptr;
}

// Common body of the four upload built-ins. Returns the post id, or -1 when nothing was attempted.
// A negative buffer index means a score without details.
double Upload(TypedValue* args, int32_t bufferIndex, bool force) {
    if (!Steam_LoggedOn() || Stats() == nullptr) {
        dbg_csol->Output("Upload score failed: must be logged on\n");
        return -1;
    }
    QueuedRequest r;
    r.name = BoardName(QBGetString(args, 0));
    r.score = QBGetInt32(args, 1);
    if (bufferIndex >= 0) {
        IBuffer* buffer = GetBufferFromIndex(bufferIndex);
        // A missing buffer is not a failure: the score is still sent, only without details.
        if (buffer == nullptr) {
            dbg_csol->Output("buffer index %d does not exist - no data will be uploaded\n", bufferIndex);
        } else {
            // The position is checked against the data the buffer holds.
            int32_t bytes = std::min(buffer->cursor, buffer->size);
            if (bytes > kMaxDetailBytes) {
                dbg_csol->Output(
                    "steam_upload_score_buffer: requested upload of %d bytes was truncated to max of 256 bytes\n",
                    bytes);
                bytes = kMaxDetailBytes;
            }
            if (bytes > 0 && buffer->data != nullptr) {
                // The size is rounded up to whole values: 5 bytes need (5 + 3) / 4 = 2. The zero
                // fill matters for the last one, since the copy covers only 5 of its 8 bytes.
                r.details.assign(size_t(bytes + 3) / 4, 0);
                std::memcpy(r.details.data(), buffer->data, size_t(bytes));
            }
        }
    }
    // In Steam's numbering 1 keeps the better score and 2 overwrites it even with a worse one.
    r.method = force ? 2 : 1;
    r.isUpload = true;
    r.postId = g_NextPostId++;
    uint64_t handle = 0;
    // A known board is served at once; otherwise the upload waits, and SendQueued or DropQueued
    // takes it up when the find is answered.
    if (FindLeaderboard(r.name, &handle)) SendUpload(handle, r);
    else g_Queue.push_front(std::move(r));
    // Worked out from the counter, because the record may have been moved into the queue by now.
    return g_NextPostId - 1;
}

// Common body of the three download built-ins. The returned id is the "id" of the later event,
// whether the request is sent at once or waits for its board.
double Download(const char* name, int32_t kind, int32_t start, int32_t end) {
    if (!Steam_LoggedOn() || Stats() == nullptr) {
        dbg_csol->Output("Download scores failed: must be logged on\n");
        return -1;
    }
    // The request carries a new Scores record that starts as failed. DownloadEvent reads it and
    // DownloadCleanup frees it, so nothing here may delete it.
    auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, DownloadEvent, DownloadCleanup, new Scores, true);
    QueuedRequest r;
    r.name = BoardName(name);
    uint64_t handle = 0;
    if (FindLeaderboard(r.name, &handle)) {
        SendDownload(handle, request, kind, start, end);
    } else {
        r.kind = kind;
        r.rangeStart = start;
        r.rangeEnd = end;
        r.request = request;
        g_Queue.push_front(std::move(r));
    }
    return request->id;
}

// Turns the client's answer into the game's 1 or 0 and notes that a store is due. A refused change
// leaves the flag alone, so it causes no store by itself.
double ChangeStat(bool accepted) {
    if (!accepted) return 0;
    g_StatsChanged = true;
    return 1;
}

}  // namespace

// The callbacks are registered and the flags reset before the statistics are requested, so the
// answer finds its handler and is not wiped out by the reset.
void Steam_UserStats_Init() {
    const SteamReport kinds[3] = {STEAM_USER_STATS_STORED, STEAM_ACHIEVEMENT_STORED, STEAM_USER_STATS_RECEIVED};
    for (int i = 0; i < 3; ++i) {
        g_StatsHandlers[i].run = StatsReport;
        g_StatsHandlers[i].kind = kinds[i];
        Steam_RegisterCallback(&g_StatsHandlers[i], kinds[i]);
    }
    g_Boards.clear();
    // Room for 64 boards before the vector has to move its elements.
    g_Boards.reserve(64);
    g_StatsReceived = false;
    g_StatsChanged = false;
    if (const SteamUserStatsApi* stats = Stats()) stats->requestCurrentStats();
}

// With the boards cleared, a find answered later meets no entry in FindResult and only frees its
// handler.
void Steam_UserStats_Shutdown() {
    for (StatsHandler& h : g_StatsHandlers) Steam_UnregisterCallback(&h);
    g_Boards.clear();
    // Queued downloads belong to the request list, which frees them.
    g_Queue.clear();
    // Post ids count from 1 in each Steam session, as a new game's first upload expects.
    g_NextPostId = 1;
}

void Steam_UserStats_Store() {
    // A store before the statistics have arrived, or without a change, is skipped; this makes the
    // call cheap enough for each step.
    if (!g_StatsReceived || !g_StatsChanged) return;
    const SteamUserStatsApi* stats = Stats();
    if (stats == nullptr) return;
    dbg_csol->Output("StoreStats called\n");
    // The flag stays raised when the client refuses, so the next call tries again.
    g_StatsChanged = !stats->storeStats();
}

// A change is sent only once the statistics have arrived, and never to a missing interface.
#define STEAM_STATS_READY()                         \
    const SteamUserStatsApi* stats = Stats();       \
    if (!g_StatsReceived || stats == nullptr) {     \
        Builtin_SetReal(result, 0);                 \
        return;                                     \
    }

STEAM_ON(steam_set_achievement) {
    STEAM_STATS_READY();
    // A 1 means the client accepted the change; it is sent with the next Steam_UserStats_Store.
    Builtin_SetReal(result, ChangeStat(stats->setAchievement(QBGetString(args, 0))));
}
STEAM_ON(steam_clear_achievement) {
    STEAM_STATS_READY();
    Builtin_SetReal(result, ChangeStat(stats->clearAchievement(QBGetString(args, 0))));
}
STEAM_ON(steam_get_achievement) {
    STEAM_STATS_READY();
    bool unlocked = false;
    // An unknown achievement and a locked one both give 0.
    Builtin_SetReal(result, stats->getAchievement(QBGetString(args, 0), &unlocked) && unlocked ? 1 : 0);
}
STEAM_ON(steam_set_stat_int) {
    STEAM_STATS_READY();
    Builtin_SetReal(result, ChangeStat(stats->setStatInt(QBGetString(args, 0), QBGetInt32(args, 1))));
}
STEAM_ON(steam_set_stat_float) {
    // The game's real is a double and is narrowed to float here, so a stored value can come back
    // slightly different.
    STEAM_STATS_READY();
    Builtin_SetReal(result, ChangeStat(stats->setStatFloat(QBGetString(args, 0), float(QBGetReal(args, 1)))));
}
STEAM_ON(steam_set_stat_avg_rate) {
    STEAM_STATS_READY();
    // The amount is narrowed to float, while the session length stays a double.
    Builtin_SetReal(result, ChangeStat(stats->updateAvgRateStat(QBGetString(args, 0), float(QBGetReal(args, 1)),
                                                                QBGetReal(args, 2))));
}
STEAM_ON(steam_get_stat_int) {
    STEAM_STATS_READY();
    int32_t value = 0;
    // A name the client does not know gives 0, just like a statistic whose value is 0.
    Builtin_SetReal(result, stats->getStatInt(QBGetString(args, 0), &value) ? value : 0);
}
STEAM_ON(steam_get_stat_float) {
    STEAM_STATS_READY();
    float value = 0;
    Builtin_SetReal(result, stats->getStatFloat(QBGetString(args, 0), &value) ? value : 0);
}
// An average rate is read back like any float statistic, so the call is passed on with the one
// argument that the float getter reads.
STEAM_ON(steam_get_stat_avg_rate) { F_on_steam_get_stat_float(result, nullptr, nullptr, 1, args); }
// Lets the game tell a 0 that means not ready from a real value of 0.
STEAM_ON(steam_stats_ready) { Builtin_SetReal(result, g_StatsReceived ? 1 : 0); }

// The resets set no result, on or off.
STEAM_ON(steam_reset_all_stats) {
    if (!g_StatsReceived || Stats() == nullptr) return;
    // False leaves the achievements as they are; the next built-in passes true to reset them too.
    Stats()->resetAllStats(false);
    // Set whatever the client answered, so the reset goes out with the next store.
    g_StatsChanged = true;
}
STEAM_ON(steam_reset_all_stats_achievements) {
    if (!g_StatsReceived || Stats() == nullptr) return;
    Stats()->resetAllStats(true);
    g_StatsChanged = true;
}

// Starts a find that creates the board if it is missing. The result says whether the request was
// taken up; a later failure shows only in the log and in requests that waited for the board.
STEAM_ON(steam_create_leaderboard) {
    const SteamUserStatsApi* stats = Stats();
    if (!Steam_LoggedOn() || stats == nullptr) {
        dbg_csol->Output("Create leaderboard failed: must be logged on\n");
        Builtin_SetReal(result, 0);
        return;
    }
    const std::string name = BoardName(QBGetString(args, 0));
    const int32_t sort = QBGetInt32(args, 1), display = QBGetInt32(args, 2);
    Board* board = FindBoard(name);
    if (board == nullptr) {
        g_Boards.push_back(Board{name});
        // Taken after the push, since adding a board may move the others.
        board = &g_Boards.back();
    } else if (board->found || board->createRequested) {
        // Already found, or a create is on its way: the answer is 1 without a second call. A board
        // with only a plain find pending falls through, and its create is sent as well.
        Builtin_SetReal(result, 1);
        return;
    }
    board->createRequested = true;
    auto* handler = new FindHandler;
    handler->name = name;
    handler->create = true;
    handler->sort = sort;
    handler->display = display;
    SendFind(handler);
    Builtin_SetReal(result, 1);
}

// The index -1 stands for no buffer, so the score goes without details, and the better score is
// kept.
STEAM_ON(steam_upload_score) { Builtin_SetReal(result, Upload(args, -1, false)); }
STEAM_ON(steam_upload_score_ext) { Builtin_SetReal(result, Upload(args, -1, QBGetBool(args, 2))); }
STEAM_ON(steam_upload_score_buffer) { Builtin_SetReal(result, Upload(args, QBGetInt32(args, 2), false)); }
STEAM_ON(steam_upload_score_buffer_ext) {
    // The buffer index is argument 2 and the overwrite flag moves to 3, whereas
    // steam_upload_score_ext has its flag at 2.
    Builtin_SetReal(result, Upload(args, QBGetInt32(args, 2), QBGetBool(args, 3)));
}
STEAM_ON(steam_download_scores) {
    // Kind 0 asks by global rank, so the two numbers are the first and last rank wanted.
    Builtin_SetReal(result, Download(QBGetString(args, 0), 0, QBGetInt32(args, 1), QBGetInt32(args, 2)));
}
STEAM_ON(steam_download_scores_around_user) {
    // Kind 1 counts from the user's own rank: -4 to 5 asks for four entries before, the user and
    // five after, ten in all.
    Builtin_SetReal(result, Download(QBGetString(args, 0), 1, QBGetInt32(args, 1), QBGetInt32(args, 2)));
}
// Kind 2 asks for the user's friends; Steam ignores the range there, so zeros are passed.
STEAM_ON(steam_download_friends_scores) { Builtin_SetReal(result, Download(QBGetString(args, 0), 2, 0, 0)); }
