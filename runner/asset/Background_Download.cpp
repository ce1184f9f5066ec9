// Backgrounds fetched from an http:// or https:// address: the download runs
// on the HTTP client's worker, the decode on the main thread when the
// asynchronous stage delivers the completed request.
#include <cstdint>

#include "asset/Background_Main.h"
#include "core/Console.h"
#include "data/DS_Map.h"
#include "data/Http_Client.h"

namespace {

constexpr uint32_t kRemoveBackground = 1u << 0;
constexpr uint32_t kSmooth = 1u << 1;
constexpr uint32_t kPreload = 1u << 2;

struct BackgroundDownload {
    int32_t index;
    uint32_t flags;
};

}  // namespace

void Background_FreeAsyncRequest(void* userData) { delete static_cast<BackgroundDownload*>(userData); }

void Background_StartDownload(int32_t index, const char* url, bool removeBackground, bool smooth, bool preload) {
    auto* download = new BackgroundDownload{
        index, (removeBackground ? kRemoveBackground : 0) | (smooth ? kSmooth : 0) | (preload ? kPreload : 0)};
    HttpRequestOptions options;
    options.url = url;
    options.completion = Background_AddAsyncCallback;
    options.userData = download;
    options.destroyUserData = Background_FreeAsyncRequest;
    Http_Start(options);
}

int32_t Background_AddAsyncCallback(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapIndex) {
    const auto* download = static_cast<const BackgroundDownload*>(userData);
    int32_t length = 0;
    const uint8_t* bytes = Http_ResponseBytes(request, &length);
    const char* url = request->name ? request->name : "";
    *mapIndex = CreateDsMap(4, "filename", 0.0, url, "id", double(download->index), nullptr, "http_status",
                            double(request->resultCode), nullptr, "status", bytes ? 0.0 : -1.0, nullptr);
    CBackground* background = Background_Data(download->index);
    if (request->resultCode == 200 && bytes != nullptr && background != nullptr) {
        const bool removeBackground = (download->flags & kRemoveBackground) != 0;
        if (!background->LoadFromData(bytes, uint32_t(length), removeBackground, (download->flags & kSmooth) != 0,
                                      (download->flags & kPreload) != 0, !removeBackground))
            dbg_csol->Output("Failed to decode background data in %s\n", url);
    }
    return 60;
}
