// Framed TCP on loopback through the runner's sockets (a framed server and a
// client in one process, every packet delivered as a Networking event to an
// instance), side by side with a plain socket loop doing the same framing by
// hand in the same run: round trips of small packets and bulk throughput of
// 64 KiB packets. Passes when the runner keeps at least 0.8x the plain
// loop's throughput.
//
// Then a hostile run: a framed server with 1,000 clients, 899 logged in and
// sending a packet now and then, 100 that never answer the greeting and one
// that streams small packets as fast as the system takes them. The game's
// step (the socket poll with its events) must stay under one frame and the
// resident memory under 64 MiB above the idle server's.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/Code_Unit.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "gamedata/writer/ContainerWriter.h"
#include "gamedata/writer/GameData.h"
#include "net/Function_Network.h"
#include "net/Net_Main.h"
#include "net/Net_Server.h"
#include "net/Net_Socket.h"
#include "world/Async_Stage.h"
#include "world/Event_Dispatch.h"
#include "world/Instance_Class.h"
#include "world/Object_Lists.h"
#include "world/Object_Main.h"
#include "world/Room_Class.h"
#include "world/RunState.h"

namespace {

using Clock = std::chrono::steady_clock;

// Raised once per event the instance receives. The runner loops read it before a send and poll
// until it has grown, which is how they know a packet has arrived.
int64_t g_Events = 0;
int32_t g_EchoTo = -1;  // the round-trip test's server side echoes to this index
// The 32-byte payload of the round-trip runs; the plain loop sends the same bytes as the runner.
std::vector<uint8_t> g_Small(32, 7);

// Reads a number from the current event's async map. A missing map or key gives -1, which matches
// neither the type nor the socket index the handler tests for. The lookup key is freed before the
// return, while the result is read from the map's own entry.
double Key(const char* key) {
    CDS_Map* map = DS_GetMap(g_AsyncLoad);
    TypedValue k = TypedValue_Undefined();
    TypedValue_SetString(k, key);
    const CDS_MapEntry* e = map ? map->Find(k) : nullptr;
    TypedValue_Free(k);
    return e ? e->value.real : -1;
}

// The script behind the object's event. It echoes only when the event's id is the server side's
// socket, so the reply, arriving at the client under another id, is counted but not answered. One
// trip therefore makes two events and stops.
void OnNetworking(CInstance*, CInstance*) {
    ++g_Events;
    // g_EchoTo is tested first, so with echoing off the bulk and hostile runs pay for no map
    // lookups here.
    if (g_EchoTo >= 0 && Key("type") == 3 && int32_t(Key("id")) == g_EchoTo)
        Network_TargetSocket(g_EchoTo)->SendPacket(g_Small.data(), int32_t(g_Small.size()));
}
const ScriptTable kTable[] = {{"networking", &OnNetworking}};
// Holds the container for the whole run: g_GameDataBase points into this storage, so it must not
// be resized once LoadWorld has set the pointer.
std::vector<uint8_t> g_Bytes;

// Builds a one-object game in memory, loads it as the runner's data and puts one instance in a
// room, so that network events have a receiver.
void LoadWorld() {
    gamedata::GameData game;
    game.header.formatVersion = 15;
    game.objects.emplace_back(gamedata::Object{});
    gamedata::Object& o = *game.objects.back();
    o.name.assign("oNet");
    o.events[EV_OTHER].push_back({68, 0});
    g_Bytes = gamedata::WriteContainer(game);
    g_GameDataBase = g_Bytes.data();
    g_GameDataSize = g_Bytes.size();
    g_GameDataVersion = 15;
    g_ScriptTable = kTable;
    g_ScriptTableCount = 1;
    // Copies the four bytes out, so a chunk offset need not be aligned for a 32-bit read.
    auto u32 = [](size_t at) {
        uint32_t v;
        std::memcpy(&v, g_Bytes.data() + at, 4);
        return v;
    };
    // Walks the chunks after the 8-byte outer header. Each has a 4-byte tag, a 4-byte length and
    // its payload, so a chunk at 8 with length 20 puts the next one at 36. The bound keeps tag and
    // length inside the buffer.
    for (size_t at = 8; at + 8 <= g_Bytes.size(); at += 8 + u32(at + 4))
        if (std::memcmp(g_Bytes.data() + at, "OBJT", 4) == 0) Object_Load(g_Bytes.data() + at + 8, u32(at + 4), ChunkContext{g_Bytes.data(), uint32_t(g_Bytes.size()), false});
    ObjectLists_Rebuild();
    g_RunRoom = new CRoom();
    g_RunRoom->CreateInstance(0, 0, 0);
}

// The port is left at 0 in the bind, so the system picks one, and getsockname reads back which.
// The socket is closed again to let the server bind that port; nothing reserves it in between, so
// use the result at once.
int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
}

// The runner's pair: a framed server, a client connected with the greeting; answers {client, accepted}.
std::pair<int32_t, int32_t> RunnerPair() {
    // The scan at the end takes the first server-side client in the table, so the previous run's
    // sockets have to be gone before this pair is made.
    Network_DestroyAll();
    const int port = FreePort();
    auto* server = new qbServer(false);
    const int32_t serverIndex = Network_AllocSocketSlot();
    g_NetSockets[serverIndex].server = server;
    server->Create(SOCKET_TCP, port, 4, false);
    server->SetTableIndex(serverIndex);
    const int32_t client = Network_AllocSocketSlot();
    auto* socket = new qbSocket(SOCKET_TCP);
    socket->tableIndex = client;
    socket->AllocReceiveBuffer(65536);
    g_NetSockets[client].socket = socket;
    if (socket->ConnectAndHandshake("127.0.0.1", port) != 0) return {-1, -1};
    // The accepted side has no handle of its own here, so it is found by its serverClient mark in
    // the slot table. A failure gives -1 for both, which the callers turn into a rate of 0.
    for (int32_t i = 0; i < NET_SOCKET_SLOTS; ++i)
        if (g_NetSockets[i].inUse && g_NetSockets[i].serverClient) return {client, i};
    return {-1, -1};
}

// The plain pair: two connected TCP sockets with no-delay, as the runner's.
std::pair<int, int> PlainPair() {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    listen(listener, 1);
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    // One thread can do both ends: the kernel completes the connection against the listen queue,
    // so connect returns before accept is called.
    connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int server = accept(listener, nullptr, nullptr);
    close(listener);
    int one = 1;
    // Without this, Nagle's algorithm could hold a small frame back until earlier data is
    // acknowledged, and the round trips would measure that wait.
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return {client, server};
}

// Puts header and payload in one buffer so that they leave together: a 32-byte payload makes a
// 44-byte frame. The scratch buffer is the caller's and is reused, so frames of equal size
// allocate only once.
void PlainSendFrame(int s, std::vector<uint8_t>& scratch, const uint8_t* payload, uint32_t length) {
    scratch.resize(length + 12);
    const uint32_t header[3] = {0xDEADC0DE, 12, length};
    std::memcpy(scratch.data(), header, 12);
    std::memcpy(scratch.data() + 12, payload, length);
    // send may take only part of the frame, so the loop goes on from where it stopped. The same
    // thread reads the other end only after this returns, so a frame has to fit in the kernel's
    // socket buffers or the call blocks for good.
    for (size_t sent = 0; sent < scratch.size();) {
        const ssize_t k = send(s, scratch.data() + sent, scratch.size() - sent, MSG_NOSIGNAL);
        if (k <= 0) return;
        sent += size_t(k);
    }
}

// TCP keeps no packet boundaries, so both the 12 header bytes and the payload are gathered over as
// many reads as they take. Answers false when the peer closes or a read fails.
bool PlainReceiveFrame(int s, std::vector<uint8_t>& into) {
    uint32_t header[3];
    size_t got = 0;
    while (got < 12) {
        const ssize_t k = recv(s, reinterpret_cast<uint8_t*>(header) + got, 12 - got, 0);
        if (k <= 0) return false;
        got += size_t(k);
    }
    // The third header word is the payload's length. A length of 0 skips the loop and still counts
    // as a received frame.
    into.resize(header[2]);
    for (got = 0; got < header[2];) {
        const ssize_t k = recv(s, into.data() + got, header[2] - got, 0);
        if (k <= 0) return false;
        got += size_t(k);
    }
    return true;
}

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Bulk: count packets of size bytes, each sent and then received before the next.
double RunnerBulk(int32_t count, int32_t size) {
    const auto [client, accepted] = RunnerPair();
    if (client < 0) return 0;
    std::vector<uint8_t> payload(size_t(size), 1);
    qbSocket* socket = Network_TargetSocket(client);
    // With no echo each packet makes a single event, which the wait below relies on.
    g_EchoTo = -1;
    const auto start = Clock::now();
    for (int32_t i = 0; i < count; ++i) {
        const int64_t before = g_Events;
        socket->SendPacket(payload.data(), size);
        while (g_Events == before) Network_Process();
    }
    const double s = Seconds(start);
    // Counts payload bytes only, in units of a million; the frame headers are left out, as in the
    // plain loop.
    return double(count) * size / s / 1e6;
}

double PlainBulk(int32_t count, int32_t size) {
    const auto [client, server] = PlainPair();
    std::vector<uint8_t> payload(size_t(size), 1), scratch, received;
    const auto start = Clock::now();
    for (int32_t i = 0; i < count; ++i) {
        PlainSendFrame(client, scratch, payload.data(), uint32_t(size));
        PlainReceiveFrame(server, received);
    }
    const double s = Seconds(start);
    close(client);
    close(server);
    return double(count) * size / s / 1e6;
}

double RunnerRoundTrips(int32_t count) {
    const auto [client, accepted] = RunnerPair();
    if (client < 0) return 0;
    qbSocket* socket = Network_TargetSocket(client);
    // Turns the handler into the echoing server; the sending below is all done from the client's
    // side.
    g_EchoTo = accepted;
    const auto start = Clock::now();
    for (int32_t i = 0; i < count; ++i) {
        const int64_t before = g_Events;
        socket->SendPacket(g_Small.data(), int32_t(g_Small.size()));
        while (g_Events < before + 2) Network_Process();  // the server's event, then the client's
    }
    const double s = Seconds(start);
    // Slot numbers are used again by later pairs, so a value left here could make another run's
    // socket echo.
    g_EchoTo = -1;
    return count / s;
}

double PlainRoundTrips(int32_t count) {
    const auto [client, server] = PlainPair();
    std::vector<uint8_t> scratch, received;
    const auto start = Clock::now();
    for (int32_t i = 0; i < count; ++i) {
        PlainSendFrame(client, scratch, g_Small.data(), uint32_t(g_Small.size()));
        PlainReceiveFrame(server, received);
        PlainSendFrame(server, scratch, received.data(), uint32_t(received.size()));
        PlainReceiveFrame(client, received);
    }
    const double s = Seconds(start);
    close(client);
    close(server);
    return count / s;
}

// The second field of statm is the resident size in pages, so 1000 pages of 4096 bytes give
// 4,096,000. Answers 0 when the file can't be read.
int64_t ResidentBytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return int64_t(resident) * sysconf(_SC_PAGESIZE);
}

// A bare client outside the runner's socket table, so the hostile run decides itself whether to
// answer the greeting. The caller closes the descriptor; -1 means the connection failed.
int RawClient(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// Reads exactly n bytes without waiting for long, polling the server between tries.
bool ReadPolling(int s, uint8_t* into, size_t n) {
    size_t got = 0;
    for (int tries = 0; got < n && tries < 100000; ++tries) {
        // The server runs on this same thread, so a blocking read would wait for bytes that only
        // Network_Process can send. The limit on tries ends the wait if they never come.
        const ssize_t k = recv(s, into + got, n - got, MSG_DONTWAIT);
        if (k > 0)
            got += size_t(k);
        else if (k == 0)
            return false;
        else
            Network_Process();
    }
    return got == n;
}

bool RunHostile() {
    constexpr int kClients = 1000, kSilent = 100, kSteps = 1200;
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // Both ends of every connection live in this process, which takes 2000 descriptors for 1000
    // clients before anything else is open. The soft limit is raised to 3000, or to the hard limit
    // if that is lower.
    if (limit.rlim_cur < rlim_t(3 * kClients)) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, rlim_t(3 * kClients));
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    Network_DestroyAll();
    g_EchoTo = -1;
    const int port = FreePort();
    auto* server = new qbServer(false);
    const int32_t serverIndex = Network_AllocSocketSlot();
    g_NetSockets[serverIndex].server = server;
    server->Create(SOCKET_TCP, port, NET_MAX_CLIENTS, false);
    server->SetTableIndex(serverIndex);
    // The baseline is taken after some idle polls, so memory they touch first isn't charged to the
    // clients.
    for (int i = 0; i < 100; ++i) Network_Process();
    const int64_t idle = ResidentBytes();

    std::vector<int> clients;  // the flooder first, then the silent ones, then the rest
    uint8_t greeting[18], answer[16], ack[12];
    Net_WriteU32(answer, NET_CLIENT_WORD_1);
    Net_WriteU32(answer + 4, NET_CLIENT_WORD_2);
    Net_WriteU32(answer + 8, 16);
    Net_WriteU32(answer + 12, 0);
    const auto connectStart = Clock::now();
    for (int i = 0; i < kClients; ++i) {
        const int s = RawClient(port);
        if (s < 0 || !ReadPolling(s, greeting, sizeof greeting)) {
            std::printf("hostile run: client %d could not connect\n", i);
            return false;
        }
        // Client 0 floods, 1 to 100 read the greeting and stay silent, and 101 to 999 log in,
        // which makes the 899.
        if (i == 0 || i > kSilent) {
            send(s, answer, sizeof answer, MSG_NOSIGNAL);
            if (!ReadPolling(s, ack, sizeof ack)) {
                std::printf("hostile run: client %d was not let in\n", i);
                return false;
            }
        }
        clients.push_back(s);
    }
    const double connectSeconds = Seconds(connectStart);
    const int flooder = clients[0];
    // A whole frame of 44 bytes; the three words written next replace the first 12 fill bytes with
    // the header.
    std::vector<uint8_t> packet(12 + 32, 'f');
    Net_WriteU32(packet.data(), FRAME_MAGIC);
    Net_WriteU32(packet.data() + 4, FRAME_HEADER_SIZE);
    Net_WriteU32(packet.data() + 8, 32);
    // 4096 frames in a row, 180,224 bytes, so one send can offer the system a large piece.
    std::vector<uint8_t> flood;
    for (int i = 0; i < 4096; ++i) flood.insert(flood.end(), packet.begin(), packet.end());

    std::vector<double> steps;
    int64_t flooded = 0, most = 0;
    const int64_t eventsBefore = g_Events;
    for (int step = 0; step < kSteps; ++step) {
        // The flooder fills what the system takes; a tenth of the others send one packet.
        for (;;) {
            // From where the last send stopped: the stream stays whole packets.
            const size_t at = size_t(flooded % int64_t(flood.size()));
            // Never waits: the server doesn't read during this loop, so the buffers fill and the
            // send fails, which ends it. A send may stop inside a frame: after 180,324 bytes in
            // all, the next starts at offset 100, within the third frame.
            const ssize_t k = send(flooder, flood.data() + at, flood.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (k <= 0) break;
            flooded += k;
        }
        // Step 0 serves clients 101, 111 and so on to 991, step 1 starts at 102, and after ten
        // steps each logged-in client has had one turn.
        for (int i = kSilent + 1 + step % 10; i < kClients; i += 10) send(clients[size_t(i)], packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        // Only the poll and the events it raises are timed; filling the sockets and reading the
        // memory figure stay outside.
        const auto start = Clock::now();
        Network_Process();
        steps.push_back(Seconds(start));
        most = std::max(most, ResidentBytes() - idle);
    }
    const int64_t handled = g_Events - eventsBefore;
    // Sorted, so the figures can be read by position: of 1200 steps the median is at index 600,
    // the 99th percentile at 1188 and the longest at 1199.
    std::sort(steps.begin(), steps.end());
    const double frame = 1.0 / 60;
    const double longest = steps.back();
    const double p99 = steps[steps.size() * 99 / 100];
    const double median = steps[steps.size() / 2];
    std::printf("hostile run, %d clients (1 flooding, %d silent) x %d steps: connected in %.1f s; step median %.2f ms, "
                "99th %.2f ms, longest %.2f ms (a frame is %.1f ms); %lld events, %.1f MB streamed by the flooder; "
                "resident memory above the idle server at most %.1f MiB\n",
                kClients, kSilent, kSteps, connectSeconds, median * 1e3, p99 * 1e3, longest * 1e3, frame * 1e3,
                (long long)handled, double(flooded) / 1e6, double(most) / (1 << 20));
    for (int s : clients) close(s);
    Network_DestroyAll();
    // The longest step decides, not the percentile: a single step of 1/60 s or more fails the run.
    return longest < frame && most < (int64_t(64) << 20);
}

}  // namespace

int main() {
    g_InstanceVariableCount = 4;
    Object_Init();
    InitNetworkingFunctions();
    LoadWorld();
    double worstBulk = 1e9;
    for (int32_t size : {4096, 65536}) {
        // Each size moves half a GiB: 131,072 packets of 4096 bytes or 8192 of 65,536.
        const int32_t count = int32_t((int64_t(1) << 30) / size / 2);
        double ours = 0, plain = 0;
        // The two loops take turns and the best of three is kept for each, so a slow spell on the
        // machine is less likely to fall on one side only.
        for (int r = 0; r < 3; ++r) {
            ours = std::max(ours, RunnerBulk(count, size));
            plain = std::max(plain, PlainBulk(count, size));
        }
        std::printf("bulk, %6d-byte packets x %6d: runner %8.1f MB/s  plain %8.1f MB/s  ratio %.2f\n", size, count, ours,
                    plain, ours / plain);
        // The lower of the two sizes' ratios is what the verdict uses.
        worstBulk = std::min(worstBulk, ours / plain);
    }
    // Round trips are printed for comparison only; they have no part in the verdict.
    const int32_t trips = 20000;
    double ours = 0, plain = 0;
    for (int r = 0; r < 3; ++r) {
        ours = std::max(ours, RunnerRoundTrips(trips));
        plain = std::max(plain, PlainRoundTrips(trips));
    }
    std::printf("round trips, 32-byte packets x %d: runner %8.0f /s  plain %8.0f /s  ratio %.2f\n", trips, ours, plain,
                ours / plain);
    Network_DestroyAll();
    const bool hostile = RunHostile();
    const bool ok = worstBulk >= 0.8 && hostile;
    // When both checks fail, the hostile run's message is the one shown.
    std::printf("%s\n", ok                ? "OK"
                         : !hostile        ? "FAILED: under the hostile run a step took a frame or more, or memory grew 64 MiB"
                                           : "FAILED: the runner's throughput is below 0.8x the plain loop's");
    return ok ? 0 : 1;
}
