// A deliberate data race in an HTTP body callback, run only in the ThreadSanitizer build: the
// suppressions file must let it through. libcurl runs the callbacks of the HTTP client's workers
// inside its own transfer, so every such report has libcurl's frames under the callback; a line
// that matched the library anywhere in a stack would hide it. The race lives here and nowhere else.
#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "../world/LoopbackServer.h"

namespace {

// Written by the body callback on the transfer's thread and by the main thread, in no order.
int g_Unordered = 0;
// Relaxed on purpose: they tell the main thread when to write without ordering its write.
std::atomic<bool> g_BodyCame{false};
std::atomic<bool> g_Ended{false};

size_t CountChunk(char*, size_t size, size_t count, void*) {
    ++g_Unordered;
    g_BodyCame.store(true, std::memory_order_relaxed);
    return size * count;
}

}  // namespace

int main() {
    // Loaded by name, as the runner's HTTP client loads it.
    void* library = dlopen("libcurl.so.4", RTLD_NOW);
    if (library == nullptr) {
        std::fprintf(stderr, "libcurl could not be loaded: %s\n", dlerror());
        return 1;
    }
    auto globalInit = reinterpret_cast<decltype(&curl_global_init)>(dlsym(library, "curl_global_init"));
    auto easyInit = reinterpret_cast<decltype(&curl_easy_init)>(dlsym(library, "curl_easy_init"));
    auto setopt = reinterpret_cast<decltype(&curl_easy_setopt)>(dlsym(library, "curl_easy_setopt"));
    auto perform = reinterpret_cast<decltype(&curl_easy_perform)>(dlsym(library, "curl_easy_perform"));
    auto cleanup = reinterpret_cast<decltype(&curl_easy_cleanup)>(dlsym(library, "curl_easy_cleanup"));
    if (!globalInit || !easyInit || !setopt || !perform || !cleanup) {
        std::fprintf(stderr, "libcurl lacks an entry\n");
        return 1;
    }
    globalInit(CURL_GLOBAL_DEFAULT);

    LoopbackServer server;
    const std::string url = server.Url("/hello");
    CURLcode result = CURLE_OK;
    std::thread transfer([&] {
        CURL* curl = easyInit();
        setopt(curl, CURLOPT_URL, url.c_str());
        setopt(curl, CURLOPT_WRITEFUNCTION, CountChunk);
        result = perform(curl);
        cleanup(curl);
        g_Ended.store(true, std::memory_order_relaxed);
    });
    while (!g_BodyCame.load(std::memory_order_relaxed) && !g_Ended.load(std::memory_order_relaxed))
        std::this_thread::yield();
    ++g_Unordered;
    transfer.join();
    if (result != CURLE_OK || g_Unordered < 2) {
        std::fprintf(stderr, "the transfer failed (%d): no body came\n", int(result));
        return 1;
    }
    std::printf("body callback ran\n");
    return 0;
}
