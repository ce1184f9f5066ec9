#include "data/Http_Client.h"

#include <curl/curl.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/Buffer_Manager.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/File_Area.h"

namespace {

constexpr int32_t kHttpEvent = 62;

// Set while the client shuts down: running transfers end at their next progress call.
std::atomic<bool> g_Abort{false};

int OnProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return g_Abort.load() ? 1 : 0; }

struct HttpRequest : HTTP_REQ_CONTEXT {
    std::string url;
    std::string method;
    std::string headers;
    std::string body;
    bool hasBody = false;
    HttpResult result = HttpResult::String;
    int32_t bufferIndex = -1;
    std::string fileName;
    std::string response;
    std::string responseHeaders;
    bool started = false;
    std::thread worker;
    void (*destroyUserData)(void*) = nullptr;

    HttpRequest(const char* requestUrl, AsyncProcessFunction completion, void* user, void (*destroy)(void*))
        : HTTP_REQ_CONTEXT(requestUrl, 0, completion, nullptr, user, false), url(requestUrl), destroyUserData(destroy) {}
    ~HttpRequest() override {
        if (worker.joinable()) worker.join();
        if (destroyUserData) destroyUserData(userData);
    }
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* request = static_cast<HttpRequest*>(user);
    const size_t n = size * count;
    if (int64_t(request->response.size() + n) > HTTP_MAX_RESPONSE_BYTES) return 0;  // ends the transfer
    request->response.append(data, n);
    request->dataLength = int32_t(request->response.size());
    return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* request = static_cast<HttpRequest*>(user);
    const size_t n = size * count;
    // Each response of a redirect chain starts with its status line: keep the last one's headers.
    if (n >= 5 && std::memcmp(data, "HTTP/", 5) == 0) request->responseHeaders.clear();
    if (request->responseHeaders.size() + n <= 1u << 20) request->responseHeaders.append(data, n);
    return n;
}

void Perform(HttpRequest* request) {
    CURL* curl = curl_easy_init();
    curl_slist* headerList = nullptr;
    if (curl) {
        curl_easy_setopt(curl, CURLOPT_URL, request->url.c_str());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, long(HTTP_MAX_REDIRECTS));
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(HTTP_MAX_RESPONSE_BYTES));
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, request);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, request);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
        // Header lines were checked when the request was made (no bare CR or LF inside a line).
        size_t start = 0;
        while (start < request->headers.size()) {
            size_t end = request->headers.find("\r\n", start);
            if (end == std::string::npos) end = request->headers.size();
            if (end > start) headerList = curl_slist_append(headerList, request->headers.substr(start, end - start).c_str());
            start = end + 2;
        }
        if (headerList) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList);
        if (request->hasBody) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request->body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request->body.data());
        }
        if (request->method != "GET" && !(request->method == "POST" && request->hasBody))
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request->method.c_str());
        if (request->method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        const CURLcode code = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (status != 0) request->resultCode = int32_t(status);
        curl_off_t length = -1;
        if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
            request->expectedLength = int32_t(length > INT32_MAX ? INT32_MAX : length);
        // A failed transfer delivers nothing: "status" then reports the failure.
        if (code != CURLE_OK) request->response.clear();
        request->dataLength = int32_t(request->response.size());
        ParseHttpHeaders(request, request->responseHeaders.c_str());
        curl_slist_free_all(headerList);
        curl_easy_cleanup(curl);
    }
    request->SetStatus(ASYNC_STATUS_COMPLETE);
}

int32_t RunningWorkers() {
    int32_t running = 0;
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->next) {
        auto* h = dynamic_cast<HttpRequest*>(r);
        if (h && h->started && h->Status() != ASYNC_STATUS_COMPLETE) ++running;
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
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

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
    request->bufferIndex = options.bufferIndex;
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
    for (auto it = waiting.rbegin(); it != waiting.rend() && running < HTTP_MAX_WORKERS; ++it, ++running) {
        (*it)->started = true;
        (*it)->worker = std::thread(Perform, *it);
    }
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
}

int32_t Http_OnStringResult(HTTP_REQ_CONTEXT* base, void*, int32_t* mapIndex) {
    auto* request = static_cast<HttpRequest*>(base);
    *mapIndex = MakeMap(request, request->url.c_str());
    AddText(*mapIndex, "result", request->response.c_str());
    AddReal(*mapIndex, "status", request->response.empty() ? -1.0 : 0.0);
    return kHttpEvent;
}

int32_t Http_OnBufferResult(HTTP_REQ_CONTEXT* base, void*, int32_t* mapIndex) {
    auto* request = static_cast<HttpRequest*>(base);
    double position = 0.0;
    if (IBuffer* buffer = GetBufferFromIndex(request->bufferIndex)) {
        const int32_t size = int32_t(request->response.size());
        const int64_t end = CopyMemoryToBuffer(buffer, reinterpret_cast<const uint8_t*>(request->response.data()), size,
                                               0, size, buffer->cursor, buffer->type == BUFFER_GROW, false, false);
        if (end >= 0) buffer->cursor = int32_t(end);
        position = buffer->cursor;
    }
    *mapIndex = MakeMap(request, request->url.c_str());
    AddReal(*mapIndex, "result", position);
    AddReal(*mapIndex, "contentLength", double(request->response.size()));
    AddReal(*mapIndex, "sizeDownloaded", double(request->response.size()));
    AddReal(*mapIndex, "status", request->response.empty() ? -1.0 : 0.0);
    return kHttpEvent;
}

int32_t Http_OnFileResult(HTTP_REQ_CONTEXT* base, void*, int32_t* mapIndex) {
    auto* request = static_cast<HttpRequest*>(base);
    const bool written = !request->fileName.empty() &&
                         SaveFile_WriteFile(request->fileName.c_str(), request->response.data(), request->response.size());
    *mapIndex = MakeMap(request, request->url.c_str());
    AddText(*mapIndex, "result", request->fileName.c_str());
    AddReal(*mapIndex, "status", written ? 0.0 : -1.0);
    return kHttpEvent;
}
