// Sprites fetched from an http:// or https:// address: the download runs on
// the HTTP client's worker, the decode on the main thread when the
// asynchronous stage delivers the completed request.
#include <cstdint>

#include "asset/Asset_Download.h"
#include "asset/Sprite_Main.h"
#include "core/Console.h"
#include "data/Async_Request.h"

namespace {

constexpr uint32_t kPrecise = 1u << 0;
constexpr uint32_t kRemoveBackground = 1u << 1;
constexpr uint32_t kSmooth = 1u << 2;
constexpr uint32_t kPreload = 1u << 3;

// What the decode needs once the bytes arrive. It keeps the sprite's index and not its pointer,
// because the sprite may be deleted while the download runs.
struct SpriteDownload {
    int32_t index;
    int32_t frames;
    int32_t xorig;
    int32_t yorig;
    uint32_t flags;
};

// The cast must name the type that Sprite_StartDownload allocates, since the request holds the
// record only as a void pointer.
void FreeDownload(void* userData) { delete static_cast<SpriteDownload*>(userData); }

}  // namespace

void Sprite_StartDownload(int32_t index, const char* url, int32_t frames, bool precise, bool removeBackground,
                          bool smooth, bool preload, int32_t xorig, int32_t yorig) {
    auto* download = new SpriteDownload{index, frames, xorig, yorig,
                                        (precise ? kPrecise : 0) | (removeBackground ? kRemoveBackground : 0) |
                                            (smooth ? kSmooth : 0) | (preload ? kPreload : 0)};
    // The record is handed over together with its deleter and is not touched here again.
    AssetDownload_Start(url, Sprite_AddAsyncCallback, download, FreeDownload);
}

int32_t Sprite_AddAsyncCallback(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapIndex) {
    const auto* download = static_cast<const SpriteDownload*>(userData);
    int32_t length = 0;
    const uint8_t* bytes = AssetDownload_Result(request, download->index, &length, mapIndex);
    const char* url = request->name ? request->name : "";
    // Looked up afresh: null means the slot was emptied in the meantime, and the bytes are then
    // dropped.
    CSprite* sprite = Sprite_Data(download->index);
    if (bytes != nullptr && sprite != nullptr) {
        const bool removeBackground = (download->flags & kRemoveBackground) != 0;
        // Decoding starts from a cleared record: keep the slot's index and name.
        const int32_t index = sprite->index;
        const char* name = sprite->name;
        // The last argument keeps the alpha channel exactly when no background is removed, as
        // Sprite_Add does for local files.
        if (!sprite->LoadFromData(bytes, uint32_t(length), download->frames, (download->flags & kPrecise) != 0,
                                  removeBackground, (download->flags & kSmooth) != 0, download->xorig,
                                  download->yorig, !removeBackground))
            dbg_csol->Output("Failed to decode data in Sprite_Add %s\n", url);
        // Put back after a failed decode too, so the slot stays reachable under its index and
        // name.
        sprite->index = index;
        sprite->name = name;
    }
    return ASSET_DOWNLOAD_EVENT;
}
