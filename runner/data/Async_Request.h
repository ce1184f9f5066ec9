// Asynchronous requests: work that finishes after the built-in that started
// it (HTTP transfers, buffer group saves and loads, posted result maps) is a
// record in one process-wide list. The step's asynchronous stage walks the
// list on the main thread and delivers each completed record as an other
// event whose result map the game reads through async_load.
#pragma once

#include <atomic>
#include <cstdint>

#include "data/Buffer_Manager.h"

class CDS_Map;

// Request states.
constexpr int32_t ASYNC_STATUS_PENDING = 1;
constexpr int32_t ASYNC_STATUS_PROGRESS = 3;  // running, reports progress each step
constexpr int32_t ASYNC_STATUS_COMPLETE = 7;  // to be delivered at the next stage
constexpr int32_t ASYNC_STATUS_HTTP_SENT = 5;       // a GET (or another verb) has been sent
constexpr int32_t ASYNC_STATUS_HTTP_SENT_POST = 6;  // a POST has been sent
constexpr int32_t ASYNC_STATUS_HTTP_WAITING = 8;

struct HTTP_REQ_CONTEXT;
// Builds the result map of a request (its index through the out parameter)
// and returns the event number; below 60 fires nothing.
using AsyncProcessFunction = int32_t (*)(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapIndex);
using AsyncCleanupFunction = void (*)(HTTP_REQ_CONTEXT* request);
using AsyncPollFunction = void (*)(HTTP_REQ_CONTEXT* request);

struct HTTP_REQ_CONTEXT {
    HTTP_REQ_CONTEXT* next = nullptr;
    int32_t active = 1;
    // Worker threads store the state last (release order) after the data
    // fields; the main thread reads it with acquire order before using them.
    std::atomic<int32_t> status{ASYNC_STATUS_PENDING};
    AsyncProcessFunction process = nullptr;
    AsyncCleanupFunction cleanup = nullptr;
    AsyncPollFunction poll = nullptr;
    void* userData = nullptr;
    char* name = nullptr;  // memory-manager copy (an HTTP request's URL), or null
    int32_t id = 0;
    int32_t resultCode = 200;
    int32_t resultMap = -1;
    CDS_Map* resultMapObject = nullptr;  // the result map itself, for worker threads
    int32_t flag = 0;
    uint8_t* data = nullptr;  // memory-manager block filled with 0xFF, or null
    int32_t dataSize = 0;
    int32_t dataLength = 0;
    int32_t expectedLength = -1;

    // Links the record (at the tail when append is set and the list is not
    // empty, else at the head), takes the next id and makes the result map.
    HTTP_REQ_CONTEXT(const char* name, int32_t dataSize, AsyncProcessFunction process, AsyncCleanupFunction cleanup,
                     void* userData, bool append);
    // Frees the data block and the name and destroys the result map when its
    // slot still holds it. Does not unlink.
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    int32_t Status() const { return status.load(std::memory_order_acquire); }
    void SetStatus(int32_t s) { status.store(s, std::memory_order_release); }
};

// The head of the request list (main thread only).
extern HTTP_REQ_CONTEXT* g_pHttpHead;
// The id the next request will receive.
int32_t AsyncRequest_NextId();
// Takes that id for an answer that is not a request of the list (the next request gets the one after).
int32_t AsyncRequest_TakeId();
// Unlinks a request from the list (the caller deletes it).
void AsyncRequest_Unlink(HTTP_REQ_CONTEXT* request);
// Empties the list without delivering or freeing anything (the file layer's close-all).
void AsyncRequest_DropAll();
// Unlinks and deletes every request (tests and the end of a run).
void AsyncRequest_FreeAll();

// User data of a posted map.
struct AsyncMapEvent {
    int32_t mapIndex;
    int32_t eventNumber;
    BufferRef buffer;  // freed after delivery if it still lives; names nothing when none
};
// Delivers an already built map with the event number at the next stage,
// after the requests already waiting.
HTTP_REQ_CONTEXT* PostAsyncMapEvent(int32_t mapIndex, int32_t eventNumber);
// The same; the buffer of the index (when 0 or more) is freed after delivery.
void PostAsyncMapEventEx(int32_t mapIndex, int32_t bufferIndex, int32_t eventNumber);
int32_t AsyncMapEvent_Process(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapIndex);
void AsyncMapEvent_Cleanup(HTTP_REQ_CONTEXT* request);

// Adds the "Name: value" lines of a response header text to the request's
// result map (the first of a repeated name wins). Safe on a worker thread:
// it uses the map object, never the map table.
void ParseHttpHeaders(HTTP_REQ_CONTEXT* request, const char* text);
