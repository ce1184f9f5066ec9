// Steam cloud files and the older Workshop publishing: a publish shares its
// data file (and preview) first and publishes once every share has answered.
// Outcomes of the asynchronous steps go to the debug console only.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "data/File_Area.h"
#include "services/Steam_Services.h"

namespace {

// Answers the cloud-file and publish built-ins by fetching the client's storage interface anew on
// each call and turning its replies into script values. Built-ins that take a cloud name normalise
// it through STEAM_CLOUD_NAME first. A publish runs over several callbacks:
// steam_publish_workshop_file fills g_Publish and starts one share per file, ShareResult counts
// the answers down, the last one starts the publish call, and PublishResult ends it. g_Publish is
// the single record they share, and its inProgress flag must be cleared on every way out, or later
// publishes are refused.
const SteamRemoteStorageApi* Storage() { return Steam_Api<SteamRemoteStorageApi>(STEAM_REMOTE_STORAGE); }

// The strings are copies because they are read in a later callback, after the built-in's arguments
// are gone. sharesPending counts share answers still awaited, and shareFailed remembers a failure
// until the last one is in.
struct PublishState {
    bool inProgress = false;
    int32_t sharesPending = 0;
    bool shareFailed = false;
    std::string file, preview, title, description;
};
PublishState g_Publish;

// Allocated per share and told apart by forPublish, since ShareResult serves both steam_file_share
// and a publish.
struct ShareHandler : SteamRequest {
    bool forPublish = false;
};
// One static handler is enough because inProgress lets one publish run at a time. g_PublishCall
// only matters while g_PublishBound is true.
SteamHandler g_PublishHandler;
bool g_PublishBound = false;
uint64_t g_PublishCall = 0;

// A result of 1 is success. On an IO failure the data is not read and the code printed is 0.
void PublishResult(SteamHandler*, const void* data, bool ioFailure) {
    g_PublishBound = false;
    const auto* result = static_cast<const SteamShareResult*>(data);
    if (!ioFailure && result->result == 1) dbg_csol->Output("workshop publish success\n");
    else dbg_csol->Output("Error publishing to workshop - error code %d\n", ioFailure ? 0 : result->result);
    g_Publish.inProgress = false;
}

void ShareResult(SteamHandler* self, const void* data, bool ioFailure) {
    auto* handler = static_cast<ShareHandler*>(self);
    // The flag is copied out first because the handler is freed on the next line.
    const bool forPublish = handler->forPublish;
    delete handler;
    const auto* result = static_cast<const SteamShareResult*>(data);
    bool failed = true;
    if (ioFailure) {
        dbg_csol->Output(forPublish ? "File share failed: IO Failure\n" : "File share failed : IO Failure\n");
    } else if (result->result == 1) {
        dbg_csol->Output("File share success\n");
        failed = false;
    } else {
        dbg_csol->Output("File share failed with error: %d\n", result->result);
    }
    // A plain steam_file_share ends here, so its answer can't disturb the count of a publish that
    // is running.
    if (!forPublish || !g_Publish.inProgress) return;
    if (failed) g_Publish.shareFailed = true;
    // With a preview the count goes 2 to 1 and returns, then 1 to 0 and goes on. A failed share
    // waits for the other one too, so a new publish can't start while an old answer is still due.
    if (--g_Publish.sharesPending > 0) return;
    const SteamRemoteStorageApi* storage = Storage();
    if (g_Publish.shareFailed || storage == nullptr) {
        g_Publish.inProgress = false;
        return;
    }
    g_PublishHandler.run = PublishResult;
    const uint64_t call =
        storage->publishWorkshopFile(g_Publish.file.c_str(), g_Publish.preview.c_str(), Steam_AppId(),
                                     g_Publish.title.c_str(), g_Publish.description.c_str(), 0, 0);
    // Kept so that shut-down can unbind this very call.
    g_PublishCall = call;
    g_PublishBound = Steam_BindCallResult(&g_PublishHandler, call);
    if (!g_PublishBound) g_Publish.inProgress = false;  // no answer will come
}

// Needs a non-null Storage(), which callers check first. Once bound, the handler is freed by
// ShareResult; when binding fails no result will run, so it is freed here.
bool Share(const char* name, bool forPublish) {
    auto* handler = new ShareHandler;
    handler->run = ShareResult;
    handler->forPublish = forPublish;
    if (Steam_BindRequest(handler, Storage()->fileShare(name))) return true;
    delete handler;
    return false;
}

// Cloud names are names inside the game's own cloud area: one that is
// absolute or climbs out is refused before the client sees it.
#define STEAM_CLOUD_NAME(var, index, refused)               \
    const SteamRemoteStorageApi* storage = Storage();       \
    std::string var;                                        \
    if (storage == nullptr || !Steam_NormaliseName(QBGetString(args, index), var)) { \
        refused;                                            \
        return;                                             \
    }

// The name is forgotten before the write, so a failed write leaves it forgotten. The platform
// mask, with all its bits set, is applied only after a successful write.
bool WriteCloudFile(const SteamRemoteStorageApi* storage, const std::string& name, const void* data, int32_t size) {
    storage->fileForget(name.c_str());
    if (!storage->fileWrite(name.c_str(), data, size)) return false;
    storage->setSyncPlatforms(name.c_str(), 0xFFFFFFFFu);
    return true;
}

}  // namespace

void Steam_RemoteStorage_Init() {
    g_Publish = PublishState{};
    g_PublishHandler.run = PublishResult;
    g_PublishBound = false;
}

// Only the static publish handler is unbound here; share handlers are SteamRequests, which the
// layer unbinds and frees itself.
void Steam_RemoteStorage_Shutdown() {
    if (g_PublishBound) Steam_UnbindCallResult(&g_PublishHandler, g_PublishCall);
    g_Publish = PublishState{};
    g_PublishBound = false;
}

STEAM_ON(steam_is_cloud_enabled_for_app) {
    const SteamRemoteStorageApi* storage = Storage();
    Builtin_SetReal(result, storage != nullptr && storage->cloudEnabledForApp() ? 1 : 0);
}
STEAM_ON(steam_is_cloud_enabled_for_account) {
    const SteamRemoteStorageApi* storage = Storage();
    Builtin_SetReal(result, storage != nullptr && storage->cloudEnabledForAccount() ? 1 : 0);
}
STEAM_ON(steam_get_quota_total) {
    const SteamRemoteStorageApi* storage = Storage();
    // Both stay 0 when there is no storage interface, so the answer is then 0.
    int32_t total = 0, available = 0;
    if (storage != nullptr) storage->quota(&total, &available);
    Builtin_SetReal(result, total);
}
STEAM_ON(steam_get_quota_free) {
    const SteamRemoteStorageApi* storage = Storage();
    int32_t total = 0, available = 0;
    if (storage != nullptr) storage->quota(&total, &available);
    Builtin_SetReal(result, available);
}

// The byte count is checked against the data: a count beyond the text (or
// below 0) writes nothing rather than letting the client read past it.
STEAM_ON(steam_file_write) {
    // The macro declares storage and name in this function and returns after answering 0 when
    // either can't be had.
    STEAM_CLOUD_NAME(name, 0, Builtin_SetReal(result, 0));
    const char* data = QBGetString(args, 1);
    const int32_t count = QBGetInt32(args, 2);
    const size_t length = data != nullptr ? std::strlen(data) : 0;
    // For "hello" a count of 3 writes "hel", 5 writes it all and 6 is refused.
    if (count < 0 || size_t(count) > length) {
        dbg_csol->Output("steam_file_write: byte count %d does not fit the data (%d bytes)\n", count, int32_t(length));
        Builtin_SetReal(result, 0);
        return;
    }
    // Null data gets here only with a count of 0 and is passed as an empty text, not a null
    // pointer.
    Builtin_SetReal(result, WriteCloudFile(storage, name, data != nullptr ? data : "", count) ? 1 : 0);
}

STEAM_ON(steam_file_write_file) {
    STEAM_CLOUD_NAME(name, 0, Builtin_SetReal(result, 0));
    // Set early so that each return below answers 0.
    Builtin_SetReal(result, 0);
    const char* local = QBGetString(args, 1);
    char mapped[1024] = "";
    // The save area is tried before the bundle, so a saved file wins over a bundled one of the
    // same name.
    const bool found = (SaveFile_Exists(local) && SaveFile_MapPath(mapped, sizeof mapped, local)) ||
                       (BundleFile_Exists(local) && BundleFile_MapPath(mapped, sizeof mapped, local));
    if (!found) {
        dbg_csol->Output("Failed to find local file %s\n", local != nullptr ? local : "");
        return;
    }
    int32_t size = 0;
    // The buffer is ours and goes back through MemoryManager::Free. Its length comes from size, so
    // zero bytes in the file are written too.
    uint8_t* bytes = LoadSave_ReadFile(mapped, &size);
    if (bytes == nullptr) {
        dbg_csol->Output("ERROR!!! :: Failed to open file: %s\n", mapped);
        return;
    }
    Builtin_SetReal(result, WriteCloudFile(storage, name, bytes, size) ? 1 : 0);
    MemoryManager::Free(bytes);
}

STEAM_ON(steam_file_read) {
    STEAM_CLOUD_NAME(name, 0, TypedValue_SetString(result, ""));
    if (!storage->fileExists(name.c_str())) {
        dbg_csol->Output("File read failed: file does not exist\n");
        TypedValue_SetString(result, "");
        return;
    }
    const int32_t size = storage->fileSize(name.c_str());
    if (size <= 0) {
        TypedValue_SetString(result, "");
        return;
    }
    // One byte more than the file keeps the text terminated: a size of 5 gives 6 bytes, the last
    // staying 0.
    std::vector<char> bytes(size_t(size) + 1, '\0');
    const int32_t read = storage->fileRead(name.c_str(), bytes.data(), size);
    // A short read answers an empty text rather than part of the file. Text after a zero byte in
    // the file is lost, as the result is set from a C string.
    TypedValue_SetString(result, read == size ? bytes.data() : "");
}

STEAM_ON(steam_file_delete) {
    STEAM_CLOUD_NAME(name, 0, Builtin_SetReal(result, 0));
    Builtin_SetReal(result, storage->fileDelete(name.c_str()) ? 1 : 0);
}
STEAM_ON(steam_file_exists) {
    STEAM_CLOUD_NAME(name, 0, Builtin_SetReal(result, 0));
    Builtin_SetReal(result, storage->fileExists(name.c_str()) ? 1 : 0);
}
STEAM_ON(steam_file_persisted) {
    STEAM_CLOUD_NAME(name, 0, Builtin_SetReal(result, 0));
    Builtin_SetReal(result, storage->filePersisted(name.c_str()) ? 1 : 0);
}
STEAM_ON(steam_file_size) {
    STEAM_CLOUD_NAME(name, 0, Builtin_SetReal(result, 0));
    Builtin_SetReal(result, storage->fileSize(name.c_str()));
}

STEAM_ON(steam_file_share) {
    STEAM_CLOUD_NAME(name, 0, Builtin_SetReal(result, 0));
    if (!Steam_LoggedOn()) {
        dbg_csol->Output("File share failed: must be logged on\n");
        Builtin_SetReal(result, 0);
        return;
    }
    if (!storage->fileExists(name.c_str())) {
        dbg_csol->Output("File share failed: \"%s\" does not exist, must write first\n", name.c_str());
        Builtin_SetReal(result, 0);
        return;
    }
    dbg_csol->Output("Uploading %s to cloud...\n", name.c_str());
    // 1 means the request is under way; whether the share worked is known only in ShareResult.
    Builtin_SetReal(result, Share(name.c_str(), false) ? 1 : 0);
}

STEAM_ON(steam_publish_workshop_file) {
    STEAM_CLOUD_NAME(file, 0, Builtin_SetReal(result, 0));
    Builtin_SetReal(result, 0);
    // Checked before g_Publish is touched, since its fields belong to the running publish until
    // that ends.
    if (g_Publish.inProgress) {
        dbg_csol->Output("Workshop publish already in progress...\n");
        return;
    }
    const char* previewText = QBGetString(args, 1);
    std::string preview;
    // The preview is optional: null or empty text means none, but a name that is given and refused
    // ends the publish.
    const bool hasPreview = previewText != nullptr && previewText[0] != '\0';
    if (hasPreview && !Steam_NormaliseName(previewText, preview)) return;
    if (!storage->fileExists(file.c_str())) {
        dbg_csol->Output("Write file \"%s\" to remote storage first\n", file.c_str());
        return;
    }
    if (hasPreview && !storage->fileExists(preview.c_str())) {
        dbg_csol->Output("Write file \"%s\" to remote storage first\n", preview.c_str());
        return;
    }
    if (!Steam_LoggedOn()) {
        dbg_csol->Output("Workshop publish error - user must be logged on\n");
        return;
    }
    const char* title = QBGetString(args, 2);
    const char* description = QBGetString(args, 3);
    dbg_csol->Output("workshop publish - uploading to cloud...\n");
    g_Publish.inProgress = true;
    g_Publish.shareFailed = false;
    g_Publish.file = file;
    g_Publish.preview = preview;
    g_Publish.title = title != nullptr ? title : "";
    g_Publish.description = description != nullptr ? description : "";
    // The full count is set before the first share, so one refused at once is taken off the right
    // total.
    g_Publish.sharesPending = hasPreview ? 2 : 1;
    // A share the client refuses never answers: it counts as answered and failed.
    if (!Share(file.c_str(), true)) {
        g_Publish.shareFailed = true;
        --g_Publish.sharesPending;
    }
    if (hasPreview && !Share(preview.c_str(), true)) {
        g_Publish.shareFailed = true;
        --g_Publish.sharesPending;
    }
    // Reached when every share was refused, as no callback would then clear the flag. If only the
    // preview is refused, the count goes 2 to 1 and ShareResult drops the publish when the file's
    // answer comes, though the built-in has answered 1.
    if (g_Publish.sharesPending == 0) g_Publish.inProgress = false;
    Builtin_SetReal(result, g_Publish.inProgress ? 1 : 0);
}
