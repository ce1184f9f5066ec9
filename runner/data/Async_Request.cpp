/*
 * Keeps the process-wide list of asynchronous requests, posts ready-made result maps through it
 * and turns response header text into map entries. Constructing a record links it, numbers it and
 * installs an empty result map; deleting it releases those resources but leaves the list alone, so
 * a linked record has to be unlinked first. A posted map travels as an AsyncMapEvent in the user
 * data: the process function hands out its map index and event number, and the cleanup function
 * later releases map, buffer and event record.
 */
#include "data/Async_Request.h"

#include <cstring>
#include <string>
#include <string_view>

#include "core/MemoryManager.h"
#include "data/Buffer_Manager.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"

HTTP_REQ_CONTEXT* g_pHttpHead = nullptr;

namespace {

// List records and AsyncRequest_TakeId draw from this one counter, so their ids do not collide
// within a run.
int32_t g_NextRequestId = 0;

// A result map is as large as the request maps are: 4096 buckets.
constexpr int32_t kResultMapBuckets = 4096;

void DestroyMapIfPresent(int32_t index) {
    if (index >= 0 && DS_GetMap(index) != nullptr) DS_DestroyMap(index);
}

}  // namespace

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* requestName, int32_t size, AsyncProcessFunction processFunction,
                                   AsyncCleanupFunction cleanupFunction, void* user, bool append)
    : process(processFunction), cleanup(cleanupFunction), userData(user) {
    if (requestName) {
        const size_t length = std::strlen(requestName) + 1;
        name = static_cast<char*>(MEMORY_ALLOC(length));
        std::memcpy(name, requestName, length);
    }
    if (size > 0) {
        data = static_cast<uint8_t*>(MEMORY_ALLOC(size_t(size)));
        std::memset(data, 0xFF, size_t(size));
        dataSize = size;
    }
    // With A, B in the list, appending C gives A, B, C and not appending gives C, A, B. An append
    // to an empty list takes the else branch, where next becomes null.
    if (append && g_pHttpHead) {
        HTTP_REQ_CONTEXT* tail = g_pHttpHead;
        while (tail->next) tail = tail->next;
        tail->next = this;
    } else {
        next = g_pHttpHead;
        g_pHttpHead = this;
    }
    id = g_NextRequestId++;
    resultMapObject = new CDS_Map(kResultMapBuckets);
    resultMap = DS_AllocMapIndex();
    DS_InstallMap(resultMap, resultMapObject);
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
    MemoryManager::Free(data);
    MemoryManager::Free(name);
    // Only the map this record made: the slot may have been reused since.
    if (resultMap >= 0 && DS_GetMap(resultMap) == resultMapObject) DS_DestroyMap(resultMap);
}

int32_t AsyncRequest_NextId() { return g_NextRequestId; }

int32_t AsyncRequest_TakeId() { return g_NextRequestId++; }

void AsyncRequest_Unlink(HTTP_REQ_CONTEXT* request) {
    // The loop holds the address of the pointer that leads to each record, so removing the head
    // needs no special case. A request that is not in the list changes nothing.
    for (HTTP_REQ_CONTEXT** link = &g_pHttpHead; *link; link = &(*link)->next) {
        if (*link == request) {
            *link = request->next;
            request->next = nullptr;
            return;
        }
    }
}

// The records stay allocated and the id counter runs on, unlike in AsyncRequest_FreeAll.
void AsyncRequest_DropAll() { g_pHttpHead = nullptr; }

void AsyncRequest_FreeAll() {
    while (HTTP_REQ_CONTEXT* request = g_pHttpHead) {
        // The head moves on first, so the list no longer names the record while its cleanup runs
        // and it is deleted.
        g_pHttpHead = request->next;
        if (request->cleanup) request->cleanup(request);
        delete request;
    }
    // No request is left to answer with an old id: the next game counts its own from 0.
    g_NextRequestId = 0;
}

// ---- Posted maps ---------------------------------------------------------------

int32_t AsyncMapEvent_Process(HTTP_REQ_CONTEXT*, void* userData, int32_t* mapIndex) {
    auto* record = static_cast<AsyncMapEvent*>(userData);
    // An event number of 0 is below 60, so a record whose user data is already cleaned up fires
    // nothing.
    if (!record) return 0;
    *mapIndex = record->mapIndex;
    return record->eventNumber;
}

void AsyncMapEvent_Cleanup(HTTP_REQ_CONTEXT* request) {
    auto* record = static_cast<AsyncMapEvent*>(request->userData);
    if (!record) return;
    // This is the posted map, not the request's own resultMap, which the destructor handles.
    DestroyMapIfPresent(record->mapIndex);
    FreeBuffer(record->buffer);
    delete record;
    // Cleared so that a repeated cleanup or process call stops at its null test instead of using
    // the deleted record.
    request->userData = nullptr;
}

HTTP_REQ_CONTEXT* PostAsyncMapEvent(int32_t mapIndex, int32_t eventNumber) {
    auto* record = new AsyncMapEvent{mapIndex, eventNumber, BufferRef{}};
    auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, AsyncMapEvent_Process, AsyncMapEvent_Cleanup, record, true);
    // There is no work to wait for, so the request is complete as soon as it is linked.
    request->SetStatus(ASYNC_STATUS_COMPLETE);
    return request;
}

void PostAsyncMapEventEx(int32_t mapIndex, int32_t bufferIndex, int32_t eventNumber) {
    // The reference is taken now, while the index still names the intended buffer; a later buffer
    // in the same slot is not freed by mistake.
    auto* record = new AsyncMapEvent{mapIndex, eventNumber, Buffer_Ref(bufferIndex)};
    auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, AsyncMapEvent_Process, AsyncMapEvent_Cleanup, record, true);
    request->SetStatus(ASYNC_STATUS_COMPLETE);
}

// ---- Response headers ----------------------------------------------------------

void ParseHttpHeaders(HTTP_REQ_CONTEXT* request, const char* text) {
    if (!request || !text || !request->resultMapObject) return;
    std::string_view rest(text);
    while (!rest.empty()) {
        // Either character ends a line, so "A: 1\r\nB: 2" yields "A: 1", then an empty line
        // between \r and \n, which is skipped, then "B: 2".
        const size_t end = rest.find_first_of("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Only the first ": " splits the line, so a value may contain more of them. A status line
        // such as "HTTP/1.1 200 OK" has none and is passed over.
        const size_t colon = line.find(": ");
        if (line.empty() || colon == std::string_view::npos) continue;
        const std::string key(line.substr(0, colon));
        const std::string value(line.substr(colon + 2));
        TypedValue k = TypedValue_Undefined(), v = TypedValue_Undefined();
        TypedValue_MakeString(k, key.c_str());
        TypedValue_MakeString(v, value.c_str());
        request->resultMapObject->Add(k, v);
        TypedValue_Free(k);
        TypedValue_Free(v);
    }
}
