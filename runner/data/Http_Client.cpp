#include "data/Http_Client.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "data/Buffer_Manager.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/DS_Value.h"
#include "data/File_Area.h"
#include "data/Http_ReplyBlocks.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/TypedValue.h"
#include "platform/dylib/Platform_Dylib.h"
#include "platform/system/Platform_Files.h"

namespace {

constexpr int32_t kHttpEvent = 62;

// libcurl (and the TLS, compression and name libraries it brings) is loaded by the first request,
// not with the program: a game that never asks for the network never maps it.
struct CurlLibrary {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
};
CurlLibrary g_Curl;

// Loads libcurl once; whether every entry was found (the reason goes to the console once if not).
bool LoadCurl() {
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once, [] {
        char why[256] = "";
        void* library = Dylib_Load("libcurl.so.4", why, sizeof why);
        if (library == nullptr) {
            dbg_csol->Output("HTTP: libcurl could not be loaded: %s\n", why);
            return;
        }
        CurlLibrary c;
        auto find = [library](auto& entry, const char* name) { return Dylib_Find(library, entry, name); };
        const bool all = find(c.global_init, "curl_global_init") && find(c.easy_init, "curl_easy_init") &&
                         find(c.easy_setopt, "curl_easy_setopt") && find(c.easy_perform, "curl_easy_perform") &&
                         find(c.easy_getinfo, "curl_easy_getinfo") && find(c.easy_strerror, "curl_easy_strerror") &&
                         find(c.easy_cleanup, "curl_easy_cleanup") && find(c.slist_append, "curl_slist_append") &&
                         find(c.slist_free_all, "curl_slist_free_all");
        if (!all) {
            dbg_csol->Output("HTTP: libcurl lacks an entry this client uses\n");
            Dylib_Free(library);
            return;
        }
        g_Curl = c;
        g_Curl.global_init(CURL_GLOBAL_DEFAULT);
        loaded = true;
    });
    return loaded;
}

// Set while the client shuts down: running transfers end at their next progress call.
std::atomic<bool> g_Abort{false};

// Bytes counted for the responses of all requests in flight.
std::atomic<int64_t> g_ResponsesHeld{0};

// Counts more bytes for a response when they fit under the limit for all.
bool HoldResponseBytes(int64_t bytes) {
    int64_t held = g_ResponsesHeld.load();
    do {
        if (held + bytes > g_HttpMaxResponsesInFlight) return false;
    } while (!g_ResponsesHeld.compare_exchange_weak(held, held + bytes));
    return true;
}

// The worker and the main thread share only the atomics below and the
// request's status; everything else the worker writes is read on the main
// thread after the worker has been joined.
struct HttpRequest : HTTP_REQ_CONTEXT {
    std::string url;
    std::string method;
    std::string headers;
    std::string body;
    bool hasBody = false;
    HttpResult result = HttpResult::String;
    BufferRef buffer;  // HttpResult::Buffer: the buffer named when the request was made
    std::string fileName;
    HttpReplyBlocks reply;  // the bytes as they come
    std::string response;   // the same bytes in one text, once the transfer has ended (not for a file)
    std::string responseHeaders;
    std::string errorText;  // "caption: message", empty when the transfer worked
    int32_t httpStatus = 0;
    int64_t contentLength = -1;
    bool started = false;  // main thread only
    bool reaped = false;   // main thread only: the worker has been joined
    std::atomic<bool> done{false};
    std::atomic<bool> abort{false};
    std::atomic<int32_t> received{0};
    std::atomic<int32_t> announced{-1};
    std::thread worker;
    void* curl = nullptr;  // worker only
    int64_t held = 0;      // bytes of g_ResponsesHeld counted for this response
    bool overLimit = false;  // the responses in flight would have passed their limit
    bool outOfMemory = false;  // the response's block could not be had
    void (*destroyUserData)(void*) = nullptr;

    HttpRequest(const char* requestUrl, AsyncProcessFunction completion, void* user, void (*destroy)(void*))
        : HTTP_REQ_CONTEXT(requestUrl, 0, completion, nullptr, user, false), url(requestUrl), destroyUserData(destroy) {
        poll = [](HTTP_REQ_CONTEXT* base) {
            // Progress as the worker last published it.
            auto* r = static_cast<HttpRequest*>(base);
            r->dataLength = r->received.load(std::memory_order_acquire);
            r->expectedLength = r->announced.load(std::memory_order_acquire);
        };
    }
    // Counts the response as holding size bytes of the limit for all, when the
    // others leave room for them.
    bool HoldUpTo(int64_t size) {
        if (size <= held) return true;
        if (!HoldResponseBytes(size - held)) {
            overLimit = true;
            return false;
        }
        held = size;
        return true;
    }
    // Gives back what it holds past size bytes.
    void KeepHeld(int64_t size) {
        if (size >= held) return;
        g_ResponsesHeld -= held - size;
        held = size;
    }
    void ReleaseResponse() {
        HttpReply_Clear(reply);
        std::string().swap(response);
        KeepHeld(0);
    }
    int64_t ResponseSize() const { return response.empty() ? reply.size : int64_t(response.size()); }
    ~HttpRequest() override {
        abort = true;
        if (worker.joinable()) worker.join();
        ReleaseResponse();
        if (destroyUserData) destroyUserData(userData);
    }
};

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return g_Abort.load() || static_cast<HttpRequest*>(user)->abort.load() ? 1 : 0;
}

bool DefaultStartThread(std::thread& thread, void (*body)(void*), void* argument) {
    try {
        thread = std::thread(body, argument);
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// Room for n more bytes. The reply's blocks are added as bytes come, each
// an eighth of all before it and no larger than the rest of the announced
// length, so a reply holds memory, and a share of the limit for all, only for
// bytes that have come (an eighth more at most, or the first 64 KiB), never for a length
// it only announces; no block moves, so nothing is held twice. Near the limit
// for all the new block is smaller, down to the bytes that came.
bool GrowResponse(HttpRequest* request, int64_t n) {
    HttpReplyBlocks& reply = request->reply;
    const int64_t room = reply.capacity - reply.size;
    if (n <= room) return true;
    const int64_t need = n - room;
    int64_t target = HttpReply_NextBlockSize(reply, need, request->contentLength, HTTP_MAX_RESPONSE_BYTES);
    while (!request->HoldUpTo(reply.capacity + target)) {
        if (target == need) return false;
        target = need + (target - need) / 2;
    }
    request->overLimit = false;
    if (!HttpReply_AddBlock(reply, target)) {
        request->KeepHeld(reply.capacity);
        request->outOfMemory = true;
        return false;
    }
    return true;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* request = static_cast<HttpRequest*>(user);
    const size_t n = size * count;
    if (request->reply.size == 0 && request->contentLength < 0) {
        // A length past the limit was refused before any byte came; one within
        // it is reported as progress and caps the blocks' growth.
        curl_off_t length = -1;
        if (g_Curl.easy_getinfo(static_cast<CURL*>(request->curl), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
            length >= 0 && length <= HTTP_MAX_RESPONSE_BYTES) {
            request->contentLength = length;
            request->announced.store(int32_t(length), std::memory_order_release);
        }
        request->SetStatus(ASYNC_STATUS_PROGRESS);
    }
    if (request->reply.size + int64_t(n) > HTTP_MAX_RESPONSE_BYTES) return 0;  // ends the transfer
    if (!GrowResponse(request, int64_t(n))) return 0;
    HttpReply_Append(request->reply, data, int64_t(n));
    request->received.store(int32_t(request->reply.size), std::memory_order_release);
    return n;
}

// After a transfer that worked: a buffer's and a caller's result read the
// bytes as one text, joined here on the worker (a file is written from the
// blocks, and a text result copied from them into its map's own text). The
// joined text counts its own size against the limit in place of the blocks.
bool JoinResponse(HttpRequest* request) {
    if (request->process == Http_OnFileResult || request->process == Http_OnStringResult) return true;
    if (!HttpReply_Join(request->reply, &request->response)) {
        request->outOfMemory = true;
        return false;
    }
    const int64_t capacity = int64_t(request->response.capacity());
    if (!request->HoldUpTo(capacity)) request->overLimit = false;  // a few bytes of rounding at most
    request->KeepHeld(capacity);
    return true;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* request = static_cast<HttpRequest*>(user);
    const size_t n = size * count;
    // Each response of a redirect chain starts with its status line: keep the last one's headers.
    if (n >= 5 && std::memcmp(data, "HTTP/", 5) == 0) request->responseHeaders.clear();
    try {
        MemoryFailureThrowScope failureIsAnAnswer;
        if (request->responseHeaders.size() + n <= 1u << 20) request->responseHeaders.append(data, n);
    } catch (const std::bad_alloc&) {
        request->outOfMemory = true;
        return 0;  // ends the transfer
    }
    return n;
}

// The caption of a failed transfer, after the stage it failed in.
const char* FailureCaption(CURLcode code, int32_t httpStatus) {
    if (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_PROXY)
        return "InternetConnect";
    return httpStatus == 0 ? "HttpSendRequest" : "InternetReadFile";
}

void Perform(void* argument) {
    auto* request = static_cast<HttpRequest*>(argument);
    CURL* curl = g_Curl.easy_init();
    request->curl = curl;
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = "";
    if (!curl) {
        request->errorText = "InternetOpen: the transfer could not be made";
    } else {
        g_Curl.easy_setopt(curl, CURLOPT_URL, request->url.c_str());
        g_Curl.easy_setopt(curl, CURLOPT_USERAGENT, "Kestrelan HTTP");
        g_Curl.easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
        g_Curl.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        g_Curl.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // A secure request stays secure: its redirects may lead to https only.
        const bool secure = request->url.compare(0, 8, "https://") == 0;
        g_Curl.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
        g_Curl.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        g_Curl.easy_setopt(curl, CURLOPT_MAXREDIRS, long(HTTP_MAX_REDIRECTS));
        g_Curl.easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(HTTP_MAX_RESPONSE_BYTES));
        g_Curl.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        g_Curl.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!g_HttpCertificateFile.empty()) g_Curl.easy_setopt(curl, CURLOPT_CAINFO, g_HttpCertificateFile.c_str());
        g_Curl.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
        g_Curl.easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        g_Curl.easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
        g_Curl.easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(g_HttpTotalTimeoutMs));
        g_Curl.easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
        g_Curl.easy_setopt(curl, CURLOPT_WRITEDATA, request);
        g_Curl.easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
        g_Curl.easy_setopt(curl, CURLOPT_HEADERDATA, request);
        g_Curl.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        g_Curl.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
        g_Curl.easy_setopt(curl, CURLOPT_XFERINFODATA, request);
        // Header lines were checked when the request was made (no bare CR or LF inside a line).
        size_t start = 0;
        while (start < request->headers.size()) {
            size_t end = request->headers.find("\r\n", start);
            if (end == std::string::npos) end = request->headers.size();
            if (end > start) headerList = g_Curl.slist_append(headerList, request->headers.substr(start, end - start).c_str());
            start = end + 2;
        }
        if (headerList) g_Curl.easy_setopt(curl, CURLOPT_HTTPHEADER, headerList);
        if (request->hasBody) {
            g_Curl.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request->body.size()));
            g_Curl.easy_setopt(curl, CURLOPT_POSTFIELDS, request->body.data());
        }
        if (request->method != "GET" && !(request->method == "POST" && request->hasBody))
            g_Curl.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request->method.c_str());
        if (request->method == "HEAD") g_Curl.easy_setopt(curl, CURLOPT_NOBODY, 1L);
        if (request->method == "GET") request->SetStatus(ASYNC_STATUS_HTTP_SENT);
        if (request->method == "POST") request->SetStatus(ASYNC_STATUS_HTTP_SENT_POST);
        const CURLcode code = g_Curl.easy_perform(curl);
        long status = 0;
        g_Curl.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        request->httpStatus = int32_t(status);
        curl_off_t length = -1;
        if (g_Curl.easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
            request->contentLength = length > INT32_MAX ? INT32_MAX : length;
        if (code == CURLE_OK && !JoinResponse(request)) {
            request->ReleaseResponse();
            request->errorText = "InternetReadFile: the response could not be held in memory";
        } else if (code != CURLE_OK) {
            // A failed transfer delivers nothing: "status" then reports the failure.
            request->ReleaseResponse();
            request->errorText = std::string(FailureCaption(code, request->httpStatus)) + ": " +
                                 (request->overLimit     ? "the responses in flight would pass their memory limit"
                                  : request->outOfMemory ? "the response could not be held in memory"
                                  : errorBuffer[0]       ? errorBuffer
                                                         : g_Curl.easy_strerror(code));
        }
        g_Curl.slist_free_all(headerList);
        g_Curl.easy_cleanup(curl);
        request->curl = nullptr;
    }
    request->done.store(true, std::memory_order_release);
}

// Starts the request's worker; a worker that cannot start fails the request.
void StartWorker(HttpRequest* request) {
    request->started = true;
    request->SetStatus(ASYNC_STATUS_PENDING);
    if (!g_HttpStartThread(request->worker, Perform, request)) {
        request->errorText = "Create Http Thread: the worker thread could not be started";
        request->done.store(true, std::memory_order_release);
    }
}

int32_t RunningWorkers() {
    int32_t running = 0;
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->next) {
        auto* h = dynamic_cast<HttpRequest*>(r);
        if (h && h->started && !h->reaped) ++running;
    }
    return running;
}

bool IsToken(const std::string& text) {
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (!std::isalnum(c) && !std::strchr("!#$%&'*+-.^_`|~", c)) return false;
    return true;
}

// Header lines without stray CR or LF (no header or request can be smuggled in).
bool HeadersAreClean(const std::string& headers) {
    for (size_t i = 0; i < headers.size(); ++i) {
        const char c = headers[i];
        if (c == '\r' && (i + 1 >= headers.size() || headers[i + 1] != '\n')) return false;
        if (c == '\n' && (i == 0 || headers[i - 1] != '\r')) return false;
        if (c == '\0') return false;
    }
    return true;
}

// The parts of the event map every completion shares.
int32_t MakeMap(HTTP_REQ_CONTEXT* request, const char* url) {
    return CreateDsMap(4, "id", double(request->id), nullptr, "url", 0.0, url, "http_status",
                       double(request->resultCode), nullptr, "response_headers", double(request->resultMap), nullptr);
}

void AddReal(int32_t map, const char* key, double value) {
    if (CDS_Map* m = DS_GetMap(map)) m->AddKeyValue(key, value, nullptr);
}
void AddText(int32_t map, const char* key, const char* text) {
    if (CDS_Map* m = DS_GetMap(map)) m->AddKeyValue(key, 0.0, text);
}

}  // namespace

HttpThreadStart g_HttpStartThread = DefaultStartThread;
int64_t g_HttpMaxResponsesInFlight = int64_t(512) << 20;
int64_t g_HttpTotalTimeoutMs = 300000;
std::string g_HttpCertificateFile;

bool Http_IsSupportedUrl(const char* url) {
    return url && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

int32_t Http_Start(const HttpRequestOptions& options) {
    const std::string method = options.method ? options.method : "GET";
    const std::string headers = options.headers ? options.headers : "";
    if (!Http_IsSupportedUrl(options.url) || !IsToken(method) || !HeadersAreClean(headers)) {
        if (options.destroyUserData) options.destroyUserData(options.userData);
        return -1;
    }
    if (!LoadCurl()) {
        if (options.destroyUserData) options.destroyUserData(options.userData);
        return -1;
    }

    AsyncProcessFunction completion = options.completion                   ? options.completion
                                      : options.result == HttpResult::Buffer ? Http_OnBufferResult
                                      : options.result == HttpResult::File   ? Http_OnFileResult
                                                                             : Http_OnStringResult;
    auto* request = new HttpRequest(options.url, completion, options.userData, options.destroyUserData);
    request->method = method;
    request->headers = headers;
    if (options.body) {
        request->hasBody = true;
        request->body = options.bodyLength < 0
                            ? std::string(static_cast<const char*>(options.body))
                            : std::string(static_cast<const char*>(options.body), size_t(options.bodyLength));
    }
    request->result = options.result;
    request->buffer = Buffer_Ref(options.bufferIndex);
    if (options.fileName) request->fileName = options.fileName;
    request->SetStatus(ASYNC_STATUS_HTTP_WAITING);
    Http_StartWaiting();
    return request->id;
}

int32_t Http_Get(const char* url) {
    HttpRequestOptions options;
    options.url = url;
    return Http_Start(options);
}

int32_t Http_Post(const char* url, const char* body) {
    HttpRequestOptions options;
    options.url = url;
    options.method = "POST";
    options.body = body ? body : "";
    return Http_Start(options);
}

const uint8_t* Http_ResponseBytes(const HTTP_REQ_CONTEXT* base, int32_t* length) {
    const auto* request = dynamic_cast<const HttpRequest*>(base);
    const bool any = request != nullptr && !request->response.empty();
    if (length) *length = any ? int32_t(request->response.size()) : 0;
    return any ? reinterpret_cast<const uint8_t*>(request->response.data()) : nullptr;
}

void Http_StartWaiting() {
    int32_t running = RunningWorkers();
    if (running >= HTTP_MAX_WORKERS) return;
    // The oldest requests first: the list holds the newest at its head.
    std::vector<HttpRequest*> waiting;
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->next) {
        auto* h = dynamic_cast<HttpRequest*>(r);
        if (h && !h->started) waiting.push_back(h);
    }
    for (auto it = waiting.rbegin(); it != waiting.rend() && running < HTTP_MAX_WORKERS; ++it, ++running)
        StartWorker(*it);
}

void Http_ReapThreads() {
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->next) {
        auto* h = dynamic_cast<HttpRequest*>(r);
        if (!h || !h->started || h->reaped || !h->done.load(std::memory_order_acquire)) continue;
        if (h->worker.joinable()) h->worker.join();
        h->reaped = true;
        // No status line came (no connection, a refused certificate, a worker
        // that never ran): no reply, so no HTTP status either, not the 200 the
        // record starts with.
        h->resultCode = h->httpStatus;
        h->expectedLength = int32_t(h->contentLength);
        h->dataLength = int32_t(h->ResponseSize());
        h->received.store(h->dataLength);
        h->announced.store(h->expectedLength);
        ParseHttpHeaders(h, h->responseHeaders.c_str());
        if (!h->errorText.empty()) dbg_csol->Output("HttpError:%s\n", h->errorText.c_str());
        h->SetStatus(ASYNC_STATUS_COMPLETE);
    }
    Http_StartWaiting();
}

int64_t Http_ResponseBytesHeld() { return g_ResponsesHeld.load(); }

void Http_RemoveRequest(HTTP_REQ_CONTEXT* request) {
    AsyncRequest_Unlink(request);
    delete request;
}

void Http_Shutdown() {
    g_Abort = true;
    Http_WaitAll();
    g_Abort = false;
}

void Http_WaitAll() {
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->next) {
        auto* h = dynamic_cast<HttpRequest*>(r);
        if (h && h->worker.joinable()) h->worker.join();
    }
    Http_ReapThreads();
}

int32_t Http_OnStringResult(HTTP_REQ_CONTEXT* base, void*, int32_t* mapIndex) {
    auto* request = static_cast<HttpRequest*>(base);
    *mapIndex = MakeMap(request, request->url.c_str());
    const bool any = request->reply.size > 0;
    // The text (up to a zero byte, where a text ends) is copied from the
    // blocks into the map's own text, each block given back as it goes: the
    // reply is never held twice, once joined and once in the map.
    RefString* text = new (std::nothrow) RefString;
    const bool copied = text != nullptr && text->InitWithLength(size_t(HttpReply_TextLength(request->reply)));
    if (copied) HttpReply_MoveInto(request->reply, text->text, text->length);
    if (CDS_Map* map = DS_GetMap(*mapIndex)) {
        TypedValue key = TypedValue_Undefined();
        TypedValue_MakeString(key, "result");
        TypedValue value = TypedValue_Undefined();
        TypedValue_SetRefString(value, text);
        map->Add(key, value);
        DS_ReleaseValue(key);
        DS_ReleaseValue(value);
    }
    RefString_Release(text);
    request->ReleaseResponse();
    // A text that could not be made lost the reply: a failure, not an empty success.
    AddReal(*mapIndex, "status", !request->errorText.empty() || !any || !copied ? -1.0 : 0.0);
    return kHttpEvent;
}

int32_t Http_OnBufferResult(HTTP_REQ_CONTEXT* base, void*, int32_t* mapIndex) {
    auto* request = static_cast<HttpRequest*>(base);
    double position = 0.0;
    bool stored = false;  // a buffer that was freed meanwhile, or refuses the bytes, lost the reply
    if (IBuffer* buffer = Buffer_Resolve(request->buffer)) {
        const int32_t size = int32_t(request->response.size());
        const int64_t end = CopyMemoryToBuffer(buffer, reinterpret_cast<const uint8_t*>(request->response.data()), size,
                                               0, size, buffer->cursor, buffer->type == BUFFER_GROW, false, false);
        if (end >= 0) buffer->cursor = int32_t(end);
        stored = end >= 0;
        position = buffer->cursor;
    }
    *mapIndex = MakeMap(request, request->url.c_str());
    AddReal(*mapIndex, "result", position);
    AddReal(*mapIndex, "contentLength", double(request->response.size()));
    AddReal(*mapIndex, "sizeDownloaded", double(request->response.size()));
    AddReal(*mapIndex, "status", !request->errorText.empty() || !stored ? -1.0 : 0.0);
    return kHttpEvent;
}

int32_t Http_OnFileResult(HTTP_REQ_CONTEXT* base, void*, int32_t* mapIndex) {
    auto* request = static_cast<HttpRequest*>(base);
    // A transfer that failed wrote nothing: whatever the file held stays, and
    // no empty file stands for a reply that never came.
    PlatformWriteOutcome outcome;
    const bool written = request->errorText.empty() && !request->fileName.empty() &&
                         SaveFile_WritePieces(request->fileName.c_str(), HttpReply_Pieces(request->reply),
                                              request->reply.size, &outcome);
    if (request->errorText.empty() && !written)
        dbg_csol->Output("HttpError:the response could not be written to \"%s\": %s\n", request->fileName.c_str(),
                         SaveFile_FailureText(outcome).c_str());
    *mapIndex = MakeMap(request, request->url.c_str());
    AddText(*mapIndex, "result", request->fileName.c_str());
    AddReal(*mapIndex, "status", written ? 0.0 : -1.0);
    return kHttpEvent;
}
