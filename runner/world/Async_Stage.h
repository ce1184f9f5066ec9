// The asynchronous event stage of the step, in two halves: the transfers that
// finished are collected; then (once the services above have posted their
// results between the halves) the request list is walked, the other event of
// every request that reports progress or has completed fires, and completed
// ones are removed. The step calls it as ProcessAsyncEvents (app/Run_Step.h).
#pragma once

#include <cstdint>

struct HTTP_REQ_CONTEXT;

// The map index async_load reads: the result map of the running asynchronous
// event, -1 outside one.
extern int32_t g_AsyncLoad;

// The first half: the transfers whose worker has finished become complete.
void Async_CollectFinished();
// The second half: the transfers that wait for a worker start, then the request
// list is walked.
void Async_FireRequestEvents();

// Builds the progress map of a running HTTP request ("id", "status" 1, "url",
// "contentLength", "sizeDownloaded"), stores its index and returns 62.
int32_t Async_BuildHttpProgressMap(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);

// Performs the Networking event (other event 68) at once on every instance
// that has it, async_load holding the map; async_load is put back afterwards
// (the event may run inside another asynchronous event's code).
void Async_PerformNetworkingEvent(int32_t mapIndex);
