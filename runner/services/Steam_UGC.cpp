// Steam Workshop items: creating, updating, subscribing and downloading, each
// answered later by an event that carries the request id the built-in
// returned; and the user's own values (persona name, ids, logged on).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/Console.h"
#include "data/Async_Request.h"
#include "data/DS_Tables.h"
#include "data/File_Area.h"
#include "data/File_Support.h"
#include "data/Function_Data_Structures.h"
#include "services/Steam_Services.h"

namespace {


// Looked up again at each use rather than kept, so callers test the pointer for null before they
// call through it.
const SteamUgcApi* Ugc() { return Steam_Api<SteamUgcApi>(STEAM_UGC); }

// One handler kind for every asynchronous item call: the report decides the
// event's keys.
struct ItemHandler : SteamRequest {
    SteamReport kind;
    // The number the built-in gave back to the game; the event repeats it under "id" so that the
    // two can be matched.
    int32_t id = 0;
    std::string fileName;  // downloads: the name the game gave
};

// Shared answer for the calls SendItemCall binds. The handler's kind decides which record data
// points to, so it must be read before the cast: a download carries SteamUgcDownloaded, the others
// SteamItemResult. The values are copied into a new map, the map is posted, and the handler ends
// here.
void ItemResult(SteamHandler* self, const void* data, bool ioFailure) {
    auto* handler = static_cast<ItemHandler*>(self);
    const int32_t map = DsMapCreateDirect();
    if (handler->kind == STEAM_UGC_DOWNLOADED) {
        const auto* r = static_cast<const SteamUgcDownloaded*>(data);
        // The client's name is taken only up to its own room.
        const std::string original(r->fileName, strnlen(r->fileName, sizeof r->fileName));
        DsMapAddStringDirect(map, "event_type", "ugc_download");
        DsMapAddRealDirect(map, "id", handler->id);
        // After a transport failure the client's own result code is not used; the game sees 0
        // instead.
        DsMapAddRealDirect(map, "result", ioFailure ? 0 : r->result);
        DsMapAddStringDirect(map, "original_filename", original.c_str());
        // This is the name as the game passed it, not the full path that steam_ugc_download built
        // from it.
        DsMapAddStringDirect(map, "dest_filename", handler->fileName.c_str());
        // Handles and item ids go in as 64-bit integers, because a double holds whole numbers
        // exactly only up to 2^53.
        DsMapAddInt64Direct(map, "ugc_handle", int64_t(r->content));
    } else {
        const auto* r = static_cast<const SteamItemResult*>(data);
        // The last branch is also the fallback: a new kind sent through SendItemCall without a
        // case here would be announced as an unsubscribe, with its data read as SteamItemResult.
        const char* type = handler->kind == STEAM_ITEM_CREATED           ? "ugc_create_item"
                           : handler->kind == STEAM_ITEM_UPDATE_SUBMITTED ? "ugc_update_item"
                           : handler->kind == STEAM_SUBSCRIBE_RESULT      ? "ugc_subscribe_item"
                                                                          : "ugc_unsubscribe_item";
        DsMapAddStringDirect(map, "event_type", type);
        DsMapAddRealDirect(map, "id", handler->id);
        DsMapAddRealDirect(map, "result", ioFailure ? 0 : r->result);
        // Only the create and update events carry this key, so a game reading it from a subscribe
        // event finds nothing.
        if (handler->kind == STEAM_ITEM_CREATED || handler->kind == STEAM_ITEM_UPDATE_SUBMITTED)
            DsMapAddRealDirect(map, "legal_agreement_required", r->legalAgreementRequired != 0 ? 1 : 0);
        // The update event has no item id; the game has to match it by the request id alone.
        if (handler->kind != STEAM_ITEM_UPDATE_SUBMITTED)
            DsMapAddInt64Direct(map, "published_file_id", int64_t(r->item));
    }
    PostAsyncMapEvent(map, kSteamAsyncEvent);
    // Must stay last, since the map was filled from this handler's id, kind and file name.
    delete handler;
}

// Takes a fresh request id and binds a handler to the call; a call the client
// refused (a zero handle) still returns its id, and its event never comes.
int32_t SendItemCall(SteamReport kind, uint64_t call, std::string fileName = {}) {
    auto* handler = new ItemHandler;
    handler->run = ItemResult;
    handler->kind = kind;
    handler->id = Steam_NextRequestId();
    handler->fileName = std::move(fileName);
    // Copied out now because the handler is already gone by the return when the binding fails.
    const int32_t id = handler->id;
    // A false return leaves the handler with this function; on success ItemResult frees it.
    if (!Steam_BindRequest(handler, call)) delete handler;
    return id;
}

// Makes an item's install folder readable through the save-area mapping. The
// folder is the client's text: only an absolute one without climbing
// components is listed, and it is listed with its closing separator, so that
// a neighbour that merely shares its start ("item1" and "item10") is not let in.
void PermitFolder(const char* reported, bool legacy) {
    std::string folder(reported);
    // A legacy item's path is taken to name a file, so its last component is cut off:
    // "/a/b/item.bin" gives "/a/b". A text without any slash becomes empty and is refused below.
    if (legacy) {
        const size_t slash = folder.find_last_of('/');
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    }
    std::string inside;
    // The name check refuses absolute names, so it is given the text after the leading slash, and
    // the slash is put back when the folder is listed. A lone file directly under the root also
    // ends here, as cutting it leaves an empty folder.
    if (folder.empty() || folder[0] != '/' || !Steam_NormaliseName(folder.c_str() + 1, inside)) return;
    const std::string listed = "/" + inside + "/";
    // The same item can come through here at start, on an install report and on an install-info
    // request; a folder already covered is not added again.
    if (Whitelist_ContainsPrefix(ReadWhitelist, listed.c_str())) return;
    dbg_csol->Output("Adding Workshop Item to whitelist: %s\n", listed.c_str());
    Whitelist_Add(ReadWhitelist, listed.c_str(), true);
}

// Asks the client where an item is installed and opens that folder for reading. An item that is
// subscribed but not installed yet gives no folder and changes nothing; its install report brings
// it back here later.
void PermitItemFolder(const SteamUgcApi* ugc, uint64_t item) {
    const uint32_t state = ugc->itemState(item);
    uint64_t size = 0;
    uint32_t stamp = 0;
    char folder[1024] = "";
    if (ugc->itemInstallInfo(item, &size, folder, sizeof folder, &stamp)) {
        // Forces an end to the text, so that a path filling all 1024 bytes cannot make the string
        // constructor read past the buffer.
        folder[sizeof folder - 1] = '\0';
        // Bit 2 of the state is the one steam_ugc_get_item_install_info reports as "legacy_item".
        PermitFolder(folder, (state & 2u) != 0);
    }
}

// Unlike ItemHandler, these are static and answer any number of reports; nothing deletes them.
struct ItemCallbacks : SteamHandler {
    SteamReport kind;
};
// One slot per kind of report. They are registered by address, so they must stay in place until
// Steam_UGC_Shutdown takes them out.
ItemCallbacks g_ItemCallbacks[3];

// Answers reports that no request of this file is tied to, which is why its events carry an item
// id but no request id.
void ItemReport(SteamHandler* self, const void* data, bool) {
    const auto* report = static_cast<const SteamItemReport*>(data);
    // Reports about another application's items are dropped before anything is logged or posted.
    if (report->appId != Steam_AppId()) return;
    const SteamReport kind = static_cast<ItemCallbacks*>(self)->kind;
    const char* type = "ugc_item_installed";
    if (kind == STEAM_ITEM_SUBSCRIBED) {
        // The log shows only the low 32 bits, so item 4294967301 prints as 5; the event below
        // carries the whole id.
        dbg_csol->Output("Steam UGC - an item was subscribed (%ld)\n", long(uint32_t(report->item)));
        type = "ugc_item_subscribed";
    } else if (kind == STEAM_ITEM_UNSUBSCRIBED) {
        dbg_csol->Output("Steam UGC - an item was unsubscribed (%ld)\n", long(uint32_t(report->item)));
        type = "ugc_item_unsubscribed";
    } else {
        dbg_csol->Output("SteamUGC - an item was installed (%x)\n", uint32_t(report->item));
        // The folder is opened before the event is posted, so a game that reads the item's files
        // as soon as it hears of them is let in.
        if (const SteamUgcApi* ugc = Ugc()) PermitItemFolder(ugc, report->item);
    }
    const int32_t map = DsMapCreateDirect();
    DsMapAddStringDirect(map, "event_type", type);
    DsMapAddInt64Direct(map, "published_file_id", int64_t(report->item));
    PostAsyncMapEvent(map, kSteamAsyncEvent);
}

// Declares ugc in the built-in's own scope and leaves after giving the answer when the interface
// is missing. It can stand only once in a function and must come before the first use of ugc. The
// answer varies: -1 where a request id is expected, 0 for setters and counts.
#define STEAM_UGC_READY(answer)           \
    const SteamUgcApi* ugc = Ugc();       \
    if (ugc == nullptr) {                 \
        answer;                           \
        return;                           \
    }

}  // namespace

// Callbacks are registered first, so they are in place even when the interface is missing and the
// function stops early. After that the folders of items installed in earlier sessions are opened,
// as no install report is relied on for those.
void Steam_UGC_Init() {
    const SteamReport kinds[3] = {STEAM_ITEM_SUBSCRIBED, STEAM_ITEM_UNSUBSCRIBED, STEAM_ITEM_INSTALLED};
    for (int i = 0; i < 3; ++i) {
        g_ItemCallbacks[i].run = ItemReport;
        g_ItemCallbacks[i].kind = kinds[i];
        Steam_RegisterCallback(&g_ItemCallbacks[i], kinds[i]);
    }
    if (Steam_LoggedOn()) {
        const auto* user = Steam_Api<SteamUserApi>(STEAM_USER);
        // The low 32 bits of the id are the account number, the same value
        // steam_get_user_account_id returns.
        dbg_csol->Output("Logged in steam user id %ld\n", long(uint32_t(user->steamId())));
    }
    const SteamUgcApi* ugc = Ugc();
    if (ugc == nullptr) {
        dbg_csol->Output("SteamUGC is NULL, stopping init\n");
        return;
    }
    const uint32_t count = ugc->numSubscribedItems();
    dbg_csol->Output("Found %d subscribed items\n", int32_t(count));
    // With nothing subscribed there is no room to offer the client, so the second call is skipped.
    if (count == 0) return;
    std::vector<uint64_t> items(count);
    // The answer is held to the size of the vector: with room for 5 and an answer of 7, only 5 ids
    // are read. A smaller answer leaves the zeroed tail unvisited.
    const uint32_t returned = std::min(ugc->subscribedItems(items.data(), count), count);
    for (uint32_t i = 0; i < returned; ++i) PermitItemFolder(ugc, items[i]);
}

// Takes out the same addresses that Steam_UGC_Init registered. Handlers of single calls still in
// flight are not touched here.
void Steam_UGC_Shutdown() {
    for (ItemCallbacks& h : g_ItemCallbacks) Steam_UnregisterCallback(&h);
}

// The download lands inside the save folder: a name that is absolute or
// climbs out of it is refused before the client is asked.
STEAM_ON(steam_ugc_download) {
    // Downloads by content handle go through remote storage, so this built-in tests that interface
    // and not the Workshop one.
    const auto* storage = Steam_Api<SteamRemoteStorageApi>(STEAM_REMOTE_STORAGE);
    const char* name = QBGetString(args, 1);
    std::string inside;
    if (storage == nullptr || !Steam_NormaliseName(name, inside)) {
        // A null name is replaced for the log, since printing null through %s is undefined.
        dbg_csol->Output("steam_ugc_download: refusing file name %s\n", name != nullptr ? name : "");
        Builtin_SetReal(result, -1);
        return;
    }
    std::string folder = GetSaveFolder();
    // One separator is made sure of: "save" and "a.bin" give "save/a.bin". An empty save folder
    // gets none, as a lone slash would turn the relative name into an absolute path.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    const std::string path = folder + inside;
    // The limit is on the joined path. A longer one is refused with -1 instead of being cut, and
    // no request id is used up.
    if (path.size() > 2047) {
        Builtin_SetReal(result, -1);
        return;
    }
    const uint64_t call = storage->ugcDownloadToLocation(uint64_t(QBGetInt64(args, 0)), path.c_str(), 0);
    // The handler keeps the game's own name, which comes back in the event as "dest_filename".
    Builtin_SetReal(result, SendItemCall(STEAM_UGC_DOWNLOADED, call, name));
}

STEAM_ON(steam_ugc_create_item) {
    STEAM_UGC_READY(Builtin_SetReal(result, -1));
    const uint64_t call = ugc->createItem(QBGetUint32(args, 0), QBGetInt32(args, 1));
    // The id is returned at once; the new item's id arrives later as "published_file_id" in the
    // "ugc_create_item" event.
    Builtin_SetReal(result, SendItemCall(STEAM_ITEM_CREATED, call));
}
STEAM_ON(steam_ugc_start_item_update) {
    STEAM_UGC_READY(result = TypedValue_FromInt64(0));
    // The update handle goes back as a 64-bit integer so that it survives the round trip
    // unrounded. The setters below take it as their first argument, and
    // steam_ugc_submit_item_update sends what they collected.
    result = TypedValue_FromInt64(int64_t(ugc->startItemUpdate(QBGetUint32(args, 0), uint64_t(QBGetInt64(args, 1)))));
}
STEAM_ON(steam_ugc_set_item_title) {
    STEAM_UGC_READY(Builtin_SetReal(result, 0));
    // A 1 says only that the client took the value for this update handle; nothing is published
    // until the update is submitted.
    Builtin_SetReal(result, ugc->setItemTitle(uint64_t(QBGetInt64(args, 0)), QBGetString(args, 1)) ? 1 : 0);
}
STEAM_ON(steam_ugc_set_item_description) {
    STEAM_UGC_READY(Builtin_SetReal(result, 0));
    Builtin_SetReal(result, ugc->setItemDescription(uint64_t(QBGetInt64(args, 0)), QBGetString(args, 1)) ? 1 : 0);
}
STEAM_ON(steam_ugc_set_item_visibility) {
    STEAM_UGC_READY(Builtin_SetReal(result, 0));
    // The visibility number is passed through unchecked by range; the client's answer decides
    // between 1 and 0.
    Builtin_SetReal(result, ugc->setItemVisibility(uint64_t(QBGetInt64(args, 0)), QBGetInt32(args, 1)) ? 1 : 0);
}
STEAM_ON(steam_ugc_submit_item_update) {
    STEAM_UGC_READY(Builtin_SetReal(result, -1));
    // The second argument is the change note that goes with the update. The outcome comes in the
    // "ugc_update_item" event.
    const uint64_t call = ugc->submitItemUpdate(uint64_t(QBGetInt64(args, 0)), QBGetString(args, 1));
    Builtin_SetReal(result, SendItemCall(STEAM_ITEM_UPDATE_SUBMITTED, call));
}
STEAM_ON(steam_ugc_subscribe_item) {
    STEAM_UGC_READY(Builtin_SetReal(result, -1));
    // The answer to this call is "ugc_subscribe_item" with the id returned here. The similar
    // "ugc_item_subscribed" event comes from ItemReport and has no request id.
    Builtin_SetReal(result, SendItemCall(STEAM_SUBSCRIBE_RESULT, ugc->subscribeItem(uint64_t(QBGetInt64(args, 0)))));
}
STEAM_ON(steam_ugc_unsubscribe_item) {
    STEAM_UGC_READY(Builtin_SetReal(result, -1));
    Builtin_SetReal(result,
                    SendItemCall(STEAM_UNSUBSCRIBE_RESULT, ugc->unsubscribeItem(uint64_t(QBGetInt64(args, 0)))));
}
STEAM_ON(steam_ugc_num_subscribed_items) {
    STEAM_UGC_READY(Builtin_SetReal(result, 0));
    Builtin_SetReal(result, ugc->numSubscribedItems());
}
STEAM_ON(steam_ugc_get_subscribed_items) {
    STEAM_UGC_READY(Builtin_SetReal(result, 0));
    const uint32_t count = ugc->numSubscribedItems();
    const int32_t list = QBGetInt32(args, 0);
    // The list index is checked before anything is changed, so a bad one costs the game nothing
    // but a 0.
    if (list < 0 || DS_GetList(list) == nullptr) {
        Builtin_SetReal(result, 0);
        return;
    }
    // Cleared before the count is looked at, so a user without subscriptions gets an empty list
    // and not the previous contents.
    DsListClearDirect(list);
    if (count == 0) {
        Builtin_SetReal(result, 0);
        return;
    }
    std::vector<uint64_t> items(count);
    // The client's count is trusted only as far as the room it was given.
    const uint32_t returned = std::min(ugc->subscribedItems(items.data(), count), count);
    for (uint32_t i = 0; i < returned; ++i) DsListAddInt64Direct(list, int64_t(items[i]));
    Builtin_SetReal(result, returned);
}

STEAM_ON(steam_ugc_set_item_tags) {
    STEAM_UGC_READY(Builtin_SetReal(result, 0));
    // Holds borrowed pointers into the array's strings, without copies; the array has to stay
    // unchanged until setItemTags has returned.
    std::vector<const char*> tags;
    const TypedValue& array = args[1];
    if (array.Kind() == VALUE_ARRAY && array.arr != nullptr && array.arr->rowCount > 0) {
        // Only the first row is read; further rows of a two-dimensional array are ignored.
        const RefArrayRow& row = array.arr->rows[0];
        for (int32_t i = 0; i < row.length; ++i) {
            // Elements that are not strings are passed over and not converted, so ["a", 5, "b"]
            // sends two tags.
            const char* text = row.items[i].Kind() == VALUE_STRING ? TypedValue_GetText(row.items[i]) : nullptr;
            if (text != nullptr) tags.push_back(text);
        }
    }
    // With no usable tag the client is not asked at all, so an empty array does not clear an
    // item's tags.
    if (tags.empty()) {
        Builtin_SetReal(result, 0);
        return;
    }
    Builtin_SetReal(result,
                    ugc->setItemTags(uint64_t(QBGetInt64(args, 0)), tags.data(), int32_t(tags.size())) ? 1 : 0);
}

STEAM_ON(steam_ugc_set_item_content) {
    STEAM_UGC_READY(Builtin_SetReal(result, 0));
    const char* name = QBGetString(args, 1);
    char mapped[1024] = "";
    // The save area is tried before the bundle, so a saved directory hides a bundled one of the
    // same name. Both attempts write to the same buffer, and the short circuit keeps the path of
    // the one that matched.
    const bool found = (SaveFile_MapPath(mapped, sizeof mapped, name) && DirectoryExists(mapped)) ||
                       (BundleFile_MapPath(mapped, sizeof mapped, name) && DirectoryExists(mapped));
    if (!found) {
        dbg_csol->Output("ERROR:failed to find content directory %s\n", name != nullptr ? name : "");
        Builtin_SetReal(result, 0);
        return;
    }
    dbg_csol->Output("Found content directory: %s\n", mapped);
    const bool accepted = ugc->setItemContent(uint64_t(QBGetInt64(args, 0)), mapped);
    dbg_csol->Output("SetItemContent result=%d\n", accepted ? 1 : 0);
    Builtin_SetReal(result, accepted ? 1 : 0);
}

STEAM_ON(steam_ugc_set_item_preview) {
    STEAM_UGC_READY(Builtin_SetReal(result, 0));
    const char* name = QBGetString(args, 1);
    char mapped[1024] = "";
    // Same order as for the content directory, but existence is tested on the game's name before
    // it is mapped, since here a file is wanted.
    const bool found = (SaveFile_Exists(name) && SaveFile_MapPath(mapped, sizeof mapped, name)) ||
                       (BundleFile_Exists(name) && BundleFile_MapPath(mapped, sizeof mapped, name));
    if (!found) {
        dbg_csol->Output("ERROR:failed to find preview file %s\n", name != nullptr ? name : "");
        Builtin_SetReal(result, 0);
        return;
    }
    dbg_csol->Output("found preview file: %s\n", mapped);
    const bool accepted = ugc->setItemPreview(uint64_t(QBGetInt64(args, 0)), mapped);
    dbg_csol->Output("SetItemPreview result=%d\n", accepted ? 1 : 0);
    Builtin_SetReal(result, accepted ? 1 : 0);
}

STEAM_ON(steam_ugc_get_item_update_progress) {
    STEAM_UGC_READY(Builtin_SetReal(result, 0));
    uint64_t processed = 0, total = 0;
    // The client fills both byte counts; they start at zero in case it leaves them alone.
    const int32_t status = ugc->itemUpdateProgress(uint64_t(QBGetInt64(args, 0)), &processed, &total);
    const int32_t map = QBGetInt32(args, 1);
    if (map >= 0 && DS_GetMap(map) != nullptr) {
        // Indexed by the client's status number, so the order matters: status 3 reads
        // "UploadingContent". Numbers outside 0 to 5 become "unknown" through the test below.
        static const char* const kStatus[] = {"Invalid", "PreparingConfig", "PreparingContent", "UploadingContent",
                                              "UploadingPreviewFile", "CommittingChanges"};
        DsMapClearDirect(map);
        DsMapAddRealDirect(map, "status_code", status);
        DsMapAddStringDirect(map, "status_string", status >= 0 && status <= 5 ? kStatus[status] : "unknown");
        DsMapAddRealDirect(map, "bytes_processed", double(processed));
        DsMapAddRealDirect(map, "bytes_total", double(total));
    }
    // Returns 1 even when the map index was bad or the status is 0; the game has to judge the
    // update by "status_code".
    Builtin_SetReal(result, 1);
}

STEAM_ON(steam_ugc_get_item_install_info) {
    STEAM_UGC_READY(Builtin_SetReal(result, 0));
    const uint64_t item = uint64_t(QBGetInt64(args, 0));
    const int32_t map = QBGetInt32(args, 1);
    const uint32_t state = ugc->itemState(item);
    uint64_t size = 0;
    uint32_t stamp = 0;
    char folder[512] = "";
    const bool installed = ugc->itemInstallInfo(item, &size, folder, sizeof folder, &stamp);
    // Done even when the call failed, so the text is closed on every path before it is used.
    folder[sizeof folder - 1] = '\0';
    const bool fill = map >= 0 && DS_GetMap(map) != nullptr;
    // Cleared before the install test, so details of an item asked about earlier do not remain
    // when this one is not installed.
    if (fill) DsMapClearDirect(map);
    if (!installed) {
        Builtin_SetReal(result, 0);
        return;
    }
    if (fill) {
        DsMapAddRealDirect(map, "size_on_disk", double(size));
        DsMapAddRealDirect(map, "legacy_item", (state & 2u) != 0 ? 1 : 0);
        DsMapAddStringDirect(map, "folder", folder);
    }
    // Asking for an installed item also opens its folder, so the path just given to the game can
    // be read even if no report has opened it.
    PermitFolder(folder, (state & 2u) != 0);
    Builtin_SetReal(result, 1);
}

STEAM_ON(steam_ugc_get_item_update_info) {
    STEAM_UGC_READY(Builtin_SetReal(result, 0));
    const uint64_t item = uint64_t(QBGetInt64(args, 0));
    const int32_t map = QBGetInt32(args, 1);
    uint64_t downloaded = 0, total = 0;
    const bool known = ugc->itemDownloadInfo(item, &downloaded, &total);
    const uint32_t state = ugc->itemState(item);
    if (map >= 0 && DS_GetMap(map) != nullptr) {
        DsMapClearDirect(map);
        // When the client knows of no download the map is left empty and the result is 0, although
        // the state was read.
        if (known) {
            // Each key tests one bit of the state. A state of 12, which is 8 + 4, gives
            // needs_update 1 and is_installed 1, with the other flags 0.
            DsMapAddRealDirect(map, "needs_update", (state & 8u) != 0 ? 1 : 0);
            DsMapAddRealDirect(map, "is_downloading", (state & 16u) != 0 ? 1 : 0);
            DsMapAddRealDirect(map, "bytes_downloaded", double(downloaded));
            DsMapAddRealDirect(map, "bytes_total", double(total));
            DsMapAddRealDirect(map, "is_legacy", (state & 2u) != 0 ? 1 : 0);
            DsMapAddRealDirect(map, "is_download_pending", (state & 32u) != 0 ? 1 : 0);
            DsMapAddRealDirect(map, "is_installed", (state & 4u) != 0 ? 1 : 0);
        }
    }
    Builtin_SetReal(result, known ? 1 : 0);
}

// ---- The user's own values ---------------------------------------------------

STEAM_ON(steam_get_persona_name) {
    const auto* friends = Steam_Api<SteamFriendsApi>(STEAM_FRIENDS);
    // Two fallbacks: a missing interface gives "Unknown", while a null name from the client gives
    // an empty text.
    const char* name = friends != nullptr ? friends->personaName() : "Unknown";
    TypedValue_SetString(result, name != nullptr ? name : "");
}
STEAM_ON(steam_is_user_logged_on) { Builtin_SetReal(result, Steam_LoggedOn() ? 1 : 0); }
STEAM_ON(steam_get_user_steam_id) {
    const auto* user = Steam_Api<SteamUserApi>(STEAM_USER);
    // The full id needs 64 bits, so it is returned as an integer and not as a real.
    result = TypedValue_FromInt64(user != nullptr ? int64_t(user->steamId()) : -1);
}
STEAM_ON(steam_get_user_account_id) {
    const auto* user = Steam_Api<SteamUserApi>(STEAM_USER);
    // The low 32 bits are unsigned and fit a double exactly, so a real account number cannot be
    // mistaken for the -1 of a missing interface.
    Builtin_SetReal(result, user != nullptr ? double(uint32_t(user->steamId())) : -1);
}
STEAM_ON(steam_get_app_id) { Builtin_SetReal(result, Steam_AppId()); }
