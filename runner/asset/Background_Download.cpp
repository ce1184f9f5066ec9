// Backgrounds fetched from an http:// or https:// address: the download runs
// on the HTTP client's worker, the decode on the main thread when the
// asynchronous stage delivers the completed request.
#include <cstdint>

#include "asset/Asset_Download.h"
#include "asset/Background_Main.h"
#include "core/Console.h"
#include "data/Async_Request.h"

namespace {

constexpr uint32_t kRemoveBackground = 1u << 0;
constexpr uint32_t kSmooth = 1u << 1;
constexpr uint32_t kPreload = 1u << 2;

// Holds the index and not a pointer, since the background may be deleted before the answer
// arrives.
struct BackgroundDownload {
    int32_t index;
    uint32_t flags;
};

}  // namespace

// The cast has to name the type allocated in Background_StartDownload, because deleting through a
// void pointer is undefined.
void Background_FreeAsyncRequest(void* userData) { delete static_cast<BackgroundDownload*>(userData); }

void Background_StartDownload(int32_t index, const char* url, bool removeBackground, bool smooth, bool preload) {
    auto* download = new BackgroundDownload{
        index, (removeBackground ? kRemoveBackground : 0) | (smooth ? kSmooth : 0) | (preload ? kPreload : 0)};
    AssetDownload_Start(url, Background_AddAsyncCallback, download, Background_FreeAsyncRequest);
}

int32_t Background_AddAsyncCallback(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapIndex) {
    const auto* download = static_cast<const BackgroundDownload*>(userData);
    int32_t length = 0;
    // Called before any test, so the event gets its result map even when the download failed or
    // the background is gone.
    const uint8_t* bytes = AssetDownload_Result(request, download->index, &length, mapIndex);
    const char* url = request->name ? request->name : "";
    CBackground* background = Background_Data(download->index);
    // The background is looked up again now: a slot deleted in the meantime gives null and the
    // bytes are ignored.
    if (bytes != nullptr && background != nullptr) {
        const bool removeBackground = (download->flags & kRemoveBackground) != 0;
        // Alpha is kept exactly when the background is not removed, the same rule Background_Add
        // applies to files.
        if (!background->LoadFromData(bytes, uint32_t(length), removeBackground, (download->flags & kSmooth) != 0,
                                      (download->flags & kPreload) != 0, !removeBackground))
            dbg_csol->Output("Failed to decode background data in %s\n", url);
    }
    return ASSET_DOWNLOAD_EVENT;
}
