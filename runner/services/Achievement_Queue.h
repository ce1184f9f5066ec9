// The achievement queue: posts and queries wait here until the achievement
// service confirms them, mirrored in "<player>achievementcache.dat" in the save
// area so that unconfirmed requests outlive the program. The cache file is the
// entries from head to tail, each {kind (32-bit LE), name, 0, value (32-bit LE)}.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class AchievementQueueState : int32_t { Idle = 0, Sent = 1, Succeeded = 2, Failed = 3, Waiting = 4 };

struct AchievementRequest {
    int32_t kind;  // 1: a value; 2 and 3: a query with the value as a float; others are dropped
    std::string name;
    uint32_t value;  // bit for bit as the caller gave it
};

// Past this many entries a further request is dropped.
constexpr int32_t ACHIEVEMENT_QUEUE_LIMIT = 2048;
// Steps of pause after a failure or a dropped entry.
constexpr int32_t ACHIEVEMENT_RETRY_STEPS = 600;

// The service a platform offers, one object: it takes one request over; the answer comes
// later through Achievement_SetAnswer. Null on this platform, which has none.
class IAchievementService {
public:
    virtual ~IAchievementService() = default;
    virtual void Send(int32_t kind, const char* name, int32_t value) = 0;
    virtual void SendQuery(int32_t kind, const char* name, float value) = 0;
};
// The platform's back end, a provider chosen at start-up rather than a layer above: null on this
// platform, which has none; tests put one in place.
extern IAchievementService* g_AchievementService;

// Creates the lock and empties the queue (first step of the group's registration).
void Achievement_Init();
void Achievement_Queue(int32_t kind, const char* name, uint32_t value);
void Achievement_SetAvailable(bool available);
bool Achievement_IsAvailable();
// Writes the cache file; an empty queue removes it. A cache file that was
// there but could not be read at the load is left as it is.
void Achievement_SaveCache();
// Reads the cache file into an empty queue; false in every case.
bool Achievement_LoadCache();
// Appends the entries of a cache file's bytes to the queue; whether any was taken.
bool Achievement_ReadCache(const uint8_t* bytes, size_t size);
// One step of the queue's state machine (the services tick).
void Achievement_ProcessQueue();
// The service's answer to the request in flight: Succeeded or Failed.
void Achievement_SetAnswer(AchievementQueueState answer);

// For tests and the shut-down: the queue's entries, state and wait.
std::vector<AchievementRequest> Achievement_Entries();
AchievementQueueState Achievement_State();
int32_t Achievement_Wait();
// The cache file's name in the save area, empty without a player id.
std::string Achievement_CacheName();
// Empties the queue without touching the file (end of a run, tests).
void Achievement_Clear();
