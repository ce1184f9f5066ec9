// A download of a large reply whose length is announced, from a server on
// loopback run by this program (a thread that answers every request with the
// same bytes), written into a file of the save area, as http_get_file does.
//
//     bench_net_http_download [MiB [ROUNDS]]      (default: 100 MiB, 3 rounds)
//
// Three ways, in turn each round, each in a child process of its own so that
// its peak resident size is its own (the child's ru_maxrss; "above start" is
// that less what the child held when it began):
//   old growth   one block that doubles (64 KiB first, up to the announced
//                length) and moves whole, the old block and the new alive
//                together while it moves; then the file is written from it.
//                A copy of the client's former rule, fed by libcurl here.
//   new blocks   the client's reply blocks (data/Http_ReplyBlocks.h), fed by
//                the same libcurl loop; then the file is written from them.
//   http_get_file  the built-in itself through the registry, the request
//                delivered by the asynchronous stage (worker thread, limit
//                accounting, the file written by its completion).
//   http_get     the same for a text result (no file: the reply becomes the
//                event map's text, which holds a copy of its own), for its
//                figures beside the file's; whether it arrived whole is not
//                checked here (the tests do).
// Time is the child's wall time from the request to the file written;
// processor time is the child's user + system time (every thread). Each line's
// ratio is old growth ÷ it (above 1: old is slower or larger). The client as it
// was before the blocks (its http_get_file and http_get rows) is measured by
// building this program against it: bench/history/net_http_download.md.
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/Builtin_Order.h"
#include "core/Function.h"
#include "core/TypedValue.h"
#include "data/Async_Request.h"
#include "data/DS_Tables.h"
#include "data/File_Area.h"
#include "data/Http_ReplyBlocks.h"
#include "platform/dylib/Platform_Dylib.h"
#include "world/Async_Stage.h"

namespace {

// ---- The server --------------------------------------------------------------

// Answers each connection's request with `length` bytes (a 1 MiB pattern over
// and over, every byte value but 0) and closes it.
class LoopbackServer {
public:
    explicit LoopbackServer(int64_t length) : length_(length) {
        // No zero byte: a text result ends at one, and its row would measure nothing.
        for (int i = 0; i < (1 << 20); ++i) pattern_.push_back(char(1 + (i * 7 + i / 251) % 255));
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 8);
        socklen_t size = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        std::thread([this] { Serve(); }).detach();
    }
    int port() const { return port_; }

private:
    void Serve() {
        for (;;) {
            const int client = accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            std::thread([this, client] { Answer(client); }).detach();
        }
    }
    void Answer(int client) {
        std::string request;
        char piece[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = recv(client, piece, sizeof piece, 0);
            if (n <= 0) break;
            request.append(piece, size_t(n));
        }
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                 std::to_string(length_) + "\r\nConnection: close\r\n\r\n";
        bool ok = SendAll(client, head.data(), int64_t(head.size()));
        for (int64_t sent = 0; ok && sent < length_; sent += int64_t(pattern_.size()))
            ok = SendAll(client, pattern_.data(), std::min<int64_t>(int64_t(pattern_.size()), length_ - sent));
        close(client);
    }
    static bool SendAll(int client, const char* data, int64_t n) {
        while (n > 0) {
            const ssize_t sent = send(client, data, size_t(n), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            data += sent;
            n -= sent;
        }
        return true;
    }
    int64_t length_;
    std::string pattern_;
    int listener_ = -1;
    int port_ = 0;
};

// ---- The libcurl loop both growth rules are fed by ---------------------------------

struct Curl {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
} g_Curl;

bool LoadCurl() {
    char why[256] = "";
    void* library = Dylib_Load("libcurl.so.4", why, sizeof why);
    if (!library) {
        std::fprintf(stderr, "libcurl: %s\n", why);
        return false;
    }
    Curl& c = g_Curl;
    return Dylib_Find(library, c.global_init, "curl_global_init") && Dylib_Find(library, c.easy_init, "curl_easy_init") &&
           Dylib_Find(library, c.easy_setopt, "curl_easy_setopt") &&
           Dylib_Find(library, c.easy_perform, "curl_easy_perform") &&
           Dylib_Find(library, c.easy_getinfo, "curl_easy_getinfo") &&
           Dylib_Find(library, c.easy_cleanup, "curl_easy_cleanup");
}

constexpr int64_t kMaxReply = int64_t(256) << 20;

struct Transfer {
    CURL* curl = nullptr;
    int64_t announced = -1;
    bool asked = false;
    std::string block;       // old growth
    HttpReplyBlocks blocks;  // new blocks
};

// The announced length, read once at the first bytes (as the client does).
void ReadAnnounced(Transfer* t) {
    if (t->asked) return;
    t->asked = true;
    curl_off_t length = -1;
    if (g_Curl.easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0 &&
        length <= kMaxReply)
        t->announced = length;
}

// The former rule: the block doubles, to the announced length at most, and
// is moved whole (a new block, the bytes copied, the old one freed).
size_t OldGrowthBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    ReadAnnounced(t);
    const int64_t need = int64_t(t->block.size() + n);
    if (need > kMaxReply) return 0;
    const int64_t capacity = int64_t(t->block.capacity());
    if (need > capacity) {
        const int64_t ceiling = t->announced >= need ? t->announced : kMaxReply;
        const int64_t target = std::min(std::max({need, 2 * capacity, int64_t(64) << 10}), std::max(ceiling, need));
        std::string grown;
        grown.reserve(size_t(target));
        grown.append(t->block);
        t->block.swap(grown);
    }
    t->block.append(data, n);
    return n;
}

size_t NewBlocksBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const int64_t n = int64_t(size * count);
    ReadAnnounced(t);
    if (t->blocks.size + n > kMaxReply) return 0;
    const int64_t room = t->blocks.capacity - t->blocks.size;
    if (n > room &&
        !HttpReply_AddBlock(t->blocks, HttpReply_NextBlockSize(t->blocks, n - room, t->announced, kMaxReply)))
        return 0;
    HttpReply_Append(t->blocks, data, n);
    return size_t(n);
}

bool RunCurl(const std::string& url, Transfer* t, curl_write_callback body) {
    t->curl = g_Curl.easy_init();
    g_Curl.easy_setopt(t->curl, CURLOPT_URL, url.c_str());
    g_Curl.easy_setopt(t->curl, CURLOPT_WRITEFUNCTION, body);
    g_Curl.easy_setopt(t->curl, CURLOPT_WRITEDATA, t);
    g_Curl.easy_setopt(t->curl, CURLOPT_NOSIGNAL, 1L);
    const bool ok = g_Curl.easy_perform(t->curl) == CURLE_OK;
    g_Curl.easy_cleanup(t->curl);
    return ok;
}

// ---- The three ways, each run in a child ------------------------------------------------

bool OldGrowth(const std::string& url) {
    Transfer t;
    return RunCurl(url, &t, OldGrowthBody) && SaveFile_WriteFile("download.bin", t.block.data(), t.block.size());
}

bool NewBlocks(const std::string& url) {
    Transfer t;
    return RunCurl(url, &t, NewBlocksBody) &&
           SaveFile_WritePieces("download.bin", HttpReply_Pieces(t.blocks), t.blocks.size);
}

// The built-in through the registry (http_get_file, or http_get with the
// URL alone), then steps of the asynchronous stage (a millisecond apart) until
// its event has been delivered.
bool CallAndDeliver(const char* name, const std::string& url) {
    int32_t id = -1;
    if (!Function_Find(name, &id)) return false;
    TypedValue arguments[2] = {TypedValue_Undefined(), TypedValue_Undefined()};
    TypedValue_MakeString(arguments[0], url.c_str());
    TypedValue_MakeString(arguments[1], "download.bin");
    TypedValue* pointers[2] = {&arguments[0], &arguments[1]};
    TypedValue result = TypedValue_Undefined();
    CallBuiltinByIndex(nullptr, nullptr, &result, std::strcmp(name, "http_get") == 0 ? 1 : 2, id, pointers);
    const bool started = result.Kind() == VALUE_REAL && result.real >= 0;
    for (TypedValue& a : arguments) TypedValue_Free(a);
    TypedValue_Free(result);
    while (started && g_pHttpHead) {
        Async_CollectFinished();
        Async_FireRequestEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return started;
}

bool GetFile(const std::string& url) { return CallAndDeliver("http_get_file", url); }
// For the text result's figures: no file is written, the reply becomes the event map's text.
bool GetText(const std::string& url) { return CallAndDeliver("http_get", url); }

int64_t ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6);
    return 0;
}

struct Figures {
    double wall = 0;       // seconds
    double processor = 0;  // seconds
    double peakMB = 0;
    double aboveStartMB = 0;
    bool ok = false;
};

Figures InChild(bool (*way)(const std::string&), const std::string& url) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const int64_t start = ResidentKiB();
        const auto begun = std::chrono::steady_clock::now();
        const bool ok = way(url);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        char line[128];
        const int n = std::snprintf(line, sizeof line, "%d %.6f %lld\n", ok ? 1 : 0, wall, static_cast<long long>(start));
        if (write(channel[1], line, size_t(n)) != n) _exit(2);
        _exit(0);
    }
    close(channel[1]);
    char line[128] = "";
    const ssize_t n = read(channel[0], line, sizeof line - 1);
    close(channel[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    Figures f;
    int ok = 0;
    long long start = 0;
    if (n > 0 && std::sscanf(line, "%d %lf %lld", &ok, &f.wall, &start) == 3) f.ok = ok == 1;
    f.processor = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    f.peakMB = double(usage.ru_maxrss) / 1024.0;
    f.aboveStartMB = double(usage.ru_maxrss - start) / 1024.0;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const int64_t mib = argc > 1 ? std::atoll(argv[1]) : 100;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const int64_t length = mib << 20;
    if (!LoadCurl()) return 1;
    g_Curl.global_init(CURL_GLOBAL_DEFAULT);
    InitKSLFunctions();
    char folder[] = "/tmp/bench_http_downloadXXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string save = std::string(folder) + "/";
    FileArea_SetSaveFolder(save.c_str());
    LoopbackServer server(length);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/download.bin";

    struct Way {
        const char* name;
        bool (*run)(const std::string&);
    };
    const Way ways[] = {
        {"old growth", OldGrowth}, {"new blocks", NewBlocks}, {"http_get_file", GetFile}, {"http_get", GetText}};
    std::printf("a download of %lld MiB (length announced) on loopback into a file, %d rounds\n",
                static_cast<long long>(mib), rounds);
    std::printf("%-14s %5s %9s %9s %9s %11s %7s %7s %7s\n", "way", "round", "wall s", "cpu s", "peak MB",
                "above start", "wall x", "cpu x", "peak x");
    for (int round = 1; round <= rounds; ++round) {
        Figures old;
        for (const Way& way : ways) {
            const Figures f = InChild(way.run, url);
            const std::string written = save + "download.bin";
            const bool whole = f.ok && (way.run == GetText || (std::filesystem::exists(written) &&
                                                               int64_t(std::filesystem::file_size(written)) == length));
            std::filesystem::remove(written);
            if (way.run == OldGrowth) old = f;
            std::printf("%-14s %5d %9.3f %9.3f %9.1f %11.1f %7.2f %7.2f %7.2f%s\n", way.name, round, f.wall, f.processor,
                        f.peakMB, f.aboveStartMB, old.wall / f.wall, old.processor / f.processor,
                        old.aboveStartMB / f.aboveStartMB, whole ? "" : "  (FAILED: the file is not whole)");
            std::fflush(stdout);
        }
    }
    std::filesystem::remove_all(folder);
    return 0;
}
