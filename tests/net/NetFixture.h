// A world for network tests: one instance whose Networking event (other
// event 68) records each event's map (and the bytes of a data event's
// buffer), the network built-ins registered, and helpers to pump the socket
// poll, pick free loopback ports and run a Python peer beside the test.
#pragma once

#include "world/EventWorld.h"
#include "world/BuiltinCall.h"
#include "support/CommandRun.h"
#include "support/ConsoleCapture.h"
#include "support/MapEntries.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/Buffer_Manager.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/Function_Data_Structures.h"
#include "net/Function_Network.h"
#include "net/Net_Main.h"
#include "net/Net_ReliableUdp.h"
#include "net/Net_Server.h"
#include "world/Async_Stage.h"
#include "TestPython.h"

using builtincall::Real;

struct NetEvent {
    std::map<std::string, std::string> keys;  // numbers printed as integers
    std::string bytes;                        // a data event's payload
    int Type() const { return std::stoi(keys.at("type")); }
    int Num(const std::string& key) const { return std::stoi(keys.at(key)); }
};

// A loopback port nothing listens on right now.
inline int FreePort(bool udp = false) {
    const int s = socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
}

// The arguments of the Python peers that speak the greeting (framed_peer.py,
// framed_server.py): the port, the mode, then the greeting text and the four
// words as both ends of the runner use them.
inline std::string GreetingPeerArguments(int port, const char* mode) {
    auto hex = [](uint32_t v) {
        char text[16];
        std::snprintf(text, sizeof text, "%08X", v);
        return std::string(text);
    };
    return std::to_string(port) + " " + mode + " " + NET_GREETING + " " + hex(NET_CLIENT_WORD_1) + " " +
           hex(NET_CLIENT_WORD_2) + " " + hex(NET_SERVER_WORD_1) + " " + hex(NET_SERVER_WORD_2);
}

// A Python peer from tests/net/peers, run within the generous limit of a started program (a loaded
// machine may take long to start Python); its output is
// collected on a thread of its own while the test pumps the poll.
class PythonPeer {
public:
    PythonPeer(const std::string& script, const std::string& arguments) {
        const std::string command = "timeout " + std::to_string(kProgramWaitSeconds) + " " + TestPython() + " " + std::string(SWAPEM_SOURCE_DIR) + "/tests/net/peers/" + script +
                                    " " + arguments + " 2>&1";
        thread = std::thread([this, command] {
            FILE* pipe = popen(command.c_str(), "r");
            if (pipe) {
                char line[4096];
                while (fgets(line, sizeof line, pipe)) {
                    std::lock_guard<std::mutex> lock(mutex);
                    output += line;
                }
                status = pclose(pipe);
            }
            done = true;
        });
    }
    ~PythonPeer() { Join(); }
    void Join() {
        if (thread.joinable()) thread.join();
    }
    std::string Output() {
        std::lock_guard<std::mutex> lock(mutex);
        return output;
    }
    bool Said(const std::string& text) { return Output().find(text) != std::string::npos; }
    std::atomic<bool> done{false};
    int status = -1;

private:
    std::thread thread;
    std::mutex mutex;
    std::string output;
};

class NetWorld : public EventWorld {
protected:
    std::vector<NetEvent> events;
    std::function<void(const NetEvent&)> onEvent;
    ConsoleCapture console;

    void SetUp() override {
        EventWorld::SetUp();
        console.Start();
        DS_FreeAll();
        int32_t id = 0;
        if (!Function_Find("network_connect", &id)) InitNetworkingFunctions();
        g_NetConnectTimeout = 50000;
        g_NetNonBlocking = false;
        ReliableUdp_Reset();
        if (!Function_Find("buffer_create", &id)) InitBuffersFunctions();
        const int32_t object = AddObject("oNet", {{EV_OTHER, 68, 1}});
        Load();
        Make(object);
        eventworld::g_Actions[1] = [this](CInstance*, CInstance*) {
            NetEvent e;
            e.keys = MapEntryTexts(g_AsyncLoad);
            if (e.keys.count("type") && e.keys["type"] == "3") {
                IBuffer* b = GetBufferFromIndex(std::stoi(e.keys["buffer"]));
                if (b) e.bytes.assign(reinterpret_cast<const char*>(b->data), size_t(std::stoi(e.keys["size"])));
            }
            events.push_back(e);
            if (onEvent) onEvent(events.back());
        };
    }
    void TearDown() override {
        Network_DestroyAll();
        for (int32_t i = 0; i < g_BufferSlotCount; ++i) FreeBuffer(i);
        DS_FreeAll();
        console.Stop();
        EventWorld::TearDown();
    }

    // Polls until the condition holds or the seconds pass; answers the condition.
    bool PumpUntil(const std::function<bool()>& condition, double seconds = 10) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Network_Process();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    const NetEvent* Find(int type, int from = 0) const {
        for (size_t i = size_t(from); i < events.size(); ++i)
            if (events[i].Type() == type) return &events[i];
        return nullptr;
    }
    size_t Count(int type) const {
        size_t n = 0;
        for (const NetEvent& e : events) n += e.Type() == type ? 1 : 0;
        return n;
    }
    // A buffer holding the bytes; answers its index.
    static int32_t BufferOf(const std::string& bytes) {
        const int32_t index = CreateBuffer(int32_t(bytes.size()), BUFFER_FIXED, 1);
        std::memcpy(GetBufferFromIndex(index)->data, bytes.data(), bytes.size());
        return index;
    }
};
