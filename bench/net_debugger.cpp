// How long one poll of the remote debugger's link holds the game, for the
// requests a debugger can send: one request of 50 watches that never end, 20
// such requests queued at once, a request of 1 MiB of watches (cheap ones,
// and ones that never end), watches that make a text of 64,000,000 bytes and
// hash, count or map it, and the pixels of a 4096 x 4096 texture page. A
// client on 127.0.0.1 sends each shape; the game's side polls the link (as
// the frame driver does once a frame) until every reply has arrived, and the
// longest poll, the number of polls and the whole time are printed.
//
//   bench_net_debugger [endless-MiB]   (endless-MiB: send the 1 MiB of endless watches too)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/Function.h"
#include "core/Function_Math.h"
#include "gfx/TexturePage.h"
#include "net/Debug_Link.h"
#include "net/Net_Server.h"
#include "core/Profiler.h"
#include "net/Profiler_Main.h"
#include "services/Function_Digest.h"
#include "platform/gpu/Gpu.h"
#include "support/GlContext.h"
#include "vm/VmAssembler.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"
#include "world/Room_Class.h"
#include "world/RunState.h"
#include "world/Variable_BuiltIn.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Bytes {
    std::vector<uint8_t> b;
    Bytes& U32(uint32_t v) { return Raw(&v, 4); }
    Bytes& Raw(const void* p, size_t n) {
        b.insert(b.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
        return *this;
    }
    Bytes& Block(const std::string& s) { return U32(uint32_t(s.size())).Raw(s.data(), s.size()); }
};

// A watch's code, and the offsets of its pushes of its one string ("ab").
struct Watch {
    std::vector<uint8_t> code;
    bool string = false;
};

// One watch block: id, its text, its code, no names, its string and the mark of its push.
void AddWatch(Bytes& f, uint32_t id, const Watch& w) {
    f.U32(id).Block(std::string("w", 2)).U32(uint32_t(w.code.size())).Raw(w.code.data(), w.code.size());
    f.U32(0).U32(0);
    if (w.string) f.U32(1).Block(std::string("ab", 3)).U32(1).U32(20);
    else f.U32(0).U32(0);
}

std::vector<uint8_t> Packet(uint32_t command, const Bytes& fields) {
    Bytes p;
    p.U32(DEBUG_MAGIC).U32(44).U32(uint32_t(16 + fields.b.size())).U32(command).Raw(fields.b.data(), fields.b.size());
    return p.b;
}

class Client {
public:
    explicit Client(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Client() { ::close(fd_); }
    void Send(const std::vector<uint8_t>& bytes) {
        size_t at = 0;
        while (at < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_DONTWAIT);
            if (n > 0) at += size_t(n);
            else Debug_Poll();  // the link takes what it can between polls
        }
    }
    // Reads what has arrived; counts whole replies.
    void Drain() {
        uint8_t chunk[1 << 16];
        for (;;) {
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n <= 0) break;
            in_.insert(in_.end(), chunk, chunk + n);
        }
        size_t at = 0;
        while (in_.size() - at >= 12) {
            uint32_t size;
            std::memcpy(&size, in_.data() + at + 4, 4);
            if (in_.size() - at < size) break;
            replies.emplace_back(in_.begin() + long(at), in_.begin() + long(at + size));
            at += size;
        }
        in_.erase(in_.begin(), in_.begin() + long(at));
    }
    // The greeting and its answer: the link's 18 bytes, the client's 16, the link's 12.
    bool Greet() {
        std::vector<uint8_t> got;
        for (int i = 0; i < 5000 && got.size() < 18 + 12; ++i) {
            Debug_Poll();
            uint8_t chunk[64];
            const ssize_t n = ::recv(fd_, chunk, 18 + 12 - got.size(), MSG_DONTWAIT);
            if (n > 0) got.insert(got.end(), chunk, chunk + n);
            if (got.size() == 18 && !answered) {
                Send(Bytes().U32(NET_CLIENT_WORD_1).U32(NET_CLIENT_WORD_2).U32(16).U32(0).b);
                answered = true;
            }
            usleep(200);
        }
        return got.size() == 30;
    }
    bool ok = false;
    bool answered = false;
    std::vector<std::vector<uint8_t>> replies;

private:
    int fd_ = -1;
    std::vector<uint8_t> in_;
};

// Polls until `replies` replies have arrived; prints the longest poll.
void Serve(Client& c, size_t replies, const char* what) {
    double longest = 0, total = 0;
    int polls = 0;
    while (c.replies.size() < replies && polls < 100000) {
        const auto t0 = Clock::now();
        Debug_Poll();
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        longest = std::max(longest, s);
        total += s;
        ++polls;
        c.Drain();
    }
    // What the watches answered: evaluated, or "Unable to evaluate".
    int answered = 0, unable = 0, refused = 0;
    for (const std::vector<uint8_t>& r : c.replies) {
        uint32_t command;
        std::memcpy(&command, r.data() + 8, 4);
        if (command == DEBUG_ERROR_REPLY) ++refused;
        if (command != 10) continue;
        const std::string text(reinterpret_cast<const char*>(r.data()), r.size());
        for (size_t at = text.find("Unable to evaluate"); at != std::string::npos;
             at = text.find("Unable to evaluate", at + 1))
            ++unable;
        uint32_t count;
        std::memcpy(&count, r.data() + 12, 4);
        answered += int(count);
    }
    std::printf("%-44s longest poll %9.1f ms   polls %6d   held in all %9.1f ms   watches %d (unable %d)   "
                "refused %d\n",
                what, longest * 1e3, polls, total * 1e3, answered, unable, refused);
    std::fflush(stdout);
    c.replies.clear();
}

}  // namespace

int main(int argc, char** argv) {
    const bool endlessMiB = argc > 1 && std::string(argv[1]) == "endless-MiB";
    Object_Init();
    g_GameDataVersion = 15;
    g_InstanceVariableCount = 16;
    g_GlobalVariableCount = 8;
    g_RunRoom = new CRoom();
    BuiltInVariables_Init();
    InitMathFunctions();
    InitDigestFunctions();
    g_Profiler.Init(nullptr, 0);
    const int port = 47000 + int(::getpid() % 1000);
    if (!Debug_Start(port)) return 1;
    Client c(port);
    if (!c.ok || !c.Greet()) {
        std::printf("no link\n");
        return 1;
    }
    // A watch that never ends, each time round a built-in call: its request's count of
    // instructions, or the clock, ends it. (A call that takes long is one that walks or makes a
    // long text, and the bytes a request's watches may walk and make end those sooner: the
    // watch that called string_repeat for 2 MB each time round now stops at its second call.)
    const Watch endless{vmtest::Assemble("top:\npush.d 2\nconv.d.v\nword 0\nword 0\nconv.s.v\n"
                                         "call string_repeat 2\npopz.v\nb top\nret.v"),
                        true};
    const Watch cheap{vmtest::Assemble("push.d 1.5\nconv.d.v\nret.v")};

    // 50 watches that never end, in one request.
    Bytes fifty;
    fifty.U32(50);
    for (uint32_t i = 0; i < 50; ++i) AddWatch(fifty, i, endless);
    c.Send(Packet(10, fifty));
    Serve(c, 1, "one request of 50 endless watches");

    // 20 requests of one endless watch each, sent at once.
    Bytes one;
    one.U32(1);
    AddWatch(one, 1, endless);
    std::vector<uint8_t> twenty;
    for (int i = 0; i < 20; ++i) {
        const std::vector<uint8_t> p = Packet(10, one);
        twenty.insert(twenty.end(), p.begin(), p.end());
    }
    c.Send(twenty);
    Serve(c, 20, "20 queued requests of one endless watch");

    // A request of 1 MiB of watches (as many as the packet holds).
    const auto mib = [&](const Watch& w) {
        const size_t each = 4 + 4 + 2 + 4 + w.code.size() + 16 + (w.string ? 15 : 0);
        const uint32_t n = uint32_t((DEBUG_MAX_PACKET - 20) / each);
        Bytes f;
        f.U32(n);
        for (uint32_t i = 0; i < n; ++i) AddWatch(f, i, w);
        return f;
    };
    c.Send(Packet(10, mib(cheap)));
    Serve(c, 1, "1 MiB request of cheap watches");
    // One watch naming as many variables as 1 MiB holds (names the game does not have).
    Bytes names;
    names.U32(1).U32(1).Block(std::string("w", 2)).U32(uint32_t(cheap.code.size())).Raw(cheap.code.data(), cheap.code.size());
    const uint32_t nameCount = (DEBUG_MAX_PACKET - 128) / 21;
    names.U32(nameCount);
    for (uint32_t i = 0; i < nameCount; ++i) {
        char name[12];
        std::snprintf(name, sizeof name, "v%07u", i);
        names.Block(std::string(name, 9)).U32(1).U32(0);
    }
    names.U32(0).U32(0).U32(0);
    c.Send(Packet(10, names));
    Serve(c, 1, "1 MiB request of one watch of 49,926 names");
    // One watch naming one variable at as many offsets as 1 MiB holds.
    Bytes offsets;
    offsets.U32(1).U32(1).Block(std::string("w", 2)).U32(uint32_t(cheap.code.size())).Raw(cheap.code.data(), cheap.code.size());
    const uint32_t offsetCount = (DEBUG_MAX_PACKET - 128) / 4;
    offsets.U32(1).Block(std::string("v0000001", 9)).U32(offsetCount);
    for (uint32_t i = 0; i < offsetCount; ++i) offsets.U32(0);
    offsets.U32(0).U32(0).U32(0);
    c.Send(Packet(10, offsets));
    Serve(c, 1, "1 MiB request of one name at 262,112 offsets");
    // One watch making a text of 64,000,000 bytes (32,000,000 times "ab"), then one passing such a
    // text to a built-in that walks it whole; then the same for a text of 500,000 bytes, which the
    // bytes a request's watches may walk and make let through.
    for (const double count : {32e6, 25e4}) {
        char made[96];
        std::snprintf(made, sizeof made, "push.d %.0f\nconv.d.v\nword 0\nword 0\nconv.s.v\ncall string_repeat 2\n", count);
        const std::string size = count > 1e6 ? "64,000,000" : "500,000";
        for (const char* then : {"", "string_length", "md5_string_unicode", "string_upper"}) {
            const Watch w{vmtest::Assemble(made + (*then ? std::string("call ") + then + " 1\n" : "") + "ret.v"), true};
            Bytes f;
            f.U32(1);
            AddWatch(f, 1, w);
            c.Send(Packet(10, f));
            const std::string what =
                *then ? std::string(then) + " of a " + size + "-byte text" : "a watch making a " + size + "-byte text";
            Serve(c, 1, what.c_str());
        }
    }
    if (endlessMiB) {
        c.Send(Packet(10, mib(endless)));
        Serve(c, 1, "1 MiB request of endless watches");
    }

    // The pixels of a 4096 x 4096 texture page (64 MiB), one 28-byte request.
    SDL_Window* window = gpu::CreateHiddenWindow(64, 64);
    if (window != nullptr && GlContext_InitDevice(window, 64, 64, 0)) {
        std::vector<uint8_t> rgba(size_t(4096) * 4096 * 4);
        for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 7 + i / 4096);
        const int32_t page = TexturePage_CreateFromPixels(4096, 4096, rgba.data(), uint32_t(rgba.size()));
        for (const int32_t side : {4096, 2048, 1024}) {
            int32_t id = page;
            if (side != 4096) id = TexturePage_CreateFromPixels(side, side, rgba.data(), uint32_t(side) * side * 4);
            c.Send(Packet(18, Bytes().U32(1).U32(uint32_t(id)).U32(1)));
            const std::string what = "pixels of a " + std::to_string(side) + " x " + std::to_string(side) + " page";
            Serve(c, 1, what.c_str());
        }
        // Four 2048 x 2048 pages in one 52-byte request: a reply just under the 64 MiB limit.
        Bytes four;
        four.U32(4);
        for (int k = 0; k < 4; ++k)
            four.U32(uint32_t(TexturePage_CreateFromPixels(2048, 2048, rgba.data(), 2048u * 2048 * 4))).U32(1);
        c.Send(Packet(18, four));
        Serve(c, 1, "pixels of four 2048 x 2048 pages");
    } else {
        std::printf("pixels: no graphics device\n");
    }
    return 0;
}
