// Saving buffer regions to files and loading files into buffers as
// asynchronous requests, alone or collected in a named group whose files live
// in a folder of that name. The work is done by the step's asynchronous stage
// on the main thread, which then fires other event 72 with {"id", "status",
// "error"}.
#pragma once

#include <cstdint>

#include "data/Async_Request.h"
#include "data/Buffer_Manager.h"

struct AsyncGroupEntry {
    AsyncGroupEntry* next;
    BufferRef buffer;     // loads: the buffer that receives the file
    char* fileName;
    uint8_t* data;        // saves: a copy of the bytes, taken when the entry was made
    int32_t size;
    int32_t offset;
};

struct ASYNC_SAVE_LOAD_REQ_CONTEXT : HTTP_REQ_CONTEXT {
    AsyncGroupEntry* entries;
    char* groupName;
    bool save;
    int32_t resultStatus = 1;  // 0 once any entry failed
    int32_t error = 0;
    int32_t groupFlag;
    ASYNC_SAVE_LOAD_REQ_CONTEXT(bool save, AsyncGroupEntry* entries, const char* groupName, int32_t groupFlag);
    ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override;
};

int32_t AsyncSaveLoad_StartRequest(bool save, AsyncGroupEntry* entries, const char* groupName, int32_t groupFlag);
void AsyncSaveLoad_Process(HTTP_REQ_CONTEXT* request);
int32_t PostBufferAsyncResult(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapIndex);

// Registers the five built-ins (part of the "Buffers.." group).
void InitBufferAsyncFunctions();
// Forgets the open group and the pending entries (the end of a run, tests).
void BufferAsync_Reset();
