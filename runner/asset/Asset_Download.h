// What sprite and background downloads share: starting the GET with the
// asset's own completion and request record, and the result map of event 60.
#pragma once

#include <cstdint>

#include "data/Async_Request.h"

// The other event a completed asset download fires.
constexpr int32_t ASSET_DOWNLOAD_EVENT = 60;

// Starts a GET of the URL; the record is freed by `destroy` once the request ends.
void AssetDownload_Start(const char* url, AsyncProcessFunction completion, void* record, void (*destroy)(void*));
// Builds the result map ("filename", "id", "http_status", "status") of a
// completed download into *mapIndex and answers its bytes when they came with
// status 200 (their count through `length`), else null.
const uint8_t* AssetDownload_Result(HTTP_REQ_CONTEXT* request, int32_t id, int32_t* length, int32_t* mapIndex);
