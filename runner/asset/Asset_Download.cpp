/*
 * Starts asset downloads and turns a completed request into a result map and the bytes to decode.
 */
#include "asset/Asset_Download.h"

#include "data/DS_Map.h"
#include "data/Http_Client.h"

void AssetDownload_Start(const char* url, AsyncProcessFunction completion, void* record, void (*destroy)(void*)) {
    HttpRequestOptions options;
    options.url = url;
    options.completion = completion;
    options.userData = record;
    options.destroyUserData = destroy;
    Http_Start(options);
}

const uint8_t* AssetDownload_Result(HTTP_REQ_CONTEXT* request, int32_t id, int32_t* length, int32_t* mapIndex) {
    const uint8_t* bytes = Http_ResponseBytes(request, length);
    *mapIndex = CreateDsMap(4, "filename", 0.0, request->name ? request->name : "", "id", double(id), nullptr,
                            "http_status", double(request->resultCode), nullptr, "status", bytes ? 0.0 : -1.0, nullptr);
    // A body that came with another code, such as a 404 page, gives status 0 in the map yet null
    // here, so it is not decoded.
    return request->resultCode == 200 ? bytes : nullptr;
}
