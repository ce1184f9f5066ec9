// Workshop queries and item details: a query handle is created, narrowed by
// filters and sent once; its result becomes an event with a list of item
// maps, and the handle is released at the client.
#include <cstring>
#include <string>

#include "core/Console.h"
#include "data/Async_Request.h"
#include "data/Function_Data_Structures.h"
#include "services/Steam_Services.h"

namespace {

const SteamUgcApi* QueryUgc() { return Steam_Api<SteamUgcApi>(STEAM_UGC); }

// A text of the client's record, read only as far as its room.
template <size_t N>
std::string Bounded(const char (&text)[N]) {
    // The last byte is left out of the search, so a text without a terminator in a room of 8
    // yields its first 7 characters.
    return std::string(text, strnlen(text, N - 1));
}

// Adds one item's fields to a map it neither creates nor clears. QueryResult gives it a fresh map
// for each item, while DetailsResult lets it write straight into the event's map, so a key added
// here can collide with the event's own.
void ItemDetailsToMap(int32_t map, const SteamItemDetails& d) {
    DsMapAddInt64Direct(map, "published_file_id", int64_t(d.item));
    DsMapAddRealDirect(map, "result", d.result);
    DsMapAddRealDirect(map, "file_type", d.fileType);
    DsMapAddRealDirect(map, "creator_app_id", d.creatorApp);
    DsMapAddRealDirect(map, "consumer_app_id", d.consumerApp);
    DsMapAddStringDirect(map, "title", Bounded(d.title).c_str());
    DsMapAddStringDirect(map, "description", Bounded(d.description).c_str());
    DsMapAddInt64Direct(map, "steam_id_owner", int64_t(d.owner));
    DsMapAddRealDirect(map, "time_created", d.timeCreated);
    DsMapAddRealDirect(map, "time_updated", d.timeUpdated);
    DsMapAddRealDirect(map, "time_added_to_user_list", d.timeAddedToUserList);
    DsMapAddRealDirect(map, "visibility", d.visibility);
    // Flags are reduced to exactly 0 or 1, whatever non-zero value the client uses.
    DsMapAddRealDirect(map, "banned", d.banned != 0 ? 1 : 0);
    DsMapAddRealDirect(map, "accepted_for_use", d.acceptedForUse != 0 ? 1 : 0);
    DsMapAddRealDirect(map, "tags_truncated", d.tagsTruncated != 0 ? 1 : 0);
    DsMapAddStringDirect(map, "tags", Bounded(d.tags).c_str());
    DsMapAddInt64Direct(map, "handle_file", int64_t(d.file));
    DsMapAddInt64Direct(map, "handle_preview_file", int64_t(d.previewFile));
    DsMapAddStringDirect(map, "filename", Bounded(d.fileName).c_str());
    DsMapAddRealDirect(map, "file_size", d.fileSize);
    DsMapAddRealDirect(map, "preview_file_size", d.previewFileSize);
    DsMapAddStringDirect(map, "url", Bounded(d.url).c_str());
    DsMapAddRealDirect(map, "votes_up", d.votesUp);
    DsMapAddRealDirect(map, "votes_down", d.votesDown);
    DsMapAddRealDirect(map, "score", d.score);
    DsMapAddRealDirect(map, "num_children", d.numChildren);
    // The account number is the low half of the owner's id, the same half AccountId takes for the
    // current user.
    DsMapAddRealDirect(map, "account_id_owner", int32_t(uint32_t(d.owner)));
}

// Serves both query and details calls. It needs no kind field, as SendRequest stores a different
// result function for each.
struct QueryHandler : SteamRequest {
    int32_t id = 0;
};

// Turns a finished query into one event. The items have to be fetched while the query handle is
// still alive, so the release comes after the loop, and the handler is deleted once its id has
// been copied.
void QueryResult(SteamHandler* self, const void* data, bool ioFailure) {
    auto* handler = static_cast<QueryHandler*>(self);
    const auto* r = static_cast<const SteamQueryCompleted*>(data);
    // Code 1 is the one treated as success below; a transport failure is turned into 0 and so
    // skips the item list.
    const int32_t code = ioFailure ? 0 : r->result;
    const int32_t map = DsMapCreateDirect();
    DsMapAddStringDirect(map, "event_type", "ugc_query");
    DsMapAddRealDirect(map, "id", handler->id);
    DsMapAddRealDirect(map, "result", code);
    DsMapAddRealDirect(map, "num_results", r->numResults);
    DsMapAddRealDirect(map, "total_matching", r->totalMatching);
    DsMapAddInt64Direct(map, "ugc_query_handle", int64_t(r->query));
    DsMapAddRealDirect(map, "cached_data", r->cached != 0 ? 1 : 0);
    const SteamUgcApi* ugc = QueryUgc();
    // "results_list" exists only when the query succeeded with at least one result, so the game
    // must look for the key before using it.
    if (code == 1 && r->numResults > 0 && ugc != nullptr) {
        const int32_t list = DsListCreateDirect();
        // The list is tied to the event's map before it is filled; later additions go through the
        // same index.
        DsMapAddListDirect(map, "results_list", list);
        for (uint32_t i = 0; i < r->numResults; ++i) {
            // A fresh zeroed record for each result, so no field of the previous item can show
            // through where the client writes nothing.
            auto* details = new SteamItemDetails{};
            // A result the client refuses is left out.
            if (ugc->queryResult(r->query, i, details)) {
                const int32_t item = DsMapCreateDirect();
                ItemDetailsToMap(item, *details);
                // Because refused results add nothing, the list can be shorter than "num_results":
                // 10 reported with one refused leaves 9 entries.
                DsListAddMapDirect(list, item);
            }
            delete details;
        }
    }
    // Released on failure as well as success. The "ugc_query_handle" in the event therefore only
    // identifies the query; the game cannot send or filter with it again.
    if (ugc != nullptr) ugc->releaseQuery(r->query);
    PostAsyncMapEvent(map, kSteamAsyncEvent);
    delete handler;
}

// Answer for a single item: the fields go directly into the event's map instead of a list, and
// there is no query handle to release.
void DetailsResult(SteamHandler* self, const void* data, bool ioFailure) {
    auto* handler = static_cast<QueryHandler*>(self);
    const auto* r = static_cast<const SteamDetailsResult*>(data);
    // The result code sits inside the details record here, not beside it as in a query's answer.
    const int32_t code = ioFailure ? 0 : r->details.result;
    const int32_t map = DsMapCreateDirect();
    DsMapAddStringDirect(map, "event_type", "ugc_item_details");
    DsMapAddRealDirect(map, "id", handler->id);
    DsMapAddRealDirect(map, "cached_data", r->cached != 0 ? 1 : 0);
    // On failure the event holds just its type, id, cache flag and result, without any item keys.
    if (code == 1) ItemDetailsToMap(map, r->details);
    DsMapAddRealDirect(map, "result", code);  // the event's code, over the details' own
    PostAsyncMapEvent(map, kSteamAsyncEvent);
    delete handler;
}

// Binds a handler to a call and returns the request id at once. If the binding fails the handler
// is freed here and the id is still returned, so the game waits for an event that does not come;
// otherwise the run function frees it.
int32_t SendRequest(void (*run)(SteamHandler*, const void*, bool), uint64_t call) {
    auto* handler = new QueryHandler;
    handler->run = run;
    handler->id = Steam_NextRequestId();
    // Read before the binding, as the handler may be deleted on the next line.
    const int32_t id = handler->id;
    if (!Steam_BindRequest(handler, call)) delete handler;
    return id;
}

// The low 32 bits of the user's id, which is the form user queries are addressed by; 0 when there
// is no user interface.
uint32_t AccountId() {
    const auto* user = Steam_Api<SteamUserApi>(STEAM_USER);
    return user != nullptr ? uint32_t(user->steamId()) : 0;
}

// Declares ugc for the rest of the built-in, so it belongs at the top and can be used once per
// function. The creating built-ins answer with a 64-bit -1, the senders with a real -1.
#define STEAM_QUERY_READY(answer)          \
    const SteamUgcApi* ugc = QueryUgc();   \
    if (ugc == nullptr) {                  \
        answer;                            \
        return;                            \
    }
// Defines a whole built-in for one filter. The call expression is pasted in where ugc and query
// already exist, so it must use exactly those names. It is evaluated once, after the null test,
// and its truth becomes 1 or 0.
#define STEAM_QUERY_FILTER(name, call)                                                  \
    STEAM_ON(name) {                                                                    \
        STEAM_QUERY_READY(Builtin_SetReal(result, 0));                                  \
        const uint64_t query = uint64_t(QBGetInt64(args, 0));                           \
        Builtin_SetReal(result, (call) ? 1 : 0);                                        \
    }

}  // namespace

STEAM_ON(steam_ugc_create_query_user) {
    // The same value an all-ones handle takes after the cast to a signed integer, which is how
    // Steam marks an invalid query, so the game needs only one test.
    STEAM_QUERY_READY(result = TypedValue_FromInt64(-1));
    // The client wants account, list, item type, sort order, creator application, consumer
    // application and page, while the game gives the page last. This short form fills in the
    // current user, 0 for the creator and this game as consumer.
    result = TypedValue_FromInt64(int64_t(ugc->createQueryUser(AccountId(), QBGetInt32(args, 0), QBGetInt32(args, 1),
                                                               QBGetInt32(args, 2), 0, Steam_AppId(),
                                                               QBGetUint32(args, 3))));
}
STEAM_ON(steam_ugc_create_query_user_ex) {
    STEAM_QUERY_READY(result = TypedValue_FromInt64(-1));
    // The first four arguments keep the order of the short form; the account and the two
    // applications follow as 4, 5 and 6. The page is therefore argument 3 but goes to the client
    // last.
    result = TypedValue_FromInt64(int64_t(
        ugc->createQueryUser(QBGetUint32(args, 4), QBGetInt32(args, 0), QBGetInt32(args, 1), QBGetInt32(args, 2),
                             QBGetUint32(args, 5), QBGetUint32(args, 6), QBGetUint32(args, 3))));
}
STEAM_ON(steam_ugc_create_query_all) {
    STEAM_QUERY_READY(result = TypedValue_FromInt64(-1));
    // Queries across all users take no account or list, so the arguments are sort order, item type
    // and page.
    result = TypedValue_FromInt64(int64_t(
        ugc->createQueryAll(QBGetInt32(args, 0), QBGetInt32(args, 1), 0, Steam_AppId(), QBGetUint32(args, 2))));
}
STEAM_ON(steam_ugc_create_query_all_ex) {
    STEAM_QUERY_READY(result = TypedValue_FromInt64(-1));
    // Arguments 3 and 4 replace the creator and consumer applications that the short form fills
    // in; the page stays argument 2.
    result = TypedValue_FromInt64(int64_t(ugc->createQueryAll(QBGetInt32(args, 0), QBGetInt32(args, 1),
                                                              QBGetUint32(args, 3), QBGetUint32(args, 4),
                                                              QBGetUint32(args, 2))));
}

// Filters act on a handle from one of the creating built-ins and have to be set before
// steam_ugc_send_query, since the query is released once its answer has been handled.
STEAM_QUERY_FILTER(steam_ugc_query_set_cloud_filename_filter, ugc->setCloudFileNameFilter(query, QBGetString(args, 1)))
STEAM_QUERY_FILTER(steam_ugc_query_set_match_any_tag, ugc->setMatchAnyTag(query, QBGetInt32(args, 1) != 0))
STEAM_QUERY_FILTER(steam_ugc_query_set_search_text, ugc->setSearchText(query, QBGetString(args, 1)))
STEAM_QUERY_FILTER(steam_ugc_query_set_ranked_by_trend_days,
                   ugc->setRankedByTrendDays(query, uint32_t(QBGetInt32(args, 1))))
STEAM_QUERY_FILTER(steam_ugc_query_add_required_tag, ugc->addRequiredTag(query, QBGetString(args, 1)))
STEAM_QUERY_FILTER(steam_ugc_query_add_excluded_tag, ugc->addExcludedTag(query, QBGetString(args, 1)))
STEAM_QUERY_FILTER(steam_ugc_query_set_return_long_description,
                   ugc->setReturnLongDescription(query, QBGetInt32(args, 1) != 0))
STEAM_QUERY_FILTER(steam_ugc_query_set_return_total_only, ugc->setReturnTotalOnly(query, QBGetInt32(args, 1) != 0))
STEAM_QUERY_FILTER(steam_ugc_query_set_allow_cached_response,
                   ugc->setAllowCachedResponse(query, uint32_t(QBGetInt32(args, 1))))

STEAM_ON(steam_ugc_send_query) {
    STEAM_QUERY_READY(Builtin_SetReal(result, -1));
    // Returns the request id, not the query handle; the "ugc_query" event carries both.
    Builtin_SetReal(result, SendRequest(QueryResult, ugc->sendQuery(uint64_t(QBGetInt64(args, 0)))));
}

STEAM_ON(steam_ugc_request_item_details) {
    STEAM_QUERY_READY(Builtin_SetReal(result, -1));
    // No query handle is involved: the item is named directly, and the second argument is the
    // greatest age in seconds of a cached answer the game will accept.
    const uint64_t call = ugc->requestItemDetails(uint64_t(QBGetInt64(args, 0)), uint32_t(QBGetInt32(args, 1)));
    Builtin_SetReal(result, SendRequest(DetailsResult, call));
}
