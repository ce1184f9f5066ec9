// The HTTP client (libcurl): each request runs on a worker thread of its own,
// at most 8 at a time, and completes as an asynchronous request record whose
// completion operation builds the map of the HTTP event (other event 62).
// Only http:// and https:// URLs are taken; redirects stay on those schemes
// (an https request never follows one to http) and are limited, responses are
// limited in size alone and together, certificates are verified.
#pragma once

#include <cstdint>
#include <string>
#include <thread>

#include "data/Async_Request.h"

// What happens with the response when the request completes.
enum class HttpResult { String, Buffer, File };

struct HttpRequestOptions {
    const char* url = nullptr;
    const char* method = "GET";
    const char* headers = nullptr;  // "Name: value\r\n" lines, or null
    const void* body = nullptr;     // null: no body
    int64_t bodyLength = -1;        // -1: the body is a zero-terminated text
    HttpResult result = HttpResult::String;
    int32_t bufferIndex = -1;     // HttpResult::Buffer: the buffer that receives the response
    const char* fileName = nullptr;  // HttpResult::File: the save-area name written
    // A caller's own completion in place of the result kind's: it reads the
    // response through Http_ResponseBytes and builds the event map itself.
    AsyncProcessFunction completion = nullptr;
    void* userData = nullptr;  // handed to the completion
    // Frees userData when the request record is destroyed (after delivery, at
    // the end of a run, or at once when Http_Start refuses the request).
    void (*destroyUserData)(void* userData) = nullptr;
};

// Largest response kept; a longer one fails the request.
constexpr int64_t HTTP_MAX_RESPONSE_BYTES = int64_t(256) << 20;
constexpr int32_t HTTP_MAX_REDIRECTS = 10;
// Largest total of the responses of all requests in flight (received and not
// yet delivered); a response that would pass it fails its request. A response
// counts the blocks its bytes have taken (an eighth more than what came at most, never
// the length it announces; exactly its size when it keeps its word). A
// variable so tests can make it small.
extern int64_t g_HttpMaxResponsesInFlight;  // 512 MiB
constexpr int32_t HTTP_MAX_WORKERS = 8;
// Milliseconds a request may take in all (connecting, sending, reading the
// response) before it ends as a failure, so a server that never finishes
// cannot hold a worker for ever. A variable so tests can make it small.
extern int64_t g_HttpTotalTimeoutMs;  // 5 minutes

// True for a URL that begins with "http://" or "https://" (case-sensitive).
bool Http_IsSupportedUrl(const char* url);
// Starts a request and returns its id, or -1 for a URL or method that is refused.
int32_t Http_Start(const HttpRequestOptions& options);
int32_t Http_Get(const char* url);
int32_t Http_Post(const char* url, const char* body);

// The response body of a completed request made by Http_Start (null when
// nothing arrived); its length through the out parameter.
const uint8_t* Http_ResponseBytes(const HTTP_REQ_CONTEXT* request, int32_t* length);

// The completion operations (they build the event map and return 62). A
// request that failed (no connection, no status line, a reply cut short, a
// time limit passed) has "status" -1, and "http_status" 0 when no status line
// came; a download that failed, or whose file cannot be written, leaves the
// file as it was; a reply into a buffer freed meanwhile fails too.
int32_t Http_OnStringResult(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapIndex);
int32_t Http_OnBufferResult(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapIndex);
int32_t Http_OnFileResult(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapIndex);

// Starts waiting requests while fewer than 8 workers run; the asynchronous
// stage runs it as one of its sources.
void Http_StartWaiting();
// The first work of the asynchronous stage: every request whose worker has
// finished is joined, its results taken over (a failure logged as
// "HttpError:..."), and it becomes complete (7); then waiting requests start.
void Http_ReapThreads();
// Unlinks a request from the request list and deletes it (a running
// transfer is ended first).
void Http_RemoveRequest(HTTP_REQ_CONTEXT* request);

// Starts a worker thread; false when it could not be started (the request
// then completes as a failure). Replaceable for tests: no machine here
// refuses a thread to root.
using HttpThreadStart = bool (*)(std::thread& thread, void (*body)(void*), void* argument);
extern HttpThreadStart g_HttpStartThread;
// A PEM file of certificate authorities trusted in place of the system's
// (empty: the system's). Tests trust their own local server's certificate.
extern std::string g_HttpCertificateFile;
// Bytes the responses in flight count against their limit now.
int64_t Http_ResponseBytesHeld();
// Waits for every running worker to finish its transfer (tests).
void Http_WaitAll();
// Ends every running transfer at once and waits for its worker (the end of a run).
void Http_Shutdown();
