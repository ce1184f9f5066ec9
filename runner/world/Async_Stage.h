// The asynchronous event stage of the step: lets the service sources post
// their results, then walks the request list, fires the other event of every
// request that reports progress or has completed, and removes completed ones.
#pragma once

#include <cstdint>

struct HTTP_REQ_CONTEXT;

// The map index async_load reads: the result map of the running asynchronous
// event, -1 outside one.
extern int32_t g_AsyncLoad;

// A source that posts its results before the request list is walked (store
// requests, push notifications, service callbacks). Sources run in the order
// they were added, then the HTTP client starts the transfers that wait for a
// worker; adding a source twice keeps the first.
using AsyncSourceFunction = void (*)();
void Async_AddSource(AsyncSourceFunction source);
void Async_RemoveSource(AsyncSourceFunction source);

// The stage, once per step after the other events and before collisions.
void ProcessAsyncEvents();

// Builds the progress map of a running HTTP request ("id", "status" 1, "url",
// "contentLength", "sizeDownloaded"), stores its index and returns 62.
int32_t Async_BuildHttpProgressMap(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);

// Performs the Networking event (other event 68) at once on every instance
// that has it, async_load holding the map; async_load is put back afterwards
// (the event may run inside another asynchronous event's code).
void Async_PerformNetworkingEvent(int32_t mapIndex);
