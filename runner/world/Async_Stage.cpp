/*
 * Walks the linked request list and turns the status of each active request into events. A
 * request's process callback can store a map index in g_AsyncLoad and returns an event number;
 * FireAndRelease fires that event while the index is readable, then destroys the map and sets the
 * index back to -1.
 */
#include "world/Async_Stage.h"

#include "data/Async_Request.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/Http_Client.h"
#include "world/Step_Passes.h"

int32_t g_AsyncLoad = -1;

namespace {

constexpr int32_t kHttpEvent = 62;
constexpr int32_t kFirstAsyncEvent = 60;

// Fires the number (60 and above) and then destroys the map async_load
// names: a result map lives only for its event.
void FireAndRelease(int32_t number) {
    // A lower number fires nothing, but the map is still destroyed.
    if (number >= kFirstAsyncEvent) FireAsyncEvent(number);
    // Looked up after the event, so a map that no longer exists is not destroyed again.
    if (g_AsyncLoad >= 0 && DS_GetMap(g_AsyncLoad) != nullptr) DS_DestroyMap(g_AsyncLoad);
    g_AsyncLoad = -1;
}

}  // namespace

// Each entry is a key, a number and a text, the text being null for numeric entries; a request
// without a name gives an empty url.
int32_t Async_BuildHttpProgressMap(HTTP_REQ_CONTEXT* request, void*, int32_t* asyncLoad) {
    *asyncLoad = CreateDsMap(5, "id", double(request->id), nullptr, "status", 1.0, nullptr, "url", 0.0,
                             request->name ? request->name : "", "contentLength", double(request->expectedLength),
                             nullptr, "sizeDownloaded", double(request->dataLength), nullptr);
    return kHttpEvent;
}

void Async_CollectFinished() { Http_ReapThreads(); }

void Async_FireRequestEvents() {
    Http_StartWaiting();

    HTTP_REQ_CONTEXT* request = g_pHttpHead;
    while (request) {
        HTTP_REQ_CONTEXT* following = request->next;
        if ((request->active & 0xff) == 0) {
            request = following;
            continue;
        }
        // Polled before Status() is read, so a change poll makes to the status counts in this
        // pass.
        if (request->poll) request->poll(request);
        const int32_t status = request->Status();
        if (status == ASYNC_STATUS_PROGRESS) {
            g_AsyncLoad = -1;
            if (request->process) FireAndRelease(Async_BuildHttpProgressMap(request, request->userData, &g_AsyncLoad));
            g_AsyncLoad = -1;
            request = following;
        } else if (status == ASYNC_STATUS_COMPLETE) {
            // Unlinked before its event fires, so the restart from the head does not meet it again
            // after the delete.
            AsyncRequest_Unlink(request);
            g_AsyncLoad = -1;
            if (request->process) FireAndRelease(request->process(request, request->userData, &g_AsyncLoad));
            g_AsyncLoad = -1;
            if (request->cleanup) request->cleanup(request);
            delete request;
            request = g_pHttpHead;  // the event may have changed the list
        } else {
            request = following;
        }
    }
}

// Unlike FireAndRelease, this does not destroy the map after the event.
void Async_PerformNetworkingEvent(int32_t mapIndex) {
    const int32_t previous = g_AsyncLoad;
    g_AsyncLoad = mapIndex;
    FireNetworkingEvent();
    g_AsyncLoad = previous;
}
