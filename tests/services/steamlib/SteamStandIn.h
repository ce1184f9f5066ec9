// The state of the stand-in Steam client library, which the tests read and
// set through StandIn_State: what it answers, what it was asked, and the
// reports it delivers at the next callback pump.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "services/Steam_Api.h"

struct StandInReport {
    bool callResult = false;  // a call's result (by call) or a callback (by kind)
    int32_t kind = 0;
    uint64_t call = 0;
    std::vector<uint8_t> data;
    bool ioFailure = false;
};

struct StandInEntry {
    SteamLeaderboardEntry entry{};
    std::vector<int32_t> details;
};

struct StandInState {
    std::string calls;  // every call, "name args;" in order
    bool initResult = true;
    bool loggedOn = true;
    uint64_t steamId = 0x0110000100000042ull;
    uint32_t appId = 480;
    std::set<std::string> missingInterfaces;  // versions the client does not give
    bool statsTableHole = false;              // the statistics table it gives lacks an entry point
    bool acceptChanges = true;
    bool storeAnswer = true;
    bool refuseCalls = false;  // asynchronous calls answer a zero handle
    std::map<std::string, int32_t> statInts;
    std::map<std::string, float> statFloats;
    std::map<std::string, bool> achievements;
    std::map<std::string, uint64_t> boards;  // name -> handle, for the test's find reports
    std::vector<StandInEntry> entries;        // every download answers these
    std::map<uint64_t, std::string> personas;
    std::map<std::string, std::string> cloud;
    std::vector<uint64_t> subscribed;
    std::vector<SteamItemDetails> queryResults;  // a sent query's results
    std::set<uint32_t> refusedResults;           // indexes whose details the client refuses
    struct Installed {
        uint32_t state;
        std::string folder;
    };
    std::map<uint64_t, Installed> installed;
    uint64_t nextCall = 100;
    uint64_t lastCall = 0;
    std::vector<StandInReport> reports;
    std::multimap<int32_t, SteamHandler*> callbacks;
    std::map<uint64_t, SteamHandler*> callResults;

    template <class T>
    void Post(int32_t kind, const T& data) {
        StandInReport r;
        r.kind = kind;
        r.data.assign(reinterpret_cast<const uint8_t*>(&data), reinterpret_cast<const uint8_t*>(&data) + sizeof data);
        reports.push_back(std::move(r));
    }
    template <class T>
    void Answer(uint64_t call, const T& data, bool ioFailure = false) {
        StandInReport r;
        r.callResult = true;
        r.call = call;
        r.ioFailure = ioFailure;
        r.data.assign(reinterpret_cast<const uint8_t*>(&data), reinterpret_cast<const uint8_t*>(&data) + sizeof data);
        reports.push_back(std::move(r));
    }
};
